#include "MToggleButton.h"

MToggleButton::MToggleButton() = default;

MToggleButton::MToggleButton (const juce::String& name) : juce::ToggleButton (name)
{
    setName (name);
}

MToggleButton::~MToggleButton() = default;

bool MToggleButton::hitTest (int, int)
{
    // A right click falls through to the panel beneath.
    return ! (noHitWhileRightButton && juce::ModifierKeys::currentModifiers.isRightButtonDown());
}

void MToggleButton::paint (juce::Graphics& g)
{
    juce::ToggleButton::paint (g);
}
