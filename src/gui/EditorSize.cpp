/*
 * Works out the editor window's size limits and turns a stored size into a usable one. The
 * displays' bounding box feeds maximumSizeFor, whose result is the upper limit restoredSize
 * expects.
 */
#include "gui/EditorSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace editorsize
{
juce::Rectangle<int> displaysBoundingBox()
{
    juce::Rectangle<int> box;

    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        const auto area = display.userArea;

        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            continue;

        box = box.isEmpty() ? area : box.getUnion (area);
    }

    // Stays empty when no display has an area; maximumSizeFor then falls back to the design size.
    return box;
}

juce::Point<int> maximumSizeFor (juce::Rectangle<int> box)
{
    // A box of 1920 x 1080 gives 1728 x 972.
    return { juce::jmax (designWidth, (int) (0.9 * box.getWidth())),
             juce::jmax (designHeight, (int) (0.9 * box.getHeight())) };
}

juce::Point<int> restoredSize (double storedWidth, double storedHeight, juce::Point<int> maximum)
{
    const float w = (float) storedWidth;
    const float h = (float) storedHeight;
    const juce::Point<int> design { designWidth, designHeight };

    if (! (std::isfinite (w) && std::isfinite (h) && w > 0.0f && h > 0.0f))
        return design;

    if (std::floor (10.0f * w / h) != 15.0f)
        return design;

    // Raised to the design size so that the lower limit never exceeds the upper one.
    const double maxW = juce::jmax (maximum.x, designWidth);
    const double maxH = juce::jmax (maximum.y, designHeight);
    double width = juce::jlimit ((double) designWidth, maxW, (double) w);
    double height = juce::jlimit ((double) designHeight, maxH, (double) h);

    if (width == (double) w && height == (double) h)
        return { (int) width, (int) height };

    // The limits cut the stored size: the largest size of the fixed aspect inside them.
    width = juce::jmin (width, height * aspectRatio);
    // For 3000 x 1900 stored and a maximum of 1728 x 972, the width is now about 1535 and the
    // height comes back as 972.
    height = width / aspectRatio;
    return { juce::jlimit (designWidth, (int) maxW, juce::roundToInt (width)),
             juce::jlimit (designHeight, (int) maxH, juce::roundToInt (height)) };
}
} // namespace editorsize
