#pragma once

// The demo's passages: each a sound made by setting parameters on a fresh processor and saved
// in the plug-in's own state format, with the notes it plays and the tempo it plays them at.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

class PluginProcessor;

namespace demo
{
    struct Setting
    {
        const char* id;
        float plain;
    };

    struct Note
    {
        double startBeat, lengthBeats;
        int key;
        float velocity;
    };

    struct Passage
    {
        const char* name;
        const char* description;
        double bpm;
        double lengthBeats;   // the notes' span; the render adds a tail
        std::vector<Setting> settings;
        std::vector<Note> notes;
    };

    const std::vector<Passage>& passages();

    /** Sets the passage's parameters on the processor (which holds the Default preset) through
        its parameter tree, as an editor or host would. False when a parameter ID is unknown. */
    bool apply (const Passage& passage, PluginProcessor& processor);

    /** The passage's sound as the plug-in's state bytes: a fresh processor, the settings, then
        its getStateInformation. Empty when a setting names no parameter. */
    juce::MemoryBlock makeState (const Passage& passage);

    /** The passage's notes as a type-0 MIDI file with its tempo (960 ticks a beat). */
    juce::MidiFile makeMidi (const Passage& passage);

    /** The passage's notes on a timeline in seconds. */
    juce::MidiMessageSequence timeline (const Passage& passage);
}
