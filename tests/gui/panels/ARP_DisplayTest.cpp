// The arpeggiator step display: one read of the engine's step per paint, the lit cell, and
// repaints only when the step changed.
#include "gui/panels/ARP_Display.h"
#include "gui/panels/PanelTestSupport.h"

#include "core/PluginProcessor.h"

#include <atomic>
#include <set>

namespace
{
// Counts the reads of the step and lets the test set it.
class ProbeDisplay : public ARP_Display
{
public:
    using ARP_Display::ARP_Display;

    // Stands in for the engine's step, so a test decides what the display sees. The base class's
    // paint reaches it through the virtual call, which is how reads per paint can be counted.
    int readStep() const override
    {
        ++reads;
        return step.load();
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        ARP_Display::paint (g);
    }

    // Mutable because readStep is const and still has to count.
    mutable std::atomic<int> reads { 0 };
    std::atomic<int> step { 0 };
    int paints = 0;
};

struct ARP_DisplayTest : paneltest::GuiTest
{
    void SetUp() override
    {
        GuiTest::SetUp();
        processor = std::make_unique<PluginProcessor>();
    }

    // Runs after the test body's locals are gone, so no display outlives the processor it was
    // built on.
    void TearDown() override { processor.reset(); }

    // Takes the value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. A failed ASSERT leaves this helper only; the test itself carries on.
    void set (const juce::String& id, float plain)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    std::unique_ptr<PluginProcessor> processor;
};

// Which of the five cells of a snapshot differ from cell 0's unlit look of another snapshot.
std::vector<bool> litCells (const juce::Image& image, const juce::Image& allUnlit)
{
    std::vector<bool> lit;
    // 36 pixels for the 180 pixel display. The scan skips the outermost column on both sides, so
    // cell 1 is judged on columns 37 to 70 and a shared edge cannot count for its neighbour.
    const int cellWidth = image.getWidth() / 5;
    for (int k = 0; k < 5; ++k)
    {
        bool differs = false;
        for (int y = 0; y < image.getHeight() && ! differs; ++y)
            for (int x = k * cellWidth + 1; x < (k + 1) * cellWidth - 1 && ! differs; ++x)
                differs = image.getPixelAt (x, y) != allUnlit.getPixelAt (x, y);
        lit.push_back (differs);
    }
    return lit;
}
} // namespace

TEST_F (ARP_DisplayTest, ReadsTheStepOncePerPaintAndLightsThatCell)
{
    ProbeDisplay display (*processor, 474.0f, 1198.0f, 360.0f, 34.0f);
    EXPECT_EQ (display.getDesignBounds(), juce::Rectangle<float> (474.0f, 1198.0f, 360.0f, 34.0f));
    display.setSize (180, 17);

    display.step = -1; // outside 0..4: nothing lit
    const auto unlit = paneltest::snapshot (display);

    for (int step = 0; step < 5; ++step)
    {
        display.step = step;
        // Cleared just before the snapshot, so the count covers this one paint.
        display.reads = 0;
        const auto image = paneltest::snapshot (display);
        EXPECT_EQ (display.reads.load(), 1) << "one read for all five cells";
        EXPECT_EQ (display.getShownStep(), step);

        std::vector<bool> expected (5, false);
        expected[(size_t) step] = true;
        EXPECT_EQ (litCells (image, unlit), expected) << "step " << step;
        paneltest::saveSnapshot (image, "arp-step-" + juce::String (step));
    }

    // The first value past the last cell, to go with the -1 above.
    display.step = 5;
    EXPECT_EQ (litCells (paneltest::snapshot (display), unlit), std::vector<bool> (5, false));
}

TEST_F (ARP_DisplayTest, RepaintsOnlyWhenTheStepChanges)
{
    if (! paneltest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    ProbeDisplay display (*processor, 474.0f, 1198.0f, 360.0f, 34.0f);
    paneltest::ShownWindow window (display, 180, 17);
    // Lets the paints caused by showing the window pass before counting starts.
    paneltest::pump (200);

    display.paints = 0;
    paneltest::pump (300);
    EXPECT_EQ (display.paints, 0) << "the same step: no repaint";

    display.step = 3;
    paneltest::pump (200);
    // At least one, as the system may ask for further paints of its own.
    EXPECT_GE (display.paints, 1);
    EXPECT_EQ (display.getShownStep(), 3);
}

TEST_F (ARP_DisplayTest, FollowsTheEngineWhileTheArpeggiatorRuns)
{
    processor->setPlayConfigDetails (0, 2, 44100.0, 512);
    processor->prepareToPlay (44100.0, 512);
    set ("bd_klv_arpon_b", 1);
    set ("bd_klv_arprate_s", 12.0f);
    set ("bd_klv_arplaststep_s", 5);
    for (int i = 1; i <= 5; ++i)
        set ("bd_klv_arpstep" + juce::String (i) + "_s", 2);

    // The plain class and not the probe, so the step really comes from the engine.
    ARP_Display display (*processor, 474.0f, 1198.0f, 360.0f, 34.0f);
    display.setSize (180, 17);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);

    std::set<int> seen;
    for (int block = 0; block < 200; ++block)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        // The two notes go into the first block alone. No note-off follows, so they stay held
        // through all 200 blocks, about 2.3 seconds of sound.
        midi.clear();
        paneltest::snapshot (display);
        // Blocks are processed on this same thread, so the step cannot move between the paint and
        // this read.
        const int engineStep = processor->engineHost.getEngine().getArpStep();
        EXPECT_EQ (display.getShownStep(), engineStep);
        seen.insert (display.getShownStep());
    }
    EXPECT_EQ (seen, (std::set<int> { 0, 1, 2, 3, 4 })) << "every step was shown";
}
