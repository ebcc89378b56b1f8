/*
 * Reduces a rendered signal to a level, a frequency or a spectrum that a test can compare with a
 * prediction. The functions keep no state and leave their input unchanged.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

/** Measurements on rendered signals, shared by the DSP tests. */
namespace measure
{
    constexpr double pi = 3.141592653589793;

    /* Floors the gain at 1e-30, so zero or a negative gain reads -600 dB instead of minus infinity
       or NaN. */
    inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-30)); }

    /** Amplitude of the component at `hz` (least squares over a whole number of cycles). */
    inline double amplitudeAt (const std::vector<double>& x, double hz, double rate)
    {
        double s = 0.0, c = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double phase = 2.0 * pi * hz * (double) i / rate;
            s += x[i] * std::sin (phase);
            c += x[i] * std::cos (phase);
        }
        /* Correlating with both sine and cosine makes the result independent of phase. x must not
           be empty, since the sum is divided by its length. */
        return 2.0 * std::sqrt (s * s + c * c) / (double) x.size();
    }

    /* A NaN sample is passed over, because std::max keeps p when the comparison is false;
       allFinite is the check that finds it. */
    inline double peak (const std::vector<double>& x)
    {
        double p = 0.0;
        for (double v : x)
            p = std::max (p, std::abs (v));
        return p;
    }

    inline double mean (const std::vector<double>& x)
    {
        double sum = 0.0;
        for (double v : x)
            sum += v;
        return x.empty() ? 0.0 : sum / (double) x.size();
    }

    inline bool allFinite (const std::vector<double>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (double v) { return std::isfinite (v); });
    }

    /** Frequency from rising zero crossings, interpolated. */
    inline double frequencyOf (const std::vector<double>& x, double rate)
    {
        double first = -1.0, last = -1.0;
        int crossings = 0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            if (x[i - 1] < 0.0 && x[i] >= 0.0)
            {
                /* The straight line between the two samples gives the crossing: -1 at index 4 and
                   3 at index 5 cross at 4 + 1/4 = 4.25. */
                const double t = (double) (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
                if (first < 0.0)
                    first = t;
                else
                    ++crossings;
                last = t;
            }
        }
        /* The first crossing is not counted, so crossings is the number of whole periods between
           first and last. */
        return crossings > 0 ? rate * crossings / (last - first) : 0.0;
    }

    /** Magnitude spectrum (Blackman-Harris window), bins 0..N/2, normalised so that a
        full-scale sine reads about 1 at its bin. x must hold 2^order samples. */
    inline std::vector<double> spectrum (const std::vector<double>& x, int order)
    {
        const int n = 1 << order;
        /* JUCE's frequency-only transform works in place and needs room for twice the transform
           size. */
        std::vector<float> data ((size_t) (2 * n), 0.0f);
        double windowSum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = 2.0 * pi * i / (n - 1);
            const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
            windowSum += w;
            data[(size_t) i] = (float) (x[(size_t) i] * w);
        }

        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data());

        std::vector<double> magnitudes ((size_t) (n / 2 + 1));
        /* A sine splits its energy between positive and negative frequencies, hence the factor 2.
           A constant has no such twin, so a level of 1 reads 2 in bin 0. */
        for (int k = 0; k <= n / 2; ++k)
            magnitudes[(size_t) k] = 2.0 * data[(size_t) k] / windowSum;
        return magnitudes;
    }
}
