/*
 * Supplies signals to modules under test and measures what comes out. A TestSource stands in for
 * another module's output port, and a SineFeed refills it block by block; the measurements then
 * work on the collected samples, with `from` skipping the start-up part.
 */
#pragma once

// Test sources and signal measurements shared by the oscillator and filter module tests.

#include "engine/ports/Ports.h"

#include <cmath>
#include <vector>

namespace voicetest
{
    constexpr double kPi = 3.14159265358979323846;

    /** A module output driven by the test: one value per block (rate 2) or per sample (rate 1). */
    struct TestSource
    {
        explicit TestSource (int rate = ports::ratePerBlock, float value = 0.0f)
        {
            port.kind = ports::kindSignal;
            port.rate = rate;
            // Both pointers lead to the array inside this object, so whatever fill or a SineFeed
            // writes is what a connected input reads.
            port.data = block;
            port.buffer = block;
            fill (value);
        }

        // A copied port would still point at the original's block, so copying is ruled out.
        TestSource (const TestSource&) = delete;
        TestSource& operator= (const TestSource&) = delete;

        void fill (float value)
        {
            for (auto& v : block)
                v = value;
        }

        // Sets the limit for SineFeed::next, which does not check n: at most 64 samples per call.
        float block[64] {};
        OutputPort port;
    };

    /** Phase-continuous sine written block by block into a rate-1 source. */
    struct SineFeed
    {
        SineFeed (double hz, double amplitude, double sampleRate)
            : step (2.0 * kPi * hz / sampleRate), gain (amplitude) {}

        void next (TestSource& source, int n)
        {
            for (int i = 0; i < n; ++i)
            {
                source.block[i] = (float) (gain * std::sin (phase));
                phase += step;
            }
        }

        // Carried from one call to the next, so a block starts exactly where the last one stopped
        // and the joins make no clicks.
        double phase = 0.0, step, gain;
    };

    // Returns 0 when `from` leaves no samples.
    inline double rms (const std::vector<float>& x, size_t from = 0)
    {
        double sum = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            sum += (double) x[i] * x[i];
        return x.size() > from ? std::sqrt (sum / (double) (x.size() - from)) : 0.0;
    }

    inline double peak (const std::vector<float>& x, size_t from = 0)
    {
        double p = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            p = std::fmax (p, std::fabs ((double) x[i]));
        return p;
    }

    inline bool allFinite (const std::vector<float>& x)
    {
        for (float v : x)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    // The floor of 1e-12 puts silence at -240 dB.
    inline double toDb (double ratio) { return 20.0 * std::log10 (std::fmax (ratio, 1.0e-12)); }

    /** Fundamental from rising crossings of the mean, with hysteresis against ripple. */
    inline double measureFrequency (const std::vector<float>& x, double sampleRate, size_t from = 0)
    {
        double mean = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            mean += x[i];
        // Needs at least one sample after `from`, or this divides by zero.
        mean /= (double) (x.size() - from);
        double dev = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            dev = std::fmax (dev, std::fabs (x[i] - mean));
        // A rising crossing counts only after the signal has dipped below the mean by 30% of its
        // largest deviation. For a sine of amplitude 1, ripple smaller than 0.3 around the mean
        // cannot add crossings.
        const double arm = 0.3 * dev;

        bool armed = false;
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = from + 1; i < x.size(); ++i)
        {
            const double a = x[i - 1] - mean, b = x[i] - mean;
            if (b < -arm)
                armed = true;
            if (armed && a < 0.0 && b >= 0.0)
            {
                const double t = (double) (i - 1) + a / (a - b);
                if (first < 0.0)
                    first = t;
                last = t;
                ++crossings;
                armed = false;
            }
        }
        if (crossings < 2)
            return 0.0;
        // Here the first crossing is counted too, so n crossings span n - 1 periods: 11 crossings
        // over 4410 samples at 44.1 kHz give 100 Hz.
        return (crossings - 1) * sampleRate / (last - first);
    }

    /** Magnitude of the component at hz (Hann-windowed correlation). */
    inline double magnitudeAt (const std::vector<float>& x, double hz, double sampleRate, size_t from = 0)
    {
        // At least two samples are needed, as the window divides by n - 1.
        const size_t n = x.size() - from;
        double re = 0.0, im = 0.0, wsum = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (2.0 * kPi * (double) i / (double) (n - 1));
            const double ph = 2.0 * kPi * hz * (double) i / sampleRate;
            re += w * x[from + i] * std::cos (ph);
            im += w * x[from + i] * std::sin (ph);
            wsum += w;
        }
        // Dividing by the sum of the weights undoes the window's loss of level, so a sine well
        // above the lowest frequencies reads its own amplitude.
        return 2.0 * std::sqrt (re * re + im * im) / wsum;
    }
}
