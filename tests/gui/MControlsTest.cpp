// MSlider and MToggleButton: names, right clicks falling through, and the wheel handed on to
// the nearest scrolling list or the parent.
#include "LookTestSupport.h"

using namespace EditorHarness;
using LookTest::RecordingPanel;

// The constructor's name must reach both the component name and the button text, and a button made
// without one leaves both empty. The last two checks pin the slider's defaults: right clicks stay
// with the control and the wheel turns it.
TEST (MToggleButton, NamedButtonShowsItsName)
{
    MToggleButton named ("bd_klv_arpon_b");
    EXPECT_EQ (named.getName(), "bd_klv_arpon_b");
    EXPECT_EQ (named.getButtonText(), "bd_klv_arpon_b");
    MToggleButton unnamed;
    EXPECT_TRUE (unnamed.getName().isEmpty());
    EXPECT_TRUE (unnamed.getButtonText().isEmpty());
    MSlider slider ("bd_klv_lfo1rate_s");
    EXPECT_EQ (slider.getName(), "bd_klv_lfo1rate_s");
    EXPECT_FALSE (slider.noHitWhileRightButton);
    EXPECT_TRUE (slider.wheelEnabled);
}

// Runs the same four clicks with the flag off and on. A click that falls through is seen as a
// mouseDown on the panel behind the controls, so the panel's counter tells where each click went.
TEST (MControls, RightClickFallsThroughOnlyWhenAsked)
{
    for (bool noHit : { false, true })
    {
        SCOPED_TRACE (noHit);
        RecordingPanel panel;
        panel.setBounds (0, 0, 200, 100);
        MToggleButton button ("bd_klv_test_b");
        button.setClickingTogglesState (true);
        button.noHitWhileRightButton = noHit;
        MSlider slider ("bd_klv_test_s");
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.noHitWhileRightButton = noHit;
        panel.addAndMakeVisible (button);
        panel.addAndMakeVisible (slider);
        button.setBounds (10, 10, 40, 40);
        slider.setBounds (100, 10, 40, 40);
        // Opened after the controls are placed and declared last, so it is closed before the
        // controls and the panel it shows are destroyed.
        Window window (panel);

        // These points are the centres of the button (10 to 50) and the slider (100 to 140), so
        // one right click goes to each: two reach the panel with the flag on, none with it off.
        window.click ({ 30, 30 }, right);
        window.click ({ 120, 30 }, right);
        EXPECT_EQ (panel.mouseDowns, noHit ? 2 : 0);

        window.click ({ 30, 30 }, left);
        window.click ({ 120, 30 }, left);
        EXPECT_EQ (panel.mouseDowns, noHit ? 2 : 0) << "the left button always reaches the control";
        // JUCE buttons take right clicks too: right then left toggles twice unless the right fell through.
        EXPECT_EQ (button.getToggleState(), noHit);
    }
}

namespace
{
// A knob inside a long list, nested as outer, viewport, content, knob. The content is 1000 high in
// a view of 200, so there is room to scroll, and the knob starts at 0.5 so that it can turn either
// way.
struct ScrollingList
{
    ScrollingList()
    {
        content.setBounds (0, 0, 200, 1000);
        content.addAndMakeVisible (knob);
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5);
        knob.setBounds (20, 20, 50, 50);
        // false keeps ownership here: content is a member, so the viewport must not delete it.
        viewport.setViewedComponent (&content, false);
        viewport.setBounds (0, 0, 220, 200);
        outer.setBounds (0, 0, 220, 200);
        outer.addAndMakeVisible (viewport);
    }

    RecordingPanel outer;
    juce::Viewport viewport;
    juce::Component content;
    MSlider knob { "bd_klv_test_s" };
};
} // namespace

TEST (MSlider, WheelTurnsTheKnobAndScrollsTheList)
{
    ScrollingList list;
    Window window (list.outer);
    // The knob's centre, 20 + 25 in both directions, in the outer panel's coordinates. A negative
    // turn lowers the value and moves the view down.
    window.wheel ({ 45, 45 }, -0.5f);
    EXPECT_LT (list.knob.getValue(), 0.5);
    EXPECT_GT (list.viewport.getViewPositionY(), 0);
}

// wheelEnabled stops the turning only. The value must stay exactly 0.5 while the event is still
// handed on to the list.
TEST (MSlider, WheelDisabledKnobStillLetsTheListScroll)
{
    ScrollingList list;
    list.knob.wheelEnabled = false;
    Window window (list.outer);
    window.wheel ({ 45, 45 }, -0.5f);
    EXPECT_DOUBLE_EQ (list.knob.getValue(), 0.5);
    EXPECT_GT (list.viewport.getViewPositionY(), 0);
}

TEST (MSlider, WheelOnAPlainPanelTurnsTheKnobAndReachesTheParent)
{
    RecordingPanel panel;
    panel.setBounds (0, 0, 100, 100);
    MSlider knob ("bd_klv_test_s");
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setValue (0.5);
    panel.addAndMakeVisible (knob);
    knob.setBounds (10, 10, 50, 50);
    Window window (panel);

    window.wheel ({ 35, 35 }, 0.5f);
    EXPECT_GT (knob.getValue(), 0.5);
    // With no scrolling list around the knob its parent gets the event, and exactly once although
    // the knob has used it too.
    EXPECT_EQ (panel.wheelEvents, 1);

    // Disabled: JUCE's own handling passes it up, and the forwarding passes it again.
    knob.setEnabled (false);
    // Read again because the first turn has already moved the knob away from 0.5.
    const double v = knob.getValue();
    window.wheel ({ 35, 35 }, 0.5f);
    EXPECT_DOUBLE_EQ (knob.getValue(), v);
    // The counter runs on from the 1 above, so this one turn of the wheel adds 2.
    EXPECT_EQ (panel.wheelEvents, 3);
}
