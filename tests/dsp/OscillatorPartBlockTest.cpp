// The block path of the oscillator part against a plain model written here: one sample at a
// time, the jitter's division written out, the table found by a linear search. Block and
// per-sample calls must give exactly the model's samples for every set of needed waves.
#include "dsp/FastTanh.h"
#include "dsp/OscillatorPart.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    constexpr int rate = 44100;
    // Starts the model's generator and the parts' jitter alike. The samples can only agree when
    // both sides draw the same numbers in the same order.
    constexpr uint32_t seed = 4242;

    // Keeps four oscillators in the order saw, triangle, sine, PWM, all drawing jitter from one
    // generator. That order is part of the result: each sample takes four draws, the first going
    // to the saw and the last to the PWM.
    class ReferencePart
    {
    public:
        // The sets are looked up once and kept as plain pointers into the bank, so the bank must
        // outlive the model.
        ReferencePart (const WaveTableBank& bank, int oscillatorNumber)
            : random (seed), a (OnePoleLP::coefficientFor (0.1, (double) rate))
        {
            oscs[0].set = bank.find ("Sawtooth");
            oscs[1].set = bank.find ("Triangle");
            oscs[2].set = bank.find ("Sine");
            // PWM is built from the saw tables, but only when the bank also has a Square set;
            // otherwise the pointer stays null and read() gives 0 for it.
            oscs[3].set = bank.find ("Square") != nullptr ? bank.find ("Sawtooth") : nullptr;
            peak = oscillatorNumber == 1 ? 1.0f : (oscillatorNumber == 2 ? 1.005f : 1.001f);
        }

        /** saw, triangle, sine, PWM of one sample. */
        void process (float hz, float widthIn, double out[4])
        {
            // A width that is NaN or infinite leaves the last finite one in force, which is 0.1
            // until a finite one has come.
            if (std::isfinite (widthIn))
                width = widthIn;

            float f = hz;
            // The negated comparison also catches NaN, which fails every ordered test and so
            // becomes 0.1 Hz, as do -5 and 0.05. Infinity takes the other branch and becomes 16000
            // Hz.
            if (! (f >= 0.1f))
                f = 0.1f;
            else if (f > 16000.0f)
                f = 16000.0f;
            // Multiplying by the rounded reciprocal in float can differ in the last bit from
            // dividing by the rate, and the test compares exactly. 440 Hz gives about 0.00998 of a
            // cycle per sample.
            float inc = (1.0f / (float) rate) * f;
            inc = inc < 0.0f ? 0.0f : (inc > 1.0f ? 1.0f : inc);

            const double w = width < -1.0f ? -1.0 : (width > 1.0f ? 1.0 : (double) width);
            Osc& pwm = oscs[3];
            // The second read position lies one width ahead of the phase. Phase 0.9 with width 0.3
            // gives 1.2, which wraps to 0.2. A negative sum is not wrapped but held at 0: phase
            // 0.2 with width -0.5 gives -0.3, then 0.
            double x = pwm.phase + w;
            if (x >= 1.0)
                x -= 1.0;
            x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);

            // All reads come before the phases move, so the first sample is taken at phase 0.
            out[0] = read (oscs[0], inc, oscs[0].phase);
            out[1] = read (oscs[1], inc, oscs[1].phase);
            out[2] = -stk::tanhSingle (1.2f * read (oscs[2], inc, oscs[2].phase)) * peak;
            // The pulse is the difference between two reads of the same saw table. At width 0 both
            // reads fall on the same point and the output is zero.
            out[3] = -(read (pwm, inc, pwm.phase) - read (pwm, inc, x));

            // All four oscillators advance on each sample, whichever waves the test asks for.
            // Leaving one out would shift the draws of those after it.
            for (Osc& o : oscs)
            {
                o.phase += (double) inc;
                // A draw of 0 gives -0.25 of the increment and a draw of 32767 gives +0.25, so the
                // jitter grows with the frequency.
                const float jitter = (float) (((double) random.next() / 32767.0 * 0.5 - 0.25) * (double) inc);
                // A one-pole low-pass smooths the jitter. The product a * y is formed in float and
                // only then widened; doing it in double could change the last bit of y and,
                // through the phase, later samples.
                o.y = (float) ((1.0 - (double) a) * (double) jitter + (double) (a * o.y));
                o.phase += (double) o.y;
                if (o.phase >= 1.0)
                    o.phase -= 1.0;
                // Reached when the phase is negative, still 1 or more, or NaN. Subtracting the
                // floor turns -0.25 into 0.75.
                if (! (o.phase >= 0.0 && o.phase < 1.0))
                {
                    o.phase -= std::floor (o.phase);
                    // A tiny negative phase such as -1e-20 rounds to exactly 1.0 once its floor of
                    // -1 is taken away, and NaN stays NaN. Both restart at 0, which keeps the
                    // phase below 1.
                    if (! (o.phase >= 0.0 && o.phase < 1.0))
                        o.phase = 0.0;
                }
            }
        }

    private:
        struct Osc
        {
            const WaveTableSet* set = nullptr;
            double phase = 0.0;
            // Low-passed jitter, carried from sample to sample.
            float y = 0.0f;
        };

        static float read (const Osc& o, float inc, double x)
        {
            // The count is tested as well because the search below ends by reading an entry even
            // when its loop never runs.
            if (o.set == nullptr || o.set->getCount() == 0)
                return 0.0f;
            int t = 0;
            // Takes the first table whose top increment lies above inc, which relies on the
            // entries being in rising order. An increment equal to the top moves on to the next
            // table, and the last table serves everything higher.
            while (t < o.set->getCount() - 1 && (double) inc >= o.set->getEntry (t).topIncrement)
                ++t;
            const WaveTableEntry& e = o.set->getEntry (t);
            const double pos = (double) e.length * x;
            int k = (int) pos;
            const double fraction = pos - (double) k;
            // A position of exactly 1 gives k equal to the length, which wraps to sample 0; the
            // fraction has already been taken from the unwrapped k. With length 8 and x = 0.95,
            // pos is 7.6, so k is 7, the fraction 0.6 and the neighbour sample 0.
            if (k >= e.length)
                k -= e.length;
            const int next = k + 1 < e.length ? k + 1 : 0;
            // Interpolates in double and rounds to float once, at the end. Rounding earlier could
            // change the last bit.
            return (float) ((double) e.samples[(size_t) k] + ((double) e.samples[(size_t) next] - (double) e.samples[(size_t) k]) * fraction);
        }

        Osc oscs[4];
        Rand15 random;
        float a;
        float width = 0.1f;
        float peak = 1.0f;
    };

    /** Frequencies and widths in runs: held, gliding, jumping, moving every sample as under
        audio-rate FM (a new table every few samples), and now and then out of range. */
    void makeInput (std::mt19937& gen, int count, std::vector<float>& hz, std::vector<float>& widths)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Scaling the draw by 6.99 keeps the index within these seven values.
        const float oddValues[] = { nan, -5.0f, 0.0f, 0.05f, 16000.0f, 30000.0f, std::numeric_limits<float>::infinity() };

        float f = 440.0f, w = 0.3f;
        while ((int) hz.size() < count)
        {
            // Each run keeps one kind of movement and one target, from 20 Hz up to about 14.5 kHz
            // (20 times 2 to the 9.5). The FM branch swings up to 2.5 octaves either side of the
            // target and so can pass the 16000 Hz limit.
            const int run = 1 + (int) (unit (gen) * 120.0f);
            const float kind = unit (gen);
            const float target = 20.0f * std::pow (2.0f, unit (gen) * 9.5f);
            for (int i = 0; i < run && (int) hz.size() < count; ++i)
            {
                // Below 0.3 the frequency is held.
                if (kind >= 0.3f && kind < 0.5f)
                    f += (target - f) * 0.05f; // glide, crossing table boundaries
                else if (kind >= 0.5f && kind < 0.7f)
                    f = target * std::pow (2.0f, 2.5f * std::sin (0.9f * (float) hz.size())); // audio-rate FM
                else if (kind >= 0.7f && kind < 0.9f)
                    f = target;
                else if (kind >= 0.9f)
                    f = oddValues[(size_t) (unit (gen) * 6.99f)];
                const float r = unit (gen);
                // About one sample in twenty is NaN. A draw between 0.05 and 0.5 repeats the
                // previous value, so a NaN can last for several samples. New widths span -1.5 to
                // 1.5, beyond the limits of -1 and 1.
                w = r < 0.05f ? nan : (r < 0.5f ? w : unit (gen) * 3.0f - 1.5f);
                hz.push_back (f);
                widths.push_back (w);
                // The odd value has already been stored. Without this reset a later glide would
                // start from NaN or infinity and never return to a finite frequency.
                if (! std::isfinite (f))
                    f = 440.0f;
            }
        }
    }

    // Gives names such as waves5_four. The enum value is the index, so the array must follow the
    // order of vectorwidth::Width.
    std::string nameOfCase (const ::testing::TestParamInfo<std::tuple<unsigned, vectorwidth::Width>>& info)
    {
        const char* widths[] = { "plain", "two", "four", "eight" };
        return "waves" + std::to_string (std::get<0> (info.param)) + "_" + widths[(int) std::get<1> (info.param)];
    }

    /** A set of needed waves, at one vector width (four lanes and more also read four
        samples at once). */
    struct NeededWaves : ::testing::TestWithParam<std::tuple<unsigned, vectorwidth::Width>>
    {
        void SetUp() override
        {
            if (! vectorwidth::force (std::get<1> (GetParam())))
                GTEST_SKIP() << "this processor lacks the vector unit";
        }
        // Brings back the widest unit so that a forced width does not carry over into later tests.
        // GoogleTest calls this even when SetUp() skipped the test.
        void TearDown() override { vectorwidth::force (vectorwidth::widest()); }
    };
}

TEST_P (NeededWaves, BlockAndSingleSamplesMatchThePlainModelExactly)
{
    const unsigned needed = std::get<0> (GetParam());
    // Same order as the model's out[] and as the output arguments of the part, so one index w
    // means the same wave throughout.
    const unsigned waveBit[4] = { OscillatorPart::sawMask, OscillatorPart::triangleMask,
                                  OscillatorPart::sineMask, OscillatorPart::pwmMask };

    OscillatorPart blocks, singles;
    for (auto* part : { &blocks, &singles })
    {
        part->prepare (rate);
        part->setOscillatorNumber (2);
        part->setJitterSeed (seed);
    }
    // Built after prepare() because the constructor looks up its tables at once. It borrows them
    // from the bank of blocks, and the number 2 must match setOscillatorNumber() for the sine
    // peaks to agree.
    ReferencePart model (blocks.getBank(), 2);

    // Each set of waves gets its own input, repeated exactly on every run and at every vector
    // width.
    std::mt19937 gen (needed + 1);
    constexpr int total = 20000;
    std::vector<float> hz, widths;
    makeInput (gen, total, hz, widths);

    std::vector<double> got[4], single[4], expected[4];
    for (int w = 0; w < 4; ++w)
    {
        got[w].resize (total);
        single[w].resize (total);
    }

    // Blocks of random lengths, some longer than one pass, some of one sample.
    std::uniform_int_distribution<int> length (1, 150);
    for (int start = 0; start < total;)
    {
        const int n = std::min (length (gen), total - start);
        blocks.processBlock (hz.data() + start, widths.data() + start, n, got[0].data() + start,
                             got[1].data() + start, got[2].data() + start, got[3].data() + start, needed);
        start += n;
    }

    for (int i = 0; i < total; ++i)
    {
        // The single-sample call takes no width argument, so the width has to be set before it.
        // NaN widths go in here too and must leave the previous width in place, as in the model.
        singles.setWidth (widths[(size_t) i]);
        singles.process (hz[(size_t) i], single[0][(size_t) i], single[1][(size_t) i], single[2][(size_t) i],
                         single[3][(size_t) i], needed);
        // The model computes all four waves; those not needed are expected as 0.0.
        double out[4];
        model.process (hz[(size_t) i], widths[(size_t) i], out);
        for (int w = 0; w < 4; ++w)
            expected[w].push_back ((needed & waveBit[w]) != 0 ? out[w] : 0.0);
    }

    const char* names[4] = { "saw", "triangle", "sine", "pwm" };
    for (int w = 0; w < 4; ++w)
    {
        // Stays at -1 while all agree, so a mismatch is reported once with its three values
        // instead of up to 20000 times. A NaN output counts as a difference because it is unequal
        // even to itself, while -0.0 and 0.0 count as equal.
        int firstDifference = -1;
        for (int i = 0; i < total && firstDifference < 0; ++i)
            if (got[w][(size_t) i] != expected[w][(size_t) i] || single[w][(size_t) i] != expected[w][(size_t) i])
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << names[w] << " with waves " << needed << ": block "
                                        << (firstDifference >= 0 ? got[w][(size_t) firstDifference] : 0.0) << ", single "
                                        << (firstDifference >= 0 ? single[w][(size_t) firstDifference] : 0.0) << ", model "
                                        << (firstDifference >= 0 ? expected[w][(size_t) firstDifference] : 0.0);
    }

    // Both ways leave the oscillators in the same place.
    for (auto wave : { OscillatorPart::sawWave, OscillatorPart::pwmWave, OscillatorPart::triangleWave, OscillatorPart::sineWave })
    {
        // Checked for all four oscillators, including those whose wave was not needed: they must
        // have advanced as well. With no waves needed, the samples are all zero and these states
        // are what tells the two ways apart.
        EXPECT_EQ (blocks.getOscillator (wave)->getPhase(), singles.getOscillator (wave)->getPhase());
        EXPECT_EQ (blocks.getOscillator (wave)->getJitterState(), singles.getOscillator (wave)->getJitterState());
        EXPECT_EQ (blocks.getOscillator (wave)->getIncrement(), singles.getOscillator (wave)->getIncrement());
    }
    // Also fails if either part has stored a NaN width, since NaN is not equal to NaN.
    EXPECT_EQ (blocks.getWidth(), singles.getWidth());
}

// Range leaves out its end, so the masks run from 0 to 15; with four widths that makes 64 cases.
INSTANTIATE_TEST_SUITE_P (EveryMask, NeededWaves,
                          ::testing::Combine (::testing::Range (0u, 16u),
                                              ::testing::Values (vectorwidth::Width::plain, vectorwidth::Width::two,
                                                                 vectorwidth::Width::four, vectorwidth::Width::eight)),
                          nameOfCase);

TEST (WTableOsc, UnitOf15IsTheExactQuotientForEveryDraw)
{
    int wrong = 0;
    // Tries each possible draw rather than a sample of them. The model divides by 32767, so a
    // quotient off by one bit could break the exact comparison of the blocks.
    for (int r = 0; r <= Rand15::maxValue; ++r)
        wrong += WTableOsc::unitOf15 (r) == (double) r / 32767.0 ? 0 : 1;
    EXPECT_EQ (wrong, 0);
}

TEST (OscillatorPart, BlockBeforePrepareGivesZerosAndEmptyBlocksDoNothing)
{
    OscillatorPart part;
    const float hz[3] = { 440.0f, 440.0f, 440.0f };
    // Filled with ones so that the zeros checked below must have been written by the call.
    double s[3] = { 1, 1, 1 }, t[3] = { 1, 1, 1 }, n[3] = { 1, 1, 1 }, p[3] = { 1, 1, 1 };
    part.processBlock (hz, nullptr, 3, s, t, n, p, OscillatorPart::allWaves);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (s[i] + t[i] + n[i] + p[i], 0.0);

    part.prepare (rate);
    part.processBlock (hz, nullptr, 0, s, t, n, p, OscillatorPart::allWaves);
    // One processed sample would already have moved the phase away from 0.
    EXPECT_EQ (part.getOscillator (OscillatorPart::sawWave)->getPhase(), 0.0);
}

TEST (Rand15, FourAtOnceFollowTheSingleSequence)
{
    for (uint32_t start : { 0u, 1u, 77u, 0x9e3779b9u, 0xffffffffu })
    {
        // Both generators run on through all rounds without a new seed, so a wrong state after one
        // group of four shows in the next.
        Rand15 single (start), four (start);
        for (int round = 0; round < 1000; ++round)
        {
            int values[4];
            four.nextFour (values);
            for (int v : values)
                ASSERT_EQ (v, single.next()) << "seed " << start << ", round " << round;
        }
    }
}

TEST (Rand15, BlocksFollowTheSingleSequence)
{
    for (uint32_t start : { 0u, 1u, 77u, 0x9e3779b9u, 0xffffffffu })
    {
        Rand15 single (start), blocks (start);
        // The counts run one after another on the same pair of generators. 0 must draw nothing,
        // and sizes such as 7 leave a remainder after groups of four. No count may exceed
        // maxBlock, the size of the buffer.
        for (int count : { 0, 1, 3, 4, 7, 8, 9, 100, 176, Rand15::maxBlock, 5 })
        {
            int values[Rand15::maxBlock];
            blocks.nextBlock (values, count);
            for (int j = 0; j < count; ++j)
                ASSERT_EQ (values[j], single.next()) << "seed " << start << ", block of " << count << ", value " << j;
        }
        // One more draw checks the state left by the last block, which would be off if it had
        // drawn too many or too few.
        EXPECT_EQ (blocks.next(), single.next()) << "seed " << start;
    }
}

namespace
{
    std::string nameOfWidth (const ::testing::TestParamInfo<vectorwidth::Width>& info)
    {
        const char* widths[] = { "plain", "two", "four", "eight" };
        return widths[(int) info.param];
    }

    struct FirstSampleGroups : ::testing::TestWithParam<vectorwidth::Width>
    {
        void SetUp() override
        {
            if (! vectorwidth::force (GetParam()))
                GTEST_SKIP() << "this processor lacks the vector unit";
        }
        void TearDown() override { vectorwidth::force (vectorwidth::widest()); }
    };
}

/*  Parts of which only the first sample is read (nobody hears the rest of their block), in
    groups where all are so and where some are heard: each as the job alone makes it (the first
    sample, then the rest of the block with no waves), the first samples and the state left.
    The widths are not numbers now and then, also at a block's first sample. */
TEST_P (FirstSampleGroups, MatchEachJobAlone)
{
    constexpr int parts = 4, block = 44, blocks = 300;
    OscillatorPart together[parts], alone[parts];
    for (int k = 0; k < parts; ++k)
        for (auto* part : { &together[k], &alone[k] })
        {
            part->prepare (rate);
            // The four parts get the numbers 1, 2, 3 and 1, and each its own seed below, so values
            // mixed up between parts of a group would show.
            part->setOscillatorNumber (1 + k % 3);
            part->setJitterSeed (seed + (uint32_t) k);
        }

    std::mt19937 gen (7);
    std::vector<float> hz[parts], widths[parts];
    // One generator feeds the parts in turn, so each has its own 13200 samples.
    for (int k = 0; k < parts; ++k)
        makeInput (gen, block * blocks, hz[k], widths[k]);

    const unsigned needed[parts] = { OscillatorPart::pwmMask | OscillatorPart::sawMask, OscillatorPart::allWaves,
                                     OscillatorPart::pwmMask, OscillatorPart::triangleMask | OscillatorPart::sineMask };
    double got[parts][4][block], expected[parts][4][block];
    for (int b = 0; b < blocks; ++b)
    {
        // All first-sample jobs in most blocks, a heard part among them in every third.
        const bool mixed = b % 3 == 2;
        OscillatorPart* group[parts];
        OscillatorPart::BlockJob jobs[parts];
        for (int k = 0; k < parts; ++k)
        {
            const size_t at = (size_t) (b * block);
            // Only part 1 is ever heard in full, in blocks 2, 5, 8 and so on. It is also the one
            // that needs all waves.
            const bool firstOnly = ! (mixed && k == 1);
            group[k] = &together[k];
            jobs[k] = { hz[k].data() + at, widths[k].data() + at, block, got[k][0], got[k][1], got[k][2], got[k][3],
                        needed[k], firstOnly };
            // Alone: a first-sample job is a block of one and then one with no waves.
            const int first = firstOnly ? 1 : block;
            // Both sides read the same input, and each part keeps its state from block to block.
            alone[k].processBlock (hz[k].data() + at, widths[k].data() + at, first, expected[k][0], expected[k][1],
                                   expected[k][2], expected[k][3], needed[k]);
            // The other 43 samples still have to pass through the part: they move the phases, use
            // up jitter draws and may bring a new width, all of which the next block starts from.
            if (firstOnly)
                alone[k].processBlock (hz[k].data() + at + 1, widths[k].data() + at + 1, block - 1, expected[k][0] + 1,
                                       expected[k][1] + 1, expected[k][2] + 1, expected[k][3] + 1, 0u);
        }
        // Parts and jobs are matched by index: group[k] carries out jobs[k].
        OscillatorPart::processGroup (group, jobs, parts);

        for (int k = 0; k < parts; ++k)
        {
            // For a first-sample job only sample 0 is compared; the rest of its output buffer is
            // left out.
            const int read = jobs[k].firstSampleOnly ? 1 : block;
            for (int w = 0; w < 4; ++w)
                for (int i = 0; i < read; ++i)
                    ASSERT_EQ (got[k][w][i], expected[k][w][i]) << "block " << b << ", part " << k << ", wave " << w << ", sample " << i;
        }
    }

    for (int k = 0; k < parts; ++k)
    {
        for (auto wave : { OscillatorPart::sawWave, OscillatorPart::pwmWave, OscillatorPart::triangleWave, OscillatorPart::sineWave })
        {
            // Compared once, after all 300 blocks, and for waves a part never needed too, since
            // their oscillators must keep moving with the others.
            EXPECT_EQ (together[k].getOscillator (wave)->getPhase(), alone[k].getOscillator (wave)->getPhase()) << "part " << k;
            EXPECT_EQ (together[k].getOscillator (wave)->getJitterState(), alone[k].getOscillator (wave)->getJitterState());
        }
        EXPECT_EQ (together[k].getWidth(), alone[k].getWidth()) << "part " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (EveryWidth, FirstSampleGroups,
                          ::testing::Values (vectorwidth::Width::plain, vectorwidth::Width::two, vectorwidth::Width::four,
                                             vectorwidth::Width::eight),
                          nameOfWidth);
