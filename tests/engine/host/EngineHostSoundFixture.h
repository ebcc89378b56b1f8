#pragma once

#include "dsp/SignalMeasure.h"
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

/** An engine host set up the way the processor leaves it after sending its parameters, with
    a plain patch: oscillator 1 alone as a sine into filter 1 (low-pass, wide open), no
    envelope or key tracking on the cutoff, no noise, poly playing. */
struct EngineHostSoundFixture : ::testing::Test
{
    double rate = 44100.0;
    EngineHost host;
    std::vector<double> left, right;

    void SetUp() override { start (44100.0); }

    void start (double sampleRate)
    {
        rate = sampleRate;
        host.initialise (rate);
        host.setSampleRate (rate);
        sendPlainPatch();
    }

    void sendPlainPatch()
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            host.setRange (slot, 3);
            host.setTune (slot, 1.0);
            host.setOscillatorWidth (slot, 0.5);
            host.setWave (slot, 1.0); // sine
            host.setLevel (slot, slot == 0 ? 0.0 : -40.0);
            host.setOscillatorEnabled (slot, slot == 0 ? 1 : 0);
        }
        host.setMasterTune (0.0);
        host.setPitchBendRange (12.0f);
        host.setKeyTracking (0);
        host.setFmAmount (0, 0.0);
        host.setFilter (0, 0, 12000.0, 0.0, 0.0, 0.0, 0.0);
        host.setFilter (1, 0, 12000.0, 0.0, 0.0, 0.0, 0.0);
        host.setVoiceMode (3, 1, 0.0, 1.0); // poly, one voice per note
        host.getEngine().setNoise (0, 20000.0, 0.707, 20.0, 0.707, -90.0, 0.0);
    }

    void midi (uint8_t a, uint8_t b = 0, uint8_t c = 0)
    {
        const uint8_t bytes[4] = { a, b, c, 0 };
        host.handleMidiMessage (bytes, 0);
    }

    void noteOn (int note, int velocity = 100) { midi (0x90, (uint8_t) note, (uint8_t) velocity); }
    void noteOff (int note) { midi (0x80, (uint8_t) note, 0); }
    /** Pitch bend from -1 (0) through 0 (8192) to about +1 (16383). */
    void bend (int value) { midi (0xE0, (uint8_t) (value & 0x7F), (uint8_t) ((value >> 7) & 0x7F)); }
    void wheel (int value) { midi (0xB0, 1, (uint8_t) value); }

    /** Renders seconds of audio in 256-sample host blocks; returns the left channel. */
    const std::vector<double>& render (double seconds)
    {
        const int total = (int) (seconds * rate);
        left.assign ((size_t) total, 0.0);
        right.assign ((size_t) total, 0.0);
        for (int p = 0; p < total; p += 256)
        {
            const int n = std::min (256, total - p);
            host.processBlock (left.data() + p, right.data() + p, true, n);
        }
        return left;
    }

    /** Relative tolerance of a measured note frequency. The phase jitter is white noise of up
        to a quarter increment smoothed at 0.1 Hz: it wanders the pitch slowly, with a spread
        of sqrt((1 - a) / (1 + a) / 48) = 0.039 % at 44.1 kHz (a the smoother's pole). Five
        spreads hold whatever seeds the oscillators of a test happen to get. */
    static constexpr double jitterTolerance = 0.002;

    /** Frequency of the steady part of a note: 0.1 s settles, 0.5 s is measured. */
    double noteFrequency()
    {
        render (0.1);
        return measure::frequencyOf (render (0.5), rate);
    }

    double rms (const std::vector<double>& x) const
    {
        double sum = 0.0;
        for (double v : x)
            sum += v * v;
        return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
    }
};
