// Sound-shaping parameters heard through the VST3 host, measured on the rendered spectrum:
// each oscillator's wave and width, filter type and the noise types.
#include "plugin/SoundFixture.h"
#include "plugin/VoicePaths.h"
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

    static constexpr int noteKey = 81;
    static constexpr double noteHz = 220.0;   // noteKey two octaves down

    /** This oscillator into filter 1, two octaves down. */
    void useOscillator (const testhost::OscillatorPath& path)
    {
        set (path.toF1, 1);
        set (path.range, path.unityRange - 2.0f);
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

std::string oscillatorName (const ::testing::TestParamInfo<testhost::OscillatorPath>& info) { return info.param.name; }

class WaveThroughHost : public SpectrumThroughHost, public ::testing::WithParamInterface<testhost::OscillatorPath> {};
} // namespace

TEST_P (WaveThroughHost, SineHasNoOvertonesAndTheOtherEndIsBright)
{
    const auto& c = GetParam();
    useOscillator (c);
    play (noteKey);
    set (c.wave, c.sine);
    const double sine = overtoneRatio (noteHz);
    set (c.wave, c.ramp);
    const double bright = overtoneRatio (noteHz);

    // The sine end keeps a little odd-harmonic colour (its gentle saturation); the other
    // end is a ramp, harmonics falling as 1/k (their sum over 2..8 is about 1.7).
    EXPECT_LT (sine, 0.2) << c.wave;
    EXPECT_GT (bright, 1.0) << c.wave;
}

INSTANTIATE_TEST_SUITE_P (Oscillators, WaveThroughHost, ::testing::ValuesIn (testhost::oscillatorPaths), oscillatorName);

namespace
{
struct ShapeCase
{
    const char* name;
    float testhost::OscillatorPath::*wave;
    double h2, h3, h5;   // harmonics 2, 3 and 5 over the fundamental
};

// The ramp's harmonics fall as 1/k, the square's odd ones as 1/k, the triangle's as 1/k^2;
// the sine is slightly saturated (tanh of 1.2 sin), which leaves a third harmonic of 0.088.
const ShapeCase shapeCases[] = {
    { "Ramp", &testhost::OscillatorPath::ramp, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 5.0 },
    { "Square", &testhost::OscillatorPath::square, 0.0, 1.0 / 3.0, 1.0 / 5.0 },
    { "Triangle", &testhost::OscillatorPath::triangle, 0.0, 1.0 / 9.0, 1.0 / 25.0 },
    { "Sine", &testhost::OscillatorPath::sine, 0.0, 0.088, 0.0099 },
};

class WaveShapeThroughHost : public SpectrumThroughHost,
                             public ::testing::WithParamInterface<std::tuple<testhost::OscillatorPath, ShapeCase>> {};
} // namespace

TEST_P (WaveShapeThroughHost, EachShapeHasItsHarmonics)
{
    const auto& [path, shape] = GetParam();
    useOscillator (path);
    set (path.wave, path.*shape.wave);
    play (noteKey);
    const auto h = harmonics (5, noteHz);
    ASSERT_GT (h[0], 1.0e-3);
    // Oscillator 3's triangle carries 2 % of the square beside it: within the tolerance.
    EXPECT_NEAR (h[1] / h[0], shape.h2, 0.05 * shape.h2 + 0.01) << "second harmonic";
    EXPECT_NEAR (h[2] / h[0], shape.h3, 0.05 * shape.h3 + 0.01) << "third harmonic";
    EXPECT_NEAR (h[4] / h[0], shape.h5, 0.05 * shape.h5 + 0.01) << "fifth harmonic";
}

INSTANTIATE_TEST_SUITE_P (Shapes, WaveShapeThroughHost,
                          ::testing::Combine (::testing::ValuesIn (testhost::oscillatorPaths), ::testing::ValuesIn (shapeCases)),
                          [] (const auto& testCase)
                          { return std::string (std::get<0> (testCase.param).name) + std::get<1> (testCase.param).name; });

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

namespace
{
class PulseWidthThroughHost : public SpectrumThroughHost,
                              public ::testing::WithParamInterface<std::tuple<testhost::OscillatorPath, float>> {};
} // namespace

TEST_P (PulseWidthThroughHost, PulseHarmonicsFollowTheWidth)
{
    // A pulse low for the fraction w of the cycle: harmonic k is in proportion to
    // |sin (pi k w)| / k, so the second harmonic over the first is |cos (pi w)| and the
    // third |sin (3 pi w)| / (3 |sin (pi w)|).
    const auto& [path, width] = GetParam();
    useOscillator (path);
    set (path.wave, path.square);
    set (path.width, width);
    play (noteKey);
    const auto h = harmonics (3, noteHz, 0.2);
    ASSERT_GT (h[0], 1.0e-3);
    const double pi = measure::pi;
    EXPECT_NEAR (h[1] / h[0], std::abs (std::cos (pi * width)), 0.015) << "second harmonic";
    EXPECT_NEAR (h[2] / h[0], std::abs (std::sin (3 * pi * width) / (3 * std::sin (pi * width))), 0.015) << "third harmonic";
}

INSTANTIATE_TEST_SUITE_P (Widths, PulseWidthThroughHost,
                          ::testing::Combine (::testing::Values (testhost::oscillatorPaths[0], testhost::oscillatorPaths[1]),
                                              ::testing::Values (0.5f, 0.25f, 0.15f, 0.8f)),
                          [] (const auto& testCase)
                          {
                              return std::string (std::get<0> (testCase.param).name) + "Width"
                                   + std::to_string ((int) std::lround (std::get<1> (testCase.param) * 100));
                          });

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


namespace
{
struct NoiseCase
{
    const char* name;
    float type;
    double minTilt, maxTilt;   // dB from the two octaves at 125 Hz to the two octaves at 2 kHz
    double loudestOctave;      // lower edge of the octave holding the most power; 0: not checked
};

// White noise has equal power per hertz, so 3 dB more in each octave up, 12 dB over the
// four octaves here; pink has equal power per octave. Both lose about 1 dB of that to the
// gentle high shelf that softens the white source above 1 kHz, and each reading scatters
// by about half a decibel. The gradient noise is made of cells 400 a second, its power in
// the octave below that; the fractal one sums five octaves of cells from 200 a second with
// halving amplitudes: its power sits an octave lower, with a tail far above the plain
// gradient noise's.
const NoiseCase noiseCases[] = {
    { "White", 0.0f, 9.0, 13.0, 8000.0 },
    { "Pink", 1.0f, -3.0, 1.0, 0.0 },
    { "Perlin", 2.0f, -200.0, -45.0, 125.0 },
    { "Fractal", 3.0f, -40.0, -18.0, 62.5 },
};

class NoiseTypeThroughHost : public SpectrumThroughHost, public ::testing::WithParamInterface<NoiseCase> {};
} // namespace

TEST_P (NoiseTypeThroughHost, EachTypeHasItsSpectrum)
{
    const auto& c = GetParam();
    set ("bd_klv_noilevel_s", 0);
    set ("bd_klv_noihpf_s", 20);
    set ("bd_klv_noilpf_s", 20000);
    set ("bd_klv_noitype_s", c.type);
    play (60);
    render (0.1);
    const auto power = averagePower (16, 12);
    const auto octave = [&] (double lo) { return bandPower (power, lo, 2.0 * lo); };
    ASSERT_GT (bandPower (power, 20.0, 20000.0), 1.0e-6) << c.name;

    const double tilt = 10.0 * std::log10 (bandPower (power, 2000.0, 8000.0) / bandPower (power, 125.0, 500.0));
    EXPECT_GT (tilt, c.minTilt) << c.name;
    EXPECT_LT (tilt, c.maxTilt) << c.name;

    if (c.loudestOctave > 0.0)
    {
        double loudest = 0.0;
        for (double lo = 31.25; lo < 16000.0; lo *= 2.0)
            if (loudest == 0.0 || octave (lo) > octave (loudest))
                loudest = lo;
        EXPECT_EQ (loudest, c.loudestOctave) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Types, NoiseTypeThroughHost, ::testing::ValuesIn (noiseCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
