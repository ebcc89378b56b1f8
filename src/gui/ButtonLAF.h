#pragma once
// Placeholder of the button look until the looks branch lands (merge takes theirs).
#include <juce_gui_basics/juce_gui_basics.h>

namespace LAFs
{
class ButtonLAF : public juce::Component, public juce::LookAndFeel_V4, public juce::MultiTimer, public juce::Button::Listener
{
public:
    ButtonLAF (int style, int, bool autoReleaseFlag) : styleId (style), autoRelease (autoReleaseFlag) {}
    void setDrawArea (float w, float h, float, float, float, float) { areaWidth = w; areaHeight = h; attachPending = true; }
    void setAlternateImages (int, bool flag) { alternate = flag; }
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool) override
    {
        if (button != &b) { button = &b; b.addMouseListener (this, true); }
        if (styleId == 34) return;
        g.setColour (b.getToggleState() ? juce::Colour (0xffffb23e) : juce::Colour (0xff2b2e33));
        g.fillRect (b.getLocalBounds().reduced (1));
        if (b.getButtonText().isNotEmpty()) { g.setColour (juce::Colours::white); g.drawFittedText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, 1); }
    }
    void mouseUp (const juce::MouseEvent&) override { if (autoRelease) startTimer (3, autoReleaseMs); }
    void timerCallback (int id) override { if (id == 3 && button != nullptr) { button->setToggleState (false, juce::dontSendNotification); stopTimer (3); } }
    void buttonClicked (juce::Button*) override {}

    int styleId;
    bool highlighted = false;
    bool autoRelease;
    bool alternate = false;
    bool attachPending = true;
    float areaWidth = 90, areaHeight = 90;
    int autoReleaseMs = 300;
    juce::Button* button = nullptr;
};
} // namespace LAFs
