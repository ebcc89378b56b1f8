// Loading through the browser: every road (click, double click, keys, arrows), the order the
// arrows walk, the name a loaded file carries, files that cannot be loaded, stored names that
// lead outside the presets root, and a list that repaints without reading the disk.
#include "BrowserFixture.h"
#include "platform/FileMoves.h"

using namespace BrowserTest;

namespace
{
struct Road
{
    const char* name;
    std::function<void (BrowserFixture&)> act; // loads "Bass/Warm" somehow
    bool closesBrowser;
};

class LoadRoads : public BrowserFixture, public ::testing::WithParamInterface<Road>
{
};
} // namespace

TEST_P (LoadRoads, LoadTheSoundAndTheFilesOwnName)
{
    writePreset ("Bass/Cold", 11.0f);
    writePreset ("Bass/Warm", 42.0f, "Somewhere/Else");
    writePreset ("Bass/Zero", 77.0f);
    open();
    ASSERT_EQ (plate(), 0.0f);
    ASSERT_EQ (storedName(), "Default");

    GetParam().act (*this);
    H::pump (50);

    EXPECT_EQ (plate(), 42.0f) << GetParam().name;
    EXPECT_EQ (storedName(), "Bass/Warm") << "the file's own place names it, not what it stored";
    EXPECT_EQ (shownName(), "Warm");
    EXPECT_EQ (manager().getCurrentPresetFile(), preset ("Bass/Warm"));
    EXPECT_FALSE (modified());
    EXPECT_EQ (manager().isBrowserVisible(), ! GetParam().closesBrowser);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

INSTANTIATE_TEST_SUITE_P (
    Browser, LoadRoads,
    ::testing::Values (
        Road { "Click", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.openBrowser();
                   road.clickFolder (road.root.getChildFile ("Bass"));
                   road.clickRow ("Warm"); }, false },
        Road { "DoubleClick", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.openBrowser();
                   road.clickFolder (road.root.getChildFile ("Bass"));
                   road.window->doubleClick (road.rowPoint (road.rowOf ("Warm"))); }, true },
        Road { "DownKey", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.openBrowser();
                   road.clickFolder (road.root.getChildFile ("Bass"));
                   road.clickRow ("Cold");
                   road.keyTo (road.list(), juce::KeyPress (juce::KeyPress::downKey)); }, false },
        Road { "UpKey", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.openBrowser();
                   road.clickFolder (road.root.getChildFile ("Bass"));
                   road.clickRow ("Zero");
                   road.keyTo (road.list(), juce::KeyPress (juce::KeyPress::upKey)); }, false },
        Road { "ReturnOnASelectedRow", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.openBrowser();
                   road.clickFolder (road.root.getChildFile ("Bass"));
                   road.list().selectRow (road.rowOf ("Warm")); // selected, not loaded
                   road.list().grabKeyboardFocus();
                   road.keyTo (road.list(), juce::KeyPress (juce::KeyPress::returnKey)); }, true },
        Road { "RightKeyInTheTree", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.openBrowser();
                   road.clickFolder (road.root.getChildFile ("Bass"));
                   road.list().selectRow (road.rowOf ("Warm"));
                   road.tree().grabKeyboardFocus();
                   road.keyTo (road.tree(), juce::KeyPress (juce::KeyPress::rightKey)); }, false },
        Road { "NextArrow", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.setExtra (names::presetNameKey, "Bass/Cold");
                   road.manager().updatePresetNameDisplay();
                   road.click (road.manager().getNextButton()); }, true },
        Road { "PreviousArrow", [] (BrowserFixture& f) {
                   auto& road = static_cast<LoadRoads&> (f);
                   road.setExtra (names::presetNameKey, "Bass/Zero");
                   road.manager().updatePresetNameDisplay();
                   road.click (road.manager().getPreviousButton()); }, true }),
    [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================================
class Browser : public BrowserFixture
{
};

TEST_F (Browser, ArrowsWalkTheFolderInListOrderDefaultFirstAndStopAtBothEnds)
{
    writePreset ("b", 2.0f);
    writePreset ("A", 1.0f);
    writePreset ("c", 3.0f);
    writePreset (".hidden", 9.0f);
    writePreset ("Pads/inside", 8.0f);
    open();

    const juce::StringArray forward { "A", "b", "c", "c" };
    for (const auto& expected : forward)
    {
        click (manager().getNextButton());
        EXPECT_EQ (shownName(), expected);
    }
    EXPECT_EQ (plate(), 3.0f);

    const juce::StringArray back { "b", "A", "Default", "Default" };
    for (const auto& expected : back)
    {
        click (manager().getPreviousButton());
        EXPECT_EQ (shownName(), expected);
    }
    EXPECT_EQ (plate(), 0.0f);
    EXPECT_TRUE (warnings.isEmpty());
}

TEST_F (Browser, UpAndDownStopAtTheEndsAndAnEmptyFolderLoadsNothing)
{
    writePreset ("One/x", 1.0f);
    writePreset ("One/y", 2.0f);
    root.getChildFile ("Empty").createDirectory();
    open();
    openBrowser();
    clickFolder (root.getChildFile ("One"));
    clickRow ("y");
    keyTo (list(), juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (storedName(), "One/y");
    keyTo (list(), juce::KeyPress (juce::KeyPress::upKey));
    keyTo (list(), juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (storedName(), "One/x");

    clickFolder (root.getChildFile ("Empty"));
    EXPECT_EQ (manager().getListModel().getNumRows(), 0);
    list().grabKeyboardFocus();
    keyTo (list(), juce::KeyPress (juce::KeyPress::downKey));
    tree().grabKeyboardFocus();
    keyTo (tree(), juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_EQ (storedName(), "One/x");
    EXPECT_EQ (plate(), 1.0f);
}

//==============================================================================================
// A file that is no state of this synthesizer: reported, and the sound, the name and the mark
// stay; the list points at the loaded preset again.
TEST_F (Browser, AnUnreadablePresetIsReportedAndLeavesSoundNameAndMark)
{
    writePreset ("Good", 33.0f);
    const auto good = bytesOf (preset ("Good"));

    juce::MemoryOutputStream otherType;
    juce::XmlElement ("SOMETHING").writeTo (otherType);
    juce::MemoryBlock otherBinary;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OTHERSTATE"), otherBinary);

    struct Bad
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const Bad cases[] = {
        { "Empty", {} },
        { "Garbage", juce::MemoryBlock ("\x01\x02garbage\xff", 11) },
        { "PlainXml", otherType.getMemoryBlock() },
        { "AnotherType", otherBinary },
        { "Truncated", juce::MemoryBlock (good.getData(), good.getSize() / 2) },
    };

    for (const auto& c : cases)
    {
        preset (c.name).create(); // replaceWithData would delete a file given no bytes
        if (c.bytes.getSize() > 0)
            preset (c.name).replaceWithData (c.bytes.getData(), c.bytes.getSize());
        ASSERT_TRUE (preset (c.name).existsAsFile()) << c.name;
    }

    open();
    openBrowser();
    clickRow ("Good");
    ASSERT_EQ (plate(), 33.0f);
    ASSERT_TRUE (H::waitUntil ([&] { return ! manager().editorRefreshPending; })); // the editor's refresh after the load
    setPlate (50.0f); // an edit not yet saved
    processor->presetModifiedMark = true;

    for (const auto& c : cases)
    {
        warnings.clear();
        clickRow (c.name);
        EXPECT_EQ (warnings.size(), 1) << c.name;
        EXPECT_TRUE (warnings[0].startsWith ("Load Preset|")) << warnings[0];
        EXPECT_EQ (plate(), 50.0f) << c.name;
        EXPECT_EQ (storedName(), "Good") << c.name;
        EXPECT_EQ (shownName(), "Good") << c.name;
        EXPECT_TRUE (modified()) << c.name;
        EXPECT_EQ (list().getSelectedRow(), rowOf ("Good")) << c.name << ": never shown as loaded";
    }

    // The arrows step over it rather than stopping in front of it.
    warnings.clear();
    setExtra (names::presetNameKey, "AnotherType");
    manager().updatePresetNameDisplay();
    click (manager().getNextButton());
    EXPECT_EQ (storedName(), "Good");
    EXPECT_EQ (plate(), 33.0f);
    EXPECT_EQ (warnings.size(), 1);
}

// A state from elsewhere may name a preset outside the root; the browser never follows it.
TEST_F (Browser, AStoredNameNeverLeadsTheBrowserOutsideTheRoot)
{
    const auto outside = root.getParentDirectory().getParentDirectory().getChildFile ("x.KLVPreset");
    writePreset ("A", 5.0f);
    preset ("A").copyFileTo (outside);
    const auto outsideBytes = bytesOf (outside);

    for (const juce::String hostile : { "../../x", "..\\..\\x", "A/../../../x", "/tmp/x", "Bass/../../../x" })
    {
        setExtra (names::presetNameKey, hostile);
        open();
        SCOPED_TRACE (hostile.toStdString());

        EXPECT_EQ (manager().getCurrentPresetFile(), juce::File());
        openBrowser();
        EXPECT_TRUE (platform::isSameOrInside (manager().getListModel().getCurrentFolder(), root));
        EXPECT_EQ (manager().getListModel().indexOfFile (outside), -1);

        // Ctrl+S asks rather than writing anywhere.
        keyTo (list(), juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0));
        EXPECT_TRUE (manager().getOverwriteQuestion().isVisible());
        EXPECT_EQ (bytesOf (outside), outsideBytes);

        // ">" starts inside the root, at its first row.
        manager().setBrowserVisible (false);
        click (manager().getNextButton());
        EXPECT_EQ (storedName(), "Default");
        EXPECT_EQ (bytesOf (outside), outsideBytes);

        window.reset();
        editor.reset();
    }
    outside.deleteFile();
}

// Painting the list takes its rows from the cached listing.
TEST_F (Browser, ARepaintOfTheListReadsNoFolder)
{
    for (int i = 0; i < 40; ++i)
        writePreset ("Many/p" + juce::String (i), (float) i);
    // A folder changed within the last two seconds is read again on every look (its stamp may
    // not show a change made in the same clock tick); an older one is read once.
    H::pump (2100);
    open();
    openBrowser();
    clickFolder (root.getChildFile ("Many"));
    ASSERT_EQ (manager().getListModel().getNumRows(), 40);

    const int scans = manager().getListCache().getScanCount();
    for (int i = 0; i < 5; ++i)
    {
        list().repaint();
        H::pump (30);
        H::snapshot (list());
    }
    EXPECT_EQ (manager().getListCache().getScanCount(), scans);

    // A change on disk shows up without a click.
    writePreset ("Many/new", 1.0f);
    EXPECT_TRUE (H::waitUntil ([&] { return rowOf ("new") >= 0; }, 3000));
}

// A link to an ancestor is shown but never listed: the tree stays finite.
TEST_F (Browser, ALinkBackToAnAncestorKeepsTheTreeFinite)
{
    writePreset ("Loop/Inner", 1.0f);
    ASSERT_TRUE (root.createSymbolicLink (root.getChildFile ("Loop/back"), true));
    ASSERT_TRUE (root.getChildFile ("Loop").createSymbolicLink (root.getChildFile ("Loop/self"), true));
    open();
    openBrowser();

    int items = 0;
    MTreeView::forEachItem (tree().getRootItem(), [&] (MTreeViewItem&, int) { ++items; });
    EXPECT_EQ (items, 6) << "hidden top, favourites, root, Loop, back, self";
    auto* back = treeItem (root.getChildFile ("Loop/back"));
    ASSERT_NE (back, nullptr);
    EXPECT_TRUE (back->loopsBack);
    EXPECT_FALSE (back->mightContainSubItems());
    EXPECT_EQ (back->getNumSubItems(), 0);

    // Still a folder to look into: its presets are listed.
    clickFolder (root.getChildFile ("Loop/back"));
    EXPECT_GE (rowOf ("Default"), 0);
}
