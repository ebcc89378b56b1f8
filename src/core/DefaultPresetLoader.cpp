/*
 * Finds, creates, loads and resizes the preset that a new instance starts from. loadDefaultPreset
 * lists the top level of the folder, lets ensureDefaultPreset add or rewrite a Default from the
 * live state, then hands the chosen file's bytes to the processor. storeDefaultSize walks the
 * whole folder tree instead and edits two entries in the Defaults that parse as states. Both paths
 * serialise through statebinary and write through writeBlock. The value tree state has to be set
 * before loading if a missing Default is to be created.
 */
#include "core/DefaultPresetLoader.h"

#include "core/NameTables.h"
#include "core/PluginState.h"
#include "core/StateBinary.h"
#include "platform/Files.h"
#include "platform/XdgFolders.h"

#include <cmath>

const juce::String DefaultPresetLoader::defaultPresetName { "Default" };

namespace
{
const juce::String& stateType = names::stateTypeName;
const juce::String& presetExtension = names::presetFileExtension;
const juce::String& presetNameKey = names::presetNameKey;
const juce::String& widthKey = names::editorWidthKey;
const juce::String& heightKey = names::editorHeightKey;
constexpr double designWidth = 1033.0;
constexpr double designHeight = 654.0;

bool hasPresetExtension (const juce::File& file)
{
    // The length test turns away a file whose whole name is just the extension.
    return file.getFileName().endsWithIgnoreCase (presetExtension)
        && file.getFileName().length() > presetExtension.length();
}

bool writeBlock (const juce::File& target, const juce::MemoryBlock& bytes)
{
    // An empty block means that serialising gave nothing, so it is refused here and the file on
    // disk stays as it was.
    return bytes.getSize() > 0 && platform::writeFileAtomically (target, bytes.getData(), bytes.getSize());
}

// Updates the size entries where they exist and appends the ones that are missing, leaving other
// children alone. The loop does not stop at a match, so repeated entries for one key all receive
// the new value.
void setSizeEntries (juce::XmlElement& state, float width, float height)
{
    bool widthFound = false, heightFound = false;

    for (auto* child : state.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (statenames::extraTypeId.toString()))
            continue;

        // The id is compared exactly below, unlike the tag name, whose letter case is ignored.
        const auto id = child->getStringAttribute (statenames::idProperty);

        if (id == widthKey)
        {
            child->setAttribute (statenames::valueProperty, (double) width);
            widthFound = true;
        }
        else if (id == heightKey)
        {
            child->setAttribute (statenames::valueProperty, (double) height);
            heightFound = true;
        }
    }

    const auto append = [&state] (const juce::String& key, float value)
    {
        auto* entry = state.createNewChildElement (statenames::extraTypeId.toString());
        entry->setAttribute (statenames::idProperty, key);
        entry->setAttribute (statenames::valueProperty, (double) value);
    };

    if (! widthFound)
        append (widthKey, width);

    if (! heightFound)
        append (heightKey, height);
}
} // namespace

DefaultPresetLoader::DefaultPresetLoader()
    : DefaultPresetLoader (platform::presetsRootFolder())
{
}

DefaultPresetLoader::DefaultPresetLoader (juce::File folder)
    : presetFolder (std::move (folder))
{
}

// Looks at the name only; the folder and the content play no part, so callers check the content
// separately.
bool DefaultPresetLoader::isDefaultPresetFile (const juce::File& file)
{
    return file.getFileName().equalsIgnoreCase (defaultPresetName + presetExtension);
}

bool DefaultPresetLoader::isLoadableState (const juce::MemoryBlock& bytes)
{
    const auto xml = statebinary::parseStateXml (bytes.getData(), bytes.getSize());
    return xml != nullptr && xml->getTagName().equalsIgnoreCase (stateType);
}

//==============================================================================================
juce::Array<juce::File> DefaultPresetLoader::listPresetFiles (bool recursive) const
{
    juce::Array<juce::File> found;

    if (presetFolder == juce::File() || ! presetFolder.isDirectory())
        return found;

    // Filtered here rather than by wildcard: the extension's letter case must not matter on
    // file systems whose names are case-sensitive.
    for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, recursive, "*",
                                                         juce::File::FollowSymlinks::noCycles))
        if (hasPresetExtension (file))
            found.add (file);

    // Sorting makes the result independent of the order in which the file system lists its
    // entries.
    found.sort();
    return found;
}

void DefaultPresetLoader::loadDefaultPreset (juce::AudioProcessor& processor)
{
    // Top level only: a Default in a subfolder is not considered here, though storeDefaultSize
    // does reach it.
    auto files = ensureDefaultPreset (listPresetFiles (false));

    // One Default only; where the file system lets case variants coexist, the exact name wins.
    juce::File chosen;

    // If "default.KLVPreset" and "Default.KLVPreset" both exist, the first match is taken and the
    // exact spelling replaces it when it comes later, so the outcome does not depend on their
    // order.
    for (const auto& file : files)
        if (isDefaultPresetFile (file) && (chosen == juce::File() || file.getFileName() == defaultPresetName + presetExtension))
            chosen = file;

    if (chosen == juce::File())
        return;

    juce::MemoryBlock bytes;

    // setStateInformation takes the size as an int, so anything larger is refused before the cast
    // could change the value.
    if (chosen.loadFileAsData (bytes) && bytes.getSize() > 0 && bytes.getSize() <= (size_t) std::numeric_limits<int>::max())
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
}

juce::Array<juce::File> DefaultPresetLoader::ensureDefaultPreset (juce::Array<juce::File> files)
{
    juce::File unusable;

    for (const auto& file : files)
    {
        if (! isDefaultPresetFile (file))
            continue;

        // loadFileAsData appends to the block it is given, so each file needs a fresh one.
        juce::MemoryBlock bytes;

        if (file.loadFileAsData (bytes) && isLoadableState (bytes))
            return files;

        unusable = file;
    }

    // A Default that holds no loadable state (left empty by a crash, say) is rewritten in
    // place rather than loaded as nothing forever.
    const auto target = unusable != juce::File() ? unusable
                                                 : presetFolder.getChildFile (defaultPresetName + presetExtension);

    // The file being rewritten leaves the list first and returns only if the write succeeds. This
    // avoids a duplicate entry, and after a failed write the caller does not try to load the
    // unusable file.
    if (unusable != juce::File())
        files.removeFirstMatchingValue (unusable);

    const auto written = createDefaultPreset (target);

    if (written != juce::File())
        files.add (written);

    return files;
}

juce::File DefaultPresetLoader::createDefaultPreset (const juce::File& target)
{
    // Without a tree there is no state to write, and the empty File tells ensureDefaultPreset that
    // nothing was created.
    if (valueTreeState == nullptr)
        return {};

    // The live state keeps these entries even when the file cannot be written.
    const auto appendExtra = [this] (const juce::String& key, const juce::var& value)
    {
        // The undo manager may be null: ValueTree then makes the change without recording it.
        juce::ValueTree entry (statenames::extraTypeId);
        entry.setProperty (statenames::idProperty, key, undoManager);
        entry.setProperty (statenames::valueProperty, value, undoManager);
        valueTreeState->state.appendChild (entry, undoManager);
    };

    appendExtra (presetNameKey, defaultPresetName);
    appendExtra (widthKey, designWidth);
    appendExtra (heightKey, designHeight);

    if (presetFolder == juce::File())
        return {};

    juce::MemoryBlock bytes;
    // copyState first flushes the current parameter values into the tree, so the file also holds
    // values that had not reached it yet.
    const auto copy = valueTreeState->copyState();

    if (const auto xml = copy.createXml())
        statebinary::writeStateXml (*xml, bytes);

    return writeBlock (target, bytes) ? target : juce::File();
}

//==============================================================================================
juce::Array<juce::File> DefaultPresetLoader::findPresetFiles (juce::Array<juce::File> files) const
{
    // Although const, this method changes the disk: leftover temporary files are deleted before
    // the listing is made.
    if (presetFolder != juce::File() && presetFolder.isDirectory())
        for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, true, "*",
                                                             juce::File::FollowSymlinks::noCycles))
            if (platform::isStaleTemporaryFile (file))
                file.deleteFile();

    files.addArray (listPresetFiles (true));
    return files;
}

bool DefaultPresetLoader::storeDefaultSize (float width, float height) const
{
    // NaN needs the explicit test because it compares false with zero and would pass the sign
    // checks.
    if (! std::isfinite (width) || ! std::isfinite (height) || width <= 0.0f || height <= 0.0f)
        return false;

    bool anyWritten = false;

    // Each Default keeps its own content: only its two size entries change.
    for (const auto& file : findPresetFiles ({}))
    {
        if (! isDefaultPresetFile (file))
            continue;

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            continue;

        const auto xml = statebinary::parseStateXml (bytes.getData(), bytes.getSize());

        // A file that merely carries the Default name is skipped here, so foreign or damaged
        // content is not overwritten with a resized copy.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
            continue;

        setSizeEntries (*xml, width, height);

        juce::MemoryBlock updated;
        statebinary::writeStateXml (*xml, updated);
        // writeBlock stands on the left so that the short circuit cannot skip a later file once an
        // earlier one was written.
        anyWritten = writeBlock (file, updated) || anyWritten;
    }

    return anyWritten;
}
