// The matrix editor's slide between its closed and open places.
#include "gui/panels/ModMatrixSlide.h"

#include <gtest/gtest.h>

#include <cmath>

// The doubled panel of 2066 by 1308 yields 529 and 651, not twice 264 and twice 325, so the
// scaling runs on fractions and the cut to whole pixels comes last.
TEST (ModMatrixSlide, PlacesAreTheDesignRectsScaledToThePanel)
{
    EXPECT_EQ (ModMatrixSlide::finalBounds (false, 1033, 654), juce::Rectangle<int> (682, 292, 251, 295));
    EXPECT_EQ (ModMatrixSlide::finalBounds (true, 1033, 654), juce::Rectangle<int> (605, 264, 325, 385));
    EXPECT_EQ (ModMatrixSlide::finalBounds (true, 2066, 1308), juce::Rectangle<int> (1210, 529, 651, 770));
}

TEST (ModMatrixSlide, EachTickMovesItsShareOfTheWayAndTheSlideEndsOnTheTarget)
{
    juce::Component matrix;
    ModMatrixSlide slide;
    for (bool open : { true, false })
    {
        // The matrix is first put at the opposite place, so each pass has a real distance to
        // cover: 682 to 605 in x when opening, the reverse when closing.
        slide.placeFinal (matrix, ! open, 1033, 654);
        const auto from = matrix.getBounds().toFloat();
        slide.start (matrix.getBounds(), open, 1033, 654);
        const auto to = slide.getTarget();

        ASSERT_TRUE (slide.step (matrix));
        const auto first = slide.getCurrent();
        // Opening, x goes from 682 about 77 pixels left, so the first tick lands near 655.
        EXPECT_NEAR (first.getX(), from.getX() + (to.getX() - from.getX()) * 0.35f, 1.0e-3f);
        EXPECT_NEAR (first.getHeight(), from.getHeight() + (to.getHeight() - from.getHeight()) * 0.35f, 1.0e-3f);
        EXPECT_EQ (matrix.getBounds(), juce::Rectangle<int> ((int) first.getX(), (int) first.getY(), (int) first.getWidth(),
                                                             (int) first.getHeight())) << "truncated";

        int ticks = 1;
        // The cap of 100 ends the loop even if the slide never arrives.
        while (slide.step (matrix) && ticks < 100)
            ++ticks;
        EXPECT_LT (ticks, 20) << "a few hundred milliseconds at 20 ms";
        EXPECT_FALSE (slide.isSliding());
        EXPECT_EQ (matrix.getBounds(), ModMatrixSlide::finalBounds (open, 1033, 654));
        EXPECT_FALSE (slide.step (matrix));
    }

    // A resize during a slide ends it at the final place at once.
    slide.start (matrix.getBounds(), true, 1033, 654);
    // One step leaves the slide part way, so placeFinal really has something to end.
    slide.step (matrix);
    slide.placeFinal (matrix, true, 2066, 1308);
    EXPECT_FALSE (slide.isSliding());
    EXPECT_EQ (matrix.getBounds(), juce::Rectangle<int> (1210, 529, 651, 770));
}
