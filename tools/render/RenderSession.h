#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{
    struct Options
    {
        juce::File plugin, midi, out;
        juce::File state;   // the plug-in's own state bytes to load first (none: as it starts)
        double sampleRate = 48000.0;
        int blockSize = 512;
        double tailSeconds = 2.0;
        bool doublePrecision = false;
    };

    // Reads the command line; false with a reason for missing or unusable values.
    bool parseArguments (const juce::StringArray& args, Options& options, juce::String& problem);

    // The MIDI file's events on one timeline in seconds, and its first tempo (120 without one).
    struct MidiTimeline
    {
        juce::MidiMessageSequence events;
        double bpm = 120.0;
        double lengthSeconds = 0.0;
    };

    juce::Result readMidiFile (const juce::File& file, MidiTimeline& timeline);

    // Loads the plug-in, renders the file and writes the WAV.
    juce::Result run (const Options& options);
}
