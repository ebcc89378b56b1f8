// Sound-shaping parameters heard through the VST3 host, measured on the rendered spectrum:
// oscillator wave and width, filter type and noise colour.
#include "plugin/SoundFixture.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct SpectrumThroughHost : testhost::SoundFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (host.load()) << host.getError();
        // Filter 1 wide open, held, no noise, no oscillator yet.
        set ("bd_klv_vco1tof1_b", 0);
        set ("bd_klv_vcf1freq_s", 18000);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        host.render (512);
    }

    /** Harmonic amplitudes 1..count of the steady sound of a note at nominally f Hz: the
        spectrum's peak within 3 % of each harmonic, so the oscillators' jitter and drift
        move no reading. */
    std::vector<double> harmonics (int count, double f)
    {
        render (0.05);
        constexpr int order = 15;
        auto x = render (0.7);
        x.resize ((size_t) 1 << order);
        const auto spectrum = measure::spectrum (x, order);
        const double binHz = rate / (double) (1 << order);
        std::vector<double> h;
        for (int k = 1; k <= count; ++k)
        {
            double peak = 0.0;
            const int lo = (int) (k * f * 0.97 / binHz), hi = (int) (k * f * 1.03 / binHz) + 1;
            for (int bin = std::max (lo, 1); bin <= hi && bin < (int) spectrum.size(); ++bin)
                peak = std::max (peak, spectrum[(size_t) bin]);
            h.push_back (peak);
        }
        return h;
    }

    /** Sum of harmonics 2..count over the fundamental. */
    double overtoneRatio (double f)
    {
        const auto h = harmonics (8, f);
        double sum = 0.0;
        for (size_t k = 1; k < h.size(); ++k)
            sum += h[k];
        return h[0] > 0.0 ? sum / h[0] : 0.0;
    }
};

struct OscillatorCase
{
    const char* toF1;
    const char* wave;
};

const OscillatorCase oscillators[] = {
    { "bd_klv_vco1tof1_b", "bd_klv_vco1wave_s" },
    { "bd_klv_vco2tof1_b", "bd_klv_vco2wave_s" },
};

class WaveThroughHost : public SpectrumThroughHost, public ::testing::WithParamInterface<OscillatorCase> {};
} // namespace

TEST_P (WaveThroughHost, SineHasNoOvertonesAndTheOtherEndIsBright)
{
    const auto& c = GetParam();
    set (c.toF1, 1);
    play (81); // 220 Hz at the default range
    const double f = 220.0;
    set (c.wave, 1);
    const double sine = overtoneRatio (f);
    set (c.wave, 0);
    const double bright = overtoneRatio (f);

    // The sine end keeps a little odd-harmonic colour from the output stage; the other
    // end is a ramp, harmonics falling as 1/k (their sum over 2..8 is about 1.7).
    EXPECT_LT (sine, 0.2) << c.wave;
    EXPECT_GT (bright, 1.0) << c.wave;
}

INSTANTIATE_TEST_SUITE_P (Oscillators, WaveThroughHost, ::testing::ValuesIn (oscillators),
                          [] (const auto& info) { return std::string (info.index == 0 ? "VCO1" : "VCO2"); });

TEST_F (SpectrumThroughHost, WidthMovesTheEvenHarmonics)
{
    set ("bd_klv_vco1tof1_b", 1);
    play (81);
    const double f = 220.0;
    // A quarter of the way from ramp to sine: the shape the width skews.
    set ("bd_klv_vco1wave_s", 0.25f);
    set ("bd_klv_vco1width_s", 0.5f);
    const auto centred = harmonics (3, f);
    set ("bd_klv_vco1width_s", 0.15f);
    const auto narrow = harmonics (3, f);

    ASSERT_GT (centred[0], 1.0e-3);
    ASSERT_GT (narrow[0], 1.0e-3);
    const double before = centred[1] / centred[0];
    const double after = narrow[1] / narrow[0];
    EXPECT_GT (std::abs (after - before), 0.3) << "second harmonic " << before << " -> " << after;
}

TEST_F (SpectrumThroughHost, HighPassRemovesTheFundamentalLowPassKeepsIt)
{
    set ("bd_klv_vco1tof1_b", 1);
    play (69);
    const double f = 110.0;
    set ("bd_klv_vco1wave_s", 0);
    set ("bd_klv_vcf1freq_s", 1500);

    // Harmonics well above the cutoff over the fundamental well below it.
    double brightness[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        set ("bd_klv_vcf1type_s", i == 0 ? 0.0f : 2.0f); // low-pass, high-pass
        const auto h = harmonics (60, f);
        double high = 0.0;
        for (int k = 40; k < 60; ++k)
            high += h[(size_t) k];
        ASSERT_GT (h[0] + high, 1.0e-4) << i;
        brightness[i] = high / std::max (h[0], 1.0e-9);
    }
    EXPECT_LT (brightness[0], 0.1) << "low-pass keeps the fundamental above the highs";
    EXPECT_GT (brightness[1], 30.0 * brightness[0]) << "high-pass turns the balance round";
}

TEST_F (SpectrumThroughHost, PinkNoiseIsDarkerThanWhite)
{
    set ("bd_klv_noilevel_s", 0);
    set ("bd_klv_noihpf_s", 20);
    set ("bd_klv_noilpf_s", 20000);
    play (60);

    // The first difference's level over the signal's: sqrt 2 for white noise, far lower
    // for noise whose energy falls with frequency.
    double tilt[2] = {};
    for (int type : { 0, 1 })
    {
        set ("bd_klv_noitype_s", (float) type);
        render (0.1);
        const auto x = render (0.5);
        std::vector<double> d (x.size() - 1);
        for (size_t i = 1; i < x.size(); ++i)
            d[i - 1] = x[i] - x[i - 1];
        ASSERT_GT (rms (x), 1.0e-4) << type;
        tilt[type] = rms (d) / rms (x);
    }
    EXPECT_GT (tilt[0], 1.0) << "white";
    EXPECT_LT (tilt[1], 0.6 * tilt[0]) << "pink";
}

