// The button look: pictures per style and state, text styles, invisible click areas, the
// pressed text alpha and the automatic release of momentary buttons.
#include "LookTestSupport.h"

using namespace EditorHarness;
using LookTest::ButtonRig;

namespace
{
// Tests the button look in two ways. Some tests build the look alone and read its fields; the
// others put it on a toggle button in a real window, inject mouse events and compare snapshots
// with the look's own frames, so a wrong picture shows even when the toggle state is right. Timed
// releases need the message loop, so those tests pump it while they wait.
struct ButtonStyle
{
    int style, frames, frameW, frameH;
};

// Style 10 is the only row with four frames: the side copy test expects off and on for one side at
// 0 and 1, and for the other at 2 and 3.
const ButtonStyle pictureStyles[] = {
    { 9, 2, 78, 52 }, { 10, 4, 72, 52 }, { 24, 2, 88, 48 }, { 25, 2, 88, 48 }, { 26, 2, 54, 54 },
    { 28, 2, 96, 48 }, { 29, 2, 57, 57 }, { 30, 2, 102, 50 }, { 31, 2, 54, 54 }, { 32, 2, 45, 48 },
    { 33, 2, 45, 45 }, { 35, 2, 112, 28 }, { 36, 2, 19, 55 }, { 37, 2, 40, 100 },
};

// Brightness summed over the image: text drawn at lower alpha sums lower.
double lightness (const juce::Image& image)
{
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = d.getPixelColour (x, y);
            // The colour comes back without alpha multiplied in, so alpha is the weight: a white
            // pixel adds 255 * 765 = 195075. Black adds nothing at any alpha, so black text on a
            // light box lowers the sum.
            sum += c.getAlpha() * (c.getRed() + c.getGreen() + c.getBlue());
        }
    return sum;
}
} // namespace

TEST (ButtonLAF, EveryPictureStyleCutsItsStripIntoOffAndOnFrames)
{
    for (const auto& s : pictureStyles)
    {
        SCOPED_TRACE (s.style);
        LAFs::ButtonLAF look (s.style, 0, false);
        EXPECT_EQ (look.frameCount, s.frames);
        // Stops the test here on a wrong count, since frames[0] is read below.
        ASSERT_EQ ((int) look.frames.size(), s.frames);
        for (const auto& f : look.frames)
            EXPECT_EQ (f.getBounds(), juce::Rectangle<int> (0, 0, s.frameW, s.frameH));
        // Compares the pixel data's identity, not its content: the off image must share the first
        // frame's pixels, and an equal copy would fail.
        EXPECT_EQ (look.offImage.getPixelData(), look.frames[0].getPixelData());
        EXPECT_TRUE (look.onImage.isValid());
    }
}

TEST (ButtonLAF, ShowsTheOffOrOnFrameStretchedToAnyButtonSize)
{
    // The first size halves the 54 x 54 frame evenly; the second scales width by 1.11 and height
    // by 0.61, so a look that kept the aspect ratio would fail.
    for (auto size : { juce::Point<int> (27, 27), juce::Point<int> (60, 33) })
    {
        ButtonRig rig (26, false, size.x, size.y);
        const auto frames = rig.look.frames;
        EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 0);
        // The closest frame only tells which picture is shown; a difference of 0 also requires
        // each pixel to match the stretched frame.
        EXPECT_EQ (difference (rig.shot(), render (frames[0], rig.whole(), size.x, size.y)), 0.0);

        rig.window->click (rig.centre());
        EXPECT_TRUE (rig.button.getToggleState());
        EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 1);
        EXPECT_EQ (difference (rig.shot(), render (frames[1], rig.whole(), size.x, size.y)), 0.0);
        if (size.x == 60)
            saveSnapshot (rig.shot(), "button_style26_on");
    }
}

TEST (ButtonLAF, SideCopyShowsThePairOfTheCurrentSideAndReleasesItself)
{
    ButtonRig rig (10, true, 36, 26);
    const auto frames = rig.look.frames;
    ASSERT_EQ (frames.size(), 4u);
    EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 0);

    rig.look.setAlternateImages (0, true);
    EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 2);

    // Taken before the click, so the measured time includes the whole delay and cannot come out
    // shorter than it.
    const auto released = juce::Time::getMillisecondCounter();
    rig.window->click (rig.centre());
    EXPECT_TRUE (rig.button.getToggleState());
    EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 3);
    saveSnapshot (rig.shot(), "button_style10_side_b_pressed");

    // Still on a little before the 300 ms (when the loop came back in time to tell), off soon after.
    pump (200);
    if (juce::Time::getMillisecondCounter() - released < 280)
    {
        EXPECT_TRUE (rig.button.getToggleState());
    }
    EXPECT_TRUE (waitUntil ([&] { return ! rig.button.getToggleState(); }, 2000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - released, 290u);
    // The release returns to frame 2, not 0: the chosen side outlives the press.
    EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 2);

    rig.look.setAlternateImages (0, false);
    EXPECT_EQ (closestFrame (rig.shot(), frames, rig.whole()), 0);
}

TEST (ButtonLAF, AlternateImagesBelongToTheSideCopyStyleOnly)
{
    LAFs::ButtonLAF look (26, 0, false);
    const auto off = look.offImage.getPixelData();
    look.setAlternateImages (0, true);
    EXPECT_EQ (look.offImage.getPixelData(), off);
    EXPECT_EQ (look.frames.size(), 2u);
}

TEST (ButtonLAF, PanicReleasesAfterItsShorterDelay)
{
    ButtonRig rig (33, true, 22, 22);
    // Set before the click, so that the release this click starts uses it.
    rig.look.autoReleaseMs = 100;
    const auto released = juce::Time::getMillisecondCounter();
    rig.window->click (rig.centre());
    EXPECT_TRUE (rig.button.getToggleState());
    EXPECT_TRUE (waitUntil ([&] { return ! rig.button.getToggleState(); }, 1000));
    const auto took = juce::Time::getMillisecondCounter() - released;
    EXPECT_GE (took, 95u);
    // Below the 300 ms of the side copy test, so a look that ignored autoReleaseMs and waited that
    // long would fail.
    EXPECT_LT (took, 290u);
}

TEST (ButtonLAF, LatchingButtonStaysOn)
{
    ButtonRig rig (26, false, 27, 27);
    rig.window->click (rig.centre());
    // Well past the 300 ms release, so a release started by mistake would have happened by now.
    pump (500);
    EXPECT_TRUE (rig.button.getToggleState());
}

TEST (ButtonLAF, PlainTextDimsWhilePressed)
{
    ButtonRig rig (22, false, 120, 24, "SAVE");
    const double idle = lightness (rig.shot());
    EXPECT_GT (idle, 0.0) << "no text drawn";
    saveSnapshot (rig.shot(), "button_style22_text");

    // press() does not move the mouse first, so it is brought over the button here.
    rig.window->move (rig.centre());
    rig.window->press (rig.centre());
    EXPECT_FLOAT_EQ (rig.look.opacity, 0.7f);
    const double pressed = lightness (rig.shot());
    // The sum grows in step with alpha, so an opacity of 0.7 should give about 0.7 of the idle
    // value; the bounds leave room for rounding.
    EXPECT_LT (pressed, idle * 0.8);
    EXPECT_GT (pressed, idle * 0.6);

    rig.window->release (rig.centre());
    EXPECT_FLOAT_EQ (rig.look.opacity, 1.0f);
    EXPECT_DOUBLE_EQ (lightness (rig.shot()), idle);
}

TEST (ButtonLAF, PlainTextKeepsClearOfTheButtonsEdgesAndTakesASharedHeight)
{
    // The columns and rows the text lights.
    const auto inkSpan = [] (const juce::Image& image)
    {
        // Only pixels above alpha 40 count, so the faint fringe of smoothed glyphs does not widen
        // the box.
        juce::Rectangle<int> ink;
        bool any = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    ink = any ? ink.getUnion (pixel) : pixel;
                    any = true;
                }
        return ink;
    };

    // A text far wider than its button at the usual height shrinks and keeps a margin.
    ButtonRig narrow (22, false, 86, 24, "New Folder");
    const auto wide = inkSpan (narrow.shot());
    ASSERT_FALSE (wide.isEmpty()) << "no text drawn";
    // A twentieth of 86 is 4.3, rounded here to 4. The right end is exclusive, so it may reach 86
    // - 4 = 82.
    EXPECT_GE (wide.getX(), 4) << "closer than a twentieth of the width to the left edge";
    EXPECT_LE (wide.getRight(), 82) << "closer than a twentieth of the width to the right edge";

    // A set height holds for a short text too, so a row of buttons reads as one.
    ButtonRig shortText (22, false, 86, 24, "Save");
    const int usualHeight = inkSpan (shortText.shot()).getHeight();
    shortText.look.setTextHeight (10.0f);
    shortText.button.repaint();
    const int setHeight = inkSpan (shortText.shot()).getHeight();
    EXPECT_LT (setHeight, usualHeight);
    EXPECT_GT (setHeight, 0);
}

TEST (ButtonLAF, ArrowStylesDrawTheirArrow)
{
    for (int style : { 15, 16 })
    {
        // The text is empty, so whatever shows up must be the arrow.
        ButtonRig rig (style, false, 20, 20, "");
        EXPECT_FALSE (isBlank (rig.shot())) << style;
    }
}

TEST (ButtonLAF, PopupItemGreysWhenHighlightedAndFadesItsTextWhenDisabled)
{
    ButtonRig rig (21, false, 100, 20, "VCO 2");
    // Takes a fresh snapshot on each call, so it sees the look's fields as they are then. Row 1
    // lies near the top edge, where the box's own colour is expected.
    const auto corner = [&] { return rig.shot().getPixelAt (50, 1); };
    EXPECT_NEAR (corner().getRed(), 211, 2);
    rig.look.highlighted = true;
    EXPECT_NEAR (corner().getRed(), 128, 2);
    saveSnapshot (rig.shot(), "button_style21_highlighted");

    rig.look.highlighted = false;
    const double enabled = lightness (rig.shot());
    // A JUCE component counts as enabled only while its parents are, so disabling the panel
    // disables the button too.
    rig.panel.setEnabled (false);
    const double disabled = lightness (rig.shot());
    EXPECT_GT (disabled, enabled) << "black text at alpha 102 lets more of the light box show";
}

TEST (ButtonLAF, MatrixTagDrawsABoxWithText)
{
    ButtonRig rig (23, false, 80, 20, "CUTOFF");
    const auto shot = rig.shot();
    EXPECT_FALSE (isBlank (shot));
    saveSnapshot (shot, "button_style23_tag");
}

TEST (ButtonLAF, InvisibleStyleDrawsNothingButStillClicks)
{
    ButtonRig rig (34, false, 50, 40, "");
    EXPECT_TRUE (isBlank (rig.shot()));
    rig.window->click (rig.centre());
    EXPECT_TRUE (rig.button.getToggleState());
    // Checked again while the button is on, as the on state could draw something the off state
    // does not.
    EXPECT_TRUE (isBlank (rig.shot()));
}

namespace
{
// Counts the presses that reach the look as a mouse listener, then passes them on so that the look
// behaves as usual.
struct CountingButtonLAF : LAFs::ButtonLAF
{
    using LAFs::ButtonLAF::ButtonLAF;
    int downs = 0;
    void mouseDown (const juce::MouseEvent& e) override
    {
        ++downs;
        LAFs::ButtonLAF::mouseDown (e);
    }
};
} // namespace

TEST (ButtonLAF, RepeatedDrawAreaCallsLeaveOneRegistration)
{
    LookTest::RecordingPanel panel;
    panel.setBounds (0, 0, 100, 100);
    CountingButtonLAF look (26, 0, false);
    MToggleButton button ("bd_klv_test_b");
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    panel.addAndMakeVisible (button);
    button.setBounds (10, 10, 40, 40);
    Window window (panel);
    for (int i = 0; i < 4; ++i)
    {
        look.setDrawArea (40, 40, 0, 0, 0, 0);
        // Makes the button draw through the look after each call, as repeated layouts and repaints
        // would.
        snapshot (button);
    }
    window.click ({ 30, 30 });
    // One click must arrive once; a second registration that delivered the same press again would
    // make this 2.
    EXPECT_EQ (look.downs, 1);
    EXPECT_TRUE (button.getToggleState());
    button.setLookAndFeel (nullptr);
}

TEST (ButtonLAF, DrawAreaRules)
{
    LAFs::ButtonLAF look (26, 0, false);
    // With zeros for the last four arguments the 40 x 30 area supplies the rest: its middle (20,
    // 15) and its full size.
    look.setDrawArea (40, 30, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ (look.centreX, 20.0f);
    EXPECT_FLOAT_EQ (look.centreY, 15.0f);
    EXPECT_FLOAT_EQ (look.drawnWidth, 40.0f);
    EXPECT_FLOAT_EQ (look.drawnHeight, 30.0f);
    look.setDrawArea (40, 30, 10, 12, 3, 4);
    EXPECT_FLOAT_EQ (look.centreX, 3.0f);
    EXPECT_FLOAT_EQ (look.drawnHeight, 12.0f);
    // The drawn height follows the drawn width's rule.
    look.setDrawArea (40, 30, 0, 12, 0, 0);
    // The 12 is ignored because the drawn width is 0, so the height falls back to the area's 30.
    EXPECT_FLOAT_EQ (look.drawnHeight, 30.0f);
    EXPECT_TRUE (look.attachPending);
}

TEST (ButtonLAF, ALookOutlivedByItsButtonLetsGo)
{
    // Held by pointer so that the look can be destroyed while its button lives on.
    auto look = std::make_unique<LAFs::ButtonLAF> (33, 0, true);
    LookTest::RecordingPanel panel;
    panel.setBounds (0, 0, 100, 100);
    MToggleButton button ("bd_klv_test_b");
    button.setClickingTogglesState (true);
    button.setLookAndFeel (look.get());
    panel.addAndMakeVisible (button);
    button.setBounds (10, 10, 40, 40);
    Window window (panel);
    snapshot (button);
    window.click ({ 30, 30 });
    // Destroyed with its release pending: the timer dies with it and the button keeps working.
    button.setLookAndFeel (nullptr);
    look.reset();
    window.click ({ 30, 30 });
    pump (400);
    // The first click turned the button on and the second turned it off. The 400 ms wait outlasts
    // the usual 300 ms release, so a timer that survived the look would have fired by now.
    EXPECT_FALSE (button.getToggleState());
}

TEST (ButtonLAF, ColoursSetOnALookAreItsLookAndFeelColours)
{
    LAFs::ButtonLAF look (22, 0, false);
    look.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::red);
    EXPECT_TRUE (look.isColourSpecified (juce::PopupMenu::backgroundColourId));
    EXPECT_EQ (static_cast<juce::LookAndFeel&> (look).findColour (juce::PopupMenu::backgroundColourId), juce::Colours::red);
    LAFs::SliderLAF sliderLook (3, 0);
    sliderLook.setColour (juce::Label::textColourId, juce::Colours::red);
    EXPECT_EQ (sliderLook.findColour (juce::Label::textColourId), juce::Colours::red);
}
