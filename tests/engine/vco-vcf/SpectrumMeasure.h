#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Small measuring tools for rendered signals: a windowed magnitude spectrum, levels at
// chosen frequencies, and the strongest component away from a harmonic series.
namespace measure
{
    constexpr double kPi = 3.141592653589793;

    /** Magnitude spectrum (linear, bins 0..n/2) of the first n samples (n a power of two),
        Blackman-Harris windowed so leakage sits below -90 dB. */
    inline std::vector<double> spectrum (const std::vector<float>& x, size_t n)
    {
        std::vector<std::complex<double>> a (n);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = 2.0 * kPi * (double) i / (double) n;
            const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
            a[i] = { (double) x[i] * w, 0.0 };
        }
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const std::complex<double> wl = std::polar (1.0, -2.0 * kPi / (double) len);
            for (size_t i = 0; i < n; i += len)
            {
                std::complex<double> w (1.0, 0.0);
                for (size_t k = 0; k < len / 2; ++k)
                {
                    const auto u = a[i + k], v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                    w *= wl;
                }
            }
        }
        std::vector<double> mag (n / 2 + 1);
        for (size_t i = 0; i <= n / 2; ++i)
            mag[i] = std::abs (a[i]);
        return mag;
    }

    inline double db (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1e-30)); }

    /** Largest magnitude within +-width bins of frequency f. */
    inline double peakNear (const std::vector<double>& mag, double f, double fs, size_t n, int width = 4)
    {
        const long centre = std::lround (f / fs * (double) n);
        double m = 0.0;
        for (long b = centre - width; b <= centre + width; ++b)
            if (b >= 0 && b < (long) mag.size())
                m = std::max (m, mag[(size_t) b]);
        return m;
    }

    /** The strongest bin below maxHz that lies more than `guard` bins from every harmonic of
        f0 (those below Nyquist): what folded back from above Nyquist, or noise. */
    inline double strongestNonHarmonic (const std::vector<double>& mag, double f0, double fs, size_t n,
                                        double maxHz, int guard = 8)
    {
        std::vector<bool> harmonic (mag.size(), false);
        for (double f = f0; f < fs * 0.5; f += f0)
        {
            const long c = std::lround (f / fs * (double) n);
            for (long b = c - guard; b <= c + guard; ++b)
                if (b >= 0 && b < (long) mag.size())
                    harmonic[(size_t) b] = true;
        }
        for (long b = 0; b <= guard; ++b)
            harmonic[(size_t) b] = true;   // DC and the window's skirt around it
        double m = 0.0;
        const size_t top = std::min (mag.size(), (size_t) (maxHz / fs * (double) n));
        for (size_t b = 0; b < top; ++b)
            if (! harmonic[b])
                m = std::max (m, mag[b]);
        return m;
    }

    inline double rms (const std::vector<float>& x, size_t from = 0)
    {
        double e = 0.0;
        for (size_t i = from; i < x.size(); ++i)
            e += (double) x[i] * x[i];
        return x.size() > from ? std::sqrt (e / (double) (x.size() - from)) : 0.0;
    }

    /** Frequency from the mean spacing of upward zero crossings (after `from`). */
    inline double zeroCrossingFrequency (const std::vector<float>& x, double fs, size_t from = 0)
    {
        double first = -1.0, last = -1.0;
        int count = 0;
        for (size_t i = from + 1; i < x.size(); ++i)
            if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            {
                const double t = (double) (i - 1) + (double) (-x[i - 1]) / (double) (x[i] - x[i - 1]);
                if (first < 0.0)
                    first = t;
                last = t;
                ++count;
            }
        return count >= 2 ? fs * (double) (count - 1) / (last - first) : 0.0;
    }
}
