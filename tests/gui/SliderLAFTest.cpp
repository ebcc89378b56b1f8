// The slider look: which frame a value shows, the segmented and stepped switches' clicks,
// the layout of the value label, fine drag and the switches' whole-number values.
#include "LookTestSupport.h"

using namespace EditorHarness;
using LookTest::SliderRig;

namespace
{
// One row of the table below: a rig of this style and size is built, the proportion is set as its
// value, and the picture it then draws has to be frame expectedFrame.
struct FrameCase
{
    int style;
    int w, h;
    // Goes to setValue unscaled, so it is a position along the travel only while the rig's range
    // is 0 to 1.
    double proportion;
    // Zero-based. Where 1.0 maps to 160, 0.503 gives 80.48 and shows 80 while 0.504 gives 80.64
    // and shows 81; cutting off instead of rounding would give 80 for both.
    int expectedFrame;
};

// Frame = round((frames - 1) * proportion).
const FrameCase frameCases[] = {
    { 3, 62, 85, 0.0, 0 },      { 3, 62, 85, 1.0, 160 },     { 3, 62, 85, 0.5, 80 },
    { 3, 62, 85, 0.2, 32 },     { 3, 62, 85, 0.503, 80 },    { 3, 62, 85, 0.504, 81 },
    { 15, 73, 73, 0.0, 0 },     { 15, 73, 73, 1.0 / 3.0, 1 }, { 15, 73, 73, 2.0 / 3.0, 2 },
    { 15, 73, 73, 1.0, 3 },     { 17, 73, 73, 0.75, 3 },     { 18, 73, 73, 0.25, 1 },
    { 19, 70, 220, 0.0, 0 },    { 19, 70, 220, 1.0, 120 },   { 19, 70, 220, 0.4, 48 },
    { 4, 50, 60, 0.5, 70 },     { 5, 50, 60, 1.0, 140 },     { 7, 25, 40, 0.5, 40 },
    { 8, 25, 40, 0.99, 79 },    { 9, 55, 45, 1.0, 1 },       { 10, 55, 45, 0.5, 1 },
    { 11, 55, 45, 0.49, 0 },    { 12, 55, 45, 1.0, 2 },      { 1, 60, 20, 0.5, 50 },
    { 2, 60, 20, 1.0, 100 },
};

// GoogleTest finds this through FrameCase's own namespace and prints it for a failing row; without
// it the report would show the struct's raw bytes.
void PrintTo (const FrameCase& c, std::ostream* os)
{
    *os << "style " << c.style << " at " << c.proportion << " -> frame " << c.expectedFrame;
}

class SliderFrames : public ::testing::TestWithParam<FrameCase> {};
} // namespace

TEST_P (SliderFrames, ShowsTheFrameOfTheValuesPosition)
{
    const auto c = GetParam();
    SliderRig rig (c.style, 0, c.w, c.h, true);
    rig.slider.setValue (c.proportion, juce::dontSendNotification);
    const auto shot = rig.shot();
    // The nearest frame's index makes a failure readable, but a near match is enough to pass here;
    // the next check demands the identical picture in the same bounds.
    EXPECT_EQ (closestFrame (shot, rig.look.frames, rig.look.imageBounds), c.expectedFrame);
    EXPECT_EQ (difference (shot, render (rig.look.frames[(size_t) c.expectedFrame], rig.look.imageBounds, c.w, c.h)), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Styles, SliderFrames, ::testing::ValuesIn (frameCases));

TEST (SliderLAF, PictureFillsTheWidthAtTheFramesAspect)
{
    SliderRig knob (3, 0, 62, 85);
    EXPECT_EQ (knob.look.imageBounds, juce::Rectangle<float> (0, 0, 62, 62));
    SliderRig fader (19, 0, 70, 220);
    // 70 * 398 / 141 is about 197.6, so the picture stays shorter than the 220 pixel slider.
    EXPECT_NEAR (fader.look.imageBounds.getHeight(), 70.0f * 398.0f / 141.0f, 0.01f);
    // The dropdown's amount knobs fill the height and leave the right for the label.
    SliderRig amount (1, 0, 60, 20);
    // About 30.8 of the 60 pixels, which leaves nearly half the width free.
    EXPECT_NEAR (amount.look.imageBounds.getWidth(), 20.0f * 60.0f / 39.0f, 0.01f);
    EXPECT_FLOAT_EQ (amount.look.imageBounds.getHeight(), 20.0f);
}

TEST (SliderLAF, GivenDrawnSizeAndCentrePlaceThePicture)
{
    SliderRig rig (3, 0, 80, 100);
    rig.look.setDrawArea (80, 100, 40, 40, 0, 0);
    rig.settle();
    // A missing centre becomes the middle of the drawn picture.
    EXPECT_FLOAT_EQ (rig.look.centreX, 40.0f * 0.5f / 80.0f);
    EXPECT_FLOAT_EQ (rig.look.centreY, 0.5f);
    // The expected corner fits centre times drawn size less half the drawn size: 0.25 * 40 - 20 =
    // -10 across and 0.5 * 40 - 20 = 0 down.
    EXPECT_EQ (rig.look.imageBounds, juce::Rectangle<float> (-10.0f, 0.0f, 40.0f, 40.0f));
    // Zeros keep the earlier values.
    rig.look.setDrawArea (60, 90, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ (rig.look.drawnWidth, 40.0f);
    // The area was passed as non-zero and does change, from 80 to 60, so a zero holds back its own
    // argument and not the whole call.
    EXPECT_FLOAT_EQ (rig.look.areaWidth, 60.0f);
}

TEST (SliderLAF, UnknownStyleDrawsNothingAndStillWorks)
{
    SliderRig rig (6, 0, 50, 50);
    // frameCount reads 100 although no picture was loaded, so code that indexes frames has to test
    // the container and not this number.
    EXPECT_EQ (rig.look.frameCount, 100);
    EXPECT_TRUE (rig.look.frames.empty());
    EXPECT_TRUE (isBlank (rig.shot()));
    rig.slider.setValue (0.3);
    EXPECT_DOUBLE_EQ (rig.slider.getValue(), 0.3);
}

// A left click goes one position up and a right click one down over the values 0 to 2. The value
// is set afresh before each click, so a failing step does not upset the ones after it.
TEST (SliderLAF, SteppedSwitchStepsWithWrapAround)
{
    SliderRig rig (20, 2, 36, 33, true, 0.0, 2.0, 1.0);
    struct Step
    {
        double from;
        juce::ModifierKeys button;
        double to;
    };
    // Holds all six pairs of position and button, including both wraps: 2 goes up to 0, and 0 goes
    // down to 2.
    const Step steps[] = {
        { 2, left, 0 }, { 0, left, 1 }, { 1, left, 2 }, { 2, right, 1 }, { 1, right, 0 }, { 0, right, 2 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (juce::String (s.from) + (s.button.isLeftButtonDown() ? " left" : " right"));
        rig.slider.setValue (s.from, juce::dontSendNotification);
        rig.window->click (rig.centre(), s.button);
        EXPECT_DOUBLE_EQ (rig.slider.getValue(), s.to);
        // The range starts at 0 with an interval of 1, so the value is also the frame index.
        EXPECT_EQ (closestFrame (rig.shot(), rig.look.frames, rig.look.imageBounds), (int) s.to);
    }
    // The first press started a drag, which switched JUCE's own handling off.
    EXPECT_FALSE (rig.slider.isEnabled());
    saveSnapshot (rig.shot(), "slider_style20_step");
}

TEST (SliderLAF, SteppedSwitchValueOutsideItsFramesDrawsNothing)
{
    SliderRig rig (20, 2, 36, 33, true, 0.0, 5.0, 1.0);
    // The range up to 5 lets the slider accept 4, and the look must then draw nothing rather than
    // fall back to its last frame.
    rig.slider.setValue (4.0, juce::dontSendNotification);
    EXPECT_TRUE (isBlank (rig.shot()));
}

namespace
{
// The picture a segmented switch should show for a value.
juce::Image expectedSegments (const LAFs::SliderLAF& look, int n, int value, int w, int h)
{
    juce::Image canvas (juce::Image::ARGB, w, h, true);
    juce::Graphics g (canvas);
    const float sw = (float) w / (float) n;
    // The unselected picture goes down for all segments first and the selected one is laid over
    // its own segment afterwards. Any see-through pixels blend with what lies beneath, so the
    // order has to match the look's.
    for (int k = 0; k < n; ++k)
        Images::drawStretched (g, look.segmentImages[(size_t) k][0], { (float) k * (float) w / (float) n, 0.0f, sw, (float) h });
    // Values count from 1 and picture indices from 0. A value outside 1 to n leaves all segments
    // unselected.
    if (value >= 1 && value <= n)
        Images::drawStretched (g, look.segmentImages[(size_t) value - 1][1],
                               { (float) (value - 1) * (float) w / (float) n, 0.0f, sw, (float) h });
    return canvas;
}
} // namespace

TEST (SliderLAF, SectionSwitchClickSelectsTheSegmentUnderTheMouse)
{
    struct Case
    {
        int style, segments, w, h;
    };
    for (const auto& c : { Case { 22, 3, 126, 28 }, Case { 23, 3, 108, 33 }, Case { 24, 2, 72, 33 }, Case { 21, 5, 180, 17 } })
    {
        SCOPED_TRACE (c.style);
        SliderRig rig (c.style, 1, c.w, c.h, true, 1.0, (double) c.segments, 1.0);
        EXPECT_EQ (LAFs::SliderLAF::segmentCountOf (c.style), c.segments);
        EXPECT_EQ (difference (rig.shot(), expectedSegments (rig.look, c.segments, 1, c.w, c.h)), 0.0);
        // Runs from the last segment to the first because the switch starts at 1: going upwards,
        // the first click would pass even if it did nothing.
        for (int k = c.segments - 1; k >= 0; --k)
        {
            // The middle of segment k. For style 22, k = 2 gives 2.5 * 126 / 3 = 105, which has to
            // select value 3.
            const float x = ((float) k + 0.5f) * (float) c.w / (float) c.segments;
            rig.window->click (rig.at (x, (float) c.h / 2));
            // The value may arrive after the click has returned, so the test waits up to a second.
            // It stops on a timeout, as the picture check would then compare the old value.
            ASSERT_TRUE (waitUntil ([&] { return rig.slider.getValue() == k + 1; }, 1000)) << "segment " << k;
            EXPECT_EQ (difference (rig.shot(), expectedSegments (rig.look, c.segments, k + 1, c.w, c.h)), 0.0);
        }
        if (c.style == 22)
        {
            rig.slider.setValue (2, juce::dontSendNotification);
            saveSnapshot (rig.shot(), "slider_style22_switch_2");
        }
    }
}

TEST (SliderLAF, SectionSwitchIgnoresModifiedAndRightClicks)
{
    SliderRig rig (22, 1, 126, 28, true, 1.0, 3.0, 1.0);
    // Segments are 42 pixels wide here, so 63 is the middle of the second one and a click that
    // counted would give 2.
    const auto middle = rig.at (63, 14);
    rig.window->click (middle, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    rig.window->click (middle, right);
    rig.window->click (middle, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    // A selection can arrive late, so reading the value at once could miss a click that was
    // wrongly accepted.
    pump (50);
    EXPECT_DOUBLE_EQ (rig.slider.getValue(), 1.0);
    // The same point with a plain click does select 2, which proves that the modifiers and the
    // button were what held the earlier clicks back.
    rig.window->click (middle);
    EXPECT_TRUE (waitUntil ([&] { return rig.slider.getValue() == 2.0; }, 1000));
}

TEST (SliderLAF, NeverClickedSwitchTurnedByTheWheelStaysOnAWholePosition)
{
    // The main panel gives its section switches a plain 1..3 range.
    for (int mode : { 1, 2 })
    {
        SCOPED_TRACE (mode);
        // The last argument, an interval of 0, means JUCE does not snap the value itself, so the
        // whole numbers have to come from the look's side.
        SliderRig rig (mode == 1 ? 22 : 20, mode, 126, 28, true, mode == 1 ? 1.0 : 0.0, mode == 1 ? 3.0 : 2.0, 0.0);
        // A press can disable the slider, as the stepped switch shows above; this case is about
        // the state before that, when JUCE's own wheel handling is still on.
        ASSERT_TRUE (rig.slider.isEnabled());
        const double start = rig.slider.getValue();
        for (float notch : { 0.3f, 0.3f, -0.1f, 1.0f })
        {
            rig.window->wheel (rig.centre(), notch);
            const double v = rig.slider.getValue();
            EXPECT_EQ (v, std::round (v)) << "left between positions";
        }
        // The start value is whole too, so without this check a switch that ignored the wheel
        // would pass.
        EXPECT_NE (rig.slider.getValue(), start) << "the wheel should still turn it";
    }
}

TEST (SliderLAF, SelectorWithoutLabelHasNoDanglingLabel)
{
    // JUCE deletes the label the look made when the look turns the text box off.
    SliderRig rig (15, 0, 73, 73, false);
    EXPECT_EQ (rig.slider.getNumChildComponents(), 0);
    // The look holds the label through a pointer that turns null when JUCE deletes it, so code
    // that uses the label has to test it first.
    EXPECT_EQ (rig.look.valueLabel.getComponent(), nullptr);

    // Hover, timers, press and a resize must not reach the deleted label.
    rig.window->move (rig.centre());
    pump (200);
    rig.window->click (rig.centre());
    rig.window->move ({ 2, 2 });
    // Together with the shorter wait above, this gives timers started by the hover and the press
    // time to fire while there is no label.
    pump (1300);
    rig.slider.setBounds (20, 20, 60, 60);
    rig.look.setDrawArea (60, 60, 0, 0, 0, 0);
    rig.settle();
    EXPECT_EQ (rig.look.valueLabel.getComponent(), nullptr);
}

TEST (SliderLAF, LabelScalesWithTheMainPanel)
{
    LookTest::RecordingPanel mainPanel;
    mainPanel.setName ("pgui");
    mainPanel.setBounds (0, 0, 1033, 654);
    juce::Component section;
    section.setBounds (10, 10, 300, 220);
    mainPanel.addAndMakeVisible (section);
    LAFs::SliderLAF look (3, 0);
    MSlider slider ("bd_klv_test_s");
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    slider.setLookAndFeel (&look);
    section.addAndMakeVisible (slider);
    slider.setBounds (10, 10, 62, 85);
    look.setDrawArea (62, 85, 0, 0, 0, 0);
    Window window (mainPanel, { 10, 10 });
    // The draw and the turn of the message loop come before any check, because the label is laid
    // out by then and not when setDrawArea returns.
    snapshot (slider);
    pump (20);

    ASSERT_NE (look.valueLabel.getComponent(), nullptr);
    // 61 x 19 after cutting off 61.98 and 19.62, which puts the label at (1, 66) under the 62 x 85
    // slider.
    const int w = (int) (0.06f * 1033), h = (int) (0.03f * 654);
    EXPECT_EQ (look.valueLabel->getBounds(), juce::Rectangle<int> (31 - w / 2, (int) (85 - 0.5f * h) - h / 2, w, h));
    EXPECT_FLOAT_EQ (look.font.getHeight(), 0.9f * (float) h);
    EXPECT_FLOAT_EQ (look.font.getHorizontalScale(), 0.8f);

    // A bigger window makes bigger labels after the next layout.
    mainPanel.setSize (2066, 1308);
    window.top().setSize (2066, 1308);
    slider.setBounds (20, 20, 124, 170);
    look.setDrawArea (124, 170, 0, 0, 0, 0);
    snapshot (slider);
    pump (20);
    ASSERT_NE (look.valueLabel.getComponent(), nullptr);
    // Cut off after scaling: 0.06 * 2066 gives 123, not twice the earlier 61.
    EXPECT_EQ (look.valueLabel->getWidth(), (int) (0.06f * 2066));
    EXPECT_EQ (look.valueLabel->getHeight(), (int) (0.03f * 1308));
    slider.setLookAndFeel (nullptr);
}

TEST (SliderLAF, FaderAndAmountLabelsSitWhereTheirStylesPutThem)
{
    SliderRig fader (19, 0, 70, 220);
    ASSERT_NE (fader.look.valueLabel.getComponent(), nullptr);
    // Outside a main panel the outermost parent (300 x 260) is the reference.
    const int w = (int) (0.06f * 300), h = (int) (0.03f * 260);
    // 18 x 7 at (26, 211). The centre lies 0.8 label heights above the bottom edge, where the knob
    // style used 0.5.
    EXPECT_EQ (fader.look.valueLabel->getBounds(), juce::Rectangle<int> (35 - w / 2, (int) (220 - 0.8f * h) - h / 2, w, h));

    SliderRig amount (2, 0, 60, 20);
    ASSERT_NE (amount.look.valueLabel.getComponent(), nullptr);
    // The label spans 27 to 60, ending at the slider's right edge, and takes its full height.
    EXPECT_EQ (amount.look.valueLabel->getBounds(), juce::Rectangle<int> (43 - 33 / 2, 10 - 10, 33, 20));
}

TEST (SliderLAF, CtrlOrRightDragIsMuchFinerThanAPlainDrag)
{
    // Builds a new rig for each call, so no drag inherits the value or the drag settings of the
    // one before, and returns the distance moved whatever its direction.
    const auto dragBy = [] (juce::ModifierKeys mods) {
        SliderRig rig (3, 0, 62, 85);
        rig.slider.setValue (0.5, juce::dontSendNotification);
        // One press first: the look sets the fine-drag parameters on a press.
        rig.window->click (rig.centre());
        // Set again in case the click itself moved the value, since the result is measured from
        // 0.5.
        rig.slider.setValue (0.5, juce::dontSendNotification);
        rig.window->drag (rig.centre(), rig.centre() + juce::Point<float> (0, -60), mods, 30);
        return std::abs (rig.slider.getValue() - 0.5);
    };
    const double plain = dragBy (left);
    const double ctrl = dragBy (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    const double rightDrag = dragBy (right);
    // The lower bounds keep the comparison meaningful: the plain drag must really move, and the
    // fine ones must move too, not just stay under a quarter of it.
    EXPECT_GT (plain, 0.05);
    EXPECT_GT (ctrl, 0.0);
    EXPECT_LT (ctrl, plain / 4);
    EXPECT_GT (rightDrag, 0.0);
    EXPECT_LT (rightDrag, plain / 4);
}

TEST (SliderLAF, DoubleClickReturnsToTheOwnersValue)
{
    SliderRig rig (3, 0, 62, 85);
    rig.slider.setDoubleClickReturnValue (true, 0.25);
    rig.slider.setValue (0.9);
    rig.window->doubleClick (rig.centre());
    EXPECT_DOUBLE_EQ (rig.slider.getValue(), 0.25);
    // 0.25 of the 160 steps is frame 40.
    EXPECT_EQ (closestFrame (rig.shot(), rig.look.frames, rig.look.imageBounds), 40);
}

TEST (SliderLAF, KeysTravelOnToTheParents)
{
    LAFs::SliderLAF look (3, 0);
    juce::Slider s;
    // False tells JUCE that the key was not used, so it offers it to the parent components.
    EXPECT_FALSE (look.keyPressed (juce::KeyPress ('a'), &s));
}

TEST (SliderLAF, SwitchingTheAmountKnobsPicture)
{
    LAFs::SliderLAF look (2, 0);
    const auto before = look.frames[50].getPixelData();
    look.loadImageSet (1);
    // The other set replaces the pictures alone; the style keeps its number.
    EXPECT_EQ (look.styleId, 2);
    EXPECT_EQ (look.frames.size(), 101u);
    // Compares which pixel storage is used, not colours: frame 50 has to be a different image
    // object.
    EXPECT_NE (look.frames[50].getPixelData(), before);
}
