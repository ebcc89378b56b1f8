#include "dsp/OscillatorPhases.h"
#include "dsp/Rand15.h"
#include "dsp/VectorWidth.h"

#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

/*  The phase advances of three parts at every vector width against the plain advance of
    each part alone: every phase a sample starts at and the state left behind, bit for bit,
    in ordinary runs and in runs where phases leave 0..1 (a step of a whole cycle with
    jitter, a jitter left from a high pitch pushing a slow phase below 0, a phase that is
    not a number, a smoother that makes its jitter grow), which the lanes mend wherever in the
    run it happens; with increments that rise, fall or swing (at audio rate, near the highest
    step that cannot leave 0..1, under the jitter, one not a number); and with one increment
    held for the whole run, read only from its first place, where a run whose start shows its
    phases cannot leave 0..1 is not watched at all.
*/
namespace
{
    using vectorwidth::Width;

    struct PhaseRun
    {
        const char* name;
        int length;
        double increment;           // every sample's, or the first of a jump
        double laterIncrement;      // from sample jumpAt on
        int jumpAt;
        float jitter;               // every oscillator's smoothed jitter at the start
        int oddPart, oddOscillator; // the one oscillator that starts at oddPhase (-1: none)
        double oddPhase;
        float smootherA;            // every smoother's a (0: each its own, just under 1)
        enum Shape { jump, ramp, wobble } shape = jump; // ramp: increment to laterIncrement over the
                                    // run; wobble: the two in turn, three samples each
        int notANumberAt = -1;      // the one increment that is not a number (-1: none)

        bool moves() const noexcept { return jumpAt > 0 || shape != jump || notANumberAt >= 0; }
    };

    std::ostream& operator<< (std::ostream& os, const PhaseRun& r) { return os << r.name; }
    std::string nameOfRun (const ::testing::TestParamInfo<PhaseRun>& info) { return info.param.name; }

    constexpr int kParts = 2 * oscphases::maxGroup; // enough for every way a group is cut

    struct ThreeParts
    {
        oscphases::FourPhases four[kParts];
        double increments[kParts][oscphases::maxRun];
        int draws[kParts][oscphases::maxRun][4];
        double phases[kParts][4][oscphases::maxRun];

        explicit ThreeParts (const PhaseRun& run)
        {
            Rand15 random (99);
            for (int k = 0; k < kParts; ++k)
            {
                for (int o = 0; o < 4; ++o)
                {
                    four[k].phase[o] = 0.05 + 0.21 * o + 0.07 * k;
                    four[k].jitter[o] = run.jitter * (o % 2 == 0 ? 1.0f : -1.0f);
                    four[k].smoothing[o].a = run.smootherA != 0.0f ? run.smootherA : 0.9999857f + 1.0e-6f * (float) o;
                    four[k].smoothing[o].oneMinusA = 1.0 - (double) four[k].smoothing[o].a;
                }
                for (int i = 0; i < oscphases::maxRun; ++i)
                {
                    double inc = i < run.jumpAt ? run.increment : run.laterIncrement;
                    if (run.shape == PhaseRun::ramp)
                        inc = run.increment + (run.laterIncrement - run.increment) * (double) i / (double) (oscphases::maxRun - 1);
                    else if (run.shape == PhaseRun::wobble)
                        inc = (i / 3) % 2 == 0 ? run.increment : run.laterIncrement;
                    if (i == run.notANumberAt)
                        inc = std::numeric_limits<double>::quiet_NaN();
                    increments[k][i] = inc * (1.0 + 0.01 * k);
                    for (auto& d : draws[k][i])
                        d = random.next();
                }
            }
            if (run.oddPart >= 0) // in the first three, and again in the second group of a wide one
            {
                four[run.oddPart].phase[run.oddOscillator] = run.oddPhase;
                four[oscphases::maxGroup + run.oddPart].phase[run.oddOscillator] = run.oddPhase;
            }
            std::memset (phases, 0, sizeof phases);
        }

        /** Every part's records, as a group's entry takes them. */
        struct Group
        {
            oscphases::FourPhases* four[kParts];
            const double* increments[kParts];
            const int (*draws[kParts])[4];
            double (*phases[kParts])[oscphases::maxRun];
        };

        Group group() noexcept
        {
            Group g;
            for (int k = 0; k < kParts; ++k)
            {
                g.four[k] = &four[k];
                g.increments[k] = increments[k];
                g.draws[k] = draws[k];
                g.phases[k] = phases[k];
            }
            return g;
        }
    };

    /** Every part advanced on its own, at the width forced now: the reference. */
    ThreeParts advancedOneByOne (const PhaseRun& run)
    {
        ThreeParts parts (run);
        for (int k = 0; k < kParts; ++k)
            oscphases::advance (parts.four[k], parts.increments[k], parts.draws[k], run.length, parts.phases[k]);
        return parts;
    }

    /** The first `count` parts' stored phases (with `rows`), phases and jitter as `expected`
        left them, and the parts after them untouched. */
    void expectParts (const ThreeParts& got, const ThreeParts& expected, const PhaseRun& run, int count, bool rows)
    {
        for (int k = 0; k < count; ++k)
        {
            if (rows)
            {
                for (int o = 0; o < 4; ++o)
                    ASSERT_EQ (std::memcmp (got.phases[k][o], expected.phases[k][o], sizeof (double) * (size_t) run.length), 0)
                        << "part " << k << ", oscillator " << o;
            }
            ASSERT_EQ (std::memcmp (got.four[k].phase, expected.four[k].phase, sizeof expected.four[k].phase), 0) << "part " << k;
            ASSERT_EQ (std::memcmp (got.four[k].jitter, expected.four[k].jitter, sizeof expected.four[k].jitter), 0) << "part " << k;
        }
        const ThreeParts untouched (run);
        for (int k = count; k < kParts; ++k)
            ASSERT_EQ (std::memcmp (got.four[k].phase, untouched.four[k].phase, sizeof untouched.four[k].phase), 0) << "part " << k;
    }

    class OscillatorPhases : public ::testing::TestWithParam<PhaseRun>
    {
    protected:
        void TearDown() override { vectorwidth::force (vectorwidth::widest()); }
    };
}

TEST_P (OscillatorPhases, ThreeSideBySideMatchOneAtATimeAtEveryWidth)
{
    const PhaseRun& run = GetParam();

    ASSERT_TRUE (vectorwidth::force (Width::plain));
    const auto expected = advancedOneByOne (run);

    testwidths::atEveryLaneWidth ([&] (Width) {

        // Three at once, and each part alone (the single part's path).
        ThreeParts three (run), one (run);
        oscphases::FourPhases* const four[3] = { &three.four[0], &three.four[1], &three.four[2] };
        const double* const increments[3] = { three.increments[0], three.increments[1], three.increments[2] };
        const int (* const draws[3])[4] = { three.draws[0], three.draws[1], three.draws[2] };
        double (* const phases[3])[oscphases::maxRun] = { three.phases[0], three.phases[1], three.phases[2] };
        oscphases::advanceThree (four, increments, draws, run.length, phases);
        for (int k = 0; k < kParts; ++k)
            oscphases::advance (one.four[k], one.increments[k], one.draws[k], run.length, one.phases[k]);

        for (const ThreeParts* got : { &three, &one })
        {
            const char* way = got == &three ? "three at once" : "one part";
            EXPECT_EQ (std::memcmp (got->phases, expected.phases, sizeof got->phases[0] * (got == &three ? 3 : kParts)), 0) << way;
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_EQ (std::memcmp (got->four[k].phase, expected.four[k].phase, sizeof expected.four[k].phase), 0)
                    << way << ", part " << k;
                EXPECT_EQ (std::memcmp (got->four[k].jitter, expected.four[k].jitter, sizeof expected.four[k].jitter), 0)
                    << way << ", part " << k;
            }
        }
    });

    // The runs that leave 0..1 are mended: every phase a sample starts at lies inside.
    for (int k = 0; k < 3; ++k)
        for (int o = 0; o < 4; ++o)
            for (int i = 1; i < run.length; ++i)
                ASSERT_TRUE (expected.phases[k][o][i] >= 0.0 && expected.phases[k][o][i] < 1.0)
                    << "part " << k << ", oscillator " << o << ", sample " << i;
}

TEST_P (OscillatorPhases, GroupsOfEverySizeMatchOneAtATimeAtEveryWidth)
{
    const PhaseRun& run = GetParam();

    ASSERT_TRUE (vectorwidth::force (Width::plain));
    const auto expected = advancedOneByOne (run);

    testwidths::atEveryWidth ([&] (Width) {
        // Every count from one part to two full groups: each width cuts them its own way.
        for (int count = 1; count <= kParts; ++count)
        {
            SCOPED_TRACE (std::to_string (count) + " parts");
            ThreeParts group (run);
            const auto parts = group.group();
            oscphases::advanceGroup (parts.four, parts.increments, parts.draws, count, run.length, parts.phases);

            ASSERT_NO_FATAL_FAILURE (expectParts (group, expected, run, count, true));

            // Without rows: the same state left behind, and no phase written.
            SCOPED_TRACE ("without rows");
            ThreeParts quiet (run);
            const auto quietParts = quiet.group();
            oscphases::advanceGroup (quietParts.four, quietParts.increments, quietParts.draws, count, run.length, nullptr);
            ASSERT_NO_FATAL_FAILURE (expectParts (quiet, expected, run, count, false));
            for (int k = 0; k < kParts; ++k)
                for (int o = 0; o < 4; ++o)
                    for (int i = 0; i < oscphases::maxRun; ++i)
                        ASSERT_EQ (quiet.phases[k][o][i], 0.0) << "part " << k << " without rows wrote a phase";
        }
    });
}

TEST_P (OscillatorPhases, OneHeldIncrementMatchesEachSamplesOwnAtEveryWidth)
{
    const PhaseRun& run = GetParam();
    if (run.moves())
        return; // a run whose increment moves has no one increment

    ASSERT_TRUE (vectorwidth::force (Width::plain));
    const auto expected = advancedOneByOne (run);

    testwidths::atEveryWidth ([&] (Width) {
        for (int count = 1; count <= kParts; ++count)
        {
            for (const bool rows : { true, false })
            {
                SCOPED_TRACE (std::to_string (count) + (rows ? " parts with rows" : " parts without rows"));
                // Only the first increment may be read: every later place holds what would
                // show at once if one were.
                ThreeParts group (run);
                for (auto& part : group.increments)
                    for (int i = 1; i < oscphases::maxRun; ++i)
                        part[i] = i % 2 == 0 ? std::numeric_limits<double>::quiet_NaN() : 0.75;
                const auto parts = group.group();
                oscphases::advanceGroup (parts.four, parts.increments, parts.draws, count, run.length,
                                         rows ? parts.phases : nullptr, true);

                ASSERT_NO_FATAL_FAILURE (expectParts (group, expected, run, count, rows));
            }
        }
    });
}

INSTANTIATE_TEST_SUITE_P (
    Runs, OscillatorPhases,
    ::testing::Values (
        PhaseRun { "ordinary", 44, 440.0 / 44100.0, 440.0 / 44100.0, 0, 1.0e-5f, -1, 0, 0.0, 0.0f },
        PhaseRun { "fullChunkOddTail", 63, 0.01, 0.01, 0, -3.0e-6f, -1, 0, 0.0, 0.0f },
        PhaseRun { "oneSample", 1, 0.2, 0.2, 0, 0.0f, -1, 0, 0.0, 0.0f },
        PhaseRun { "threeSamples", 3, 0.2, 0.2, 0, 0.0f, -1, 0, 0.0, 0.0f },
        PhaseRun { "wholeCycleSteps", 44, 1.0, 1.0, 0, 0.1f, -1, 0, 0.0, 0.0f },
        PhaseRun { "slowAfterHighPitchLate", 50, 0.3, 1.0e-7, 37, 0.02f, -1, 0, 0.0, 0.0f },
        PhaseRun { "slowAfterHighPitchEarly", 44, 1.0e-7, 1.0e-7, 0, 0.02f, -1, 0, 0.0, 0.0f },
        PhaseRun { "notANumberInTheLastPart", 44, 0.01, 0.01, 0, 0.0f, 2, 3, std::numeric_limits<double>::quiet_NaN(), 0.0f },
        PhaseRun { "notANumberInTheFirstPart", 9, 0.01, 0.01, 0, 0.0f, 0, 1, std::numeric_limits<double>::quiet_NaN(), 0.0f },
        PhaseRun { "notANumberInTheMiddlePart", 44, 0.01, 0.01, 0, 0.0f, 1, 2, std::numeric_limits<double>::quiet_NaN(), 0.0f },
        PhaseRun { "farOutsideInTheMiddlePart", 44, 0.01, 0.01, 0, 0.0f, 1, 2, 7.5, 0.0f },
        PhaseRun { "fastStepsWithJitterNearTheirBound", 64, 0.7, 0.7, 0, 0.17f, -1, 0, 0.0, 0.0f },
        PhaseRun { "jitterJustUnderTheIncrement", 64, 0.01, 0.01, 0, 0.0099f, -1, 0, 0.0, 0.0f },
        PhaseRun { "growingSmoother", 44, 0.01, 0.01, 0, 0.002f, -1, 0, 0.0, 1.5f },
        // Increments that move over the run, their highest and lowest anywhere in it.
        PhaseRun { "risingSlowly", 64, 0.01, 0.02, 0, 1.0e-5f, -1, 0, 0.0, 0.0f, PhaseRun::ramp },
        PhaseRun { "fallingSlowly", 61, 0.3, 0.2, 0, -2.0e-4f, -1, 0, 0.0, 0.0f, PhaseRun::ramp },
        PhaseRun { "audioRateFmAcrossTables", 64, 0.002, 0.06, 0, 1.0e-6f, -1, 0, 0.0, 0.0f, PhaseRun::wobble },
        PhaseRun { "risingToWholeCycles", 64, 0.3, 1.0, 0, 0.05f, -1, 0, 0.0, 0.0f, PhaseRun::ramp },
        PhaseRun { "oneWholeCycleLate", 64, 0.2, 1.0, 58, 0.05f, -1, 0, 0.0, 0.0f },
        PhaseRun { "risingNearTheBound", 64, 0.5, 0.88, 0, 1.0e-3f, -1, 0, 0.0, 0.0f, PhaseRun::ramp },
        PhaseRun { "wobblingJustOverTheBound", 64, 0.5, 0.99, 0, 1.0e-3f, 0, 0, 0.995, 0.0f, PhaseRun::wobble },
        PhaseRun { "fallingUnderTheJitter", 64, 0.02, 1.0e-7, 0, 0.015f, 1, 1, 0.0, 0.0f, PhaseRun::ramp },
        PhaseRun { "wobblingUnderTheJitter", 64, 0.02, 1.0e-6, 0, 0.015f, 1, 1, 0.0, 0.0f, PhaseRun::wobble },
        PhaseRun { "jitterJustUnderTheLowest", 64, 0.01, 0.03, 0, 0.0099f, 2, 1, 0.0, 0.0f, PhaseRun::wobble },
        PhaseRun { "jitterJustOverTheLowest", 64, 0.01, 0.03, 0, -0.0105f, 2, 0, 0.0, 0.0f, PhaseRun::wobble },
        PhaseRun { "growingSmootherMoving", 44, 0.01, 0.03, 0, 0.002f, -1, 0, 0.0, 1.5f, PhaseRun::ramp },
        PhaseRun { "notANumberMidRun", 64, 0.01, 0.02, 0, 1.0e-5f, -1, 0, 0.0, 0.0f, PhaseRun::ramp, 37 },
        PhaseRun { "notANumberLast", 63, 0.01, 0.02, 0, 1.0e-5f, -1, 0, 0.0, 0.0f, PhaseRun::wobble, 62 }),
    nameOfRun);
