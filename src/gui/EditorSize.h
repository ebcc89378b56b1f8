#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor window's size rules: the design size, the fixed aspect, the limits from the
// screens and what a stored size becomes. Pure functions, so tests need no window.
namespace editorsize
{
constexpr int designWidth = 1033;
constexpr int designHeight = 654;

/** 1033 / 654 as a single-precision value, widened: the constrainer's fixed aspect. */
constexpr double aspectRatio = (double) (1033.0f / 654.0f);

/** The bounding box of the displays' user areas (displays without area left out). */
juce::Rectangle<int> displaysBoundingBox();

/** The largest window for that box: 0.9 of it, never below the design size. */
juce::Point<int> maximumSizeFor (juce::Rectangle<int> displaysBox);

/** The window size for a stored width and height (as the state holds them). Sizes that are
    missing, not positive, not finite or outside the aspect band [1.5, 1.6) give the design
    size. An accepted size is limited to [design, maximum] while still a floating-point
    number (a foreign state may hold sizes no int can represent); when the limits cut it,
    the fixed aspect is applied again inside them. */
juce::Point<int> restoredSize (double storedWidth, double storedHeight, juce::Point<int> maximum);
} // namespace editorsize
