// The editor menu: its items, the user guides and the preset folder through the desktop
// opener, the warning for a missing guide, the default size, and the menu's own look.
#include "EditorTestFixture.h"
#include "platform/Files.h"
#include "platform/SystemOpener.h"

#include <cmath>

using EditorTest::EditorFixture;
namespace H = EditorHarness;

namespace
{
// Records what would have been started instead of starting it.
struct RecordingRunner
{
    // One entry for each command, holding the program and its arguments as separate strings.
    // Declared before scope, so the runner that writes into it is destroyed first.
    std::vector<juce::StringArray> calls;
    // Takes the place of the real command runner for as long as this object lives. The lambda
    // keeps this, so a RecordingRunner must stay where it was created. Returning true reports the
    // command as started.
    platform::ScopedCommandRunner scope { [this] (const juce::StringArray& args) { calls.push_back (args); return true; } };
};

juce::File productFolder()
{
    return platform::sharedDocumentsFolder().getChildFile ("Brisel Devices").getChildFile ("KOLVO");
}

struct GuideCase
{
    int menuId;
    const char* fileName;
};

// Ids 3 to 14, each used once. They must agree with the ids in the expected menu text below, where
// the files ending in _D belong to the Dark submenus and the others to Print.
const GuideCase guideCases[] = {
    { 6, "KOLVO User Guide-EN_D.pdf" },  { 7, "KOLVO User Guide-DE_D.pdf" },  { 8, "KOLVO User Guide-JA_D.pdf" },
    { 3, "KOLVO User Guide-EN.pdf" },    { 4, "KOLVO User Guide-DE.pdf" },    { 5, "KOLVO User Guide-JA.pdf" },
    { 12, "KOLVO Quick Guide-EN_D.pdf" }, { 13, "KOLVO Quick Guide-DE_D.pdf" }, { 14, "KOLVO Quick Guide-JA_D.pdf" },
    { 9, "KOLVO Quick Guide-EN.pdf" },   { 10, "KOLVO Quick Guide-DE.pdf" },  { 11, "KOLVO Quick Guide-JA.pdf" },
};

// "name=id" for items, "name[...]" for submenus, in order.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        // Submenus are described recursively. A "!" is added to an item that is disabled or
        // ticked, so an expected text without one also states that every plain item is enabled and
        // unticked.
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            parts.add (item.text + "[" + describe (*item.subMenu) + "]");
        else
            parts.add (item.text + "=" + juce::String (item.itemID) + (item.isEnabled && ! item.isTicked ? "" : "!"));
    }
    return parts.joinIntoString (",");
}
} // namespace

TEST_F (EditorFixture, TheMenuHoldsAboutManualsDefaultSizeAndPresetFolder)
{
    auto editor = openEditor();
    EXPECT_EQ (describe (editor->createMenu()),
               "About=1,"
               "Manuals[EN[Dark[User Guide=6,Quick Guide=12],Print[User Guide=3,Quick Guide=9]],"
               "DE[Dark[User Guide=7,Quick Guide=13],Print[User Guide=4,Quick Guide=10]],"
               "JA[Dark[User Guide=8,Quick Guide=14],Print[User Guide=5,Quick Guide=11]]],"
               "Set Default Size=15,Open Preset Folder=16");
}

TEST_F (EditorFixture, AMissingGuideShowsANonModalWarning)
{
    // Installed before the editor opens, so no menu action can start a real program during the
    // test.
    RecordingRunner runner;
    auto editor = openEditor();

    for (const auto& guide : guideCases)
    {
        const auto file = productFolder().getChildFile ("User Guides").getChildFile (guide.fileName);
        EXPECT_EQ (editor->manualFileForItem (guide.menuId), file) << guide.fileName;
        // A precondition: a guide left behind by another test would lead to the opening path
        // instead of the warning.
        ASSERT_FALSE (file.exists());

        editor->handleMenuResult (guide.menuId);
        auto* warning = editor->getWarningWindow();
        ASSERT_NE (warning, nullptr) << guide.fileName;
        EXPECT_TRUE (warning->isVisible());
        EXPECT_EQ (warning->getName(), "WARNING");
        // The warning must not block, so handleMenuResult returns and the loop can go on to the
        // next guide.
        EXPECT_FALSE (warning->isCurrentlyModal());
        auto* text = dynamic_cast<juce::Label*> (warning->getContentComponent());
        ASSERT_NE (text, nullptr);
        EXPECT_EQ (text->getText(), "File does not exist!");
    }

    // Checked once after the loop, so it covers all twelve guides.
    EXPECT_TRUE (runner.calls.empty());
}

TEST_F (EditorFixture, AnExistingGuideOpensWithTheDesktopWithoutAShell)
{
    RecordingRunner runner;
    auto editor = openEditor();

    for (const auto& guide : guideCases)
    {
        const auto file = productFolder().getChildFile ("User Guides").getChildFile (guide.fileName);
        // An empty file will do, as only its presence decides between opening and warning. create
        // also makes the missing parent folders.
        ASSERT_TRUE (file.create().wasOk());
        // Cleared for each guide so that the count of 1 below belongs to this menu item alone.
        runner.calls.clear();

        editor->handleMenuResult (guide.menuId);
        ASSERT_EQ (runner.calls.size(), 1u) << guide.fileName;
        // The whole argument list is compared. The path contains spaces and must arrive as one
        // argument, without quotes or splitting.
        EXPECT_EQ (runner.calls[0], (juce::StringArray { "xdg-open", file.getFullPathName() }));
        EXPECT_EQ (editor->getWarningWindow(), nullptr);
        // Removed again because the test for missing guides requires that none of them exists.
        file.deleteFile();
    }
}

TEST_F (EditorFixture, OpenPresetFolderOpensItOnlyWhenItExists)
{
    RecordingRunner runner;
    auto editor = openEditor();
    const auto presets = productFolder().getChildFile ("Presets");
    ASSERT_TRUE (presets.isDirectory());   // the processor made it with the Default preset

    editor->handleMenuResult (PluginEditor::openPresetFolderItem);
    ASSERT_EQ (runner.calls.size(), 1u);
    EXPECT_EQ (runner.calls[0], (juce::StringArray { "xdg-open", presets.getFullPathName() }));

    // Renamed rather than deleted, so the Default preset inside survives. The File object presets
    // is only a path and goes on naming the old place, which is now absent.
    const auto moved = presets.getSiblingFile ("Presets-away");
    ASSERT_TRUE (presets.moveFileTo (moved));
    editor->handleMenuResult (PluginEditor::openPresetFolderItem);
    // Still the one call from before: with the folder gone nothing is started, and unlike a
    // missing guide it brings up no warning.
    EXPECT_EQ (runner.calls.size(), 1u);
    EXPECT_EQ (editor->getWarningWindow(), nullptr);
    // Put back because other tests read the Default preset from this folder.
    ASSERT_TRUE (moved.moveFileTo (presets));
}

TEST_F (EditorFixture, SetDefaultSizeWritesTheSizeIntoTheStateAndTheDefaultPreset)
{
    auto editor = openEditor();
    // A size unlike the design size of 1033 x 654, so values that were never written cannot pass.
    editor->setSize (1200, 760);
    editor->handleMenuResult (PluginEditor::setDefaultSizeItem);

    EXPECT_EQ ((int) extra (names::editorWidthKey), 1200);
    EXPECT_EQ ((int) extra (names::editorHeightKey), 760);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (productFolder().getChildFile ("Presets/Default.KLVPreset").loadFileAsData (bytes));
    // The preset is XML inside JUCE's binary wrapping, which has to be taken off before the
    // entries can be read.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (xml, nullptr);
    // Stays 0 when no entry has the width key, so a missing entry fails the comparison below.
    double width = 0.0;
    for (auto* child : xml->getChildWithTagNameIterator (names::extraChildType))
        if (child->getStringAttribute ("id") == names::editorWidthKey)
            width = child->getDoubleAttribute ("value");
    EXPECT_EQ (width, 1200.0);

    // Later instances of this test run start from the design size again.
    processor->storeDefaultSize (1033.0f, 654.0f);
}

TEST_F (EditorFixture, TheMenuButtonShowsTheMenuAtAFontOfTheWindowsHeight)
{
    auto editor = openEditor();
    H::Window window (*editor);
    auto& button = editor->getMenuButton();
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (975, 5, 22, 24));

    auto& desktop = juce::Desktop::getInstance();
    // Taken before the click, so that a higher count afterwards means the menu's window has been
    // added to the desktop.
    const int windowsBefore = desktop.getNumComponents();
    window.click (button.getBounds().getCentre().toFloat());
    // The menu need not be open when click returns, so the count is polled for up to a second.
    EXPECT_TRUE (H::waitUntil ([&] { return desktop.getNumComponents() > windowsBefore; }, 1000)) << "no menu window";
    // 5 percent of the editor's height: 0.05 x 654 = 32.7.
    EXPECT_FLOAT_EQ (editor->getMenuLook().menuFontHeight, 0.05f * 654.0f);

    // The menu uses the editor's menu look.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        // Windows from the earlier count upwards are taken to be the new ones; those below it
        // belong to the editor or were open before.
        if (auto* c = desktop.getComponent (i); i >= windowsBefore && c != nullptr)
        {
            // Compares addresses: the menu has to use the editor's own look object, not just one
            // of the same kind.
            EXPECT_EQ (&c->getLookAndFeel(), &editor->getMenuLook());
        }
    }

    // The menu uses a look that belongs to the editor, so it is closed, and the messages are run,
    // before the editor goes.
    juce::PopupMenu::dismissAllActiveMenus();
    H::pump (50);
}

TEST (PopupMenuLook, ItemSizesFollowTheFontHeight)
{
    PopupMenuLookAndFeel look;
    look.menuFontHeight = 32.7f;
    int w = 0, h = 0;

    // A separator gets a fixed 50 x 8, whatever the standard height of 40 and the font height say.
    look.getIdealPopupMenuItemSize ({}, true, 40, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 8);

    // A standard height of 0 leaves the font alone to decide: 0.6 x 32.7 = 19.62, rounded up to
    // 20.
    look.getIdealPopupMenuItemSize ("Open Preset Folder", false, 0, w, h);
    EXPECT_EQ (h, 20);   // ceil (0.6 x 32.7)
    juce::AttributedString text;
    text.append ("Open Preset Folder", juce::Font());
    juce::TextLayout layout;
    // A width limit far beyond any item keeps the text on one line, so getWidth is its full
    // length.
    layout.createLayout (text, 1.0e6f);
    // The text is measured in the default font and then scaled by 0.035 x 32.7 = 1.1445, with 30
    // added: a text 100 wide would give 144.45, rounded up to 145.
    EXPECT_EQ (w, (int) std::ceil (0.035 * 32.7f * layout.getWidth() + 30.0));

    look.getIdealPopupMenuItemSize ("About", false, 30, w, h);
    EXPECT_EQ (h, 30);   // never below the standard item height
}
