// The harness itself: its windows are real windows on the screen, and the events it injects
// arrive as the window system's would.
#include "LookTestSupport.h"

using namespace EditorHarness;

// Checks the harness that the other editor tests rest on. One test grabs the real screen and
// compares sampled pixels with a snapshot, one counts the clicks that injected events produce, and
// one times a wait whose condition never holds.
TEST (EditorHarness, WindowIsReallyOnTheScreen)
{
    LookTest::SliderRig rig (3, 0, 124, 170);
    rig.slider.setValue (0.75);
    ASSERT_TRUE (rig.window->top().isShowing());
    pump (300);
    // Pumping lets the window appear; this then flushes what is still unpainted, and the next pump
    // gives the screen time to show it before the grab.
    rig.window->peer().performAnyPendingRepaintsNow();
    pump (100);

    const auto file = saveScreenGrab ("screen_knob_window");
    if (file == juce::File())
        GTEST_SKIP() << "no screen grab (ImageMagick's import missing)";
    const auto screen = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (screen.isValid());

    // The knob's picture, where the window system put the window.
    const auto onScreen = rig.window->top().getScreenBounds().getTopLeft() + rig.slider.getPosition();
    const auto shot = rig.shot();
    int same = 0, tried = 0;
    for (int y = 10; y < 120; y += 20)
        for (int x = 10; x < 120; x += 20)
        {
            ++tried;
            const auto a = screen.getPixelAt (onScreen.x + x, onScreen.y + y);
            const auto b = shot.getPixelAt (x, y);
            if (std::abs (a.getRed() - b.getRed()) < 8 && std::abs (a.getGreen() - b.getGreen()) < 8 && std::abs (a.getBlue() - b.getBlue()) < 8)
                ++same;
        }
    // The loops sample 6 x 6 = 36 points, so at least 28 must match; a few may differ without
    // failing the test.
    EXPECT_GT (same, tried * 3 / 4);
}

TEST (EditorHarness, ClicksArriveAsSeparateClicksAndDoubleClicksAsDoubleClicks)
{
    struct Counter : juce::Component
    {
        int downs = 0, doubles = 0;
        void mouseDown (const juce::MouseEvent&) override { ++downs; }
        void mouseDoubleClick (const juce::MouseEvent&) override { ++doubles; }
    } counter;
    counter.setBounds (0, 0, 100, 100);
    Window window (counter);
    window.click ({ 50, 50 });
    window.click ({ 50, 50 });
    EXPECT_EQ (counter.downs, 2);
    // Window::press moves the clock on by 1000 ms, too far apart for a double click.
    EXPECT_EQ (counter.doubles, 0);
    window.doubleClick ({ 50, 50 });
    // A double click is two presses, 54 ms apart on the harness clock, so both counters rise.
    EXPECT_EQ (counter.downs, 4);
    EXPECT_EQ (counter.doubles, 1);
}

TEST (EditorHarness, WaitsEndAtTheirDeadline)
{
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (waitUntil ([] { return false; }, 200));
    const auto took = juce::Time::getMillisecondCounter() - start;
    // Allows 5 ms for the coarse millisecond counter.
    EXPECT_GE (took, 195u);
    EXPECT_LT (took, 1000u);
}
