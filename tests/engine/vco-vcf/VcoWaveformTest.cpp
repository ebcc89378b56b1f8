#include "SpectrumMeasure.h"
#include "VcoFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The connected oscillator's waveforms: pitch, band-limiting, shapes.

namespace
{
    struct WaveCase
    {
        int output;
        const char* name;
        float width;
        bool oddHarmonicsOnly;
    };

    constexpr WaveCase kWaves[] {
        { VcoModule::outSaw, "saw", 0.5f, false },
        { VcoModule::outPwm, "pwm 0.5", 0.5f, true },
        { VcoModule::outPwm, "pwm 0.2", 0.2f, false },
        { VcoModule::outSquare, "square", 0.5f, true },
        { VcoModule::outTriangle, "triangle", 0.5f, true },
        { VcoModule::outSine, "sine", 0.5f, true },
    };

    constexpr float kRates[] { 44100.0f, 48000.0f, 96000.0f };

    std::vector<float> renderWave (const WaveCase& w, float fs, double hz, int blocks)
    {
        PatchedVco p (fs);
        const OutputPort* out = p.take (w.output);
        p.vco.setWidth (w.width, 0, 0);
        p.vco.setFrequency ((float) hz);
        p.vco.setActive (1, 0.0);
        return p.renderOne (out, blocks);
    }
}

// Every waveform runs at its frequency at every rate range.
TEST (VcoWaveform, EveryWaveformRunsAtItsFrequency)
{
    for (float fs : kRates)
        for (const auto& w : kWaves)
            for (double hz : { 55.0, 440.0, 2500.0 })
            {
                const auto x = renderWave (w, fs, hz, (int) (fs * 0.25f) / VcoModule::kBlockSize);
                const double measured = measure::zeroCrossingFrequency (x, fs, 2000);
                EXPECT_NEAR (measured, hz, hz * 0.002) << w.name << " at " << fs << " Hz";
            }
}

// A high note: what folds back from above Nyquist stays well below the fundamental in the band
// up to 18 kHz (without the band-limiting corrections it is only 13 to 19 dB below). The step
// tables' shape close to the event (steep, with its set entries there) and their last entries
// a little above 1 leave more alias at the lower rates than at the higher.
double aliasLimitDb (float fs) { return fs <= 44100.0f ? -30.0 : fs <= 48000.0f ? -45.0 : -56.0; }
TEST (VcoWaveform, HighNotesAreBandLimited)
{
    constexpr size_t n = 16384;
    for (float fs : kRates)
        for (const auto& w : kWaves)
            for (double hz : { 3520.0, 5274.0 })
            {
                const auto x = renderWave (w, fs, hz, (int) (n / VcoModule::kBlockSize) + 60);
                const std::vector<float> tail (x.end() - (long) n, x.end());
                const auto mag = measure::spectrum (tail, n);
                const double f0 = PatchedVco::tickExactFrequency (hz, fs);
                const double fundamental = measure::peakNear (mag, f0, fs, n);
                const double alias = measure::strongestNonHarmonic (mag, f0, fs, n, std::min (0.4 * fs, 18000.0));
                EXPECT_LT (measure::db (alias / fundamental), aliasLimitDb (fs)) << w.name << " at " << fs << " Hz, " << hz << " Hz";
            }
}

// The wave position crossfades saw, PWM wave, triangle and sine; the mix is exactly the
// levelled sum of the single-waveform outputs.
TEST (VcoWaveform, WavePositionCrossfadesTheWaveforms)
{
    struct Case { float position, saw, pwm, triangle, sine; };
    constexpr Case kCases[] {
        { 0.0f, 1, 0, 0, 0 }, { 0.3333f, 0, 1, 0, 0 }, { 0.6666f, 0, 0, 1, 0 }, { 1.0f, 0, 0, 0, 1 },
        { 0.16665f, 0.5f, 0.5f, 0, 0 }, { 0.5f, 0, 0.5f, 0.5f, 0 }, { 0.8333f, 0, 0, 0.5f, 0.5f },
        { 1.7f, 0, 0, 0, 1 }, { -3.0f, 1, 0, 0, 0 },
    };
    for (const auto& c : kCases)
    {
        PatchedVco p;
        p.vco.configure (1, 1, 0, 1, 1, 0, 0, 0, 1);
        p.vco.setWaveOffset (c.position);
        p.vco.setFrequency (330.0f);
        const std::vector<const OutputPort*> outs {
            p.take (VcoModule::outMix), p.take (VcoModule::outSaw), p.take (VcoModule::outPwm),
            p.take (VcoModule::outTriangle), p.take (VcoModule::outSine)
        };
        p.vco.setActive (1, 0.0);
        std::vector<std::vector<float>> x;
        p.render (20, outs, x);
        double worst = 0.0;
        for (size_t i = 0; i < x[0].size(); ++i)
        {
            const double expected = c.saw * x[1][i] + c.pwm * x[2][i] + c.triangle * x[3][i] + c.sine * x[4][i];
            worst = std::max (worst, std::fabs (x[0][i] - expected));
        }
        EXPECT_LT (worst, 2e-4) << "position " << c.position;
        EXPECT_GT (measure::rms (x[0], 200), 0.2) << "position " << c.position;
    }
}

// The shaped and half-wave sines are in the mix even when their level argument is 0.
TEST (VcoWaveform, SineOptionsShapeTheSine)
{
    struct Case { int shaped, halfWave; float low, high; };
    constexpr Case kCases[] { { 0, 0, -0.9f, 0.9f }, { 0, 1, 0.0f, 0.9f }, { 1, 0, -0.7f, 0.7f } };
    for (const auto& c : kCases)
    {
        PatchedVco p;
        p.vco.configure (0, 0, 0, 0, c.shaped == 0 && c.halfWave == 0 ? 1 : 0, c.shaped, c.halfWave, 0, 0);
        p.vco.setFrequency (200.0f);
        const OutputPort* mix = p.take (VcoModule::outMix);
        p.vco.setActive (1, 0.0);
        const auto x = p.renderOne (mix, 100);
        const auto [lo, hi] = std::minmax_element (x.begin() + 500, x.end());
        EXPECT_NEAR (*lo, c.low, 0.02f) << c.shaped << c.halfWave;
        EXPECT_NEAR (*hi, c.high, 0.02f) << c.shaped << c.halfWave;
        EXPECT_NEAR (measure::zeroCrossingFrequency (x, 44100.0, 500) * (c.halfWave ? 0.0 : 1.0),
                     c.halfWave ? 0.0 : 200.0, 1.0);
    }
}

// Saw mode 0 jumps once a cycle; saw mode 1 restarts its ramp at the width point as well.
TEST (VcoWaveform, SawModeSetsTheJumpsPerCycle)
{
    for (int mode : { 0, 1 })
    {
        PatchedVco p;
        p.vco.setWidth (0.3f, mode, 0);
        p.vco.setFrequency (100.0f);
        const OutputPort* saw = p.take (VcoModule::outSaw);
        p.vco.setActive (1, 0.0);
        const auto x = p.renderOne (saw, 1110);   // 1.1 seconds
        int jumps = 0;
        for (size_t i = 4410; i < 4410 + 44100; ++i)
            if (x[i + 3] - x[i] > 0.3f)   // a rising edge; its ringing is skipped
            {
                ++jumps;
                i += 10;
            }
        EXPECT_NEAR (jumps, mode == 0 ? 100 : 200, 1) << "saw mode " << mode;   // +-1 at the window ends
    }
}

// Widths of 0 and 1 hold the PWM wave low or high; sweeping the width back and forth across
// the triangle's corner while running never loses or doubles an edge.
TEST (VcoWaveform, WidthExtremesAndSweepsKeepThePwmWaveInRange)
{
    for (float w : { 0.0f, 1.0f })
    {
        PatchedVco p;
        p.vco.setWidth (w, 0, 0);
        p.vco.setFrequency (440.0f);
        const OutputPort* pwm = p.take (VcoModule::outPwm);
        p.vco.setActive (1, 0.0);
        const auto x = p.renderOne (pwm, 200);
        for (size_t i = 400; i < x.size(); ++i)
            ASSERT_NEAR (x[i], w == 0.0f ? -0.5f : 0.5f, 0.02f) << "width " << w << " sample " << i;
    }

    for (int triangleMode : { 0, 1 })
    {
        PatchedVco p;
        p.vco.setFrequency (1234.0f);
        const OutputPort* pwm = p.take (VcoModule::outPwm);
        const OutputPort* tri = p.take (VcoModule::outTriangle);
        p.vco.setActive (1, 0.0);
        float lo = 0, hi = 0, tlo = 0, thi = 0;
        for (int b = 0; b < 3000; ++b)
        {
            const float w = 0.5f + 0.45f * (float) std::sin (b * 0.01);
            p.vco.setWidth (w, 1, triangleMode);
            p.vco.render();
            for (int i = 0; i < VcoModule::kBlockSize; ++i)
            {
                lo = std::min (lo, pwm->data[i]);
                hi = std::max (hi, pwm->data[i]);
                tlo = std::min (tlo, tri->data[i]);
                thi = std::max (thi, tri->data[i]);
            }
        }
        // Band-limited edges ring by about 9 % (two close edges add); a lost edge would leave
        // the wave a full step outside its range.
        EXPECT_GT (lo, -0.75f) << triangleMode;
        EXPECT_LT (hi, 0.75f) << triangleMode;
        EXPECT_GT (tlo, -0.75f) << triangleMode;
        EXPECT_LT (thi, 0.75f) << triangleMode;
    }
}

// The PWM wave is high for the width's share of the cycle. The triangle turns at the square's
// edge (half the cycle) in normal mode and at the width, held to 0.2..0.8, in clamped mode.
TEST (VcoWaveform, WidthSetsDutyCycleAndTriangleCorner)
{
    struct Case { float width; int triangleMode; double corner; };
    constexpr Case kCases[] {
        { 0.3f, 0, 0.5 }, { 0.8f, 0, 0.5 }, { 0.3f, 1, 0.3 }, { 0.1f, 1, 0.2 }, { 0.65f, 1, 0.65 }, { 0.9f, 1, 0.8 },
    };
    constexpr int kCycle = 441;   // 100 Hz
    for (const auto& c : kCases)
    {
        PatchedVco p;
        p.vco.setWidth (c.width, 0, c.triangleMode);
        p.vco.setFrequency (100.0f);
        const std::vector<const OutputPort*> outs { p.take (VcoModule::outPwm), p.take (VcoModule::outTriangle),
                                                    p.take (VcoModule::outSquare) };
        p.vco.setActive (1, 0.0);
        std::vector<std::vector<float>> x;
        p.render (100, outs, x);

        // Whole cycles from an upward zero crossing of the square (its edge is the wrap).
        size_t start = 1000;
        while (! (x[2][start - 1] < 0.0f && x[2][start] >= 0.0f))
            ++start;
        double mean = 0.0;
        for (size_t i = start; i < start + 4 * kCycle; ++i)
            mean += x[0][i];
        mean /= 4.0 * kCycle;
        EXPECT_NEAR (mean, c.width - 0.5, 0.01) << c.width << " mode " << c.triangleMode;

        const auto peak = std::max_element (x[1].begin() + (long) start, x[1].begin() + (long) (start + kCycle));
        const double at = (double) (peak - (x[1].begin() + (long) start)) / kCycle;
        EXPECT_NEAR (at, c.corner, 0.015) << c.width << " mode " << c.triangleMode;
        EXPECT_NEAR (*peak, 0.5f, 0.02f) << c.width << " mode " << c.triangleMode;
    }
}
