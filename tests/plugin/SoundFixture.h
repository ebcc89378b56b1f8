#pragma once

// What every through-the-host sound test needs: a loaded instance at 48 kHz, parameters set
// by plain value, rendering to the left channel, notes and single MIDI messages, RMS level.
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace testhost
{
struct SoundFixture : ::testing::Test
{
    PluginHost host;
    static constexpr double rate = 48000.0;

    void set (const juce::String& id, float plain) { ASSERT_TRUE (host.setParameterPlain (id, plain)) << id; }

    std::vector<double> render (double seconds, const juce::MidiBuffer& midi = {})
    {
        const auto out = host.render ((int) (seconds * rate), 0, midi);
        std::vector<double> left ((size_t) out.getNumSamples());
        for (int i = 0; i < out.getNumSamples(); ++i)
            left[(size_t) i] = out.getSample (0, i);
        return left;
    }

    /** Sends one message at the start of a short block. */
    void send (const juce::MidiMessage& m, double seconds = 0.01)
    {
        juce::MidiBuffer midi;
        midi.addEvent (m, 0);
        render (seconds, midi);
    }

    void play (int note) { send (juce::MidiMessage::noteOn (1, note, 0.8f), 0.2); }
    void release (int note) { send (juce::MidiMessage::noteOff (1, note)); }

    static double rms (const std::vector<double>& x)
    {
        double sum = 0.0;
        for (double v : x)
            sum += v * v;
        return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
    }
};
} // namespace testhost
