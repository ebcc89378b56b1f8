// The modulation matrix editor against the real processor: what ticking and unticking write
// into the state, the amount knobs, reopening and refreshing, the tags and the layout.
#include "gui/panels/ModMatrixTestSupport.h"

#include "core/PluginState.h"

#include <map>

using paneltest::MatrixTest;

namespace
{
// Adds a direct look into the saved tree, so the tests can tell what was written from what the
// processor's own queries report.
struct ModMatrix : MatrixTest
{
    // The state's connection flag of source -> destination: missing, false or true.
    juce::var flag (const juce::String& source, const juce::String& destination)
    {
        // An unknown source gives an invalid tree, and its property reads as void, just like a
        // flag that was never written.
        auto src = processor->getModMatrixState().getChildWithProperty ("src", sanitiseModName (source));
        return src.getProperty ("con_" + sanitiseModName (destination));
    }
};
} // namespace

TEST_F (ModMatrix, OpensOnLfo1OrTheStatesLastSource)
{
    open();
    EXPECT_EQ (sources().getSelectedIds(), juce::StringArray ({ "LFO1" }));
    EXPECT_EQ (processor->currentModSource, "LFO1");
    EXPECT_EQ (processor->getLastModSource(), "LFO1");
    EXPECT_EQ (sources().getHeaderText(), "LFO1");

    const auto& permitted = processor->modRoutingTable.findModRouting ("LFO1");
    // Stops on a mismatch, because the loop indexes both lists with one counter.
    ASSERT_EQ (targets().getItems().size(), permitted.size());
    for (int i = 0; i < permitted.size(); ++i)
        EXPECT_EQ (targets().getItems()[i].first, permitted[i]);
    EXPECT_TRUE (targets().getSelectedIds().isEmpty());

    // Sources offered, in order, with their shown names; None, O2 and O3 never.
    EXPECT_EQ (matrix->getSourceIds(), juce::StringArray ({ "LFO1", "LFO2", "EG1", "EG2", "EG3", "VELO", "WHEEL", "AT", "ARP", "KB" }));
    // Shown names and ids differ: VELO reads "Velocity" and, below, ARP reads "Accent". The state
    // and the routing table are addressed by the ids.
    EXPECT_EQ (sources().getItems()[5].second, "Velocity");
    EXPECT_EQ (sources().getItems()[8].second, "Accent");

    // A fresh instance whose restored state last chose VELO.
    matrix.reset();
    // The editor was closed first because it works on the processor that this assignment destroys.
    processor = std::make_unique<PluginProcessor>();
    processor->setModConnection ("VELO", "VCF1 Res", true);
    processor->setLastModSource ("VELO");
    open();
    EXPECT_EQ (sources().getSelectedIds(), juce::StringArray ({ "VELO" }));
    EXPECT_EQ (targets().getSelectedIds(), juce::StringArray ({ "VCF1 Res" }));
    // The leading star marks a source that has at least one connection.
    EXPECT_EQ (sources().getHeaderText(), " * Velocity");
}

TEST_F (ModMatrix, TickingWritesEveryPermittedFlagAndUntickingClearsIt)
{
    open();
    // Cleared so that the check after the click sees this toggle's effect and no earlier one.
    processor->routingDirty = false;
    toggleTarget ("VCF1 Freq");

    EXPECT_TRUE (processor->routingDirty.load());
    for (const auto& d : processor->modRoutingTable.findModRouting ("LFO1"))
    {
        // Void is tested before the value, because a missing flag would also convert to false and
        // hide that nothing was written for the unticked destinations.
        ASSERT_FALSE (flag ("LFO1", d).isVoid()) << d << " is written";
        EXPECT_EQ ((bool) flag ("LFO1", d), d == "VCF1 Freq") << d;
    }
    EXPECT_EQ (processor->getConnectedModTargets ("LFO1"), juce::StringArray ({ "VCF1 Freq" }));
    EXPECT_EQ (tagNames (false), juce::StringArray ({ "VCF1 Freq" }));
    EXPECT_EQ (sources().getHeaderText(), " * LFO1");
    EXPECT_EQ (targets().getHeaderText(), "Target (1)");

    toggleTarget ("VCO1 Tune");
    // Ticked second but shown first, so the tags do not follow the order of ticking.
    EXPECT_EQ (tagNames (false), juce::StringArray ({ "VCO1 Tune", "VCF1 Freq" })) << "in the table's order";

    processor->routingDirty = false;
    toggleTarget ("VCF1 Freq");
    toggleTarget ("VCO1 Tune");
    EXPECT_TRUE (processor->routingDirty.load());
    EXPECT_TRUE (processor->getConnectedModTargets ("LFO1").isEmpty());
    EXPECT_FALSE ((bool) flag ("LFO1", "VCF1 Freq"));
    EXPECT_EQ (matrix->getNumTargetTags(), 0);
    EXPECT_EQ (sources().getHeaderText(), "LFO1") << "no connection left: the plain name";

    // Another source's list and ticks.
    pickSource ("WHEEL");
    EXPECT_EQ (processor->currentModSource, "WHEEL");
    EXPECT_EQ (processor->getLastModSource(), "WHEEL");
    EXPECT_EQ (targets().getItems().size(), processor->modRoutingTable.findModRouting ("WHEEL").size());
    EXPECT_TRUE (flag ("WHEEL", "VCF1 Freq").isVoid()) << "choosing a source writes no flags";
}

TEST_F (ModMatrix, AmountKnobsDriveTheirParametersWithTheConnectionsLook)
{
    open();
    pickSource ("WHEEL");
    // The id joins the current source and the destination with two underscores, and the space in
    // the name becomes one.
    EXPECT_EQ (matrix->amountParamIdFor ("VCF1 Freq"), "klv_amt_WHEEL__VCF1_Freq");

    auto* row = targetRow ("VCF1 Freq");
    ASSERT_NE (row, nullptr);
    ASSERT_TRUE (row->isBound());
    EXPECT_FALSE (row->isUnipolar());
    EXPECT_EQ (row->getKnob().getMinimum(), -1000.0);
    // Sent synchronously, so the parameter already holds the value when the next line reads it.
    row->getKnob().setValue (-650.0, juce::sendNotificationSync);
    EXPECT_EQ (amount ("WHEEL", "VCF1 Freq"), -650.0f);

    auto* vca = targetRow ("VCA OUT");
    ASSERT_NE (vca, nullptr);
    EXPECT_TRUE (vca->isUnipolar());
    // The flag goes with the one-sided knobs here: VCA OUT runs from 0, VCF1 Freq from -1000. An
    // unknown destination is simply not flagged.
    EXPECT_TRUE (matrix->isTargetFlagged ("VCA OUT"));
    EXPECT_FALSE (matrix->isTargetFlagged ("VCF1 Freq"));
    EXPECT_FALSE (matrix->isTargetFlagged ("No Such"));
    EXPECT_EQ (vca->getKnob().getMinimum(), 0.0);

    // A host change moves the knob.
    auto* p = processor->getValueTreeState().getParameter (makeModAmountParamID ("WHEEL", "VCA OUT"));
    p->setValueNotifyingHost (p->convertTo0to1 (300.0f));
    // The change reaches the knob through the message loop. The tolerance below allows for the
    // trip through 0 to 1 and back.
    paneltest::pump (50);
    EXPECT_NEAR (vca->getKnob().getValue(), 300.0, 1.0);

    processor->currentModSource = {};
    EXPECT_TRUE (matrix->amountParamIdFor ("VCF1 Freq").isEmpty());
    EXPECT_FALSE (matrix->isTargetFlagged ("VCA OUT"));
    processor->setModConnection ("WHEEL", "VCA OUT", true);
    // With a current source, an empty list would mean that everything was unticked. The connection
    // made just above has to survive, because there is no source to write for.
    matrix->onTargetsChanged ({});
    EXPECT_TRUE (processor->isModConnected ("WHEEL", "VCA OUT")) << "no current source: nothing is written";
}

TEST_F (ModMatrix, SavedStateReopensWithTheSameTicksAndAmounts)
{
    open();
    toggleTarget ("VCF1 Freq");
    toggleTarget ("VCO1 PWM");
    targetRow ("VCF1 Freq")->getKnob().setValue (420.0, juce::sendNotificationSync);
    pickSource ("VELO");
    toggleTarget ("VCA OUT");
    targetRow ("VCA OUT")->getKnob().setValue (777.0, juce::sendNotificationSync);

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // Closed before its processor is replaced, so the new editor can know nothing but what the
    // saved block carries.
    matrix.reset();
    processor = std::make_unique<PluginProcessor>();
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    open();

    EXPECT_EQ (sources().getSelectedIds(), juce::StringArray ({ "VELO" })) << "the state's last source";
    EXPECT_EQ (targets().getSelectedIds(), juce::StringArray ({ "VCA OUT" }));
    EXPECT_NEAR (targetRow ("VCA OUT")->getKnob().getValue(), 777.0, 0.5);

    pickSource ("LFO1");
    auto ticked = targets().getSelectedIds();
    // Sorted because the order of the ticks is not the point here; the tags further down are
    // compared in the table's order.
    ticked.sort (false);
    EXPECT_EQ (ticked, juce::StringArray ({ "VCF1 Freq", "VCO1 PWM" }));
    EXPECT_NEAR (targetRow ("VCF1 Freq")->getKnob().getValue(), 420.0, 0.5);
    EXPECT_EQ (tagNames (false), juce::StringArray ({ "VCO1 PWM", "VCF1 Freq" }));
}

TEST_F (ModMatrix, HostStateLoadRefreshesTheMatrixAndKeepsTheUsersSource)
{
    // Another instance's state: VELO last chosen, LFO1 -> VCF2 Freq connected.
    PluginProcessor other;
    other.setModConnection ("LFO1", "VCF2 Freq", true);
    other.setLastModSource ("VELO");
    juce::MemoryBlock state;
    other.getStateInformation (state);

    open();
    toggleTarget ("VCF1 Freq");
    ASSERT_EQ (tagNames (false), juce::StringArray ({ "VCF1 Freq" }));

    processor->setStateInformation (state.getData(), (int) state.getSize());
    // The refresh is asked for explicitly after the load. It has to bring in the new connections
    // without taking over VELO, the source stored in that state.
    matrix->refreshFromProcessor();

    EXPECT_EQ (sources().getSelectedIds(), juce::StringArray ({ "LFO1" })) << "the user's selection stays";
    EXPECT_EQ (processor->getLastModSource(), "LFO1") << "and becomes the new state's last source";
    // The tick on VCF1 Freq is gone although the source stayed, so the targets were read again
    // from the loaded state.
    EXPECT_EQ (targets().getSelectedIds(), juce::StringArray ({ "VCF2 Freq" }));
    EXPECT_EQ (tagNames (false), juce::StringArray ({ "VCF2 Freq" }));
    EXPECT_EQ (sources().getHeaderText(), " * LFO1");
}

TEST_F (ModMatrix, TargetTagShowsItsSourcesAndASourceTagSwitchesToThatSource)
{
    // Connected as VELO, KB, WHEEL, but the tags come out as VELO, WHEEL, KB, so they do not
    // follow the order of connecting. The current source, LFO1, comes last.
    for (const char* s : { "VELO", "KB", "WHEEL" })
        processor->setModConnection (s, "VCF1 Res", true);
    open();
    toggleTarget ("VCF1 Res");
    ASSERT_EQ (matrix->getNumTargetTags(), 1);

    matrix->getTargetTag (0)->triggerClick();
    // triggerClick posts the click, so it takes effect when the message loop runs.
    paneltest::pump (50);
    EXPECT_EQ (matrix->getFocusedTarget(), "VCF1 Res");
    EXPECT_EQ (tagNames (true), juce::StringArray ({ "VELO", "WHEEL", "KB", "LFO1" })) << "raw names, in list order";

    // The tag's own click handler must not delete it: the switch runs from the message loop.
    juce::Component::SafePointer<juce::Component> clicked (matrix->getSourceTag (2));
    // Called directly, so the next two checks see the state at the moment the handler returns. Tag
    // 2 is KB.
    matrix->getSourceTag (2)->onClick();
    EXPECT_NE (clicked.getComponent(), nullptr) << "still alive after its handler returned";
    EXPECT_EQ (processor->currentModSource, "LFO1");

    paneltest::pump (50);
    EXPECT_EQ (clicked.getComponent(), nullptr) << "rebuilt afterwards";
    EXPECT_EQ (processor->currentModSource, "KB");
    EXPECT_EQ (sources().getSelectedIds(), juce::StringArray ({ "KB" }));
    EXPECT_TRUE (matrix->getFocusedTarget().isEmpty());
    EXPECT_EQ (matrix->getNumSourceTags(), 0);
    EXPECT_EQ (tagNames (false), juce::StringArray ({ "VCF1 Res" }));

    // A posted click whose editor has closed in the meantime does nothing.
    matrix->getTargetTag (0)->triggerClick();
    paneltest::pump (50);
    ASSERT_EQ (matrix->getNumSourceTags(), 4);
    // Tag 0 is VELO. Its switch is posted, then the editor is deleted before the message loop
    // runs; a switch that still went through would leave VELO as the current source.
    matrix->getSourceTag (0)->onClick();
    matrix.reset();
    paneltest::pump (50);
    EXPECT_EQ (processor->currentModSource, "KB");
}

TEST_F (ModMatrix, UntickingTheFocusedTargetsLastConnectionClearsTheStrip)
{
    processor->setModConnection ("VELO", "VCF1 Res", true);
    open();
    toggleTarget ("VCF1 Res");
    matrix->onTargetTagClicked ("VCF1 Res");
    EXPECT_EQ (tagNames (true), juce::StringArray ({ "VELO", "LFO1" }));

    // Removes LFO1's connection. VELO is still connected to the target, but the target tags belong
    // to the current source, so the focused tag is gone and the source strip goes with it.
    toggleTarget ("VCF1 Res");
    EXPECT_TRUE (matrix->getFocusedTarget().isEmpty());
    EXPECT_EQ (matrix->getNumSourceTags(), 0);
}

TEST_F (ModMatrix, LooksOutliveTheTagsTheyDraw)
{
    // Notes the order in which watched components are destroyed. The looks are components as well,
    // so tags and looks can be compared in one list.
    struct Order : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component& c) override { gone.add (names[&c]); }
        void watch (juce::Component& c, const juce::String& name)
        {
            names[&c] = name;
            // JUCE keeps a plain pointer to the listener, so a watched component has to be deleted
            // before its Order is; closing the matrix below ensures this for the second one.
            c.addComponentListener (this);
        }
        std::map<juce::Component*, juce::String> names;
        juce::StringArray gone;
    };

    processor->setModConnection ("VELO", "VCF1 Res", true);
    open();
    toggleTarget ("VCF1 Res");
    matrix->onTargetTagClicked ("VCF1 Res");
    ASSERT_EQ (matrix->getNumSourceTags(), 2);

    // Painted once, so the looks have attached themselves to their buttons.
    paneltest::snapshot (*matrix);

    Order rebuild;
    rebuild.watch (*matrix->getTargetTag (0), "target tag");
    rebuild.watch (*matrix->getTargetTagLook (0), "target look");
    rebuild.watch (*matrix->getSourceTag (0), "source tag");
    rebuild.watch (*matrix->getSourceTagLook (0), "source look");
    toggleTarget ("VCO1 Tune"); // rebuilds the target tags and the focused target's source tags
    // Has to stop the test: indexOf gives -1 for a missing name, and -1 would pass the comparisons
    // below as if it came first.
    ASSERT_EQ (rebuild.gone.size(), 4);
    EXPECT_LT (rebuild.gone.indexOf ("target tag"), rebuild.gone.indexOf ("target look"));
    EXPECT_LT (rebuild.gone.indexOf ("source tag"), rebuild.gone.indexOf ("source look"));

    // The rebuilt looks need a paint of their own to attach before the second way of deleting
    // them, closing the editor, is tried.
    paneltest::snapshot (*matrix);
    Order closing;
    // Index 1 is VCF1 Res, as VCO1 Tune now comes before it.
    closing.watch (*matrix->getTargetTag (1), "target tag");
    closing.watch (*matrix->getTargetTagLook (1), "target look");
    closing.watch (*matrix->getSourceTag (1), "source tag");
    closing.watch (*matrix->getSourceTagLook (1), "source look");
    matrix.reset();
    ASSERT_EQ (closing.gone.size(), 4);
    EXPECT_LT (closing.gone.indexOf ("target tag"), closing.gone.indexOf ("target look"));
    EXPECT_LT (closing.gone.indexOf ("source tag"), closing.gone.indexOf ("source look"));
}

TEST_F (ModMatrix, LayoutFollowsTheRectsAndTagsWrapIntoAScrollingList)
{
    open();
    const int w = width, h = height;
    EXPECT_EQ (sources().getBounds(), juce::Rectangle<int> (0, (int) (0.025 * h), (int) (0.4 * w), (int) (0.975 * h)));
    EXPECT_EQ (targets().getBounds(), juce::Rectangle<int> ((int) (0.4 * w), (int) (0.025 * h), (int) (0.6 * w), (int) (0.975 * h)));
    auto& viewport = matrix->getTargetTagViewport();
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> ((int) (0.04 * w), (int) (0.105 * h), (int) (0.92 * w), (int) (0.105 * h)));
    EXPECT_EQ (matrix->getSourceTagStrip(), juce::Rectangle<int> ((int) (0.05 * w), (int) (0.225 * h), (int) (0.95 * w), (int) (0.06 * h)));
    // A lower child index is drawn further back, so an opened source list covers the tags instead
    // of being covered.
    EXPECT_LT (matrix->getIndexOfChildComponent (&viewport), matrix->getIndexOfChildComponent (&sources())) << "behind Sources";
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());

    // Every LFO1 destination: the tags wrap inside the viewport's width and the content grows.
    for (const auto& d : processor->modRoutingTable.findModRouting ("LFO1"))
        toggleTarget (d);
    // Cut to whole pixels in the same way as the bounds above, so the comparisons below can be
    // exact.
    const int gap = (int) (0.015 * w), tagHeight = (int) (0.045 * h);
    const int n = matrix->getNumTargetTags();
    ASSERT_EQ (n, processor->modRoutingTable.findModRouting ("LFO1").size());
    int rows = 1;
    for (int i = 0; i < n; ++i)
    {
        const auto b = matrix->getTargetTag (i)->getBounds();
        EXPECT_EQ (b.getHeight(), tagHeight);
        EXPECT_LE (b.getRight(), viewport.getWidth() - gap) << i;
        // A tag lower than the one before it starts a new row; tags within a row share their y.
        if (i > 0 && b.getY() > matrix->getTargetTag (i - 1)->getY())
        {
            ++rows;
            EXPECT_EQ (b.getX(), gap) << "a new row starts at the gap";
        }
    }
    EXPECT_GT (rows, 2);
    auto& content = matrix->getTargetTagsContent();
    // The content ends one gap below the last tag, so its height follows the number of rows and
    // decides whether scrolling is needed.
    EXPECT_EQ (content.getHeight(), matrix->getTargetTag (n - 1)->getBottom() + gap);
    EXPECT_GT (content.getHeight(), viewport.getHeight());
    EXPECT_EQ (viewport.getVerticalScrollBar().isVisible(), true);

    // Source tags: 2.5 x the text width, centred in the strip.
    matrix->onTargetTagClicked ("VCF1 Freq");
    ASSERT_EQ (matrix->getNumSourceTags(), 1);
    const auto strip = matrix->getSourceTagStrip();
    // The centring is vertical; the first tag starts at the strip's left edge.
    EXPECT_EQ (matrix->getSourceTag (0)->getBounds().getTopLeft(),
               juce::Point<int> (strip.getX(), strip.getY() + (strip.getHeight() - tagHeight) / 2));
}

TEST_F (ModMatrix, Snapshots)
{
    open();
    paneltest::saveSnapshot (paneltest::snapshot (*matrix), "matrix-closed");

    for (const char* d : { "VCO1 Tune", "VCF1 Freq", "VCF1 Res", "LFO2 AM", "Noise LPF" })
        toggleTarget (d);
    processor->setModConnection ("VELO", "VCF1 Res", true);
    processor->setModConnection ("WHEEL", "VCF1 Res", true);
    matrix->onTargetTagClicked ("VCF1 Res");
    paneltest::saveSnapshot (paneltest::snapshot (*matrix), "matrix-ticked-tags");

    targets().openPopup();
    const auto open = paneltest::snapshot (*matrix);
    // The images are saved for looking at; this is the one automatic check, and it just rules out
    // a blank picture.
    EXPECT_FALSE (paneltest::isUniform (open));
    paneltest::saveSnapshot (open, "matrix-targets-open");
    // Closed so that the last image shows the source list alone.
    targets().closePopup();

    sources().openPopup();
    paneltest::saveSnapshot (paneltest::snapshot (*matrix), "matrix-sources-open");
}

TEST_F (ModMatrix, ClicksThroughTheWindowOnTagsAndOutsideTheLists)
{
    if (! paneltest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    processor->setModConnection ("VELO", "VCF1 Res", true);
    open();
    toggleTarget ("VCF1 Res");
    // Created after the matrix was opened and a local, so it goes before the fixture's matrix
    // does.
    paneltest::ShownWindow window (*matrix, width, height);
    paneltest::Mouse mouse (window);
    paneltest::pump (50);

    // A target tag, then a source tag: the click that rebuilds the tags comes from the mouse.
    mouse.click (*matrix->getTargetTag (0));
    paneltest::pump (50);
    ASSERT_EQ (tagNames (true), juce::StringArray ({ "VELO", "LFO1" }));
    // The clicked button is itself replaced by the switch to VELO, so this also covers the posted
    // rebuild with a real mouse event in progress.
    mouse.click (*matrix->getSourceTag (0));
    paneltest::pump (50);
    EXPECT_EQ (processor->currentModSource, "VELO");
    EXPECT_EQ (matrix->getNumSourceTags(), 0);

    // An open list stays open while its amount knob is held, even with the pointer outside it.
    auto& view = window.window();
    targets().openPopup();
    paneltest::pump (50);
    auto& knob = targetRow ("VCF1 Res")->getKnob();
    // The mouse helper works in the window's coordinates, so the knob's centre is converted to
    // them.
    const auto onKnob = view.getLocalPoint (&knob, knob.getLocalBounds().getCentre());
    const juce::Point<int> outside (100, 400);
    mouse.move (onKnob);
    mouse.press (onKnob);
    // Moves the desktop's pointer while the press stays on the knob: the list has to look at what
    // is being held, not just at where the pointer is.
    juce::Desktop::setMousePosition (view.localPointToGlobal (outside));
    paneltest::pump (100);
    EXPECT_TRUE (targets().isPopupShowing()) << "held knob";
    mouse.release (onKnob);

    // A press outside both lists closes the open one within the watch's interval.
    mouse.move (outside);
    juce::Desktop::setMousePosition (view.localPointToGlobal (outside));
    // Kept pressed through the wait below, so the watch can find the button down outside the
    // lists. The knob was released before, or this press would not count as a new one.
    mouse.press (outside);
    paneltest::pump (100);
    EXPECT_FALSE (targets().isPopupShowing());
    mouse.release (outside);
}
