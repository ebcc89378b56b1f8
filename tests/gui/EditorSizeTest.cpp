// What a stored editor size becomes, and the limits the screens give.
#include "gui/EditorSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Feeds stored width and height pairs, including broken ones, to the size restoring code and
// checks the outcome against fixed numbers and the limits. Further tests check the aspect ratio of
// cut sizes and how the limits follow from a display area.
struct StoredSizeCase
{
    const char* what;
    double width, height;
    int expectedWidth, expectedHeight;
};

// Nine tenths of 1920 x 1040.
const juce::Point<int> maximum1920x1040 { 1728, 936 };

class RestoredSize : public ::testing::TestWithParam<StoredSizeCase> {};

// A size cut to the limits takes the height of 936 and derives the width: 936 * 1.5795 = 1478.4,
// so 1478. Rejected sizes fall back to 1033 x 654.
const StoredSizeCase storedSizeCases[] = {
    { "missing entries read as 0", 0.0, 0.0, 1033, 654 },
    { "within the band and the limits", 1200.0, 760.0, 1200, 760 },
    { "ratio 1.6 lies outside the band", 1600.0, 1000.0, 1033, 654 },
    { "ratio 1.5 is accepted, then cut to the limits at the fixed aspect", 1500.0, 1000.0, 1478, 936 },
    { "negative", -1200.0, -760.0, 1033, 654 },
    { "not a number", std::numeric_limits<double>::quiet_NaN(), 654.0, 1033, 654 },
    { "infinite", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 1033, 654 },
    { "a foreign state's huge size", 3.0e9, 1.9e9, 1478, 936 },
    { "below the design size", 800.0, 510.0, 1033, 654 },
};

TEST_P (RestoredSize, FromStoredWidthAndHeight)
{
    const auto& c = GetParam();
    const auto size = editorsize::restoredSize (c.width, c.height, maximum1920x1040);
    EXPECT_EQ (size.x, c.expectedWidth) << c.what;
    EXPECT_EQ (size.y, c.expectedHeight) << c.what;

    // Whatever was stored, the result lies within the limits.
    EXPECT_GE (size.x, editorsize::designWidth) << c.what;
    EXPECT_GE (size.y, editorsize::designHeight) << c.what;
    EXPECT_LE (size.x, maximum1920x1040.x) << c.what;
    EXPECT_LE (size.y, maximum1920x1040.y) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Cases, RestoredSize, ::testing::ValuesIn (storedSizeCases));

TEST (RestoredSize, ACutSizeKeepsTheFixedAspect)
{
    for (const auto& stored : { juce::Point<double> { 3.0e9, 1.9e9 }, { 1500.0, 1000.0 }, { 2066.0, 1308.0 } })
    {
        const auto size = editorsize::restoredSize (stored.x, stored.y, maximum1920x1040);
        // Whole pixels cannot hit the ratio exactly: 1478 / 936 is 1.5791, about 0.0005 off.
        EXPECT_NEAR ((double) size.x / (double) size.y, editorsize::aspectRatio, 0.003) << stored.x << " x " << stored.y;
    }
}

TEST (EditorLimits, ComeFromNineTenthsOfTheDisplaysButNeverBelowTheDesignSize)
{
    EXPECT_EQ (editorsize::maximumSizeFor ({ 0, 0, 1920, 1040 }), (juce::Point<int> { 1728, 936 }));
    // Nine tenths give 1033 x 630; the height is then raised to the design's 654.
    EXPECT_EQ (editorsize::maximumSizeFor ({ 0, 0, 1148, 700 }), (juce::Point<int> { 1033, 654 }));
    EXPECT_EQ (editorsize::maximumSizeFor ({}), (juce::Point<int> { 1033, 654 }));
    // Not quite 1033 / 654, which is 1.5795107034 in double precision, so replacing the constant
    // with that division would fail here.
    EXPECT_DOUBLE_EQ (editorsize::aspectRatio, 1.5795106887817383);
}
} // namespace
