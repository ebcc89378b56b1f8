/*
 * Decides which names are acceptable for presets and folders, and converts between preset files
 * and the names stored for them. Typed names go through checkName, which refuses some outright and
 * lets cleanName repair the rest. relativePresetName and resolveStoredName are opposites: the
 * first drops root and extension, the second adds them back after making sure the result stays
 * below the root.
 */
#include "presets/PresetNames.h"

#include "core/NameTables.h"
#include "platform/FileMoves.h"

namespace presets
{
namespace
{
const juce::String defaultName { "Default" };

bool isDeviceName (const juce::String& name)
{
    // Windows refuses these as a name's first part whatever follows the dot.
    auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();

    // The whole stem is compared, so "con.txt" is caught while "Console" and "COM10" pass.
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;

    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT"))
        && stem.getLastCharacter() >= '1' && stem.getLastCharacter() <= '9';
}

bool hasControlCharacter (const juce::String& s)
{
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Besides the ASCII and C1 controls this catches the Unicode line and paragraph
        // separators. A line feed in a name would also split its path in two in the favourites
        // list.
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0) || c == 0x2028 || c == 0x2029)
            return true;
    }

    return false;
}
} // namespace

const juce::String& presetExtension() { return names::presetFileExtension; }

juce::String baseNameOf (const juce::File& file)
{
    const auto name = file.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) : name;
}

bool hasPresetExtension (const juce::File& file)
{
    return file.getFileName().endsWithIgnoreCase (presetExtension());
}

bool hasDefaultName (const juce::File& file)
{
    return baseNameOf (file).equalsIgnoreCase (defaultName);
}

bool isDefaultPreset (const juce::File& file)
{
    return hasPresetExtension (file) && hasDefaultName (file) && file.existsAsFile();
}

juce::String cleanName (const juce::String& typed)
{
    auto s = typed.trim().removeCharacters ("\"#@,;:<>*^|?");

    if (s.length() > 128)
    {
        const auto dot = s.lastIndexOfChar ('.');
        // An ending of up to 11 characters, dot included, survives the cut. With 140 characters
        // and the dot at 130, the first 118 are joined to the last 10, making 128.
        s = dot > juce::jmax (0, s.length() - 12) ? s.substring (0, 128 - (s.length() - dot)) + s.substring (dot)
                                                  : s.substring (0, 128);
    }

    // Runs last because the cut can itself leave a dot or blank at the end, which Windows would
    // drop from the file name.
    while (s.endsWithChar ('.') || s.endsWithChar (' '))
        s = s.dropLastCharacters (1);

    return s;
}

NameCheck checkName (const juce::String& typed, NameKind kind, bool allowDefault)
{
    NameCheck check;
    const auto trimmed = typed.trim();

    if (trimmed.containsAnyOf ("/\\"))
        return { false, {}, "A name cannot contain / or \\." };

    // The folder listing leaves out names beginning with a dot, so such a preset would be saved
    // but not shown.
    if (trimmed.startsWithChar ('.'))
        return { false, {}, "A name cannot begin with a dot." };

    if (hasControlCharacter (trimmed))
        return { false, {}, "A name cannot contain control characters." };

    // For a preset "Bass v1.2" becomes "Bass v1" below; the second cleaning removes a blank bared
    // by the cut, as in "Pad .x".
    auto name = cleanName (trimmed);

    // The extension rule: the preset extension replaces whatever follows the last dot.
    if (kind == NameKind::preset && name.lastIndexOfChar ('.') > 0)
        name = cleanName (name.substring (0, name.lastIndexOfChar ('.')));

    if (name.isEmpty())
        return { false, {}, "Please enter a name." };

    if (isDeviceName (name))
        return { false, {}, "That name is reserved by the system." };

    if (kind == NameKind::preset && ! allowDefault && name.equalsIgnoreCase (defaultName))
        return { false, {}, "The name Default belongs to the Default Preset." };

    check.ok = true;
    check.name = name;
    return check;
}

juce::String relativePresetName (const juce::File& root, const juce::File& file)
{
    if (root == juce::File() || ! file.isAChildOf (root))
        return {};

    auto relative = file.getRelativePathFrom (root);

    if (relative.endsWithIgnoreCase (presetExtension()))
        relative = relative.dropLastCharacters (presetExtension().length());

    return relative;
}

juce::File resolveStoredName (const juce::File& root, const juce::String& storedName)
{
    if (root == juce::File() || storedName.isEmpty() || storedName == names::invalidStateValue)
        return {};

    // Comes first so that the tests below need to know only one separator.
    const auto path = storedName.replaceCharacter ('\\', '/');

    // getChildFile takes an absolute path as it is and ignores the root, so these must be stopped
    // before it.
    if (path.startsWithChar ('/') || (path.length() > 1 && path[1] == ':') || hasControlCharacter (path))
        return {};

    juce::StringArray parts;
    parts.addTokens (path, "/", {});

    for (const auto& part : parts)
        if (part.isEmpty() || part == "." || part == "..")
            return {};

    const auto file = root.getChildFile (path + presetExtension());

    if (! file.isAChildOf (root))
        return {};

    // A link inside the root may lead elsewhere; what exists must resolve inside.
    if (file.exists() && ! platform::isSameOrInside (file, root))
        return {};

    // The file need not exist; the caller has to check.
    return file;
}
} // namespace presets
