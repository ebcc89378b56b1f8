#pragma once

// Controls set up the way the section panels set them up, on a panel that records the wheel
// and mouse events that reach it.

#include "EditorHarness.h"
#include "gui/ButtonLAF.h"
#include "gui/MSlider.h"
#include "gui/MToggleButton.h"
#include "gui/SliderLAF.h"

#include <memory>

namespace LookTest
{
struct RecordingPanel : juce::Component
{
    int wheelEvents = 0;
    int mouseDowns = 0;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
    void mouseDown (const juce::MouseEvent&) override { ++mouseDowns; }
};

// A slider with its look on a panel, as a section panel makes them: rotary with
// horizontal-and-vertical drag, an editable text box below, the look given the slider's size.
struct SliderRig
{
    SliderRig (int style, int mode, int w, int h, bool valueLabel = true, double min = 0.0, double max = 1.0,
               double interval = 0.0)
        : look (style, mode), slider ("bd_klv_test_s")
    {
        look.valueLabelEnabled = valueLabel;
        panel.setBounds (0, 0, juce::jmax (300, w + 40), juce::jmax (200, h + 40));
        slider.setRange (min, max, interval);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setLookAndFeel (&look);
        panel.addAndMakeVisible (slider);
        slider.setBounds (20, 20, w, h);
        look.setDrawArea ((float) w, (float) h, 0, 0, 0, 0);
        window = std::make_unique<EditorHarness::Window> (panel);
        settle();
    }

    ~SliderRig()
    {
        window.reset();
        slider.setLookAndFeel (nullptr);
    }

    // Paints once (the look attaches on its first draw) and lets the messages run.
    void settle()
    {
        EditorHarness::snapshot (slider);
        EditorHarness::pump (20);
    }

    juce::Image shot() { return EditorHarness::snapshot (slider); }

    // A point in the slider, in the panel's (the window's) coordinates.
    juce::Point<float> at (float x, float y) const { return slider.getPosition().toFloat() + juce::Point<float> (x, y); }
    juce::Point<float> centre() const { return slider.getBounds().toFloat().getCentre(); }

    RecordingPanel panel;
    LAFs::SliderLAF look;   // declared before the slider, so the slider goes first
    MSlider slider;
    std::unique_ptr<EditorHarness::Window> window;
};

struct ButtonRig
{
    ButtonRig (int style, bool autoRelease, int w, int h, const juce::String& name = "bd_klv_test_b")
        : look (style, 0, autoRelease), button (name)
    {
        panel.setBounds (0, 0, juce::jmax (200, w + 40), juce::jmax (120, h + 40));
        button.setClickingTogglesState (true);
        button.setLookAndFeel (&look);
        panel.addAndMakeVisible (button);
        button.setBounds (20, 20, w, h);
        look.setDrawArea ((float) w, (float) h, 0, 0, 0, 0);
        window = std::make_unique<EditorHarness::Window> (panel);
        EditorHarness::snapshot (button);
        EditorHarness::pump (20);
    }

    ~ButtonRig()
    {
        window.reset();
        button.setLookAndFeel (nullptr);
    }

    juce::Image shot() { return EditorHarness::snapshot (button); }
    juce::Point<float> centre() const { return button.getBounds().toFloat().getCentre(); }
    juce::Rectangle<float> whole() const { return button.getLocalBounds().toFloat(); }

    RecordingPanel panel;
    LAFs::ButtonLAF look;
    MToggleButton button;
    std::unique_ptr<EditorHarness::Window> window;
};
} // namespace LookTest
