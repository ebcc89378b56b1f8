/*
 * Feeds impulses, constants and silence through a plate reverb unit and checks the output against
 * delays and decay rates worked out from the tank's line lengths. PlateRig holds a unit that has
 * already settled and processes vectors in place; firstArrival and decayDbPerSecond then reduce a
 * response to one number that can be predicted by hand. Tests of how settings map to values skip
 * the rig and read the plate back straight after each setter. The noise generator's state lives in
 * the plate, so renders that are compared sample by sample start from equal seeds.
 */
#include "dsp/PlateUnit.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;

    /** A plate set up as the output stage sets it, given time for its smoothers to settle. */
    struct PlateRig
    {
        explicit PlateRig (int sizeMode = 0, float amount = 50.0f, float preDelayMs = 0.0f) : unit (&context)
        {
            unit.getPlate().setNoiseSeed (1); // the clock seeds it otherwise: rigs would differ
            unit.prepare ({ rate, 512, 2 });
            unit.setPreDelay (preDelayMs);
            unit.setLowCut (160.0f);
            unit.setHighCut (10000.0f);
            unit.setTone (0.64f);
            unit.setDiffusion (70.0f, 65.0f);
            unit.setDamping (6000.0f);
            unit.setDrive (0.0f);
            unit.setSize (sizeMode);
            unit.setDecay (amount);
            run (std::vector<double> ((size_t) (4 * rate), 0.0)); // the decay smoother is slow
        }

        /** Stereo response to the given input on both channels. */
        std::pair<std::vector<double>, std::vector<double>> run (std::vector<double> input)
        {
            // The unit overwrites its buffers, so each channel needs storage of its own; input
            // arrived by value and the caller's vector stays as it was.
            std::vector<double> right = input;
            double* channels[2] = { input.data(), right.data() };
            unit.process (channels, 2, (int) input.size());
            return { input, right };
        }

        static std::vector<double> impulse (size_t length)
        {
            std::vector<double> x (length, 0.0);
            x[0] = 1.0;
            return x;
        }

        // Declared before unit because members are built in this order: the unit's constructor is
        // handed this address, and the context must also outlive it.
        DSPContext context;
        PlateUnit unit;
    };

    // Index of the first sample whose magnitude exceeds 1e-9, or -1 for a response that never
    // does, which no expected arrival can equal.
    int firstArrival (const std::vector<double>& x)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::abs (x[i]) > 1e-9)
                return (int) i;
        return -1;
    }

    /** Energy decay in dB per second, fitted over the part of the response between
        `fromDb` and `toDb` below its peak (50 ms windows). */
    double decayDbPerSecond (const std::vector<double>& left, const std::vector<double>& right, double fromDb, double toDb)
    {
        // 2205 samples at 44.1 kHz. Samples left over after the last full window are ignored.
        const size_t window = (size_t) (0.05 * rate);
        std::vector<double> levels;
        for (size_t start = 0; start + window <= left.size(); start += window)
        {
            double energy = 0.0;
            for (size_t i = start; i < start + window; ++i)
                energy += left[i] * left[i] + right[i] * right[i];
            // The tiny offset keeps a silent window at a finite -3000 dB instead of minus
            // infinity, which would spoil the sums below.
            levels.push_back (10.0 * std::log10 (energy + 1e-300));
        }

        const double top = *std::max_element (levels.begin(), levels.end());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        bool started = false;
        for (size_t w = 0; w < levels.size(); ++w)
        {
            const double rel = levels[w] - top;
            // Quiet windows before the response has built up must not reach the toDb test, or the
            // loop would stop before the decay begins. Once a window comes within 1 dB of fromDb,
            // the flag stays set.
            started = started || rel >= fromDb - 1.0;
            if (! started || rel > fromDb)
                continue;
            if (rel < toDb)
                break;
            const double t = (double) w * 0.05;
            sx += t; sy += levels[w]; sxx += t * t; sxy += t * levels[w];
            ++n;
        }
        // Least-squares slope of level against time, negated so that a decay is positive: levels
        // falling 3 dB per 50 ms window give 60. Fewer than three windows give 0 rather than a fit
        // through too few points.
        return n > 2 ? -(n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
    }
}

TEST (Plate, FirstReflectionsArriveAtTheScaledTapDelays)
{
    // Scale = 44100 / 29761 × size; the first taps are 266 (left, line 14) and 353
    // (right, line 12) samples at 29761 Hz, each reached through delay-free diffusers.
    const auto tap = [] (double size, double samplesAtTuning) { return (int) (44100.0 / 29761.0 * size * samplesAtTuning); };
    // Widened from single precision because that is the size the plate holds, as the size test
    // below confirms. The small taps come to 118.2 and 156.9 samples, truncated to 118 and 156; at
    // size 1 they are 394 and 523.
    const double small = (double) 0.3f;

    // 10 ms is 441 samples less a hair (0.01 in single precision): the interpolated
    // pre-delay lets a trace through one sample early.
    const int tenMs = (int) (rate * (double) (10.0f / 1000.0f));

    struct Case
    {
        int sizeMode;
        float preDelayMs;
        int left, right;
    };
    // The last row expects 440 + 118 = 558 and 440 + 156 = 596, so the pre-delay has to add to
    // both channels without changing the gap between them.
    const Case cases[] = {
        { 0, 0.0f, tap (small, 266), tap (small, 353) },
        { 1, 0.0f, tap (1.0, 266), tap (1.0, 353) },
        { 0, 10.0f, tenMs + tap (small, 266), tenMs + tap (small, 353) },
    };

    for (const auto& c : cases)
    {
        PlateRig rig (c.sizeMode, 50.0f, c.preDelayMs);
        const auto [left, right] = rig.run (PlateRig::impulse (4096));
        EXPECT_EQ (firstArrival (left), c.left) << "size " << c.sizeMode << " pre-delay " << c.preDelayMs;
        EXPECT_EQ (firstArrival (right), c.right) << "size " << c.sizeMode << " pre-delay " << c.preDelayMs;
    }
}

TEST (Plate, DecayTimeFollowsTheTankLoopGain)
{
    // Four decay multiplications per trip round the tank (all eight lines), plus two
    // passes of the 6 kHz damping at the input band's centre (about 1.3 kHz).
    const double loopSeconds = 21589.0 * (44100.0 / 29761.0 * (double) 0.3f) / rate;
    const double dampingDb = 2.0 * measure::toDb (1.0 / std::sqrt (1.0 + std::pow (1300.0 / 6000.0, 2.0)));

    for (float amount : { 100.0f, 50.0f })
    {
        const double d = (double) (float) (amount / 100.0) * 0.95;
        // At 100, d is 0.95: four passes lose 1.78 dB and damping 0.40 dB, so 2.18 dB per trip is
        // about 10 dB per second. At 50, d is 0.475 and the rate is about 121 dB per second.
        const double expectedDbPerSecond = -(4.0 * measure::toDb (d) + dampingDb) / loopSeconds;

        PlateRig rig (0, amount);
        const auto [left, right] = rig.run (PlateRig::impulse ((size_t) (4.0 * rate)));
        // Four seconds at 10 dB per second fall only about 40 dB, so the slow case is fitted down
        // to -30 dB; the fast one has room for -50.
        const double measured = decayDbPerSecond (left, right, -5.0, amount > 60.0f ? -30.0 : -50.0);

        EXPECT_NEAR (measured, expectedDbPerSecond, 0.2 * expectedDbPerSecond) << "plate amount " << amount;
        std::printf ("plate amount %.0f: T60 %.2f s (loop gain predicts %.2f s)\n", amount, 60.0 / measured, 60.0 / expectedDbPerSecond);
    }
}

TEST (Plate, EffectMixOneLeavesNoDrySignal)
{
    PlateRig rig;
    // The block ends before the earliest reflection, 118 samples in, so anything heard within
    // these 100 samples could only be dry signal.
    std::vector<double> input (100, 0.5);
    const auto [left, right] = rig.run (input);
    EXPECT_EQ (measure::peak (left), 0.0);
    EXPECT_EQ (measure::peak (right), 0.0);
}

TEST (Plate, MonoBlocksFeedBothInputsAndThreeChannelsPassUnchanged)
{
    // Both rigs are seeded alike and settled alike, which makes the mono block comparable with the
    // left channel of the stereo run.
    PlateRig mono, stereo;
    std::vector<double> monoBlock = PlateRig::impulse (2048);
    double* channel[1] = { monoBlock.data() };
    mono.unit.process (channel, 1, 2048);
    const auto [left, right] = stereo.run (PlateRig::impulse (2048));
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_NEAR (monoBlock[i], left[i], 1e-6 * measure::peak (left)) << i;

    // A different constant in each channel shows up swapping or mixing as well as processing.
    std::vector<double> a (256, 0.25), b (256, -0.5), c (256, 0.125);
    double* three[3] = { a.data(), b.data(), c.data() };
    stereo.unit.process (three, 3, 256);
    EXPECT_EQ (a, std::vector<double> (256, 0.25));
    EXPECT_EQ (b, std::vector<double> (256, -0.5));
    EXPECT_EQ (c, std::vector<double> (256, 0.125));
}

TEST (Plate, DecaySettingMapsPercentagesAndFractions)
{
    DSPContext context;
    PlateUnit unit (&context);
    const auto decayFor = [&] (float v)
    {
        unit.setDecay (v);
        return unit.getPlate().decay;
    };

    // Expected values round to float first and multiply in double afterwards. 0.05f differs from
    // 0.05 by far more than EXPECT_DOUBLE_EQ tolerates, so the casts matter.
    EXPECT_DOUBLE_EQ (decayFor (100.0f), (double) 1.0f * 0.95);
    EXPECT_DOUBLE_EQ (decayFor (50.0f), (double) 0.5f * 0.95);
    EXPECT_DOUBLE_EQ (decayFor (0.0f), (double) 0.05f * 0.95);
    // 0.5 counts as a fraction, not as half a percent: 0.5 * 0.995 + 0.05 = 0.5475, times 0.95
    // gives about 0.520.
    EXPECT_DOUBLE_EQ (decayFor (0.5f), (double) (float) (0.5 * 0.995 + 0.05) * 0.95);

    // Out-of-range amounts keep the tank stable; a value that is not a number changes nothing.
    EXPECT_DOUBLE_EQ (decayFor (-5.0f), 0.0);
    EXPECT_DOUBLE_EQ (decayFor (1000.0f), 0.99);
    // Puts a known value in place first, so that the NaN call can be seen to keep it.
    decayFor (50.0f);
    EXPECT_DOUBLE_EQ (decayFor (std::numeric_limits<float>::quiet_NaN()), (double) 0.5f * 0.95);
}

TEST (Plate, SizeRecomputesTheLengthsOnlyWhenItChanges)
{
    DSPContext context;
    PlateUnit unit (&context);
    unit.prepare ({ rate, 512, 2 });

    unit.setSize (1);
    EXPECT_DOUBLE_EQ (unit.getPlate().getScale(), 44100.0 / 29761.0);
    // An unknown mode falls back to the small size. Coming from size 1, the fallback is visible as
    // a change of scale and of line length.
    unit.setSize (7);
    EXPECT_DOUBLE_EQ (unit.getPlate().size, (double) 0.3f);
    EXPECT_DOUBLE_EQ (unit.getPlate().getScale(), 44100.0 / 29761.0 * (double) 0.3f);
    EXPECT_DOUBLE_EQ (unit.getPlate().getLine (12).getTargetDelay(), unit.getPlate().getScale() * 4453.0);
}

TEST (Plate, AtTheTuningRateTheLinesTakeTheirTableLengths)
{
    DSPContext context;
    // The rate is set before the plate is built, because its constructor is what takes the rate
    // from the context here. With a scale of 1 the targets equal the table exactly.
    context.setSampleRate (29761.0);
    stk::Lexicon plate (&context);

    const double lengths[16] = { 142, 107, 379, 277, 142, 107, 379, 277, 672, 1800, 908, 2656, 4453, 3720, 4217, 3163 };
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ (plate.getLine (i).getTargetDelay(), lengths[i]) << "line " << i;
    EXPECT_DOUBLE_EQ (plate.getExcursion(), 8.0);
}

TEST (Plate, NonFiniteInputDoesNotReachTheTank)
{
    PlateRig rig;
    // The bad values enter through the setters, after the rig has settled on good ones; the signal
    // itself is an ordinary impulse.
    rig.unit.setDecay (std::numeric_limits<float>::quiet_NaN());
    rig.unit.setLowCut (std::numeric_limits<float>::infinity());
    rig.unit.setTone (std::numeric_limits<float>::quiet_NaN());
    rig.unit.setDamping (std::numeric_limits<float>::quiet_NaN());
    rig.unit.setPreDelay (std::numeric_limits<float>::quiet_NaN());
    const auto [left, right] = rig.run (PlateRig::impulse (44100));
    EXPECT_TRUE (measure::allFinite (left) && measure::allFinite (right));
    // Silence would pass the finite check too, so the plate must also still sound.
    EXPECT_GT (measure::peak (left), 1e-4);
}

TEST (Plate, NoiseComesFromThePlatesOwnGenerator)
{
    const auto render = [] (unsigned seed, bool drawInBetween)
    {
        PlateRig rig (2, 80.0f); // the large size has the loudest noise
        // Reseeded after settling, so the seed under test governs just the rendered part; every
        // rig settled with seed 1.
        rig.unit.getPlate().setNoiseSeed (seed);
        std::vector<double> left, right;
        for (int block = 0; block < 20; ++block)
        {
            // Draws from the C library's shared generator between blocks. If the plate used it as
            // well, these would shift its sequence and a would differ from b.
            if (drawInBetween)
                for (int i = 0; i < 100; ++i)
                    (void) std::rand();
            auto [l, r] = rig.run (std::vector<double> (512, 0.3));
            left.insert (left.end(), l.begin(), l.end());
        }
        return left;
    };

    const auto a = render (5, false);
    const auto b = render (5, true);
    const auto c = render (6, false);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c) << "the noise reaches the output";
}
