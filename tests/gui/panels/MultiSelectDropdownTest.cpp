// The multi-select dropdown on its own: rows, search, keys, header text, single and multiple
// choice, Clear, amount knobs bound to parameters, and the outside-click catcher.
#include "gui/panels/MultiSelectDropdown.h"
#include "gui/panels/PanelTestSupport.h"

#include "core/ModRoutingTable.h"
#include "core/PluginProcessor.h"

#include <map>

namespace
{
// Ids and shown names differ on purpose ("id3" against "Item 3"): a pair's first half is what
// selections and reports carry, its second half is what the search and the header use. A count of
// 0 gives an empty list, for tests that supply their own items.
juce::Array<MultiSelectDropdown::Item> numberedItems (int count)
{
    juce::Array<MultiSelectDropdown::Item> items;
    for (int i = 0; i < count; ++i)
        items.add ({ "id" + juce::String (i), "Item " + juce::String (i) });
    return items;
}

// Tests call build first, and may call it again for another configuration; the reports list is not
// emptied in between. The dropdown's callback writes to this fixture, so TearDown drops the
// dropdown while the owner and the reports still exist.
struct MultiSelectDropdownTest : paneltest::GuiTest
{
    // An owner the size of an editor holding the dropdown, as the matrix editor does.
    void build (const juce::String& name, int count, bool single, bool search)
    {
        // On a second build the assignment destroys the previous dropdown, and a JUCE component
        // leaves its parent when it is destroyed, so the owner does not collect old ones.
        dropdown = std::make_unique<MultiSelectDropdown> (name);
        dropdown->singleChoice = single;
        dropdown->setSearchDisabled (! search);
        // Each report becomes one comma-joined entry. An emptied selection therefore adds an empty
        // entry, which a test can tell from no report at all.
        dropdown->onSelectionChanged = [this] (const juce::StringArray& s)
        {
            reports.add (s.joinIntoString (","));
        };
        owner.addAndMakeVisible (*dropdown);
        owner.setSize (600, 500);
        // The strip from x = 0 to 100 stays bare, which gives the click test a spot on the owner
        // that is outside the dropdown.
        dropdown->setBounds (100, 0, 400, 500);
        dropdown->setOwner (&owner);
        dropdown->setItems (numberedItems (count));
    }

    void TearDown() override { dropdown.reset(); }

    juce::Component owner;
    std::unique_ptr<MultiSelectDropdown> dropdown;
    juce::StringArray reports;
};
} // namespace

// With the search off the list gets all the height below the 35 pixel header: 500 - 35 = 465, and
// 465 / 10 = 46 in whole pixels. Ten rows end at 460, so the last one is fully visible and 5
// pixels stay over.
TEST_F (MultiSelectDropdownTest, TenRowsFillTheListEachATenth)
{
    for (const char* name : { "Sources", "Targets" })
    {
        build (name, 10, true, false);
        dropdown->openPopup();
        ASSERT_TRUE (dropdown->isPopupShowing());
        const int listHeight = dropdown->getPopup().getHeight();
        EXPECT_EQ (listHeight, 500 - 35);
        EXPECT_EQ (dropdown->getRowHeight(), listHeight / 10) << name;
        for (int i = 0; i < 10; ++i)
        {
            auto* row = dropdown->getRow (i);
            EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, i * (listHeight / 10), 400, listHeight / 10)) << name;
            // The row's area is converted to the popup's coordinates, because a row's own position
            // is relative to the component that holds the rows.
            EXPECT_LE (dropdown->getPopup().getLocalArea (row, row->getLocalBounds()).getBottom(), listHeight) << "visible";
        }
        EXPECT_EQ (dropdown->getHeaderButton().getBounds(), juce::Rectangle<int> (4, 0, 400, 35));
    }
}

TEST_F (MultiSelectDropdownTest, SearchKeepsMatchingRowsInOrderAndHighlightsTheFirst)
{
    // The destinations come from the real routing table, so the expected matches are worked out
    // from the same list rather than written down, and the test holds when destinations are added.
    ModRoutingTable table;
    build ("Targets", 0, false, true);
    juce::Array<MultiSelectDropdown::Item> items;
    for (const auto& d : table.findModRouting ("LFO1"))
        items.add ({ d, d });
    dropdown->setItems (items);
    dropdown->openPopup();

    dropdown->getSearchBox().setText ("vcf");
    // A text editor delivers its text change through the message loop, so the row count is only
    // meaningful after pumping.
    paneltest::pump (50);

    juce::StringArray expected;
    for (const auto& item : items)
        if (item.second.containsIgnoreCase ("VCF"))
            expected.add (item.first);
    // Without this guard an empty expectation would equal an empty list, and the test would pass
    // without having matched anything.
    ASSERT_FALSE (expected.isEmpty());
    ASSERT_EQ (dropdown->getNumRows(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (dropdown->getRow (i)->identifier, expected[i]);
    EXPECT_EQ (dropdown->getHighlightedIndex(), 0);

    dropdown->getSearchBox().setText ("");
    paneltest::pump (50);
    EXPECT_EQ (dropdown->getNumRows(), items.size());

    dropdown->getSearchBox().setText ("no such thing");
    paneltest::pump (50);
    EXPECT_EQ (dropdown->getNumRows(), 0);
    // With no rows the highlight is -1, so an index of 0 always means that a first row exists.
    // handleNavKey returns whether it used the key: Down has nowhere to go and is refused, while
    // Escape still closes the list.
    EXPECT_EQ (dropdown->getHighlightedIndex(), -1);
    EXPECT_FALSE (dropdown->handleNavKey (juce::KeyPress (juce::KeyPress::downKey))) << "no rows: only Escape is used";
    EXPECT_TRUE (dropdown->handleNavKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dropdown->isPopupShowing());
}

TEST_F (MultiSelectDropdownTest, KeysMoveTheHighlightAndToggle)
{
    build ("Targets", 25, false, false);
    EXPECT_FALSE (dropdown->handleNavKey (juce::KeyPress (juce::KeyPress::downKey))) << "closed: no key is used";
    dropdown->openPopup();

    struct Step { int key; int expected; };
    // Opening highlights row 0 and a page is 9 rows, so Page Down gives 9, 18, and then 27 limited
    // to 24, the last of 25 rows. Page Up from 23 gives 14. Up at row 0 and Down at row 24 stay
    // where they are: the highlight does not wrap, yet the key still counts as used.
    const Step steps[] = {
        { juce::KeyPress::pageDownKey, 9 }, { juce::KeyPress::pageDownKey, 18 }, { juce::KeyPress::pageDownKey, 24 },
        { juce::KeyPress::upKey, 23 },      { juce::KeyPress::pageUpKey, 14 },   { juce::KeyPress::homeKey, 0 },
        { juce::KeyPress::upKey, 0 },       { juce::KeyPress::endKey, 24 },      { juce::KeyPress::downKey, 24 },
    };
    for (const auto& s : steps)
    {
        EXPECT_TRUE (dropdown->handleNavKey (juce::KeyPress (s.key)));
        EXPECT_EQ (dropdown->getHighlightedIndex(), s.expected) << "key " << s.key;
    }
    EXPECT_EQ (dropdown->pageSize(), 9);

    const auto& view = dropdown->getRowsViewport();
    // Both sides are in the pixels of the scrolled content: row 24 starts at 24 row heights, and
    // the view must not have scrolled past that point.
    EXPECT_GE (24 * dropdown->getRowHeight(), view.getViewPositionY()) << "the highlight is scrolled into view";

    // Return and Space both toggle the highlighted row. In multiple choice the list stays open
    // after the first, so Space acts on the same row again and the two reports are the tick and
    // then the empty selection.
    EXPECT_TRUE (dropdown->handleNavKey (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (dropdown->getRow (24)->ticked);
    EXPECT_TRUE (dropdown->handleNavKey (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (dropdown->getRow (24)->ticked);
    EXPECT_EQ (reports, juce::StringArray ({ "id24", "" }));
    // A letter is reported as unused, which leaves it free for other key handling.
    EXPECT_FALSE (dropdown->handleNavKey (juce::KeyPress ('a')));
}

// Multiple choice shows a count once something is selected; single choice shows the selected
// item's name instead. Selecting from code stays silent, so an owner can load a selection without
// triggering its own change handler.
TEST_F (MultiSelectDropdownTest, HeaderText)
{
    build ("Targets", 5, false, false);
    EXPECT_EQ (dropdown->getHeaderText(), "Target");
    dropdown->setSelectedIds ({ "id1", "id3" });
    EXPECT_EQ (dropdown->getHeaderText(), "Target (2)");
    EXPECT_TRUE (reports.isEmpty()) << "setting the selection reports nothing";

    build ("Sources", 5, true, false);
    EXPECT_EQ (dropdown->getHeaderText(), "Select...");
    dropdown->setSelectedIds ({ "id2" });
    EXPECT_EQ (dropdown->getHeaderText(), "Item 2");
    // Assigning the callback does not notify the dropdown, so the header must be refreshed by hand
    // before the mark appears in front of the name.
    dropdown->isItemMarked = [] (const juce::String& id) { return id == "id2"; };
    dropdown->updateHeaderText();
    EXPECT_EQ (dropdown->getHeaderText(), " * Item 2");
    // No item carries this id, so there is no name to show and the header falls back to its
    // general text.
    dropdown->setSelectedIds ({ "gone" });
    EXPECT_EQ (dropdown->getHeaderText(), "Target");
}

TEST_F (MultiSelectDropdownTest, ClicksThroughTheWindow)
{
    // The clicks are sent through a window on screen, so a machine without a display skips this
    // test; the toggling itself is also covered by tests that call the dropdown directly.
    if (! paneltest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    build ("Sources", 6, true, false);
    paneltest::ShownWindow window (owner, 600, 500);
    dropdown->setBounds (100, 0, 400, 500);
    paneltest::Mouse mouse (window);
    paneltest::pump (50);

    mouse.click (dropdown->getHeaderButton());
    paneltest::pump (30);
    ASSERT_TRUE (dropdown->isPopupShowing());

    // Single choice: the clicked row alone is ticked, reported, and the list closes.
    mouse.click (*dropdown->getRow (3));
    paneltest::pump (30);
    // Exactly one entry: opening the list from the header reported nothing, and the row click
    // reported once.
    EXPECT_EQ (reports, juce::StringArray ({ "id3" }));
    EXPECT_FALSE (dropdown->isPopupShowing());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (dropdown->getRow (i)->ticked, i == 3);

    // A press elsewhere on the owner closes an open list; a press in the list does not.
    mouse.click (dropdown->getHeaderButton());
    paneltest::pump (30);
    ASSERT_TRUE (dropdown->isPopupShowing());
    // At x = 50 the press lands left of the dropdown, which starts at 100, so it hits the owner
    // and not the list.
    mouse.click ({ 50, 300 });
    paneltest::pump (30);
    EXPECT_FALSE (dropdown->isPopupShowing());
}

TEST_F (MultiSelectDropdownTest, ClearUnticksEverythingAndEmptiesTheSearch)
{
    build ("Targets", 8, false, true);
    dropdown->openPopup();
    // toggleItem takes the id, not a row number, and reports after each call while the list stays
    // open.
    dropdown->toggleItem ("id1");
    dropdown->toggleItem ("id5");
    EXPECT_EQ (reports.size(), 2);
    EXPECT_EQ (dropdown->getSelectedIds().size(), 2);

    dropdown->getSearchBox().setText ("Item 5");
    paneltest::pump (50);
    // Only "Item 5" is left as a row, so the ticked id1 is hidden when Clear is pressed. It must
    // be unticked all the same, which means that Clear works on the whole selection and not just
    // on the visible rows.
    ASSERT_EQ (dropdown->getNumRows(), 1);

    dropdown->getClearButton().triggerClick();
    // triggerClick posts the click instead of running it at once, so the effects are visible only
    // after pumping.
    paneltest::pump (50);
    // Clear adds a single report for both removed ticks, and emptying the search adds none.
    EXPECT_EQ (reports.size(), 3);
    EXPECT_EQ (reports[2], "") << "an empty selection is reported";
    EXPECT_TRUE (dropdown->getSelectedIds().isEmpty());
    EXPECT_TRUE (dropdown->getSearchBox().getText().isEmpty());
    // All eight rows must be back before the loop below, which reads every row by index.
    EXPECT_EQ (dropdown->getNumRows(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE (dropdown->getRow (i)->ticked);
}

TEST_F (MultiSelectDropdownTest, AmountKnobsBindToTheirParametersAndPressesOnThemDoNotToggle)
{
    PluginProcessor processor;
    build ("Targets", 0, false, true);
    dropdown->setAmountKnobsHidden (false);
    dropdown->parameterTree = &processor.getValueTreeState();
    // Two ways to stay unbound are covered: "none" is given no parameter id at all, while
    // "Nowhere" gets an id for which the processor has no parameter. The lookups and the parameter
    // tree are in place before setItems creates the rows.
    dropdown->getAmountParamId = [] (const juce::String& d) { return d == "none" ? juce::String() : makeModAmountParamID ("WHEEL", d); };
    dropdown->isUnipolarItem = [] (const juce::String& d) { return d == "VCA OUT"; };
    juce::Array<MultiSelectDropdown::Item> items;
    for (const char* d : { "VCF1 Freq", "VCA OUT", "Nowhere", "none" })
        items.add ({ d, d });
    dropdown->setItems (items);
    dropdown->openPopup();

    auto* freq = dropdown->getRow (0);
    EXPECT_TRUE (freq->isBound());
    EXPECT_FALSE (freq->isUnipolar());
    EXPECT_TRUE (dropdown->getRow (1)->isUnipolar());
    EXPECT_FALSE (dropdown->getRow (2)->isBound()) << "no such parameter: shown, unbound";
    EXPECT_TRUE (dropdown->getRow (2)->getKnob().isVisible());
    EXPECT_FALSE (dropdown->getRow (3)->isBound());

    auto& knob = freq->getKnob();
    // The knob takes the right 45 percent of the row with a tenth of the height free above and
    // below. In a row 400 wide it spans x = 220 to 400, which leaves the left part for row clicks.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> ((int) (0.55 * freq->getWidth()), (int) (0.1 * freq->getHeight()),
                                                       (int) (0.45 * freq->getWidth()), (int) (0.8 * freq->getHeight())));
    EXPECT_EQ (knob.getMinimum(), -1000.0);
    // The synchronous notification makes the binding write the parameter before the next line
    // reads it. The raw value is in the knob's own units, so -400 arrives as -400 and not as a
    // share of the range.
    knob.setValue (-400.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.getValueTreeState().getRawParameterValue (makeModAmountParamID ("WHEEL", "VCF1 Freq"))->load(), -400.0f);

    // The binding checks above run everywhere; only the mouse part needs a display.
    if (paneltest::haveDisplay())
    {
        paneltest::ShownWindow window (owner, 600, 500);
        dropdown->setBounds (100, 0, 400, 500);
        paneltest::pump (50);
        paneltest::Mouse mouse (window);
        const double before = knob.getValue();
        // On the picture, at the knob's left; its value label lies to the right of it.
        const auto centre = window.window().getLocalPoint (&knob, juce::Point<int> (knob.getHeight() / 2, knob.getHeight() / 2)).toFloat();
        // Screen y grows downwards, so -60 is a drag upwards, which must raise the value.
        window.events().drag (centre, centre + juce::Point<float> (0.0f, -60.0f));
        paneltest::pump (30);
        EXPECT_GT (knob.getValue(), before) << "a drag on the knob turns it";
        EXPECT_FALSE (freq->ticked) << "a press on the knob is not a row click";
        // Five pixels from the row's left edge is well clear of the knob, which begins at 55
        // percent of the width, so this press counts as a row click.
        mouse.click (window.window().getLocalPoint (freq, juce::Point<int> (5, freq->getHeight() / 2)));
        paneltest::pump (30);
        EXPECT_TRUE (freq->ticked);
    }
}

TEST_F (MultiSelectDropdownTest, LooksOutliveWhatTheyDraw)
{
    // Records the order in which the header button, its look, a row's knob and its look go.
    struct Order : juce::ComponentListener
    {
        // JUCE calls this from the component's destructor, so the order of the entries is the
        // order of destruction. The map turns the pointer into a label, since the component can no
        // longer be asked much at that point.
        void componentBeingDeleted (juce::Component& c) override { gone.add (names[&c]); }
        std::map<juce::Component*, juce::String> names;
        juce::StringArray gone;
    } order;

    build ("Targets", 2, false, false);
    dropdown->setAmountKnobsHidden (false);
    // The items are set again after the knobs were switched on, so the watched row is one created
    // with knobs enabled.
    dropdown->setItems (numberedItems (2));
    auto watch = [&] (juce::Component& c, const char* name)
    {
        order.names[&c] = name;
        c.addComponentListener (&order);
    };
    // The looks are components as well as looks, which lets the same listener see them go.
    watch (dropdown->getHeaderButton(), "header");
    watch (dropdown->getHeaderLook(), "header look");
    watch (dropdown->getRow (0)->getKnob(), "knob");
    watch (dropdown->getRow (0)->getKnobLook(), "knob look");

    // The dropdown is destroyed inside the test, while the listener is still alive to record it;
    // the later reset in TearDown then finds nothing to do.
    dropdown.reset();
    // A component must not be left pointing at a look that is already gone, so each look has to be
    // destroyed after the component that draws with it.
    EXPECT_LT (order.gone.indexOf ("knob"), order.gone.indexOf ("knob look"));
    EXPECT_LT (order.gone.indexOf ("header"), order.gone.indexOf ("header look"));
    // indexOf gives -1 for a missing entry, and -1 is below any real index, so the two comparisons
    // alone could pass with a label missing. Four entries mean that all four were recorded.
    EXPECT_EQ (order.gone.size(), 4);
}
