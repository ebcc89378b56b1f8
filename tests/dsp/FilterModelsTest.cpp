#include "dsp/DspChain.h"
#include "dsp/SignalMeasure.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

/*  Responses measured through the filter part of a chain (gain staging, DC blocker, 10 Hz
    smoothing and all) with small sines, where every model is close to linear.
*/
namespace
{
    constexpr double rate = 44100.0;
    constexpr double level = 0.05;

    struct FilterRig
    {
        explicit FilterRig (int model, int mode = 0) : chain (DspChain::filterPart)
        {
            chain.prepare ({ rate, 44, 1 });
            chain.setFilterModel (model);
            chain.setFilterMode (mode);
        }

        /** Gain at `hz` once the smoothers have settled on the cutoff and resonance. */
        double gainAt (double hz, float cutoff, float resonance)
        {
            chain.setFilterCutoff (cutoff);
            chain.setFilterResonance (resonance);
            std::vector<double> out;
            for (int i = 0; i < 2 * (int) rate; ++i)
            {
                double x = level * std::sin (2.0 * measure::pi * hz * i / rate);
                chain.processFilterSample (x);
                if (i >= (int) rate)
                    out.push_back (x);
            }
            return measure::amplitudeAt (out, hz, rate) / level;
        }

        double gainDb (double hz, float cutoff, float resonance) { return measure::toDb (gainAt (hz, cutoff, resonance)); }

        DspChain chain;
    };

    struct ModelCase
    {
        const char* name;
        int model;
        double rolloffDbAtFourTimesCutoff; // at least this far below the pass band
        double cutoffDbLow, cutoffDbHigh;  // gain at the cutoff relative to the pass band, resonance 0
        double resonanceLiftDb;            // resonance 0.9 raises the gain at the cutoff by at least this
    };

    void PrintTo (const ModelCase& c, std::ostream* os) { *os << c.name; }

    const ModelCase modelCases[] = {
        { "TransistorLadder", 0, 30.0, -13.0, -11.0, 10.0 },
        { "DiodeLadder", 1, 40.0, -29.0, -24.0, 6.0 }, // its stages sit well below the cutoff
        { "OTACascade", 2, 35.0, -17.0, -13.0, 6.0 },
        { "SVFilter", 3, 20.0, -6.5, -5.5, 10.0 },
        { "SallenKey", 4, 20.0, -6.5, -5.5, 10.0 },  // linearly the same as the SVF
    };

    struct LowpassResponse : ::testing::TestWithParam<std::tuple<ModelCase, float>> {};
}

TEST_P (LowpassResponse, PassesBelowCutoffAndFallsAbove)
{
    const auto& [c, cutoff] = GetParam();
    FilterRig rig (c.model);

    const double pass = rig.gainDb (cutoff / 8.0, cutoff, 0.0f);
    const double atCutoff = rig.gainDb (cutoff, cutoff, 0.0f);
    const double above = rig.gainDb (cutoff * 4.0, cutoff, 0.0f);

    EXPECT_GT (pass, -12.0) << "pass band";
    EXPECT_LT (above, pass - c.rolloffDbAtFourTimesCutoff);
    EXPECT_GE (atCutoff - pass, c.cutoffDbLow);
    EXPECT_LE (atCutoff - pass, c.cutoffDbHigh);

    const double resonant = rig.gainDb (cutoff, cutoff, 0.9f);
    EXPECT_GT (resonant - atCutoff, c.resonanceLiftDb);
}

INSTANTIATE_TEST_SUITE_P (FiveModels, LowpassResponse,
                          ::testing::Combine (::testing::ValuesIn (modelCases), ::testing::Values (500.0f, 2000.0f)));

TEST (FilterModels, TransistorLadderMatchesTheLinearLadderAtCutoff)
{
    // |H(fc)| = (1 + 0.1 k) / (4 - k) for the linear four-pole ladder, times the
    // half-sample average of the input (cos(pi fc / fs)).
    for (float resonance : { 0.0f, 0.3f, 0.6f })
    {
        FilterRig rig (0);
        const double k = resonance * 4.444444444444445;
        const double expected = (1.0 + 0.1 * k) / (4.0 - k) * std::cos (measure::pi * 1000.0 / rate);
        EXPECT_NEAR (rig.gainAt (1000.0, 1000.0f, resonance), expected, expected * 0.02) << "resonance " << resonance;
    }
}

TEST (FilterModels, StateVariableGainsAtCutoffAreOneOverDamping)
{
    struct Case
    {
        int mode;
        float resonance;
        double atCutoff;
        double octavesAway; // the gain three octaves away, below and above
        double below, above;
    };

    const Case cases[] = {
        { 0, 0.5f, 1.0, 3, 1.0, 1.0 / 64.0 },  // low-pass: 12 dB per octave above
        { 0, 0.75f, 2.0, 3, 1.0, 1.0 / 64.0 },
        { 0, 0.0f, 0.5, 3, 1.0, 1.0 / 64.0 },
        { 1, 0.5f, 1.0, 3, 1.0 / 8.0, 1.0 / 8.0 }, // band-pass: 6 dB per octave each side
        { 2, 0.5f, 1.0, 3, 1.0 / 64.0, 1.0 },  // high-pass
        { 3, 0.5f, 0.0, 3, 1.0, 1.0 },         // notch
    };

    for (const auto& c : cases)
    {
        FilterRig rig (3, c.mode);
        const float cutoff = 1000.0f;
        const double gain = rig.gainAt (cutoff, cutoff, c.resonance);
        EXPECT_NEAR (gain, c.atCutoff, 0.03 + 0.03 * c.atCutoff) << "mode " << c.mode << " resonance " << c.resonance;

        const double below = rig.gainAt (cutoff / 8.0, cutoff, c.resonance);
        const double above = rig.gainAt (cutoff * 8.0, cutoff, c.resonance);
        EXPECT_NEAR (measure::toDb (below), measure::toDb (c.below), 1.5) << "mode " << c.mode << " below";
        EXPECT_NEAR (measure::toDb (above), measure::toDb (c.above), 2.5) << "mode " << c.mode << " above";
    }
}

TEST (FilterModels, OnlyTheStateVariableModelHasExtraTaps)
{
    for (int model : { 0, 1, 2, 4 })
    {
        for (int mode : { 1, 2, 3 })
        {
            FilterRig rig (model, mode);
            EXPECT_LT (rig.gainAt (1000.0, 1000.0f, 0.5f), 1e-9) << "model " << model << " mode " << mode;
        }
    }
}

TEST (FilterModels, CutoffsAreClampedToEachModelsRange)
{
    DSPContext context;
    TransistorLadder ladder (&context);
    DiodeLadder diode (&context);
    OTACascade ota (&context);
    SVFilter svf (&context);
    SallenKeyFilter sallenKey (&context);

    struct Case
    {
        VCFilter* model;
        double low, high;
    };
    const Case cases[] = { { &ladder, 1.0, 21609.0 }, { &diode, 70.0, 21609.0 }, { &ota, 1.0, 15435.0 },
                           { &svf, 20.0, 21609.0 }, { &sallenKey, 20.0, 21609.0 } };

    for (const auto& c : cases)
    {
        c.model->setCutoffResonance (0.0, 0.5);
        EXPECT_NEAR (c.model->getCutoff(), c.low, 1e-3);
        c.model->setCutoffResonance (30000.0, 0.5);
        EXPECT_NEAR (c.model->getCutoff(), c.high, 1e-2);
    }
}

TEST (FilterModels, ResonanceMappings)
{
    DSPContext context;
    TransistorLadder ladder (&context);
    DiodeLadder diode (&context);
    OTACascade ota (&context);
    SVFilter svf (&context);

    const auto feedbackOf = [] (auto& model, double resonance)
    {
        model.setCutoffResonance (1000.0, resonance);
        return model.getFeedback();
    };

    EXPECT_DOUBLE_EQ (feedbackOf (ladder, 2.0), 4.444444444444445);
    EXPECT_DOUBLE_EQ (feedbackOf (ladder, -1.0), 0.0);
    EXPECT_DOUBLE_EQ (feedbackOf (diode, 0.0), 0.800000011920929);
    EXPECT_DOUBLE_EQ (feedbackOf (diode, 1.5), 5.700000011920929);
    EXPECT_DOUBLE_EQ (feedbackOf (ota, 1.0), 3.6);

    svf.setCutoffResonance (1000.0, 0.5);
    EXPECT_DOUBLE_EQ (svf.getDamping(), 1.0);
    svf.setCutoffResonance (1000.0, 1.0);
    EXPECT_DOUBLE_EQ (svf.getDamping(), 0.0);
}

TEST (FilterModels, ZeroInputOnZeroStateGivesExactZero)
{
    for (int model = 0; model < 5; ++model)
    {
        FilterRig rig (model);
        rig.chain.setFilterCutoff (800.0f);
        rig.chain.setFilterResonance (0.7f);
        for (int i = 0; i < 1000; ++i)
        {
            double x = 0.0;
            rig.chain.processFilterSample (x);
            ASSERT_EQ (x, 0.0) << "model " << model;
        }
    }
}

TEST (FilterModels, DenominatorsStayAwayFromZeroAtTheRangeEdges)
{
    // Resonance 2 at a quarter of the rate zeroes the state-variable and Sallen-Key
    // denominators; a sweep through it must stay finite and bounded.
    for (int model : { 3, 4 })
    {
        for (float resonance : { 2.0f, 2.5f })
        {
            DSPContext context;
            SVFilter svf (&context);
            SallenKeyFilter sallenKey (&context);
            VCFilter& filter = model == 3 ? (VCFilter&) svf : (VCFilter&) sallenKey;

            for (int i = 0; i < 20000; ++i)
            {
                const double cutoff = 10000.0 + 2050.0 * std::sin (i * 0.001);
                filter.setCutoffResonance (i == 5000 ? 11025.0 : cutoff, resonance);
                const float y = filter.tick ((float) (0.3 * std::sin (i * 0.05)));
                ASSERT_TRUE (std::isfinite (y)) << "model " << model << " sample " << i;
                ASSERT_TRUE (std::isfinite (filter.highpassOut()) && std::isfinite (filter.notchOut()));
            }
        }
    }
}

TEST (FilterModels, StateVariableTangentIsWithinTwoUnitsOfTheLibraryTangent)
{
    // Its argument pi c / fs covers 20 Hz at the highest rate up to 0.49 of any rate.
    double worstUlps = 0.0;
    int checked = 0;
    for (double x = 1.0e-5; x < 0.49 * measure::pi; x *= 1.0001, ++checked)
    {
        const double expected = std::tan (x);
        const double ulp = std::nextafter (expected, 10.0) - expected;
        worstUlps = std::max (worstUlps, std::abs (filtermath::tanBelowHalfPi (x) - expected) / ulp);
    }
    EXPECT_GT (checked, 100000);
    EXPECT_LE (worstUlps, 2.0);

    EXPECT_EQ (filtermath::tanBelowHalfPi (0.0), 0.0);
    EXPECT_EQ (filtermath::tanBelowHalfPi (-0.5), std::tan (-0.5)); // outside its range: the library's
    EXPECT_TRUE (std::isnan (filtermath::tanBelowHalfPi (std::numeric_limits<double>::quiet_NaN())));
}

#if KOLVO_LANES
namespace
{
    template <int N>
    KOLVO_LANE_INLINE void tangentsIn (const double* x, double* out) noexcept
    {
        filtermath::tanBelowHalfPi (lanes::Doubles<N>::load (x)).store (out);
    }

    KOLVO_LANES_TWO void tangentsTwo (const double* x, double* out) noexcept { tangentsIn<2> (x, out); }
    KOLVO_LANES_FOUR void tangentsFour (const double* x, double* out) noexcept { tangentsIn<4> (x, out); }
    KOLVO_LANES_EIGHT void tangentsEight (const double* x, double* out) noexcept { tangentsIn<8> (x, out); }
}
#endif

TEST (FilterModels, StateVariableTangentInLanesGivesEachLaneThePlainTangent)
{
#if KOLVO_LANES
    // Rows of angles that take each of its ways: all in the first quarter, some reflected
    // (pi/4 itself and just above it, up to just below pi/2), and a lane outside its range.
    const double quarter = 0.7853981633974483, half = 1.5707963267948966;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double rows[][8] = {
        { 1.0e-5, 0.1, 0.3, 0.5, 0.7, quarter, 0.0, 1.0e-300 },
        { 0.2, std::nextafter (quarter, 1.0), 0.9, 1.2, 0.4, std::nextafter (half, 0.0), quarter, 1.5 },
        { 1.4, 1.5, 1.55, 1.56, 1.565, 1.57, 1.0, 0.8 },
        { 0.3, 0.9, -0.5, 0.1, 0.2, 0.3, 0.4, 0.5 },
        { 0.3, 0.2, 0.1, half, 0.4, 0.5, 0.6, 0.7 },
        { 0.3, nan, 0.9, 0.1, 0.2, 0.3, 0.4, 0.5 },
        { -0.0, 0.3, 2.0, 0.1, 0.9, 0.3, 0.4, 0.5 },
    };
    using vectorwidth::Width;
    struct Run { Width width; int lanes; void (*run) (const double*, double*) noexcept; };
    const Run runs[] = { { Width::two, 2, tangentsTwo }, { Width::four, 4, tangentsFour }, { Width::eight, 8, tangentsEight } };
    for (const Run& r : runs)
    {
        if (! vectorwidth::isAvailable (r.width))
            continue;
        for (const auto& row : rows)
            for (int start = 0; start + r.lanes <= 8; start += r.lanes)
            {
                alignas (64) double out[8];
                r.run (row + start, out);
                for (int k = 0; k < r.lanes; ++k)
                {
                    const double want = filtermath::tanBelowHalfPi (row[start + k]);
                    EXPECT_EQ (std::memcmp (&out[k], &want, sizeof want), 0)
                        << vectorwidth::nameOf (r.width) << ": tan " << row[start + k] << " gave " << out[k] << ", not " << want;
                }
            }
    }
#else
    GTEST_SKIP() << "built without the vector paths";
#endif
}
