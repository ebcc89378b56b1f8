// The editor menu: About, the user guides, the default size and the preset folder.
#include "gui/PluginEditor.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "gui/FaceBlur.h"
#include "platform/Files.h"
#include "platform/SystemOpener.h"

namespace
{
// Builds the editor's popup menu, maps each chosen item id to an action, and finds the PDF guides
// on disk. Clicking the menu button builds a fresh menu and shows it asynchronously, and the
// result comes back later through handleMenuResult. Guide ids are resolved by two tables that have
// to agree: languageMenus gives the ids placed in the submenus, and manualTable ties the same ids
// to file names. findManualFiles has to fill manualFiles before a guide is picked, because the
// lookup returns whatever is stored there. A guide that cannot be found ends in a small warning
// window owned by the editor.
const char* const makerFolder = "Brisel Devices";

// Which guide each Manuals item opens, in the order of manualFiles.
struct ManualEntry
{
    int menuId;
    const char* guide;
    const char* language;
    bool dark;
};

// Row i describes manualFiles[i], so the table needs twelve rows like the array. Each id from 3 to
// 14 appears once, which matches the firstManualItem to lastManualItem range that handleMenuResult
// tests.
constexpr ManualEntry manualTable[] = {
    { 6, " User Guide-", "EN", true },    { 7, " User Guide-", "DE", true },    { 8, " User Guide-", "JA", true },
    { 3, " User Guide-", "EN", false },   { 4, " User Guide-", "DE", false },   { 5, " User Guide-", "JA", false },
    { 12, " Quick Guide-", "EN", true },  { 13, " Quick Guide-", "DE", true },  { 14, " Quick Guide-", "JA", true },
    { 9, " Quick Guide-", "EN", false },  { 10, " Quick Guide-", "DE", false }, { 11, " Quick Guide-", "JA", false },
};

// The Manuals submenu per language: (dark user, dark quick, print user, print quick) ids.
struct LanguageMenu
{
    const char* language;
    int ids[4];
};

// These ids must match manualTable: the DE row's 7 is the dark German user guide there, and its 10
// the print quick guide.
constexpr LanguageMenu languageMenus[] = {
    { "EN", { 6, 12, 3, 9 } },
    { "DE", { 7, 13, 4, 10 } },
    { "JA", { 8, 14, 5, 11 } },
};

// An empty result means there is no shared documents folder; callers have to test for it. Whether
// the returned folder exists is not checked here.
juce::File productFolder()
{
    const auto documents = platform::sharedDocumentsFolder();

    if (documents == juce::File())
        return {};

    return documents.getChildFile (makerFolder).getChildFile (names::productFolderName);
}

// The warning's content: the one line, centred.
class WarningText : public juce::Label
{
public:
    WarningText() : juce::Label ({}, "File does not exist!")
    {
        // The dialog takes its initial size from its content, so this sets how large the warning
        // opens.
        setSize (300, 200);
        setJustificationType (juce::Justification::centred);
        setColour (juce::Label::textColourId, juce::Colour (0xfff5f5f5));
    }
};
} // namespace

//==============================================================================
void PluginEditor::findManualFiles()
{
    const auto folder = productFolder();

    for (size_t i = 0; i < manualFiles.size(); ++i)
    {
        if (folder == juce::File())
        {
            manualFiles[i] = juce::File();
            continue;
        }

        const auto& entry = manualTable[i];
        // For the second row this gives the product name followed by " User Guide-DE_D.pdf"; the
        // print version of the same guide ends in "DE.pdf". The file's presence is tested when it
        // is opened, not here.
        const auto name = names::productFolderName + entry.guide + entry.language + (entry.dark ? "_D.pdf" : ".pdf");
        manualFiles[i] = folder.getChildFile ("User Guides").getChildFile (name);
    }
}

juce::File PluginEditor::manualFileForItem (int itemId) const
{
    for (size_t i = 0; i < manualFiles.size(); ++i)
        if (manualTable[i].menuId == itemId)
            return manualFiles[i];

    return {};
}

juce::PopupMenu PluginEditor::createManualsMenu (int darkUserGuideId, int darkQuickGuideId,
                                                 int printUserGuideId, int printQuickGuideId)
{
    juce::PopupMenu dark, print, menu;
    dark.addItem (darkUserGuideId, "User Guide");
    dark.addItem (darkQuickGuideId, "Quick Guide");
    print.addItem (printUserGuideId, "User Guide");
    print.addItem (printQuickGuideId, "Quick Guide");
    menu.addSubMenu ("Dark", dark);
    menu.addSubMenu ("Print", print);
    return menu;
}

juce::PopupMenu PluginEditor::createMenu()
{
    juce::PopupMenu manuals;

    for (const auto& language : languageMenus)
        manuals.addSubMenu (language.language,
                            createManualsMenu (language.ids[0], language.ids[1], language.ids[2], language.ids[3]));

    juce::PopupMenu menu;
    // Every id added below is non-zero, because JUCE reports 0 when a menu is dismissed without a
    // choice.
    menu.setLookAndFeel (&menuLook);
    menu.addItem (aboutItem, "About");
    menu.addSubMenu ("Manuals", manuals);
    menu.addItem (setDefaultSizeItem, "Set Default Size");
    menu.addItem (openPresetFolderItem, "Open Preset Folder");
    return menu;
}

void PluginEditor::buttonClicked (juce::Button* button)
{
    if (button != &menuButton)
        return;

    // The text scales with the window: at a height of 654 pixels the font height is 32.7.
    menuLook.menuFontHeight = 0.05f * (float) getHeight();

    // The menu outlives this call, and the host may close the editor while it is open; the safe
    // pointer then turns null and the result is dropped.
    juce::Component::SafePointer<PluginEditor> safeThis (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                                [safeThis] (int result)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->handleMenuResult (result);
                                });
}

// A dismissed menu gives 0, which matches no branch, so nothing happens.
void PluginEditor::handleMenuResult (int itemId)
{
    if (itemId == aboutItem)
    {
        pluginProcessor.updateWrapperInfo();
        showAboutWindow();
    }
    else if (itemId >= firstManualItem && itemId <= lastManualItem)
    {
        openManual (manualFileForItem (itemId));
    }
    else if (itemId == setDefaultSizeItem)
    {
        // Two sizes are kept: the processor gets the editor's, and the panel writes its own into
        // the state.
        pluginProcessor.storeDefaultSize ((float) getWidth(), (float) getHeight());
        mainPanel.storeEditorSize();
    }
    else if (itemId == openPresetFolderItem)
    {
        // The folder the Default preset lives in; nothing happens while it does not exist.
        const auto& folder = pluginProcessor.defaultPresetLoader.getPresetFolder();

        if (folder != juce::File() && folder.isDirectory())
            platform::openWithDesktop (folder);
    }
}

// An empty File, as manualFileForItem returns for an unmatched id, takes the same path as a guide
// missing from disk.
void PluginEditor::openManual (const juce::File& file)
{
    if (file != juce::File() && file.existsAsFile())
        platform::openWithDesktop (file);
    else
        showFileMissingWarning();
}

void PluginEditor::showFileMissingWarning()
{
    // One note at a time: a second missing guide brings the open one back to the front.
    if (warningWindow != nullptr)
    {
        // Closing the dialog merely hides it and the pointer stays set, so it has to be made
        // visible again before it is raised.
        warningWindow->setVisible (true);
        warningWindow->toFront (false);
        return;
    }

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "WARNING";
    options.dialogBackgroundColour = juce::Colour (0xff555555);
    options.content.setOwned (new WarningText());
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.escapeKeyTriggersCloseButton = true;
    options.componentToCentreAround = this;

    // Not modal: the face stays usable while the note is up. The editor owns the window, so
    // it goes when the editor does.
    warningWindow.reset (options.create());

    if (warningWindow != nullptr)
    {
        warningWindow->setVisible (true);
        warningWindow->toFront (false);
    }
}

void PluginEditor::showAboutWindow()
{
    // The snapshot is taken before the request flag is set, so it shows the face as it was when
    // About was chosen. This method does not make versionWindow visible itself.
    const auto snapshot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    versionWindowRequested = 1;
    aboutBackdrop = faceblur::blurred (snapshot);
}
