#pragma once
// Placeholder until the looks branch lands (merge takes theirs).
#include <juce_gui_basics/juce_gui_basics.h>
class MSlider : public juce::Slider
{
public:
    explicit MSlider (const juce::String& name) { setName (name); }
    bool noHitWhileRightButton = false;
    bool wheelEnabled = true;
};
