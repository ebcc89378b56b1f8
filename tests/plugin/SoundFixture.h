#pragma once

// What every through-the-host sound test needs: a loaded instance at 48 kHz, parameters set
// by plain value, rendering to the left channel, notes and single MIDI messages, RMS level,
// harmonic amplitudes of a held note and the averaged power spectrum of a steady sound.
#include "host/PluginHost.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    /** Harmonic amplitudes 1..count of the steady sound of a note at nominally f Hz, after
        `settle` seconds. Each is read from the spectrum's peak within 3 % of the harmonic, so
        the oscillators' jitter and drift move no reading, as the power of the window's main
        lobe around that peak, so no reading depends on where the harmonic falls between two
        bins. */
    std::vector<double> harmonics (int count, double f, double settle = 0.05)
    {
        render (settle);
        constexpr int order = 15;
        constexpr int lobe = 4;                // the main lobe's half width, in bins
        constexpr double noiseBandwidth = 2.0044; // of the window, in bins
        auto x = render (0.7);
        x.resize ((size_t) 1 << order);
        const auto spectrum = measure::spectrum (x, order);
        const int bins = (int) spectrum.size();
        const double binHz = rate / (double) (1 << order);
        std::vector<double> h;
        for (int k = 1; k <= count; ++k)
        {
            int peak = -1;
            const int lo = std::max ((int) (k * f * 0.97 / binHz), 1), hi = (int) (k * f * 1.03 / binHz) + 1;
            for (int bin = lo; bin <= hi && bin < bins; ++bin)
                if (peak < 0 || spectrum[(size_t) bin] > spectrum[(size_t) peak])
                    peak = bin;
            double power = 0.0;
            for (int bin = std::max (peak - lobe, 1); peak >= 0 && bin <= std::min (peak + lobe, bins - 1); ++bin)
                power += spectrum[(size_t) bin] * spectrum[(size_t) bin];
            h.push_back (std::sqrt (power / noiseBandwidth));
        }
        return h;
    }

    /** Power per bin of the next `frames` frames of 2^order samples, averaged: a steady
        noise's spectrum with little scatter. */
    std::vector<double> averagePower (int frames, int order)
    {
        const size_t n = (size_t) 1 << order;
        std::vector<double> power (n / 2 + 1, 0.0);
        for (int frame = 0; frame < frames; ++frame)
        {
            auto x = render ((double) n / rate);
            x.resize (n);
            const auto magnitudes = measure::spectrum (x, order);
            for (size_t bin = 0; bin < power.size(); ++bin)
                power[bin] += magnitudes[bin] * magnitudes[bin] / frames;
        }
        return power;
    }

    /** Sum of the power bins between lo and hi Hz. */
    static double bandPower (const std::vector<double>& power, double lo, double hi)
    {
        const double binHz = rate / (2.0 * (double) (power.size() - 1));
        double sum = 0.0;
        for (size_t bin = 1; bin < power.size(); ++bin)
            if ((double) bin * binHz >= lo && (double) bin * binHz < hi)
                sum += power[bin];
        return sum;
    }
};
} // namespace testhost
