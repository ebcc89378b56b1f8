#include "dsp/VectorWidth.h"
#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <vector>

using vectorwidth::Width;

// One switch sets every path's width; a width the processor lacks is refused and changes nothing.
TEST (VectorWidth, ForcingAWidthSetsEveryPathAndRefusesWhatTheProcessorLacks)
{
    const Width widest = vectorwidth::widest();
    EXPECT_TRUE (vectorwidth::isAvailable (Width::plain));
    EXPECT_TRUE (vectorwidth::allows (widest)) << "the widest runs from start-up";

    ASSERT_TRUE (vectorwidth::force (Width::plain));
    EXPECT_TRUE (vectorwidth::allows (Width::plain));
    EXPECT_FALSE (vectorwidth::allows (Width::two));

    for (Width width : { Width::two, Width::four, Width::eight })
    {
        const bool available = vectorwidth::isAvailable (width);
        EXPECT_EQ (vectorwidth::force (width), available) << vectorwidth::nameOf (width);
        EXPECT_EQ (vectorwidth::allows (width), available) << vectorwidth::nameOf (width);
    }
    if (! vectorwidth::isAvailable (Width::eight))
    {
        EXPECT_TRUE (vectorwidth::force (Width::plain));
        EXPECT_FALSE (vectorwidth::force (Width::eight));
        EXPECT_FALSE (vectorwidth::allows (Width::two)) << "a refused width changes nothing";
    }
    // Features come only with the widths they make: AVX-512 for eight lanes.
    if (vectorwidth::isAvailable (Width::eight))
    {
        EXPECT_TRUE (vectorwidth::processor().avx512f);
    }

    ASSERT_TRUE (vectorwidth::force (widest));
}

// The tests' loop over the widths: each width the processor has, in order, each in force while
// its body runs, and the widest in force again afterwards.
TEST (VectorWidth, EveryWidthRunsTheBodyAtEachAvailableWidthAndRestoresTheWidest)
{
    ASSERT_TRUE (vectorwidth::force (Width::plain));
    std::vector<Width> visited;
    testwidths::atEveryWidth ([&] (Width width) {
        visited.push_back (width);
        EXPECT_TRUE (vectorwidth::allows (width));
        if (width != Width::eight)
        {
            EXPECT_FALSE (vectorwidth::allows ((Width) ((int) width + 1))) << "only this width in force";
        }
    });
    std::vector<Width> available;
    for (Width width : { Width::plain, Width::two, Width::four, Width::eight })
        if (vectorwidth::isAvailable (width))
            available.push_back (width);
    EXPECT_EQ (visited, available);
    EXPECT_TRUE (vectorwidth::allows (vectorwidth::widest()));

    // The lane widths alone: the same, without the plain path.
    ASSERT_TRUE (vectorwidth::force (Width::plain));
    visited.clear();
    testwidths::atEveryLaneWidth ([&] (Width width) { visited.push_back (width); });
    available.erase (available.begin());
    EXPECT_EQ (visited, available);
    EXPECT_TRUE (vectorwidth::allows (vectorwidth::widest()));
}
