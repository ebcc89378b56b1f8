#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace LAFs
{
// The look of one slider, drawn from embedded picture strips. The mode says how the value
// picks a picture and how clicks act:
//   0  knobs, faders, levers and rotary selectors: the frame at the value's position in the
//      range; JUCE's drag with a fine variant (Ctrl or the right button); a value label that
//      fades in under the knob while the mouse is over it and can be typed into;
//   1  segmented switches (styles 21 to 24): one picture per segment, the chosen one lit;
//      a plain left click selects the segment under the mouse;
//   2  stepped switches (style 20): the frame numbered by the value; a left click steps up,
//      a right click down, wrapping round.
// The look attaches itself to its slider on the first draw (and again after setDrawArea).
class SliderLAF : public juce::Component,
                  public juce::LookAndFeel_V4,
                  public juce::MultiTimer,
                  public juce::Label::Listener,
                  public juce::KeyListener,
                  public juce::Slider::Listener
{
public:
    SliderLAF (int style, int mode);
    ~SliderLAF() override;

    // Loads the pictures of a style (a dropdown row switches its knob between 1 and 2);
    // styleId keeps the constructor's style.
    void loadImageSet (int style);
    // Non-positive drawn sizes and centres keep the earlier values.
    void setDrawArea (float areaW, float areaH, float drawnW, float drawnH, float centreX, float centreY);

    // juce::Component, as the slider's mouse listener
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    // juce::TextEditor::LookAndFeelMethods (the value label's editor)
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // juce::MultiTimer
    void timerCallback (int timerId) override;

    // juce::Label::Listener
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    // juce::KeyListener: never consumes, so keys go on to the slider's parents
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;

    // juce::Slider::Listener
    void sliderValueChanged (juce::Slider*) override;

    // Colours set on a look are the look-and-feel's (its component side is never shown).
    using juce::LookAndFeel::findColour;
    using juce::LookAndFeel::isColourSpecified;
    using juce::LookAndFeel::setColour;

    enum TimerIds { fadeInTimerId = 0, fadeOutTimerId = 1, fadeOutDelayTimerId = 2 };
    static constexpr int maxSegments = 5;

    // The number of segments of a segmented style (21: 5, 22 and 23: 3, 24: 2), else 0.
    static int segmentCountOf (int style);

    int mode;
    int styleId;
    bool valueLabelEnabled = true;
    int frameCount = 100;
    std::vector<juce::Image> frames;
    juce::Rectangle<float> imageBounds;
    float areaWidth = 90.0f, areaHeight = 90.0f;
    float drawnWidth = 0.0f, drawnHeight = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    bool attachPending = true;
    // The slider owns its label and deletes it whenever its text box is rebuilt or set to
    // none (every selector has its label off), so both are held safely.
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::Component::SafePointer<juce::Slider> slider;
    juce::Font font;
    std::array<juce::Rectangle<float>, maxSegments> segmentBounds;
    std::array<std::vector<juce::Image>, maxSegments> segmentImages;

private:
    void attach (juce::Slider&);
    void computeImageBounds();
    void drawFrame (juce::Graphics&, int index);
    void drawSegments (juce::Graphics&, double value);
    void stepValue (const juce::MouseEvent&);
    void selectSegment (const juce::MouseEvent&);
    void restartFadeIn();

    JUCE_DECLARE_NON_COPYABLE (SliderLAF)
};
} // namespace LAFs
