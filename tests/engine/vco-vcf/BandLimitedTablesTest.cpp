// The engine oscillator's band-limited step and ramp tables for each range of rates: their
// geometry, the entries they must hold, where the step crosses 0.5 and how it rings.
#include "engine/vco-vcf/BandLimitedTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Entry
{
    int tick;
    double value;
};

struct TableCase
{
    const char* name;
    float rate;
    int stride, length, centre, eventDelay;
    double crossing;       // samples after the centre where the step passes 0.5
    double stepLast;       // the step's last entry
    double deepest;        // the step's deepest dip before the event (0: only small)
    std::vector<Entry> step, ramp;
};

const TableCase tableCases[] = {
    { "44k1", 44100.0f, 512, 22028, 8192, 11, 1.05, 1.001276, -0.036,
      { { 0, 0.0 }, { 8192, -0.013008 }, { 8704, 0.465613 }, { 9216, 0.953496 } },
      { { 8192, 0.004250 }, { 8704, 0.036126 }, { 15360, 0.518103 } } },
    { "48k", 48000.0f, 1024, 45056, 16384, 12, 1.13, 1.015316, 0.0, { { 0, 0.0 } }, {} },
    { "96k", 96000.0f, 2048, 81920, 16384, 24, 2.23, 1.011690, 0.0, { { 0, 0.0 } }, {} },
};

class BandLimitedTables : public ::testing::TestWithParam<TableCase> {};
} // namespace

TEST_P (BandLimitedTables, PassThroughTheirAnchorEntries)
{
    const auto& c = GetParam();
    const auto& t = vcovcf::stepTablesFor (c.rate);
    ASSERT_EQ (t.stride, c.stride);
    ASSERT_EQ (t.length, c.length);
    ASSERT_EQ (t.centre, c.centre);
    EXPECT_EQ (t.eventDelay, c.eventDelay);

    for (const auto& e : c.step)
        EXPECT_NEAR (t.step[e.tick], e.value, 2.0e-5) << "step " << e.tick;
    EXPECT_NEAR (t.step[c.length - 1], c.stepLast, 2.0e-5) << "step's last entry";

    for (const auto& e : c.ramp)
        EXPECT_NEAR (t.ramp[e.tick], e.value, 2.0e-5) << "ramp " << e.tick;
    EXPECT_EQ (t.ramp[c.length - 1], 1.0f) << "ramp's last entry";
}

TEST_P (BandLimitedTables, StepCrossesHalfAfterTheEventAndRingsOnlyALittle)
{
    const auto& c = GetParam();
    const auto& t = vcovcf::stepTablesFor (c.rate);

    int cross = 0;
    while (cross < t.length && t.step[cross] < 0.5f)
        ++cross;
    EXPECT_NEAR ((double) (cross - t.centre) / t.stride, c.crossing, 0.03);

    // Close to 0 up to the centre, its deepest dip just before it; near 1 after the rise.
    const auto dip = std::min_element (t.step, t.step + t.centre + t.stride / 2);
    if (c.deepest != 0.0)
    {
        EXPECT_NEAR (*dip, c.deepest, 0.002);
    }
    EXPECT_GT (*dip, -0.1f);
    EXPECT_LT (*dip, 0.0f);
    EXPECT_NEAR ((double) (dip - t.step - t.centre) / t.stride, -0.5, 0.5);
    for (int i = 0; i < t.centre - 2 * t.stride; i += 37)
        ASSERT_NEAR (t.step[i], 0.0, 0.05) << i;
    for (int i = t.centre + 4 * t.stride; i < t.length; i += 37)
        ASSERT_NEAR (t.step[i], 1.0, 0.1) << i;

    // The ramp stays within small ripples up to a sample before the centre and rises steadily
    // after it.
    for (int i = 0; i < t.centre - t.stride; i += 11)
        ASSERT_NEAR (t.ramp[i], 0.0, 0.0015) << i;
    for (int i = t.centre + 2 * t.stride; i + t.stride < t.length; i += t.stride)
        ASSERT_GT (t.ramp[i + t.stride], t.ramp[i]) << i;
}

INSTANTIATE_TEST_SUITE_P (Rates, BandLimitedTables, ::testing::ValuesIn (tableCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
