#include "MSlider.h"

MSlider::MSlider (const juce::String& name)
{
    setName (name);
}

MSlider::~MSlider() = default;

void MSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // juce::Slider turns itself when enabled, else hands the event to the parent.
    if (wheelEnabled)
        juce::Slider::mouseWheelMove (e, wheel);

    // A knob in a scrolling list turns and scrolls the list too.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        viewport->mouseWheelMove (e.getEventRelativeTo (viewport), wheel);
    else if (auto* parent = getParentComponent())
        parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
}

bool MSlider::hitTest (int, int)
{
    // A right click falls through to the panel beneath.
    return ! (noHitWhileRightButton && juce::ModifierKeys::currentModifiers.isRightButtonDown());
}

void MSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
}
