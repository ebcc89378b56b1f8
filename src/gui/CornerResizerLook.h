#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The window's resize grip in the face's style: a triangle of small raised dots on the panel,
// lit amber while the corner is dragged, in place of the framework's grey stripes.
class CornerResizerLook : public juce::LookAndFeel_V4
{
public:
    void drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // The dots' colour in each state: dim at rest, the label colour under the mouse, amber
    // while dragging, so the three differ in brightness, not in hue alone.
    static juce::Colour dotColour (bool isMouseOver, bool isMouseDragging) noexcept;
};
