#pragma once

#include <juce_core/juce_core.h>

// Names of preset files and folders: what counts as a preset, its base name, how a typed name
// is cleaned, which names are refused, and how the stored preset name maps to a file.
namespace presets
{
/** ".KLVPreset". */
const juce::String& presetExtension();

/** The file name without its extension: up to the last '.', unless that '.' is the first
    character (".hidden" stays ".hidden"). */
juce::String baseNameOf (const juce::File& file);

/** The name ends with the preset extension, letter case ignored. */
bool hasPresetExtension (const juce::File& file);

/** The base name is "Default", letter case ignored (the file need not exist). */
bool hasDefaultName (const juce::File& file);

/** An existing file (not a folder) with the preset extension and the Default base name. */
bool isDefaultPreset (const juce::File& file);

/** Trims, removes the characters " # @ , ; : < > * ^ | ? and limits the length to 128 (keeping
    a short extension), then removes trailing dots and blanks. Path separators are not removed
    here: checkName refuses them. */
juce::String cleanName (const juce::String& typed);

/** What a typed name is checked for before anything is written. */
enum class NameKind { preset, folder };

struct NameCheck
{
    bool ok = false;
    juce::String name;    // the cleaned name (for a preset: the base name the file will have)
    juce::String message; // why it was refused
};

/** Cleans typed and refuses, with a message: an empty name, path separators, a leading dot
    (so "." and ".."), control characters, the Windows device names (CON, PRN, AUX, NUL,
    COM1-9, LPT1-9, with or without an extension) and, for a preset, the name Default unless
    allowDefault. A preset's name loses everything from its last dot (the extension rule). */
NameCheck checkName (const juce::String& typed, NameKind kind, bool allowDefault = false);

/** The preset's path relative to root without the extension ("Pads/Warm"); empty when the
    file is not below root. */
juce::String relativePresetName (const juce::File& root, const juce::File& file);

/** The file a stored preset name designates, or an invalid File when the name is empty,
    "INVALID", absolute, holds "." or ".." components, or leads outside root (also through a
    symbolic link). Backslashes (names stored on Windows) count as separators. */
juce::File resolveStoredName (const juce::File& root, const juce::String& storedName);
} // namespace presets
