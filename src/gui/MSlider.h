#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slider of every knob, fader and switch. It carries its parameter's identifier as its
// component name, can let right clicks fall through to the panel beneath, and hands every
// wheel turn on to the nearest enclosing viewport (or else the parent) after using it itself.
class MSlider : public juce::Slider
{
public:
    explicit MSlider (const juce::String& name);
    ~MSlider() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    bool noHitWhileRightButton = false;
    bool wheelEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MSlider)
};
