/*
 * Checks the effect stage, where an input gain, shapers in series and an output gain are followed
 * by an optional plate, and also the PostShaper on its own. PreparedStage gives each test a stage
 * whose ramps and plate have settled, so outputs can be compared with values worked out by driven
 * and the two gains. Processing is in place and the state carries on between blocks. Comparing two
 * stages relies on their having the same noise seed and the same history.
 */
#include "dsp/AllocationCounter.h"
#include "dsp/EffectPart.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    constexpr double rate = 44100.0;
    // The gains are nearly reciprocal, but as floats their product is slightly above 1. Widening
    // them before multiplying keeps the product in double.
    constexpr double stageGain = (double) 0.063095734f * (double) 15.848932f;

    // The order in the constructor matters: seed before prepare, then the amount, then silence, so
    // that everything the amount sets moving has come to rest before a test looks.
    struct PreparedStage
    {
        explicit PreparedStage (float amount = 0.0f)
        {
            stage.getPlate().getPlate().setNoiseSeed (1); // the clock seeds it otherwise
            stage.prepare ({ rate, 512, 2 });
            stage.setPlateAmount (amount);
            silence (rate); // drive ramps, plate delays and the decay smoother settle
        }

        // Works in whole blocks and so rounds up: 44100 samples take 87 blocks of 512, 44544
        // samples. The buffer is cleared each time because process writes its output into it.
        void silence (double samples)
        {
            juce::AudioBuffer<double> buffer (2, 512);
            for (int done = 0; done < (int) samples; done += 512)
            {
                buffer.clear();
                stage.process (buffer);
            }
        }

        EffectPart stage;
    };

    /** One shaper at drive d on a sample, as the shaper defines it. */
    double driven (double x, double d)
    {
        const auto df = (float) d;
        // The product is rounded to float before the curve, and the dry share 1 - d below is taken
        // in float; leaving out either rounding would shift the expected values.
        const auto xd = (float) ((double) df * x);
        return (double) (1.0f - df) * x + PostShaper::shapeClip (xd);
    }
}

TEST (PostShaper, ClipCurveAtGivenInputs)
{
    EXPECT_NEAR (PostShaper::shapeClip (0.5), 0.6153725, 1e-6);
    EXPECT_NEAR (PostShaper::shapeClip (-0.5), -0.6153725, 1e-6);
    // From 1 upwards the curve is flat, so 7 gives the same value as 1.
    EXPECT_NEAR (PostShaper::shapeClip (1.0), 0.63095737, 1e-7);
    EXPECT_NEAR (PostShaper::shapeClip (7.0), 0.63095737, 1e-7);
    EXPECT_EQ (PostShaper::shapeClip (0.0), 0.0);
    EXPECT_TRUE (std::isfinite (PostShaper::shapeClip (std::numeric_limits<double>::quiet_NaN())));

    // Odd and monotonic over the whole range.
    double previous = -1.0;
    // previous starts at -1, below the curve's lowest value of about -0.631, so the first
    // comparison holds. The 1e-9 forgives rounding where the curve is flat.
    for (double x = -2.0; x <= 2.0; x += 0.01)
    {
        const double y = PostShaper::shapeClip (x);
        EXPECT_GE (y, previous - 1e-9);
        EXPECT_NEAR (y, -PostShaper::shapeClip (-x), 1e-7);
        previous = y;
    }
}

TEST (PostShaper, SineCurveStartsAtItsTrackerValueAndLosesItsDc)
{
    EXPECT_NEAR (PostShaper::rawSineCurve (0.0f), -0.259043f, 1e-6f);

    DSPContext context;
    PostShaper shaper (&context);
    shaper.prepare ({ rate, 512, 2 });
    shaper.setMode (1);
    // The cutoff is set through one shaper but read without an object: it is shared, so a change
    // here holds for other shapers too.
    shaper.setFilterCutoff (15.0f);
    EXPECT_FLOAT_EQ (PostShaper::getSharedCutoff(), 15.0f);

    // With the tracker at the curve's resting value, silence stays silent.
    EXPECT_NEAR (shaper.shapeSine (0.0, 0), 0.0, 1e-7);

    // A constant input settles to no output: the tracker follows the curve's DC.
    double y = 0.0;
    // Channel 1 has not been used yet, so its tracker starts fresh, apart from the channel 0 call
    // above.
    for (int i = 0; i < 44100; ++i)
        y = shaper.shapeSine (0.7, 1);
    EXPECT_NEAR (y, 0.0, 1e-4);
}

TEST (PostShaper, DriveSwitchesAboveOneTenThousandth)
{
    DSPContext context;
    PostShaper shaper (&context);
    shaper.prepare ({ rate, 512, 2 });

    // The limit itself still counts as off; the drive must be above it. NaN must switch the shaper
    // off, not leave it as it was.
    shaper.setDrive (0.0001f);
    EXPECT_FALSE (shaper.isDriven());
    shaper.setDrive (0.00011f);
    EXPECT_TRUE (shaper.isDriven());
    shaper.setDrive (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE (shaper.isDriven());

    shaper.setDrive (3.0f); // held at 1: after the 50 ms ramp the output is the curve alone
    double x = 0.0;
    // 2205 samples are 50 ms at 44.1 kHz. x is set anew each time because process replaces it.
    for (int i = 0; i < 2205; ++i)
    {
        x = 0.4;
        shaper.process (x, 0);
    }
    EXPECT_NEAR (x, PostShaper::shapeClip (0.4), 1e-7);

    double third = 0.4;
    shaper.process (third, 2);
    EXPECT_EQ (third, 0.4) << "channels past the second pass unchanged";
}

TEST (PostShaper, ModeChangesOnlyForKnownModes)
{
    DSPContext context;
    PostShaper shaper (&context);
    shaper.prepare ({ rate, 512, 2 });
    shaper.setDrive (1.0f);
    // 3000 samples outlast the 2205 of the drive ramp, so the curve alone is heard when the modes
    // are compared.
    for (int i = 0; i < 3000; ++i)
    {
        double x = 0.0;
        shaper.process (x, 0);
    }

    shaper.setMode (2);
    double x = 0.3;
    shaper.process (x, 0);
    EXPECT_NEAR (x, PostShaper::shapeClip (0.3), 1e-7) << "mode 2 keeps the clip curve";

    shaper.setMode (1);
    x = 0.3;
    shaper.process (x, 0);
    EXPECT_GT (std::abs (x - PostShaper::shapeClip (0.3)), 0.01) << "mode 1 picks the sine curve";
}

TEST (EffectPart, StageTransferAtGivenInputs)
{
    PreparedStage prepared;

    // Shaper 1 and 2 at drive 0.29 in series between the two gains; the plate is unmixed.
    for (double x : { 0.5, 1.0, 5.0, 15.0, 40.0, -8.0 })
    {
        juce::AudioBuffer<double> buffer (2, 16);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
                buffer.setSample (c, i, x);
        prepared.stage.process (buffer);

        // At input 40, g is 2.52, and the first shaper passes 0.29 × 2.52 = 0.73 to the curve and
        // adds 0.71 × 2.52 unshaped.
        const double g = (double) 0.063095734f * x;
        const double expected = driven (driven (g, 0.29), 0.29) * (double) 15.848932f;
        // The tolerance grows with outputs above 1: an expected 30 may be off by 3e-5.
        EXPECT_NEAR (buffer.getSample (0, 15), expected, 1e-6 * std::max (1.0, std::abs (expected))) << "input " << x;
        EXPECT_NEAR (buffer.getSample (1, 15), expected, 1e-6 * std::max (1.0, std::abs (expected))) << "input " << x;
    }
}

TEST (EffectPart, WithShapersOffOnlyTheTwoGainsRemain)
{
    PreparedStage prepared;
    for (int s = 0; s < 3; ++s)
        prepared.stage.getShaper (s).setDrive (0.0f);

    juce::AudioBuffer<double> buffer (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, std::sin (i * 0.1));
        buffer.setSample (1, i, 0.3);
    }
    prepared.stage.process (buffer);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR (buffer.getSample (0, i), std::sin (i * 0.1) * stageGain, 1e-15);
        EXPECT_NEAR (buffer.getSample (1, i), 0.3 * stageGain, 1e-15);
    }
    EXPECT_NEAR (stageGain, 1.0000000069, 1e-9);
}

TEST (EffectPart, PlateIsMixedOnlyWhileTheAmountIsAboveZero)
{
    const auto render = [] (float amount)
    {
        // A new stage for each amount, with the same seed and the same silence before it, so the
        // amount is the one thing that differs between renders.
        PreparedStage prepared (amount);
        juce::AudioBuffer<double> buffer (2, 2048);
        buffer.clear();
        buffer.setSample (0, 0, 4.0);
        buffer.setSample (1, 0, 4.0);
        prepared.stage.process (buffer);
        return buffer;
    };

    // A negative amount must act as 0 to the last bit, while 0.01 is enough to bring in the plate.
    const auto dry = render (0.0f);
    const auto negative = render (-5.0f);
    const auto mixed = render (0.01f);

    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (negative.getSample (0, i), dry.getSample (0, i));

    // Before the plate's first reflection the wet copy is silent: 0.82 dry, then the make-up gain.
    EXPECT_NEAR (mixed.getSample (0, 0), dry.getSample (0, 0) * 0.82 * (double) 1.1885022f, 1e-12);
    double tail = 0.0;
    // Starting at sample 200 leaves out the direct impulse. In the dry render this stretch is
    // exactly zero, so what is found here comes from the plate.
    for (int i = 200; i < 2048; ++i)
        tail = std::max (tail, std::abs (mixed.getSample (0, i)));
    EXPECT_GT (tail, 1e-4) << "the plate's tail is mixed in";
    EXPECT_EQ (measure::peak (std::vector<double> (dry.getReadPointer (0) + 200, dry.getReadPointer (0) + 2048)), 0.0);
}

TEST (EffectPart, MonoShapesChannelZeroAndExtraChannelsPassTheShapers)
{
    PreparedStage prepared (50.0f);

    juce::AudioBuffer<double> mono (1, 32);
    for (int i = 0; i < 32; ++i)
        mono.setSample (0, i, 20.0);
    prepared.stage.process (mono);
    const double shaped = driven (driven ((double) 0.063095734f * 20.0, 0.29), 0.29) * (double) 15.848932f;
    // The first sample has no wet part yet, so the dry share and the make-up gain are all that act
    // on it.
    EXPECT_NEAR (mono.getSample (0, 0), shaped * 0.82 * (double) 1.1885022f, 1e-6);

    juce::AudioBuffer<double> three (3, 32);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 32; ++i)
            three.setSample (c, i, 20.0);
    prepared.stage.process (three);
    // The plate does not run on three channels: every wet copy equals its dry signal.
    const double unshaped = 20.0 * stageGain;
    // With wet equal to dry the shares add up to 1, leaving 20 × 1.1885 = 23.77. Channel 2 gets
    // the gains without the shapers.
    EXPECT_NEAR (three.getSample (2, 10), (unshaped * 0.18 + unshaped * 0.82) * (double) 1.1885022f, 1e-9);
    EXPECT_NEAR (three.getSample (0, 10), (shaped * 0.18 + shaped * 0.82) * (double) 1.1885022f, 1e-6);
}

TEST (EffectPart, LongBlocksAreTakenInPiecesWithoutAllocating)
{
    PreparedStage whole (50.0f), pieces (50.0f);
    // The address of the wet buffer, compared after the long block: a buffer that had grown would
    // usually have moved.
    const double* storage = whole.stage.getWetStorage();

    juce::AudioBuffer<double> big (2, 3000), part (2, 300);
    // The offset continues the sines, so the short blocks together hold the samples of the long
    // one. The channels differ in frequency, which would show them swapped.
    const auto fill = [] (juce::AudioBuffer<double>& b, int offset)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 3.0 * std::sin ((offset + i) * (0.01 + 0.003 * c)));
    };

    fill (big, 0);
    {
        allocations::Scope scope;
        whole.stage.process (big);
        EXPECT_EQ (scope.count(), 0u) << "a block four times the prepared size";
    }
    EXPECT_EQ (whole.stage.getWetStorage(), storage);

    // Blocks of 300 stay below the prepared 512. Their state must carry over from one to the next
    // for the joined output to match.
    for (int offset = 0; offset < 3000; offset += 300)
    {
        fill (part, offset);
        pieces.stage.process (part);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 300; ++i)
                ASSERT_NEAR (part.getSample (c, i), big.getSample (c, offset + i), 1e-12) << c << " " << offset + i;
    }
}

TEST (EffectPart, RecoversFromANonFiniteAmount)
{
    PreparedStage prepared (30.0f);
    // The setter must ignore NaN and keep 30, so the plate stays mixed in for the samples checked
    // below.
    prepared.stage.setPlateAmount (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (prepared.stage.getPlateAmount(), 30.0f);

    juce::AudioBuffer<double> buffer (2, 512);
    buffer.clear();
    buffer.setSample (0, 0, 1.0);
    prepared.stage.process (buffer);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}
