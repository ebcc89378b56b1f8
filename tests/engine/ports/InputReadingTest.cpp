/*
 * These tests read an input list through readControl and check both the samples written and the
 * ControlState left behind, which carries the value from one block to the next. Each one clears
 * the port onto a silent output, then appends a source and sets its amount if it needs one, and
 * only then reads. The last test covers smoothAmounts, which moves a slot's current amount towards
 * its target.
 */
#include "engine/ports/InputReading.h"
#include "engine/modules/ModuleTestSupport.h"

#include <gtest/gtest.h>

using namespace moduletest;
using portreading::Rule;

namespace
{
    struct ControlCase
    {
        Rule rule;
        float amount;
        // In the cases below, 1 marks a unipolar source, while 0 and 2 both behave as bipolar.
        unsigned mode;
        float x;
        float expected;
    };

    // Builds a fresh port and state for each call, so no case inherits a value from the one
    // before, and returns the block's last sample.
    float readOne (const ControlCase& c, int rate)
    {
        SilentOutput silent (kBlock);
        InputPort in;
        in.clear (&silent.port);
        Source src (c.x, rate);
        in.append (1, &src.port, c.mode, 0);
        in.setSourceAmount (1, c.amount);
        std::vector<float> block ((size_t) kBlock, 0.0f);
        portreading::ControlState st;
        // k = 1: a one-value contribution arrives at once, so both rates give the same term.
        portreading::readControl (in, c.rule, st, block.data(), kBlock, 1.0f);
        EXPECT_EQ (st.connected, 1);
        return block[(size_t) kBlock - 1];
    }
}

TEST (InputReading, CombiningRulesGiveTheirTerms)
{
    // Worked by hand, a positive depth gives 1 - amount + amount * x, so 0.25 at x = 0 is 0.75. A
    // bipolar x = 0 with offsetSum and amount 0.5 gives 0.5 * (0 + 0.5) = 0.25.
    const ControlCase cases[] = {
        // amount -1 from a unipolar source: 1 at x = 0 and 0 at x = 1, additive and multiplying
        { Rule::offsetSum, -1.0f, 1, 0.0f, 1.0f },
        { Rule::offsetSum, -1.0f, 1, 1.0f, 0.0f },
        { Rule::depth, -1.0f, 1, 0.0f, 1.0f },
        { Rule::depth, -1.0f, 1, 1.0f, 0.0f },
        // bipolar sources are lifted by 0.5 in the offset and depth rules
        { Rule::offsetSum, 0.5f, 0, 0.0f, 0.25f },
        { Rule::depth, 0.5f, 2, 0.5f, 1.0f },
        { Rule::depth, 0.25f, 1, 0.0f, 0.75f },
        // the sum rule maps unipolar sources to 2x - 1; the product rule is plain
        { Rule::sum, 1.0f, 1, 0.25f, -0.5f },
        { Rule::sum, 2.0f, 0, 0.25f, 0.5f },
        { Rule::product, 0.5f, 1, 0.5f, 0.25f },
    };
    for (const auto& c : cases)
        for (int rate : { (int) ports::ratePerSample, (int) ports::ratePerBlock })
            EXPECT_NEAR (readOne (c, rate), c.expected, 1e-6f)
                << "rule " << (int) c.rule << " amount " << c.amount << " mode " << c.mode << " x " << c.x << " rate " << rate;
}

TEST (InputReading, OneValueSourceGlidesOverTwoMilliseconds)
{
    SilentOutput silent (kBlock);
    InputPort in;
    in.clear (&silent.port);
    Source src (1.0f, ports::ratePerBlock);
    in.append (1, &src.port, 1, 0);
    in.setSourceAmount (1, 1.0f);

    // The third argument is the number of samples in a millisecond. The result is the fraction of
    // the remaining distance covered per sample.
    const float k = portreading::coefficient (1.0f, 2.0f, kRate / 1000.0f);
    std::vector<float> block ((size_t) kBlock);
    portreading::ControlState st;
    portreading::readControl (in, Rule::product, st, block.data(), kBlock, k);

    // The reference follows the same one-pole recurrence in double, from 0 like a fresh state.
    // With k = 0.1 it would run 0.1, 0.19, 0.271, so the first output is about k itself.
    double v = 0.0;
    for (int s = 0; s < kBlock; ++s)
    {
        v += (1.0 - v) * k;
        EXPECT_NEAR (block[(size_t) s], v, 1e-5) << s;
    }
    EXPECT_LT (block[0], 0.05f) << "no jump at the block boundary";
    EXPECT_GT (block[(size_t) kBlock - 1], 0.35f);
    // The next block continues from this state, so it has to equal the last sample written
    // exactly.
    EXPECT_EQ (st.state, block[(size_t) kBlock - 1]);
}

TEST (InputReading, SampleSourcesLeaveTheLastSampleAsState)
{
    SilentOutput silent (kBlock);
    InputPort in;
    in.clear (&silent.port);
    Source src (0.0f);
    // A rising ramp gives every position its own value, so a state taken from any other sample
    // would not match.
    for (int s = 0; s < kBlock; ++s)
        src.block[(size_t) s] = (float) s / (float) kBlock;
    in.append (1, &src.port, 1, 0);
    in.setSourceAmount (1, 1.0f);
    std::vector<float> block ((size_t) kBlock);
    portreading::ControlState st;
    portreading::readControl (in, Rule::sum, st, block.data(), kBlock, 0.1f);
    EXPECT_FLOAT_EQ (st.state, block[(size_t) kBlock - 1]);
}

TEST (InputReading, EmptyInputReportsUnconnected)
{
    SilentOutput silent (kBlock);
    InputPort in;
    in.clear (&silent.port);
    // The 7.0 marks samples that nobody wrote, and the state below starts as connected at 0.3 so
    // that both fields must visibly change.
    std::vector<float> block ((size_t) kBlock, 7.0f);
    portreading::ControlState st { 1, 0.3f };
    portreading::readControl (in, Rule::product, st, block.data(), kBlock, 0.1f);
    EXPECT_EQ (st.connected, 0);
    EXPECT_EQ (st.state, 1.0f) << "the product rule rests at 1";
    EXPECT_EQ (block[0], 7.0f) << "the block is left as it is";
    portreading::readControl (in, Rule::sum, st, block.data(), kBlock, 0.1f);
    EXPECT_EQ (st.state, 0.0f);
}

TEST (InputReading, AmountSmoothingSnapsSmallStepsAndGlidesLargeOnes)
{
    SilentOutput silent (kBlock);
    InputPort in;
    in.clear (&silent.port);
    Source src (1.0f);
    in.append (1, &src.port, 0, 0);
    // A glide at 0.1 would reach only 0.000005 after one call, so equality with the target proves
    // the snap.
    in.setSourceAmount (1, 0.00005f);
    portreading::smoothAmounts (in, 0.1f);
    EXPECT_EQ (in.slots[0].currentAmount, 0.00005f);
    in.setSourceAmount (1, 1.0f);
    portreading::smoothAmounts (in, 0.1f);
    // One large step covers a tenth of the distance: 0.00005 + 0.99995 * 0.1 = 0.100045.
    EXPECT_NEAR (in.slots[0].currentAmount, 0.00005f + (1.0f - 0.00005f) * 0.1f, 1e-7f);
}
