/*
 * Runs a header button and a popup whose rows are a filtered view of the items. New items and
 * typed text go through applyFilter, which recreates the rows. The selection is a separate set of
 * identifiers, so it survives filtering and is copied onto the rows by refreshTicks. A clicked row
 * reaches toggleItem, which updates ticks and header before it tells the owner. Marks and knob
 * bindings are read as rows are created, so the owner sets its callbacks and modes before calling
 * setItems.
 */
#include "gui/panels/MultiSelectDropdown.h"

namespace
{
constexpr int rowsPerView = 10;

// The search bar and the scroll bar in the face's colours, not the framework's blue-grey
// defaults: a dark window with a grey edge that turns amber while typing, a plate-coloured
// Clear key, a teal thumb (the matrix's accent).
void styleFrameworkParts (juce::TextEditor& search, juce::TextButton& clear, juce::Viewport& viewport)
{
    const juce::Colour window (0xff0d0f10), edge (0xff4a4e56), amber (0xffffb23e), text (0xffe8e2d4);
    search.setColour (juce::TextEditor::backgroundColourId, window);
    search.setColour (juce::TextEditor::outlineColourId, edge);
    search.setColour (juce::TextEditor::focusedOutlineColourId, amber);
    search.setColour (juce::TextEditor::textColourId, text);
    search.setColour (juce::TextEditor::highlightColourId, amber.withAlpha (0.35f));
    search.setColour (juce::CaretComponent::caretColourId, amber);

    clear.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2b2e33));
    clear.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff3a3e44));
    clear.setColour (juce::TextButton::textColourOffId, text);
    clear.setColour (juce::TextButton::textColourOnId, text);
    clear.setColour (juce::ComboBox::outlineColourId, edge);

    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff3ec6b8).withAlpha (0.8f));
    bar.setColour (juce::ScrollBar::trackColourId, window.withAlpha (0.6f));
}
} // namespace

MultiSelectDropdown::MultiSelectDropdown (const juce::String& name) : juce::Component (name)
{
    setOpaque (false);
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (false, true); // a closed list lets presses below its header through

    header.setLookAndFeel (&headerLook);
    header.addListener (this);
    addAndMakeVisible (header);

    addChildComponent (popup);
    searchBox.setTextToShowWhenEmpty ("Search...", juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    popup.addAndMakeVisible (searchBox);
    popup.addAndMakeVisible (clearButton);
    searchBox.addListener (this);
    clearButton.addListener (this);
    styleFrameworkParts (searchBox, clearButton, rowsViewport);

    if (usesViewport())
    {
        rowsViewport.setScrollBarsShown (true, false);
        // The false leaves ownership here: content is a member and the viewport must not delete
        // it.
        rowsViewport.setViewedComponent (&content, false);
        popup.addAndMakeVisible (rowsViewport);
    }
    else
    {
        popup.addAndMakeVisible (content);
    }

    setSearchDisabled (true);
}

MultiSelectDropdown::~MultiSelectDropdown()
{
    // Leaves the owner first, so that no press on it reaches the catcher during destruction.
    setOwner (nullptr);
    header.removeListener (this);
    clearButton.removeListener (this);
    searchBox.removeListener (this);
    // The content is detached and emptied before the rows are deleted, so neither the viewport nor
    // the content refers to a deleted component.
    rowsViewport.setViewedComponent (nullptr, false);
    content.removeAllChildren();
    rows.clear();
    header.setLookAndFeel (nullptr);
}

// The name given to the constructor decides the layout: "Sources", in any letter case, puts its
// rows straight into the popup without scrolling, other names get the viewport.
bool MultiSelectDropdown::usesViewport() const
{
    return ! getName().equalsIgnoreCase ("Sources");
}

//==============================================================================================
void MultiSelectDropdown::setSearchDisabled (bool disabled)
{
    searchDisabled = disabled;
    searchBox.setEnabled (! disabled);
    searchBox.setVisible (! disabled);
    clearButton.setVisible (! disabled);

    searchBox.removeListener (this);
    if (! disabled)
        searchBox.addListener (this);

    resized();
    repaint();
}

void MultiSelectDropdown::setAmountKnobsHidden (bool hidden)
{
    // Only read when rows are created, so it takes effect for the rows of the next setItems or
    // filter run.
    amountKnobsHidden = hidden;
    resized();
    repaint();
}

void MultiSelectDropdown::setItems (const juce::Array<Item>& newItems)
{
    items = newItems;
    // Kept index for index with items, so that each keystroke can search without lowering every
    // name again.
    lowerNames.clearQuick();
    for (const auto& item : items)
        lowerNames.add (item.second.toLowerCase());

    applyFilter();
    // A provisional size; resized below cuts the popup to the area under the header.
    popup.setSize (getWidth(), getHeight());
    layoutRows();
    resized();
    updateHeaderText();
}

// Does not call onSelectionChanged, so the owner can mirror its own state here, even from inside
// that callback, without a loop. Duplicate identifiers count once.
void MultiSelectDropdown::setSelectedIds (const juce::StringArray& ids)
{
    selected.clear();
    for (const auto& id : ids)
        selected.insert (id);

    refreshTicks();
    updateHeaderText();
}

// The set has no defined order, so callers must not read meaning into the order of the result.
juce::StringArray MultiSelectDropdown::getSelectedIds() const
{
    juce::StringArray result;
    for (const auto& id : selected)
        result.add (id);
    return result;
}

void MultiSelectDropdown::refreshMarks()
{
    if (! isItemMarked)
        return;

    for (auto* row : rows)
    {
        row->marked = isItemMarked (row->identifier);
        row->repaint();
    }
}

juce::String MultiSelectDropdown::displayNameOf (const juce::String& identifier) const
{
    for (const auto& item : items)
        if (item.first == identifier)
            return item.second;
    return {};
}

// With multiple choice, three selected items give "Target (3)". With single choice the text is the
// item's display name, led by " * " when it is marked, or "Target" when the identifier is not in
// the list.
void MultiSelectDropdown::updateHeaderText()
{
    juce::String text;

    if (! singleChoice)
    {
        text = selected.empty() ? juce::String ("Target") : "Target (" + juce::String ((int) selected.size()) + ")";
    }
    else if (selected.empty())
    {
        text = "Select...";
    }
    else
    {
        const auto id = *selected.begin();
        const auto name = displayNameOf (id);
        text = name.isEmpty() ? juce::String ("Target") : name;
        if (name.isNotEmpty() && isItemMarked && isItemMarked (id))
            text = " * " + text;
    }

    header.setButtonText (text);
}

void MultiSelectDropdown::setOwner (juce::Component* newOwner)
{
    // The safe pointer turns null when the owner is deleted first, so the listener is removed only
    // from a living component.
    if (owner != nullptr)
        owner->removeMouseListener (&outsideClickCatcher);

    owner = newOwner;

    // The true also delivers presses on the owner's nested children, not just on its bare
    // background.
    if (owner != nullptr)
        owner->addMouseListener (&outsideClickCatcher, true);
}

//==============================================================================================
void MultiSelectDropdown::toggleItem (const juce::String& identifier)
{
    if (singleChoice)
    {
        // Choosing the current item again keeps it selected and still notifies the owner.
        selected.clear();
        selected.insert (identifier);
    }
    else if (selected.erase (identifier) == 0)
    {
        selected.insert (identifier);
    }

    refreshTicks();
    updateHeaderText();

    // The callback may rebuild what the owner shows; this dropdown and its rows stay.
    juce::Component::SafePointer<MultiSelectDropdown> self (this);
    if (onSelectionChanged)
        onSelectionChanged (getSelectedIds());

    if (self != nullptr && singleChoice && isPopupShowing())
        closePopup();
}

void MultiSelectDropdown::clearSelection()
{
    selected.clear();
    refreshTicks();
    updateHeaderText();

    juce::Component::SafePointer<MultiSelectDropdown> self (this);
    if (onSelectionChanged)
        onSelectionChanged ({});
    // The callback may have deleted this dropdown; its members must not be touched then.
    if (self == nullptr)
        return;

    searchBox.clear(); // also forgets the text's undo history
    searchBox.repaint();
    // Brings back all rows, now that the query is empty.
    applyFilter();
}

void MultiSelectDropdown::openPopup()
{
    // buttonClicked toggles the popup, so without this test an open list would be closed.
    if (! isPopupShowing())
        buttonClicked (&header);
}

void MultiSelectDropdown::closePopup()
{
    if (isPopupShowing())
        buttonClicked (&header);
}

void MultiSelectDropdown::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
    {
        clearSelection();
        return;
    }

    if (button != &header)
        return;

    popup.setVisible (! popup.isVisible());

    if (popup.isVisible())
    {
        const int wanted = highlightedIndex;
        highlightedIndex = -2; // forces the highlight to be drawn again
        // With rows but no highlight so far, the wanted -1 is clamped to row 0.
        setHighlightedIndex (rows.isEmpty() ? -1 : wanted);
        updateHeaderText();
        // Must follow setVisible: resized lays out the list only while the popup is visible.
        resized();

        if (focusSearch && searchBox.isVisible() && searchBox.isShowing())
            searchBox.grabKeyboardFocus();
        else if (isShowing())
            grabKeyboardFocus();
    }
    else if (isShowing())
    {
        // Takes the focus back from the search field, so that keys still reach the dropdown after
        // closing.
        grabKeyboardFocus();
    }
}

void MultiSelectDropdown::textEditorTextChanged (juce::TextEditor&)
{
    applyFilter();
    popup.setSize (getWidth(), getHeight());
    layoutRows();
    resized();
    clampHighlight();
    repaint();
    scrollIntoView (highlightedIndex);
}

//==============================================================================================
void MultiSelectDropdown::applyFilter()
{
    // Matches anywhere in the name, ignoring case and outer spaces: of Cutoff, Resonance and
    // Reverb, " RE " keeps items 1 and 2, which become rows 0 and 1.
    const auto query = searchBox.getText().trim().toLowerCase();

    filtered.clearQuick();
    for (int i = 0; i < items.size(); ++i)
        if (query.isEmpty() || lowerNames[i].contains (query))
            filtered.add (i);

    rebuildRows();
    // The new rows are not highlighted yet; -2 equals no valid index, so row 0 is drawn even if it
    // was the highlight before.
    highlightedIndex = -2;
    setHighlightedIndex (rows.isEmpty() ? -1 : 0);
}

void MultiSelectDropdown::rebuildRows()
{
    content.removeAllChildren();
    rows.clear();

    for (int i = 0; i < filtered.size(); ++i)
    {
        const auto& item = items.getReference (filtered[i]);
        // The row gets its position in the filtered list, which is what highlighting and scrolling
        // count in, not its position in items.
        auto* row = rows.add (new Row (item, [this] (const juce::String& id) { onRowClicked (id); },
                                       [this] (int index) { onRowHovered (index); }, i));
        row->knobHidden = amountKnobsHidden;
        row->singleChoice = singleChoice ? 1 : 0;
        row->marked = isItemMarked ? isItemMarked (item.first) : false;

        // The attachment belongs to the row, so each rebuild drops the old bindings and makes new
        // ones for the rows now listed.
        if (! amountKnobsHidden && parameterTree != nullptr && getAmountParamId)
            row->bind (*parameterTree, getAmountParamId (item.first), isUnipolarItem ? isUnipolarItem (item.first) : false);

        content.addAndMakeVisible (row);
    }

    layoutRows();
    // New rows start unticked; this restores their ticks from the selection.
    refreshTicks();
}

void MultiSelectDropdown::layoutRows()
{
    const int vh = std::max (1, rowsViewport.getHeight());
    const int vw = std::max (1, rowsViewport.getWidth());
    // Ten rows fill the view: 245 pixels give rows of 24, and 25 such rows make the content 600
    // high.
    rowHeight = std::max (vh / rowsPerView, 1);

    content.setBounds (content.getX(), content.getY(), vw, std::max (vh, rows.size() * rowHeight));
    for (int i = 0; i < rows.size(); ++i)
        rows[i]->setBounds (0, i * rowHeight, content.getWidth(), rowHeight);
}

void MultiSelectDropdown::refreshTicks()
{
    for (auto* row : rows)
    {
        const bool tick = selected.count (row->identifier) > 0;
        if (tick != row->ticked)
        {
            row->ticked = tick;
            row->repaint();
        }
    }
}

void MultiSelectDropdown::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const juce::Rectangle<int> headerBounds ((int) (0.01 * w), 0, w, (int) (0.07 * h));
    header.setBounds (headerBounds);
    headerLook.setDrawArea ((float) headerBounds.getWidth(), (float) headerBounds.getHeight(), (float) headerBounds.getWidth(),
                            (float) headerBounds.getHeight(), (float) headerBounds.getWidth() * 0.5f,
                            (float) headerBounds.getHeight() * 0.5f);

    const int t = std::min (h, headerBounds.getHeight());
    popup.setBounds (0, t, w, h - t);

    if (popup.isVisible())
    {
        const int pw = popup.getWidth();
        const int ph = popup.getHeight();
        int s = 0;

        if (! searchDisabled)
        {
            s = std::min (ph, searchBarHeightCap);
            // At a width of 200 the search field takes 140 pixels and the Clear key the other 60.
            const int sw = std::min (pw, (int) (0.7 * w));
            searchBox.setBounds (0, 0, sw, s);
            clearButton.setBounds (sw, 0, pw - sw, s);
        }

        // Set even when the viewport is not shown, because layoutRows takes its width and height
        // from it.
        rowsViewport.setBounds (0, s, pw, ph - s);
        // Without a viewport the content lies directly in the popup and has to be moved below the
        // search bar here.
        if (! usesViewport())
            content.setTopLeftPosition (0, s);

        layoutRows();
        clampHighlight();
        scrollIntoView (highlightedIndex);
    }

    updateHeaderText();
}

//==============================================================================================
void MultiSelectDropdown::setHighlightedIndex (int index)
{
    // An empty list is handled apart, since jlimit needs an upper limit no lower than 0; -1 then
    // means no highlight.
    const int clamped = rows.isEmpty() ? -1 : juce::jlimit (0, rows.size() - 1, index);
    if (clamped == highlightedIndex)
        return;

    highlightedIndex = clamped;
    for (auto* row : rows)
    {
        row->highlighted = row->getIndex() == highlightedIndex;
        row->repaint();
    }
    scrollIntoView (highlightedIndex);
    repaint();
}

// Acts only when the highlight is out of range: with 3 rows left, index 7 becomes 2.
void MultiSelectDropdown::clampHighlight()
{
    const int clamped = rows.isEmpty() ? -1 : juce::jlimit (0, rows.size() - 1, highlightedIndex);
    if (clamped != highlightedIndex)
    {
        highlightedIndex = -2;
        setHighlightedIndex (clamped);
    }
}

void MultiSelectDropdown::scrollIntoView (int index)
{
    if (index < 0 || ! usesViewport())
        return;

    const int top = index * rowHeight;
    const int bottom = top + rowHeight;
    const int y = rowsViewport.getViewPositionY();
    const int vh = rowsViewport.getHeight();

    // Scrolls just far enough to show the whole row. With 24 pixel rows in a 240 pixel view at the
    // top, row 12 ends at 312 and moves the view to 72; going back to row 2 moves it to 48.
    if (top < y)
        rowsViewport.setViewPosition (0, top);
    else if (bottom > y + vh)
        rowsViewport.setViewPosition (0, bottom - vh);
}

int MultiSelectDropdown::pageSize() const noexcept
{
    if (rowHeight < 1)
        return 4;
    // One row less than fits, so a page jump keeps a row in common: 240 / 24 - 1 = 9. A very low
    // view still moves by one.
    return std::max (rowsViewport.getHeight() / rowHeight - 1, 1);
}
