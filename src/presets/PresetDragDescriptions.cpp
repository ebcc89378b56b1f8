/*
 * Turns dragged files or a folder into a juce::var and back again. The make functions check what
 * may be dragged; the parse functions check only the shape of the data, so callers must still test
 * that the files exist and may be dropped. The kind property keeps the two forms apart, and each
 * parser refuses the other's kind.
 */
#include "presets/PresetDragDescriptions.h"

#include "platform/FileMoves.h"
#include "presets/PresetNames.h"

namespace presets
{
namespace
{
const juce::Identifier kindKey ("kind"), pathsKey ("paths"), pathKey ("path");
} // namespace

juce::var makeFilesDescription (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return {};

    juce::Array<juce::var> paths;

    for (const auto& f : files)
    {
        if (! hasPresetExtension (f))
            return {};

        paths.add (f.getFullPathName());
    }

    auto* object = new juce::DynamicObject();
    object->setProperty (kindKey, "files");
    object->setProperty (pathsKey, paths);
    return juce::var (object);
}

juce::var makeFolderDescription (const juce::File& folder, const juce::File& presetsRoot)
{
    // The two path tests together mean strictly inside: the root is inside itself and passes the
    // first, but the second rules it out.
    if (folder == juce::File() || ! folder.isDirectory() || ! platform::isSameOrInside (folder, presetsRoot)
        || platform::isSameOrInside (presetsRoot, folder))
        return {};

    auto* object = new juce::DynamicObject();
    object->setProperty (kindKey, "dir");
    object->setProperty (pathKey, folder.getFullPathName());
    return juce::var (object);
}

bool parseFilesDescription (const juce::var& description, juce::Array<juce::File>& files)
{
    // Cleared first, so a refused description leaves the array empty; parseFolderDescription
    // instead leaves its output untouched.
    files.clearQuick();

    if (! description.isObject() || description.getProperty (kindKey, {}).toString() != "files")
        return false;

    if (const auto* paths = description.getProperty (pathsKey, {}).getArray())
        for (const auto& p : *paths)
            if (juce::File::isAbsolutePath (p.toString()))
                files.add (juce::File (p.toString()));

    return ! files.isEmpty();
}

bool parseFolderDescription (const juce::var& description, juce::File& folder)
{
    if (! description.isObject() || description.getProperty (kindKey, {}).toString() != "dir")
        return false;

    const auto path = description.getProperty (pathKey, {}).toString();

    if (! juce::File::isAbsolutePath (path))
        return false;

    folder = juce::File (path);
    return true;
}
} // namespace presets
