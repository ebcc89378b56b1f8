#pragma once
// Placeholder of the slider look until the looks branch lands (merge takes theirs).
#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
class SliderLAF : public juce::Component, public juce::LookAndFeel_V4, public juce::MultiTimer
{
public:
    SliderLAF (int style, int modeNumber) : mode (modeNumber), styleId (style) {}
    void setDrawArea (float w, float h, float, float, float, float) { areaWidth = w; areaHeight = h; attachPending = true; }
    void drawRotarySlider (juce::Graphics& g, int, int, int, int, float p, float, float, juce::Slider& s) override
    {
        auto r = s.getLocalBounds().toFloat().reduced (2.0f);
        g.setColour (juce::Colour (0xff3a3e44)); g.fillEllipse (r);
        g.setColour (juce::Colour (0xffffb23e)); g.drawText (juce::String (p, 2), r, juce::Justification::centred);
    }
    void timerCallback (int) override {}
    int mode, styleId;
    bool valueLabelEnabled = true;
    bool attachPending = true;
    float areaWidth = 90, areaHeight = 90;
};
} // namespace LAFs
