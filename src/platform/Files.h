#pragma once

#include <juce_core/juce_core.h>

// The plug-in's few seams to the file system. Everything else asks here rather than calling
// an operating-system function itself.
namespace platform
{
/** The documents folder shared by every user of the machine: the all-users documents on
    Windows, the user's own documents folder elsewhere (a plug-in cannot write to a shared
    folder there). Returns an invalid File when the system cannot tell. The folder is not
    created. */
juce::File sharedDocumentsFolder();

/** Writes the bytes to a hidden temporary file beside target, flushes it to disk and only
    then renames it over target, so target holds either its old content or all of the new
    one, never a part. Missing parent folders are created. Returns false, leaving target as
    it was and no temporary file behind, when any step fails. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes);

/** True for a temporary file that writeFileAtomically left behind (a crash between writing
    and renaming); such files may be deleted. User files never match. */
bool isStaleTemporaryFile (const juce::File& file);
} // namespace platform
