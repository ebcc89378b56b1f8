#include "gui/CornerResizerLook.h"

#include <algorithm>

juce::Colour CornerResizerLook::dotColour (bool isMouseOver, bool isMouseDragging) noexcept
{
    if (isMouseDragging)
        return juce::Colour (0xffffb23e);
    return isMouseOver ? juce::Colour (0xffa9a59b) : juce::Colour (0xff6c6a64);
}

void CornerResizerLook::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const float size = (float) std::min (w, h);
    if (size < 6.0f)
        return;

    // Six dots filling the corner's lower-right triangle (three along the bottom and the right
    // edge, one inside), each with a dark shadow below it as if pressed out of the panel.
    const float step = size / 4.0f;
    const float radius = std::max (1.2f, size * 0.08f);
    const auto colour = dotColour (isMouseOver, isMouseDragging);

    for (int i = 1; i <= 3; ++i)
        for (int j = 1; i + j <= 4; ++j)
        {
            const float cx = (float) w - step * (float) i + step * 0.3f;
            const float cy = (float) h - step * (float) j + step * 0.3f;
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillEllipse (cx - radius, cy - radius + 1.0f, 2.0f * radius, 2.0f * radius);
            g.setColour (colour);
            g.fillEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        }
}
