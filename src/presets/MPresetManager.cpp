// The manager's construction, layout, painting, name display and modified mark.
#include "presets/MPresetManager.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "platform/XdgFolders.h"
#include "presets/PresetNames.h"

namespace
{
// An empty File, meaning the documents folder is unknown, is passed on unchanged; the constructor
// tests for it before it derives the favourites folder.
juce::File makePresetsRoot()
{
    auto root = platform::presetsRootFolder();
    if (root != juce::File() && ! root.isDirectory())
        root.createDirectory();
    return root;
}

// The bottom row, left to right.
constexpr const char* bottomRowTexts[] = { "New Folder", "Save", "Save as", "Rename", "Delete", "Close" };
} // namespace

// Members are built in the order the class declares them, not the order written here. presetsRoot,
// settingsFile, settings, favourites and listCache must therefore stay declared ahead of the
// members that are built from them.
MPresetManager::MPresetManager (PluginProcessor& p)
    : processor (p),
      presetsRoot (makePresetsRoot()),
      favouritesFolder (presetsRoot == juce::File() ? juce::File() : presetsRoot.getChildFile ("FAV")),
      settingsFile (platform::openPresetSettings()),
      settings (settingsFile.get()),
      favourites (settings, platform::settingsLockFile (platform::presetSettingsFile())),
      operations (presetsRoot, &favourites),
      session (p, presetsRoot),
      listModel (listCache, favourites, presetsRoot)
{
    // A file operation that reports a change invalidates the cache the list model reads through,
    // so the list does not go on showing the old listing.
    operations.onChanged = [this] { listCache.invalidate(); };
    // Starting a timer that is already running begins its wait again, so clearing the mark
    // repeatedly keeps putting off the restart done in timerCallback.
    session.onModifiedCleared = [this] { startTimer (modifiedTimerRestart, modifiedQuietMs); };

    // The tree: every folder open unless the user closes it.
    tree.setDefaultOpenness (true);
    tree.setLookAndFeel (&treeLook);
    tree.setRootItemVisible (false);
    tree.operations = &operations;
    tree.onDropped = [this] (const presets::OperationResult& r, const juce::File& target) { onDropped (r, target); };
    rebuildTree ({});

    // The list: the root's presets, then the stored favourites.
    favourites.load();
    listModel.listBox = &list;
    listModel.onPresetClicked = [this] (const juce::File& f) { onPresetClicked (f); };
    listModel.onPresetDoubleClicked = [this] (const juce::File& f) { onPresetDoubleClicked (f); };
    listModel.onFavouritesChanged = [this] (const juce::File& f) { onFavouritesChanged (f); };
    // The rows are filled before the model is attached, so the list's first update already sees
    // the root's presets.
    listModel.setFolder (presetsRoot);
    list.setModel (&listModel);
    list.updateContent();

    addAndMakeVisible (tree);
    addAndMakeVisible (list);

    // Both background ids are set on both views; each view reads only its own, so the loop needs
    // no cases.
    for (auto* c : std::initializer_list<juce::Component*> { &tree, &list })
    {
        c->setColour (juce::TreeView::backgroundColourId, juce::Colour (0xe6000000));
        c->setColour (juce::ListBox::backgroundColourId, juce::Colour (0xe6000000));
        c->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xa6f5f5f5));
    }
    // The scroll bars take their colours from the views' looks unless given their own.
    for (auto* bar : { &list.getVerticalScrollBar(), &list.getHorizontalScrollBar(), &tree.getViewport()->getVerticalScrollBar(),
                       &tree.getViewport()->getHorizontalScrollBar() })
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xa6f5f5f5));

    // Rows are as wide as the column: nothing to scroll sideways.
    tree.getViewport()->setScrollBarsShown (true, false);

    list.onListKey = [this] (const juce::KeyPress& k) { onListKey (k); };
    tree.onTreeKey = [this] (const juce::KeyPress& k) { onTreeKey (k); };

    // Buttons.
    juce::ToggleButton* bottomRow[] = { &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton };
    // The buttons are paired with bottomRowTexts by index, so both arrays must keep the same
    // length and order. resized() lays the buttons out from a third list in that same order.
    for (size_t i = 0; i < std::size (bottomRow); ++i)
        bottomRow[i]->setButtonText (bottomRowTexts[i]);

    newFolderButton.onClick = [this] { createNewFolder(); };
    saveButton.onClick = [this] { onSaveClicked(); };
    saveAsButton.onClick = [this] { onSaveAsButton(); };
    renameButton.onClick = [this] { onRenameClicked(); };
    deleteButton.onClick = [this] { onDeleteClicked(); };
    closeButton.onClick = [this] { setBrowserVisible (false); };
    nameButton.onClick = [this] { onPresetNameClicked(); };

    // The buttons become children before the inline panels do, so an open panel lies on top
    // wherever they overlap.
    setupButton (newFolderButton, newFolderLook);
    setupButton (deleteButton, deleteLook);
    setupButton (renameButton, renameLook);
    setupButton (closeButton, closeLook);
    setupButton (previousButton, previousLook);
    setupButton (nextButton, nextLook);
    setupButton (nameButton, nameLook);
    setupButton (saveButton, saveLook);
    setupButton (saveAsButton, saveAsLook);

    // Inline panels, stacked in this order.
    for (auto* panel : std::initializer_list<juce::Component*> { &overwriteQuestion, &deleteQuestion, &renameNotice, &renamePanel, &saveAsPanel })
        addChildComponent (panel);

    overwriteQuestion.onConfirm = [this] { overwritePreset (overwriteTarget.file); };
    overwriteQuestion.onCancel = [this] { overwriteQuestion.setVisible (false); resized(); };
    deleteQuestion.onConfirm = [this] { deleteSelected(); };
    deleteQuestion.onCancel = [this] { deleteQuestion.setVisible (false); resized(); };
    renameNotice.onConfirm = [this] { renamePanel.setVisible (false); renameNotice.setVisible (false); };
    // A copy of the handler above: either answer closes both the notice and the rename panel.
    renameNotice.onCancel = renameNotice.onConfirm;
    renamePanel.onSave = [this] (const juce::String& text) { renameSelected (text); };
    renamePanel.onCancel = [this] { renamePanel.setVisible (false); resized(); };
    saveAsPanel.onSave = [this] (const juce::String& text) { saveNewPreset (text); };
    saveAsPanel.onCancel = [this] { saveAsPanel.setVisible (false); repaint(); };
    renamePanel.getEditor().setLookAndFeel (&editorLook);
    saveAsPanel.getEditor().setLookAndFeel (&editorLook);

    setWantsKeyboardFocus (true);
    addKeyListener (this);
    setOpaque (false);
    // Clicks on the manager's own empty area fall through to whatever lies behind it, while its
    // children still receive theirs. Without this the hidden browser would block the editor
    // underneath.
    setInterceptsMouseClicks (false, true);
    list.setMultipleSelectionEnabled (false);
    list.setClickingTogglesRowSelection (false);

    // dotTimer keeps running for as long as the manager lives; modifiedTimerRestart stops itself
    // the first time it fires.
    startTimer (dotTimer, dotRepaintMs);
    startTimer (modifiedTimerRestart, modifiedQuietMs);

    // Runs after every child has been added and hides the browser's parts one by one, so the name,
    // previous and next buttons stay visible. It also calls resized(), which at this point may see
    // a size of zero.
    setBrowserVisible (false);

    // A project saved with the dot showing shows it again.
    processor.presetModifiedMark.store (processor.getStateValue (names::modifiedMarkKey, names::extraChildType).toString().getIntValue() != 0);
    updatePresetNameDisplay();
}

// Takes the object apart in dependency order: the views let go of their model, root item and looks
// before those are destroyed.
MPresetManager::~MPresetManager()
{
    list.setModel (nullptr);
    listModel.onPresetDoubleClicked = nullptr;
    // The tree view does not own its root item, so it must drop the pointer before superRoot
    // deletes the items.
    tree.setRootItem (nullptr);
    tree.setLookAndFeel (nullptr);
    superRoot.reset();
    renamePanel.getEditor().setLookAndFeel (nullptr);
    saveAsPanel.getEditor().setLookAndFeel (nullptr);

    for (auto* b : std::initializer_list<juce::Button*> { &newFolderButton, &deleteButton, &renameButton, &closeButton, &previousButton,
                                                          &nextButton, &nameButton, &saveButton, &saveAsButton })
        b->setLookAndFeel (nullptr);

    // Settings are saved with a delay after a change, so one made just before closing is written
    // out here.
    if (settings != nullptr)
        settings->saveIfNeeded();
}

// The button keeps only a pointer to the look, which is why the destructor clears it again. The
// manager is also registered as a listener, in addition to any onClick set on the button.
void MPresetManager::setupButton (juce::Button& button, LAFs::ButtonLAF& look)
{
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    addAndMakeVisible (button);
    button.addListener (this);
}

bool MPresetManager::hasExtraStateTree (const juce::ValueTree& state)
{
    return state.getChildWithName (juce::Identifier (names::extraChildType)).isValid();
}

bool MPresetManager::isInlinePanelVisible() const noexcept
{
    return overwriteQuestion.isVisible() || deleteQuestion.isVisible() || renameNotice.isVisible() || renamePanel.isVisible()
        || saveAsPanel.isVisible();
}

//==============================================================================================
void MPresetManager::updatePresetNameDisplay()
{
    // A stored name that leads outside the presets root (a state from elsewhere) is shown,
    // but designates no file: the browser never follows it.
    const auto name = session.getDisplayName();

    // With no stored name, the button text, shownName and currentPresetFile keep their earlier
    // values.
    if (name.isNotEmpty())
    {
        shownName = name;
        nameButton.setButtonText (name);
        currentPresetFile = session.getStoredPresetFile();
    }

    repaint();
}

void MPresetManager::clearModifiedIndicator()
{
    session.clearModifiedMark();
    repaint();
}

// Takes the name straight from the file instead of asking the session as updatePresetNameDisplay
// does. The editor and matrix are not refreshed here; the two flags only record that a refresh is
// due.
void MPresetManager::nameStored (const juce::File& file)
{
    editorRefreshPending = true;
    matrixRefreshPending = true;
    currentPresetFile = file;
    shownName = presets::baseNameOf (file);
    nameButton.setButtonText (shownName);
    repaint();
}

void MPresetManager::timerCallback (int timerID)
{
    if (timerID == dotTimer)
    {
        // The mark is an atomic in the processor and sends no message when it changes, so the
        // dot's square is repainted on every tick to pick it up.
        const int s = dotSize();
        repaint (nameButton.getX(), nameButton.getY(), s, s);

        // A folder changed on disk by someone else shows up while the browser is open; one
        // stat of the shown folder, the rows are read again only when it changed.
        if (isBrowserVisible() && listModel.getCurrentFolder() != juce::File() && ! listModel.isShowingFavourites())
        {
            // Remembered as a file, not as a row number, because a new listing can shift the rows;
            // selectRowOf then finds it again.
            const auto before = selectedFile();
            if (listModel.refresh())
            {
                list.updateContent();
                selectRowOf (before);
            }
        }
    }
    else if (timerID == modifiedTimerRestart)
    {
        // Stopped first, which makes this a single shot: once the wait is over, the processor's
        // own timer 0 runs again at 1000 ms.
        stopTimer (modifiedTimerRestart);
        processor.startTimer (0, 1000);
    }
}

//==============================================================================================
void MPresetManager::setBrowserVisible (bool show)
{
    for (auto* c : std::initializer_list<juce::Component*> { &tree, &list, &newFolderButton, &renameButton, &closeButton, &saveAsButton,
                                                             &saveButton, &deleteButton, &overwriteQuestion, &deleteQuestion,
                                                             &renameNotice, &renamePanel, &saveAsPanel })
        c->setVisible (show);

    // paint() reads this value; at 0 its fill is fully transparent, so the closed browser dims
    // nothing.
    dimAlpha = show ? 0.7f : 0.0f;
    repaint();
    resized();
}

int MPresetManager::dotSize() const
{
    return (int) ((float) nameButton.getHeight() / 2.5f);
}

void MPresetManager::layoutHeaderButton (juce::Button& button, float x, float w)
{
    const float W = (float) getWidth();
    // x and w are measured on a header 1033 units wide: at that width the name button starts at
    // 225 and is 590 wide, and at half the width both halve. The height multiplies before it
    // divides, since 25 / 327 alone would be 0 in integers; a height of 654 gives 50.
    button.setBounds ((int) (x * 0.5f * W / 516.5f), 0, (int) (w * 0.5f * W / 516.5f), getHeight() * 25 / 327);
}

void MPresetManager::resized()
{
    const int W = getWidth(), H = getHeight();

    layoutHeaderButton (nameButton, 225.0f, 590.0f);
    layoutHeaderButton (previousButton, 166.0f, 62.0f);
    layoutHeaderButton (nextButton, 812.0f, 62.0f);
    // Read only after the name button has been laid out. This height also sets the top edge of the
    // tree and list and the height of the bottom row, so a height of 654 leaves them 654 - 2 * 50
    // = 554.
    const int N = nameButton.getHeight();

    for (auto* panel : std::initializer_list<juce::Component*> { &overwriteQuestion, &deleteQuestion, &renameNotice, &renamePanel, &saveAsPanel })
        panel->setBounds ((int) (0.1 * W), (int) (0.3 * H), (int) (0.8 * W), (int) (0.4 * H));

    tree.setBounds (0, N, (int) (0.5 * W), H - 2 * N);
    list.setBounds ((int) (0.5 * W), N, (int) (0.5 * W), H - 2 * N);

    const int indent = (int) (0.03 * W);
    if (indent != tree.getIndentSize())
        tree.setIndentSize (indent);

    // Comes after the indent is set, because item widths are computed from it.
    layoutTreeItems();

    // At least 1, since the constructor can get here while the height is still zero.
    list.setRowHeight (juce::jmax (1, (int) (0.08 * H)));
    list.updateContent();

    juce::Button* bottomRow[] = { &newFolderButton, &saveButton, &saveAsButton, &renameButton, &deleteButton, &closeButton };
    // Each position is scaled from the full width and then cut to an integer, so rounding does not
    // add up: at a width of 1000 the third button starts at 333, not at 2 * 166 = 332.
    for (int i = 0; i < (int) std::size (bottomRow); ++i)
        bottomRow[i]->setBounds ((int) ((float) W / 6.0f * (float) i), H - N, W / 6, N);

    // One text height for the whole row, the largest at which every text keeps clear of its
    // neighbours ("New Folder" is the widest).
    const float room = 0.8f * (float) (W / 6);
    // The height only ever shrinks in the loop, so a text that has already passed still fits at
    // the end. A text 200 wide with room for 160 scales it by 0.8.
    float textHeight = 0.8f * (float) N;
    for (const char* text : bottomRowTexts)
        if (const float natural = juce::Font (juce::jmax (0.1f, textHeight)).getStringWidthFloat (text); natural > room && natural > 0.0f)
            textHeight *= room / natural;
    for (auto* look : { &newFolderLook, &saveLook, &saveAsLook, &renameLook, &deleteLook, &closeLook })
        look->setTextHeight (textHeight);
}

void MPresetManager::layoutTreeItems()
{
    const int W = getWidth(), H = getHeight();
    // A negative indent size is not a usable width, so 8 stands in for it.
    const int indent = tree.getIndentSize() < 0 ? 8 : tree.getIndentSize();
    bool changed = false;

    MTreeView::forEachItem (tree.getRootItem(), [&] (MTreeViewItem& item, int depth)
    {
        // Deeper items are wider by one indent per level: with a width of 1000 and an indent of
        // 30, an item at depth 2 is 300 + 60 = 360 wide.
        const int height = (int) (0.08 * H), width = (int) (0.3 * W) + indent * depth;
        changed = changed || item.itemHeight != height || item.itemWidth != width;
        item.itemHeight = height;
        item.itemWidth = width;
    });

    // The tree is told only when some item's size differs, which spares it a new layout on every
    // call. The root is checked because the view may not have one.
    if (changed && tree.getRootItem() != nullptr)
        tree.getRootItem()->treeHasChanged();
}

void MPresetManager::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (dimAlpha));
    // Starts a tenth of the way down and keeps the full height, so the part below the component is
    // clipped and the top strip stays undimmed.
    g.fillRect (juce::Rectangle<int> (0, (int) (0.1 * getHeight()), getWidth(), getHeight()));
}

// Drawn after the children, since the name button would otherwise cover the dot at its top left
// corner.
void MPresetManager::paintOverChildren (juce::Graphics& g)
{
    const int N = nameButton.getHeight();

    if (isBrowserVisible())
    {
        g.setColour (juce::Colour (0xb2d3d3d3));
        // The frame has the full height but starts at N, so its bottom edge is clipped and only
        // the top and side lines show.
        g.drawRect (juce::Rectangle<int> (0, N, getWidth(), getHeight()), 1);
    }

    if (processor.presetModifiedMark.load())
    {
        const float d = (float) N / 2.5f;
        g.setColour (juce::Colour (0xffff0000));
        g.fillEllipse ((float) nameButton.getX(), (float) nameButton.getY(), d, d);
    }
}
