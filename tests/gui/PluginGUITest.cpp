// The main panel: its layout on the artwork's grid, the section switches and the stored
// variants, the indicators, panic, the A/B sides, the matrix slide and the display feeds.
#include "EditorTestFixture.h"

using EditorTest::EditorFixture;
namespace H = EditorHarness;

namespace
{
// One row per control. The ID is the key passed to findGlobalSlider and the label in failure
// messages; rows built on the spot for whole panels leave it empty because only the rectangle is
// used.
struct PlacementCase
{
    const char* parameterID;
    int x, y, w, h;   // design rectangle on the 2066 x 1308 grid
};

const PlacementCase globalControls[] = {
    { "bd_klv_output_s", 915, 1090, 99, 150 },     { "bd_klv_playingmode_s", 1675, 1041, 110, 90 },
    { "bd_klv_pbrange_s", 1685, 1161, 99, 150 },   { "bd_klv_glide_s", 1858, 1041, 110, 90 },
    { "bd_klv_glide_type_s", 1858, 920, 110, 90 }, { "bd_klv_glide_time_s", 1869, 1161, 99, 150 },
    { "bd_kolvo_mtune_s", 1534, 1161, 99, 150 },   { "bd_klv_plate_s", 1341, 1161, 99, 150 },
};

// Scales a design rectangle to a panel size, each axis with its own factor. At 1033 x 654 both
// factors are 0.5, so x 915 becomes 457.5 and is cut to 457, and width 99 becomes 49. All four
// numbers are truncated separately, not rounded, so the panel's layout has to truncate in the same
// way to match exactly.
juce::Rectangle<int> expectedAt (const PlacementCase& c, int width, int height)
{
    const float sx = 0.5f * (float) width / 1033.0f, sy = 0.5f * (float) height / 654.0f;
    return { (int) ((float) c.x * sx), (int) ((float) c.y * sy), (int) ((float) c.w * sx), (int) ((float) c.h * sy) };
}
} // namespace

TEST_F (EditorFixture, EveryGlobalControlSitsOnItsDesignRectangleAtAnySize)
{
    auto editor = openEditor();
    auto& panel = editor->getMainPanel();

    // Half scale, an uneven scale of about 0.629, and full scale. The middle size is the one that
    // exposes a different rounding: 915 gives 575.8 there and must land on 575.
    for (const auto size : { juce::Point<int> { 1033, 654 }, { 1300, 823 }, { 2066, 1308 } })
    {
        panel.setSize (size.x, size.y);
        for (const auto& c : globalControls)
        {
            auto* slider = panel.findGlobalSlider (c.parameterID);
            // An assertion rather than an expectation, because the next line dereferences the
            // slider.
            ASSERT_NE (slider, nullptr) << c.parameterID;
            EXPECT_EQ (slider->getBounds(), expectedAt (c, size.x, size.y)) << c.parameterID << " at " << size.x;
        }
        EXPECT_EQ (panel.getVcoPanel (1).getBounds(), expectedAt ({ "", 82, 104, 618, 455 }, size.x, size.y));
        EXPECT_EQ (panel.getPanicButton().getBounds(), expectedAt ({ "", 75, 13, 45, 45 }, size.x, size.y));
        // Width and height here are grid units as well, so on a 1033 pixel wide panel this
        // component is 516 pixels wide and 327 high.
        EXPECT_EQ (panel.getPresetManager().getBounds(), expectedAt ({ "", 516, 28, 1033, 654 }, size.x, size.y));
        EXPECT_EQ (panel.getModMatrix().getBounds(), expectedAt ({ "", 1365, 585, 502, 590 }, size.x, size.y));
    }

    // At twice the design size the grid is the panel's own pixels.
    EXPECT_EQ (panel.findGlobalSlider ("bd_klv_output_s")->getBounds(), juce::Rectangle<int> (915, 1090, 99, 150));
}

TEST_F (EditorFixture, SectionSwitchesShowOneVariantAndStoreIt)
{
    auto editor = openEditor();
    auto& panel = editor->getMainPanel();

    // Pairs a switch with its storage key and with the getter for its variants. The member
    // function pointer lets one loop drive four sections whose panels come from different methods;
    // variant numbers start at 1.
    struct Section
    {
        int index;
        const juce::String& key;
        int variants;
        juce::Component& (PluginGUI::*panelFor) (int);
    };

    const Section sections[] = { { 0, names::vcoVariantKey, 3, &PluginGUI::getVcoPanel },
                                 { 1, names::vcfVariantKey, 2, &PluginGUI::getVcfPanel },
                                 { 2, names::egVariantKey, 3, &PluginGUI::getEgPanel },
                                 { 3, names::lfoVariantKey, 2, &PluginGUI::getLfoPanel } };

    // Counts down because a JUCE slider sends no change for a value it already has. Variant 1 is
    // thus reached from variant 2, and storing it is the result of a real change; every section
    // also ends the loop on variant 1.
    for (const auto& section : sections)
        for (int n = section.variants; n >= 1; --n)
        {
            // The synchronous notification runs the listeners before setValue returns, so the
            // stored value and the visibility can be read without pumping messages.
            panel.getSectionSwitch (section.index).setValue (n, juce::sendNotificationSync);
            EXPECT_EQ ((double) extra (section.key), (double) n) << section.key;
            // Checks the hidden variants as well as the shown one, so two panels stacked on top of
            // each other would fail. isVisible reads the component's own flag, which needs no
            // window on screen.
            for (int other = 1; other <= section.variants; ++other)
                EXPECT_EQ ((panel.*section.panelFor) (other).isVisible(), other == n) << section.key << " " << n;
        }

    // The loop left this switch at 1, so 2 is a change. The filter response displays have to swap
    // together with the filter panels.
    panel.getSectionSwitch (1).setValue (2, juce::sendNotificationSync);
    EXPECT_TRUE (panel.getVcfResponse (2).isVisible());
    EXPECT_FALSE (panel.getVcfResponse (1).isVisible());
    EXPECT_EQ (panel.getShownVcfVariant(), 2);
}

// Covers how a stored value is turned into a variant: 7, 0, -3 and the invalid marker fall back to
// 1, while a whole number held as a double, such as 3.0, is accepted as 3. The limit belongs to
// the section.
TEST_F (EditorFixture, AStoredVariantOutsideItsRangeShowsVariantOne)
{
    struct Case
    {
        const juce::String& key;
        int section;
        // A var, so that integers, doubles and the invalid marker can all go into the same table.
        juce::var stored;
        int shown;
    };

    const Case cases[] = {
        { names::vcoVariantKey, 0, 7, 1 },  { names::vcoVariantKey, 0, 0, 1 }, { names::vcoVariantKey, 0, -3, 1 },
        { names::vcoVariantKey, 0, 3.0, 3 }, { names::egVariantKey, 2, 7, 1 },  { names::vcfVariantKey, 1, 2.0, 2 },
        { names::lfoVariantKey, 3, 5, 1 },   { names::vcoVariantKey, 0, names::invalidStateValue, 1 },
    };

    for (const auto& c : cases)
    {
        // Stored before the editor is opened, so the check is on what a newly built panel makes of
        // the value, not on a reaction to a later change.
        setExtra (c.key, c.stored);
        auto editor = openEditor();
        auto& panel = editor->getMainPanel();
        EXPECT_EQ (panel.getSectionSwitch (c.section).getValue(), c.shown) << c.key << " = " << c.stored.toString();

        if (c.section == 0)
        {
            EXPECT_EQ (panel.getShownVcoVariant(), c.shown);
            for (int n = 1; n <= 3; ++n)
                EXPECT_EQ (panel.getVcoPanel (n).isVisible(), n == c.shown) << c.stored.toString();
        }
        // The panel reference dies with the editor here. Closing it first means the stored value
        // is put back to 1 with no panel open, and the next case starts from a known state.
        editor.reset();
        setExtra (c.key, 1);
    }
}

TEST_F (EditorFixture, ThePlateIndicatorAndTheRouteIndicatorsFollowTheirParameters)
{
    auto editor = openEditor();
    auto& panel = editor->getMainPanel();

    // Starts from a known off state, so the later wait for the lit indicator can only succeed
    // through the change to 30.
    setParameterPlain ("bd_klv_plate_s", 0.0f);
    H::pump (20);
    EXPECT_FALSE (panel.getPlateIndicator().getToggleState());
    setParameterPlain ("bd_klv_plate_s", 30.0f);
    // The indicators are polled with a deadline because they catch up while messages are being
    // pumped, not inside the parameter call.
    EXPECT_TRUE (H::waitUntil ([&] { return panel.getPlateIndicator().getToggleState(); }, 500));
    setParameterPlain ("bd_klv_plate_s", 0.0f);
    EXPECT_TRUE (H::waitUntil ([&] { return ! panel.getPlateIndicator().getToggleState(); }, 500));

    for (int vco = 1; vco <= 3; ++vco)
        for (const char* route : { "tof1_b", "tof2_b" })
        {
            const auto id = "bd_klv_vco" + juce::String (vco) + route;
            // Both routes of the oscillator are cleared first, so the indicator can only be lit by
            // the one route set next. Each of the two routes must be enough on its own.
            for (const char* other : { "tof1_b", "tof2_b" })
                setParameterPlain ("bd_klv_vco" + juce::String (vco) + other, 0.0f);
            ASSERT_TRUE (H::waitUntil ([&] { return ! panel.getRouteIndicator (vco).getToggleState(); }, 500)) << id;

            setParameterPlain (id, 1.0f);
            EXPECT_TRUE (H::waitUntil ([&] { return panel.getRouteIndicator (vco).getToggleState(); }, 500)) << id;
            setParameterPlain (id, 0.0f);
        }
}

TEST_F (EditorFixture, PanicIsARequestAndItsButtonReleasesItself)
{
    auto editor = openEditor();
    H::Window window (*editor);
    auto& panic = editor->getMainPanel().getPanicButton();

    // The centre is in the button's parent coordinates and goes to the window unconverted, which
    // relies on the panel and the editor sharing an origin.
    window.click (panic.getBounds().getCentre().toFloat());
    EXPECT_TRUE (processor->isPanicPending());   // left for the audio thread's next block
    EXPECT_TRUE (panic.getToggleState());
    // A 100 ms timer (its delay is checked on its own in the button's tests). JUCE's timer
    // thread can be kept from running for seconds on a machine loaded by parallel builds, so
    // the deadline is generous: what is checked here is that the button does come back up.
    EXPECT_TRUE (H::waitUntil ([&] { return ! panic.getToggleState(); }, 10000));
}

TEST_F (EditorFixture, TheComparisonSidesKeepTheirOwnSound)
{
    auto editor = openEditor();
    H::Window window (*editor);
    auto& panel = editor->getMainPanel();
    // The test works with offsets from the starting value, so it does not depend on the
    // parameter's default.
    const float before = parameterPlain ("bd_klv_output_s");

    window.click (panel.getAbToggle().getBounds().getCentre().toFloat());   // to B
    // Stops here if B is not active, since the next change would otherwise be made to side A and
    // the comparisons below would mean nothing.
    ASSERT_EQ (processor->stateSlotBActive, 1);
    setParameterPlain ("bd_klv_output_s", before - 6.0f);

    window.click (panel.getAbToggle().getBounds().getCentre().toFloat());   // back to A
    EXPECT_EQ (processor->stateSlotBActive, 0);
    EXPECT_FLOAT_EQ (parameterPlain ("bd_klv_output_s"), before);

    // The second visit to B shows that leaving it stored its changed value; the first return only
    // proved that A had been kept.
    window.click (panel.getAbToggle().getBounds().getCentre().toFloat());   // B again
    EXPECT_FLOAT_EQ (parameterPlain ("bd_klv_output_s"), before - 6.0f);
    EXPECT_TRUE (processor->routingDirty.load());
}

TEST_F (EditorFixture, TheSideCopyPutsTheSoundInUseOnTheOtherSide)
{
    auto editor = openEditor();
    H::Window window (*editor);
    auto& panel = editor->getMainPanel();
    const float before = parameterPlain ("bd_klv_output_s");

    // The copy is made without B ever having been visited, so it has to fill B's slot itself.
    window.click (panel.getSideCopyButton().getBounds().getCentre().toFloat());   // A onto B
    EXPECT_GT (processor->stateSlotB.getSize(), 0u);
    // Changing A after the copy tells a snapshot from a shared state: B must still give the old
    // value when it is selected.
    setParameterPlain ("bd_klv_output_s", before - 6.0f);

    window.click (panel.getAbToggle().getBounds().getCentre().toFloat());          // to B
    EXPECT_FLOAT_EQ (parameterPlain ("bd_klv_output_s"), before);
    EXPECT_TRUE (panel.getSideCopyLook().onImage.getBounds() == panel.getSideCopyLook().frames[3].getBounds());
}

TEST_F (EditorFixture, TheMatrixSlidesOpenAndAResizeEndsTheSlide)
{
    auto editor = openEditor();
    H::Window window (*editor);
    auto& panel = editor->getMainPanel();
    ASSERT_FALSE (processor->matrixViewShown.load());

    window.click (panel.getMatrixToggle().getBounds().getCentre().toFloat());
    // The flag changes with the click, while the slide is still under way; the final position is
    // only checked once the slide has ended.
    EXPECT_TRUE (processor->matrixViewShown.load());
    EXPECT_TRUE (panel.isMatrixSliding());
    ASSERT_TRUE (H::waitUntil ([&] { return ! panel.isMatrixSliding(); }, 2000));
    EXPECT_EQ (panel.getModMatrix().getBounds(), panel.matrixRectFor (true));

    window.click (panel.getMatrixToggle().getBounds().getCentre().toFloat());   // closing
    EXPECT_FALSE (processor->matrixViewShown.load());
    // Lets the closing slide get going, so that the resize interrupts it part way. The matrix must
    // then sit at its closed place for the new size.
    H::pump (30);
    panel.setSize (1300, 823);
    EXPECT_FALSE (panel.isMatrixSliding());
    EXPECT_EQ (panel.getModMatrix().getBounds(), panel.matrixRectFor (false));

    // A new editor opens the matrix as it was left.
    processor->matrixViewShown = true;
    // Built while the first editor still exists, with the processor's flag as the state they
    // share. Its bounds are checked without pumping, so the matrix must be in its open place from
    // the start, with no slide.
    auto second = std::make_unique<PluginEditor> (*processor);
    EXPECT_TRUE (second->getMainPanel().getMatrixToggle().getToggleState());
    EXPECT_EQ (second->getMainPanel().getModMatrix().getBounds(), second->getMainPanel().matrixRectFor (true));
}

TEST_F (EditorFixture, TheNoiseDisplayIsFedFromTheParameters)
{
    auto editor = openEditor();
    auto& scope = editor->getMainPanel().getNoiseScope();

    // The bottom of the level range must arrive as exactly 0. A plain decibel conversion of -90
    // would leave about 0.00003 and the comparison would never hold. The pressed value of 3 must
    // arrive as a Q of 9.
    setParameterPlain ("bd_klv_noilevel_s", -90.0f);
    setParameterPlain ("bd_klv_noilpres_s", 3.0f);
    EXPECT_TRUE (H::waitUntil ([&] { return scope.level == 0.0f && scope.lowPassQ == 9.0f; }, 500));

    setParameterPlain ("bd_klv_noilevel_s", 0.0f);
    EXPECT_TRUE (H::waitUntil ([&] { return scope.level == 1.0f; }, 500));
}
