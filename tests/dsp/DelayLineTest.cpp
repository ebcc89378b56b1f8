/*
 * Checks the delay line, the parameter smoother and the sine and noise generators against values
 * worked out by hand. The delay line and the generators take a DSPContext, which supplies the
 * sample rate and decides whether warnings and errors are printed. The fixture gives each of their
 * tests a fresh context with warnings off, so a setting changed in one test does not reach the
 * next.
 */
#include "dsp/DelayL.h"
#include "dsp/Generators.h"
#include "dsp/ParameterSmoother.h"

#include <gtest/gtest.h>

namespace
{
    struct Quiet : ::testing::Test
    {
        Quiet() { context.showWarnings = false; }
        DSPContext context;
    };

    using DelayLine = Quiet;
    using Generators = Quiet;
}

TEST_F (DelayLine, IntegerAndFractionalDelays)
{
    stk::DelayL line (&context, 9.0, 11); // a line of 12
    ASSERT_EQ (line.getLength(), 12u);

    std::vector<double> in, out;
    for (int i = 0; i < 40; ++i)
    {
        // These inputs are all different and none is zero, so a delay wrong by one sample cannot
        // pass unnoticed.
        in.push_back (i * i + 1.0);
        out.push_back (line.tick (in.back()));
    }
    for (int i = 9; i < 40; ++i)
        EXPECT_DOUBLE_EQ (out[(size_t) i], in[(size_t) i - 9]);

    line.setDelay (9.5);
    for (int i = 40; i < 80; ++i)
    {
        in.push_back (std::sin (i * 0.3));
        out.push_back (line.tick (in.back()));
    }
    // Half a sample of delay gives the mean of two neighbouring inputs. The check starts one
    // sample after the change: output 41 averages inputs 32 and 31.
    for (int i = 41; i < 80; ++i)
        EXPECT_NEAR (out[(size_t) i], 0.5 * (in[(size_t) i - 9] + in[(size_t) i - 10]), 1e-12);
}

TEST_F (DelayLine, OutOfRangeDelaysAreClampedWithAWarning)
{
    // The fixture turned warnings off, but this test reads them.
    context.showWarnings = true;
    stk::DelayL line (&context, 0.0, 9); // a line of 10

    testing::internal::CaptureStderr();
    line.setDelay (10.0);
    EXPECT_EQ (line.getDelay(), 9.0);
    line.setDelay (-1.0);
    EXPECT_EQ (line.getDelay(), 0.0);
    const auto messages = testing::internal::GetCapturedStderr();
    EXPECT_NE (messages.find ("argument too big"), std::string::npos);
    EXPECT_NE (messages.find ("less than zero"), std::string::npos);

    // The per-sample path clamps without a word.
    line.smoothDelay = true;
    // The target lies beyond the longest delay of 9. After 30000 smoothed steps the delay rests
    // exactly at 9, while the stored target stays 50, as the last check shows.
    line.setTargetDelay (50.0);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30000; ++i)
        line.tick (1.0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ (line.getDelay(), 9.0);

    // A delay or target that is not finite is ignored and the previous one stays.
    line.setDelay (std::numeric_limits<double>::quiet_NaN());
    line.setTargetDelay (std::numeric_limits<double>::infinity());
    EXPECT_EQ (line.getDelay(), 9.0);
    EXPECT_EQ (line.getTargetDelay(), 50.0);
}

TEST_F (DelayLine, ConstructorRejectsImpossibleArguments)
{
    context.printErrors = false;
    // The three refusals: a negative delay, a maximum of zero, and a delay longer than the
    // maximum.
    EXPECT_THROW (stk::DelayL (&context, -1.0, 10), stk::StkError);
    EXPECT_THROW (stk::DelayL (&context, 0.0, 0), stk::StkError);
    EXPECT_THROW (stk::DelayL (&context, 20.0, 10), stk::StkError);
}

TEST_F (DelayLine, TapsReadBackFromTheLatestInput)
{
    stk::DelayL line (&context, 3.0, 7);
    // Eight inputs fill the line of 8 exactly, so a tap of n reads 8 - n.
    for (int i = 1; i <= 8; ++i)
        line.tick (i);
    EXPECT_EQ (line.tapOut (0), 8.0);
    EXPECT_EQ (line.tapOut (3), 5.0);
    EXPECT_EQ (line.tapOut (7), 1.0) << "the oldest element";
}

TEST_F (DelayLine, GrowingClearsShrinkingKeeps)
{
    stk::DelayL line (&context, 2.0, 7);
    for (int i = 1; i <= 8; ++i)
        line.tick (i);

    // A smaller maximum keeps both the buffer and its contents; a larger one needs a new length,
    // 100 + 1, and starts from silence.
    line.setMaximumDelay (4);
    EXPECT_EQ (line.getLength(), 8u);
    EXPECT_EQ (line.tapOut (0), 8.0);

    line.setMaximumDelay (100);
    EXPECT_EQ (line.getLength(), 101u);
    EXPECT_EQ (line.tapOut (0), 0.0);

    // The read position moves onto the new length: the delay is still 2.
    std::vector<double> out;
    for (int i = 1; i <= 10; ++i)
        out.push_back (line.tick (i));
    // The tenth input is 10, and two samples earlier it was 8.
    EXPECT_EQ (out[9], 8.0);
}

TEST (ParameterSmoother, ClosesAFixedFractionAndSnaps)
{
    ParameterSmoother smoother;
    smoother.prepare ({ 44100.0, 256, 1 });
    EXPECT_NEAR (smoother.getCoefficient(), 0.001, 1e-9);
    EXPECT_NEAR (smoother.next (1.0), 0.001, 1e-9);

    // The gap of 9.0e-7 is small enough to be closed at once. A plain step of one thousandth of it
    // would stop just short of 1.0, and the exact comparison would fail.
    smoother.setCurrent (1.0 - 9.0e-7);
    EXPECT_EQ (smoother.next (1.0), 1.0);

    ParameterSmoother fast;
    fast.prepare ({ 88200.0, 256, 1 });
    EXPECT_NEAR (fast.getCoefficient(), 0.002, 1e-9);

    fast.setTime (0.0);
    EXPECT_NEAR (fast.getCoefficient(), 0.002, 1e-9) << "a zero time keeps the old one";

    // Absurd rates must not make the smoother overshoot.
    ParameterSmoother absurd;
    absurd.prepare ({ 5.0e6, 256, 1 });
    absurd.setTime (0.1);
    // A coefficient above 1 would carry the value past its target.
    EXPECT_LE (absurd.getCoefficient(), 1.0);
}

TEST_F (Generators, SineStepsThroughItsTableAndWraps)
{
    context.setSampleRate (2048.0);
    stk::SineWave sine (&context);
    sine.setFrequency (1.0);
    EXPECT_DOUBLE_EQ (sine.getRate(), 1.0);

    for (int i = 0; i < 512; ++i)
        sine.tick();
    // At this rate one step is one table entry, and 512 of 2048 entries are a quarter cycle. The
    // 512 ticks before read entries 0 to 511, so this one reads the peak.
    EXPECT_NEAR (sine.tick(), 1.0, 1e-12) << "a quarter cycle after 512 steps";

    sine.setTime (-0.5);
    sine.tick();
    // The time -0.5 wraps to 2047.5 and is read there; the step of 1 is then added without
    // wrapping again until the next tick.
    EXPECT_DOUBLE_EQ (sine.getTime(), 2047.5 + 1.0);

    sine.setTime (std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (sine.tick()));
    // Subtracting the table length from 1e300 would not change it, so wrapping by repeated
    // subtraction would never end.
    sine.setTime (1.0e300);
    EXPECT_TRUE (std::isfinite (sine.tick()));

    context.setSampleRate (4096.0);
    // The existing sine follows the context's new sample rate: twice the rate halves the step.
    EXPECT_DOUBLE_EQ (sine.getRate(), 0.5) << "the frequency stays 1 Hz";
}

TEST_F (Generators, NoiseStaysInItsRangeAndIsRoughlyUniform)
{
    stk::Noise noise (&context, 1234);
    double lowest = 1.0, highest = -1.0, sum = 0.0;
    for (int i = 0; i < 100000; ++i)
    {
        const double v = noise.tick();
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
        sum += v;
    }
    EXPECT_GE (lowest, -1.0);
    // The upper limit is 1 - 1/16384, so 1 itself is not reached.
    EXPECT_LE (highest, 0.99993896484375);
    EXPECT_LT (lowest, -0.999);
    EXPECT_GT (highest, 0.999);
    // The mean of 100000 uniform values in this range typically strays by about 0.002, so 0.01
    // leaves ample room.
    EXPECT_NEAR (sum / 100000.0, 0.0, 0.01);

    stk::Noise same (&context, 1234), other (&context, 99);
    // Setting the seed restarts the sequence, so after 100000 draws it must again match a new
    // generator with that seed.
    noise.setSeed (1234);
    bool differs = false;
    for (int i = 0; i < 100; ++i)
    {
        const double a = noise.tick();
        EXPECT_EQ (a, same.tick());
        differs = differs || a != other.tick();
    }
    EXPECT_TRUE (differs);
}
