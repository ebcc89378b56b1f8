#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The toggle button of every switch and text button. A named button carries the name as its
// component name and as its text; it can let right clicks fall through to the panel beneath.
class MToggleButton : public juce::ToggleButton
{
public:
    MToggleButton();
    explicit MToggleButton (const juce::String& name);
    ~MToggleButton() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    bool noHitWhileRightButton = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MToggleButton)
};
