// The knob's value label: hidden until hovered, fading in and out on the look's timers, and
// a typed value going through the slider's text conversion.
#include "LookTestSupport.h"

using namespace EditorHarness;
using LookTest::SliderRig;

namespace
{
// A knob showing percent, as a parameter's text conversion would.
struct PercentKnob : SliderRig
{
    PercentKnob() : SliderRig (3, 0, 62, 85)
    {
        slider.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + " %"; };
        // Drops the space and percent sign before dividing, so both "50 %" and a bare "42" can be
        // read, giving 0.5 and 0.42.
        slider.valueFromTextFunction = [] (const juce::String& t) { return t.retainCharacters ("0123456789.-").getDoubleValue() / 100.0; };
        slider.setValue (0.5, juce::dontSendNotification);
        // Refreshes the text explicitly, because setting a value the slider already has would not
        // do so and the label could keep text made before the conversions were installed.
        slider.updateText();
    }

    juce::Label& label() { return *look.valueLabel; }
    float alpha() { return look.valueLabel->getAlpha(); }
    // The label's bounds are relative to the slider, so the slider's position is added to get a
    // point the window can use.
    juce::Point<float> onLabel() { return (slider.getPosition() + look.valueLabel->getBounds().getCentre()).toFloat(); }
    juce::Point<float> outside() { return { 5.0f, 5.0f }; }

    void showLabel()
    {
        // Returns only at full opacity, so tests that call it start from a finished fade-in and
        // not from the middle of one.
        window->move (centre());
        ASSERT_TRUE (waitUntil ([&] { return alpha() >= 1.0f; }, 1500));
    }
};
} // namespace

TEST (SliderLAFLabel, HiddenUntilHoveredThenFadesInQuickly)
{
    PercentKnob knob;
    ASSERT_NE (knob.look.valueLabel.getComponent(), nullptr);
    EXPECT_EQ (knob.alpha(), 0.0f);
    EXPECT_EQ (knob.label().getText(), "50 %");

    const auto start = juce::Time::getMillisecondCounter();
    knob.window->move (knob.centre());
    ASSERT_TRUE (waitUntil ([&] { return knob.alpha() >= 1.0f; }, 1500));
    const auto took = juce::Time::getMillisecondCounter() - start;
    // Five steps come to 125 ms. The lower bound leaves room for timer jitter yet still rejects a
    // label that appears at once; the upper one is wide for slow machines.
    EXPECT_GE (took, 90u) << "five steps of 25 ms";
    EXPECT_LT (took, 1000u);
    EXPECT_TRUE (knob.label().isEditableOnSingleClick());
    saveSnapshot (snapshot (knob.panel), "slider_style3_label_shown");
}

TEST (SliderLAFLabel, FadesOutASecondAfterTheMouseLeaves)
{
    PercentKnob knob;
    knob.showLabel();
    const auto left = juce::Time::getMillisecondCounter();
    knob.window->move (knob.outside());
    pump (800);
    // A loaded machine may take far longer than the 800 ms asked for. The check is skipped when
    // the one second delay may already be over, as the fade could then have begun.
    if (juce::Time::getMillisecondCounter() - left < 950)
    {
        EXPECT_EQ (knob.alpha(), 1.0f) << "the fade waits a second";
    }
    ASSERT_TRUE (waitUntil ([&] { return knob.alpha() <= 0.0f; }, 3000));
    const auto took = juce::Time::getMillisecondCounter() - left;
    // The nominal time is 1000 + 10 x 50 = 1500 ms, with 150 ms of tolerance below it.
    EXPECT_GE (took, 1350u) << "one second, then ten steps of 50 ms";
    EXPECT_LT (took, 4000u);
    EXPECT_FALSE (knob.label().isEditableOnSingleClick()) << "an invisible label takes no clicks";
}

TEST (SliderLAFLabel, StaysWhileTheMouseIsOnTheLabel)
{
    PercentKnob knob;
    knob.showLabel();
    knob.window->move (knob.onLabel());
    // Longer than the 1500 ms that the delay and fade take together, so a label that treated this
    // move as leaving the knob would already be invisible.
    pump (1600);
    EXPECT_EQ (knob.alpha(), 1.0f);
    knob.window->move (knob.outside());
    EXPECT_TRUE (waitUntil ([&] { return knob.alpha() <= 0.0f; }, 3500));
}

TEST (SliderLAFLabel, TypedValueGoesThroughTheSlidersTextConversion)
{
    PercentKnob knob;
    knob.showLabel();
    knob.window->click (knob.onLabel());
    ASSERT_TRUE (waitUntil ([&] { return knob.label().isBeingEdited(); }, 1000));
    auto* editor = knob.label().getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Typed keys go to the component with keyboard focus, so typing must wait until the editor has
    // it.
    ASSERT_TRUE (waitUntil ([&] { return editor->hasKeyboardFocus (true); }, 1000));

    pump (50);
    EXPECT_EQ (editor->getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), knob.look.font.getHeight());
    saveSnapshot (snapshot (knob.panel), "slider_style3_label_editing");

    // Selecting everything makes the typed digits replace the old text instead of being added to
    // it.
    editor->selectAll();
    knob.window->type ("42");
    EXPECT_TRUE (knob.window->key (juce::KeyPress (juce::KeyPress::returnKey)));
    // The editor reports Return through the message loop.
    EXPECT_TRUE (waitUntil ([&] { return ! knob.label().isBeingEdited(); }, 1000));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.42);
    EXPECT_EQ (knob.label().getText(), "42 %");
    // Checks that the drawn knob moved along with the value: 160 x 0.42 is 67.2, so frame 67 must
    // be the closest match.
    EXPECT_EQ (closestFrame (EditorHarness::snapshot (knob.slider), knob.look.frames, knob.look.imageBounds),
               juce::roundToInt (160 * 0.42));
}

TEST (SliderLAFLabel, EscapeDiscardsTheTypedValue)
{
    PercentKnob knob;
    knob.showLabel();
    knob.window->click (knob.onLabel());
    ASSERT_TRUE (waitUntil ([&] { return knob.label().isBeingEdited(); }, 1000));
    knob.label().getCurrentTextEditor()->selectAll();
    knob.window->type ("99");
    // Escape closes the editor without a commit, so the 99 must reach neither the slider's value
    // nor the label's text.
    knob.window->key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (waitUntil ([&] { return ! knob.label().isBeingEdited(); }, 1000));
    EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.5);
    EXPECT_EQ (knob.label().getText(), "50 %");
}

TEST (SliderLAFLabel, SwitchesKeepTheirLabelHidden)
{
    SliderRig rig (22, 1, 126, 28, true, 1.0, 3.0, 1.0);
    ASSERT_NE (rig.look.valueLabel.getComponent(), nullptr);
    EXPECT_FALSE (rig.look.valueLabel->isVisible());
    rig.window->move (rig.centre());
    // More than twice the 125 ms a knob's label needs to fade in, so a label that reacted to the
    // hover would be visible by now.
    pump (300);
    EXPECT_FALSE (rig.look.valueLabel->isVisible());
}

TEST (SliderLAFLabel, FadeTimersOutlivingTheirSliderDoNothing)
{
    LookTest::RecordingPanel panel;
    panel.setBounds (0, 0, 200, 200);
    LAFs::SliderLAF look (3, 0);
    auto slider = std::make_unique<MSlider> ("bd_klv_test_s");
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    slider->setLookAndFeel (&look);
    panel.addAndMakeVisible (*slider);
    slider->setBounds (10, 10, 62, 85);
    look.setDrawArea (62, 85, 0, 0, 0, 0);
    Window window (panel);
    snapshot (*slider);
    // The first point lies inside the slider's 62 x 85 area at (10, 10) and the second outside it,
    // which starts the delay before the fade-out.
    window.move ({ 40, 40 });
    window.move ({ 150, 150 });
    // Without a pending timer, deleting the slider would prove nothing.
    ASSERT_TRUE (look.isTimerRunning (LAFs::SliderLAF::fadeOutDelayTimerId));

    // A dropdown row may drop its knob while the look's timers still run.
    slider.reset();
    // Both pointers must have cleared themselves with the slider, which is what lets a late timer
    // callback notice that its target is gone.
    EXPECT_EQ (look.slider.getComponent(), nullptr);
    EXPECT_EQ (look.valueLabel.getComponent(), nullptr);
    // Runs past the one second delay, so the pending timer fires with no slider or label left. The
    // test passes by getting through this without a crash.
    pump (1400);
}
