#pragma once
// Placeholder until the looks branch lands (merge takes theirs).
#include <juce_gui_basics/juce_gui_basics.h>
class MToggleButton : public juce::ToggleButton
{
public:
    MToggleButton() = default;
    explicit MToggleButton (const juce::String& name) : juce::ToggleButton (name) { setName (name); }
    bool noHitWhileRightButton = false;
};
