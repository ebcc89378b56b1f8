#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace LAFs
{
// The look of one toggle button: a two-frame picture strip (off, on), a text, or nothing at
// all (an invisible click area over the background artwork). The look attaches itself to its
// button on the first draw to follow its mouse presses: text dims while the mouse button is
// held, and a momentary button switches itself off a while after the release.
//
// Styles with pictures: 9 A/B, 10 side copy (four frames, two pairs), 24/25 to-filter,
// 26 small round switch, 28 LFO 2 mono, 29 ARP on, 30 unison, 31 ARP sync, 32 menu,
// 33 panic, 35 plate lamp, 36 route lamp, 37 key hold. Text styles: 15 "<", 16 ">",
// 21 popup item, 22 plain white text, 23 matrix tag. Every other style draws nothing.
class ButtonLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Button::Listener
{
public:
    // unused is kept for the owners' call shape (style, 0, autoRelease).
    ButtonLAF (int style, int unused, bool autoRelease);
    ~ButtonLAF() override;

    void loadImageSet (int style);
    void setDrawArea (float areaW, float areaH, float drawnW, float drawnH, float centreX, float centreY);
    // Style 10 only: the pair of frames for the A/B side (false: frames 0/1, true: frames 2/3).
    void setAlternateImages (int unused, bool alternate);
    // Styles 21 and 22: the text's height, so that a row of buttons can share one; 0 (the
    // default) for 0.8 of the button's height. A text too wide for its button shrinks further.
    void setTextHeight (float height) noexcept { textHeight = height; }

    // juce::Component, as the button's mouse listener
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // juce::Button::LookAndFeelMethods
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // juce::MultiTimer
    void timerCallback (int timerId) override;

    // juce::Button::Listener
    void buttonClicked (juce::Button*) override;

    // Colours set on a look are the look-and-feel's (its component side is never shown).
    using juce::LookAndFeel::findColour;
    using juce::LookAndFeel::isColourSpecified;
    using juce::LookAndFeel::setColour;

    static constexpr int autoReleaseTimerId = 3;

    int styleId;
    bool highlighted = false;   // style 21: the darker fill of the "Copy from" item under the mouse
    float textHeight = 0.0f;
    float opacity = 1.0f;       // text alpha of styles 15, 16, 22; 0.7 while pressed
    // Held safely: the owner destroys the button first, and a pending release must not touch it.
    juce::Component::SafePointer<juce::Button> button;
    bool autoRelease;
    int frameCount = 2;
    std::vector<juce::Image> frames;
    juce::Image strip;
    juce::Image onImage;
    juce::Image offImage;
    juce::Rectangle<float> bounds;
    float areaWidth = 90.0f, areaHeight = 90.0f;
    float drawnWidth = 0.0f, drawnHeight = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    bool attachPending = true;
    int autoReleaseMs = 300;

private:
    juce::uint32 releasedAt = 0; // when the mouse let go, for the auto-release
    void attach (juce::Button&);
    void drawText (juce::Graphics&, juce::Button&);
    void repaintButton();

    JUCE_DECLARE_NON_COPYABLE (ButtonLAF)
};
} // namespace LAFs
