// The red dot: it shows after an edit, never for the changes a load, a save or the first
// second of the browser cause, never for the processor's own re-sends, and clears on load and
// save. The processor's timer 0 runs only when the manager starts it.
#include "BrowserFixture.h"

using namespace BrowserTest;

namespace
{
struct TempoHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        return info;
    }
};

class ModifiedMark : public BrowserFixture
{
public:
    // The dot as drawn: the pixel at the middle of its circle is red.
    bool dotDrawn()
    {
        auto& m = manager();
        const auto shot = H::snapshot (*editor);
        const float d = (float) m.getNameButton().getHeight() / 2.5f;
        const auto centre = at (m, m.getNameButton().getPosition().toFloat() + juce::Point<float> (d / 2, d / 2)).roundToInt();
        const auto c = shot.getPixelAt (centre.x, centre.y);
        return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
    }

    void render (int blocks)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; i < blocks; ++i)
            processor->processBlock (buffer, midi);
    }
};
} // namespace

TEST_F (ModifiedMark, AnEditShowsTheDotWithinTwoSecondsAndLoadAndSaveClearIt)
{
    writePreset ("A", 10.0f);
    open();

    // The manager starts the processor's timer a second after it is built.
    EXPECT_TRUE (H::waitUntil ([&] { return processor->isTimerRunning (0); }, 2000));
    EXPECT_FALSE (modified());
    EXPECT_FALSE (dotDrawn());

    setPlate (60.0f);
    EXPECT_TRUE (H::waitUntil ([&] { return modified(); }, 2000));
    EXPECT_TRUE (H::waitUntil ([&] { return dotDrawn(); }, 1000));
    EXPECT_EQ (processor->getStateValue (names::modifiedMarkKey, names::extraChildType).toString(), "1");

    // A load clears it, and what the load itself changes does not set it again.
    openBrowser();
    clickRow ("A");
    EXPECT_FALSE (modified());
    EXPECT_FALSE (processor->isTimerRunning (0));
    setPlate (61.0f); // inside the quiet second
    H::pump (2500);
    EXPECT_FALSE (modified());
    EXPECT_FALSE (dotDrawn());
    EXPECT_TRUE (processor->isTimerRunning (0));

    // An edit after the quiet second marks it; a save clears it.
    setPlate (62.0f);
    EXPECT_TRUE (H::waitUntil ([&] { return modified(); }, 2500));
    click (manager().getSaveButton());
    ASSERT_TRUE (manager().getOverwriteQuestion().isVisible());
    click (manager().getOverwriteQuestion().getConfirmButton());
    EXPECT_FALSE (modified());
    EXPECT_EQ (processor->getStateValue (names::modifiedMarkKey, names::extraChildType).toString(), "0");
    H::pump (600);
    EXPECT_FALSE (dotDrawn());
}

TEST_F (ModifiedMark, TheProcessorsOwnReSendsNeverMarkThePreset)
{
    open();
    ASSERT_TRUE (H::waitUntil ([&] { return processor->isTimerRunning (0); }, 2000));

    TempoHead head;
    processor->setPlayHead (&head);
    processor->prepareToPlay (48000.0, 256);
    render (4);
    head.bpm = 93.0;
    render (4);
    processor->prepareToPlay (44100.0, 512);
    render (4);
    processor->setPlayHead (nullptr);

    H::pump (2300);
    EXPECT_FALSE (modified());
    EXPECT_FALSE (processor->presetDirty.load());
}

TEST_F (ModifiedMark, BeforeTheEditorOpensNothingMarksAndASavedDotComesBack)
{
    // No browser yet: the timer is not running, so an edit leaves no mark.
    setPlate (20.0f);
    H::pump (1200);
    EXPECT_FALSE (processor->isTimerRunning (0));
    EXPECT_FALSE (modified());

    // A project saved with the dot shows it again.
    setExtra (names::modifiedMarkKey, 1);
    open();
    EXPECT_TRUE (modified());
    EXPECT_TRUE (H::waitUntil ([&] { return dotDrawn(); }, 1000));
}
