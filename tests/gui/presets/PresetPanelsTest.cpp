// The inline questions and name panels: their texts, Escape and empty names, questions that
// act on what they named when they opened, Ctrl+S, and "saved" only after a write succeeded.
#include "BrowserFixture.h"

using namespace BrowserTest;

namespace
{
class Panels : public BrowserFixture
{
public:
    void prepare()
    {
        writePreset ("Alpha", 1.0f);
        writePreset ("Beta", 2.0f);
        writePreset ("Pads/Soft", 3.0f);
        open();
        openBrowser();
    }

    juce::File pads() const { return root.getChildFile ("Pads"); }
};

struct Question
{
    const char* name;
    std::function<void (Panels&)> select; // what is selected before the button
    juce::Button& (MPresetManager::*button)() noexcept;
    MPresetManager::WarningInlinePanel& (MPresetManager::*panel)() noexcept;
    const char* text;
    bool infoOnly;
};

class QuestionTexts : public Panels, public ::testing::WithParamInterface<Question>
{
};
} // namespace

TEST_P (QuestionTexts, ShowTheirTextAndButtons)
{
    prepare();
    const auto& q = GetParam();
    q.select (*this);
    click ((manager().*q.button)());

    auto& panel = (manager().*q.panel)();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (manager().isInlinePanelVisible());
    EXPECT_EQ (panel.getMessage(), juce::String (juce::CharPointer_UTF8 (q.text)));
    EXPECT_EQ (panel.isInfoOnly(), q.infoOnly);
    EXPECT_TRUE (panel.getConfirmButton().isVisible());
    EXPECT_EQ (panel.getCancelButton().isVisible(), ! q.infoOnly);
    EXPECT_EQ (panel.getConfirmButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x94")));
    EXPECT_EQ (panel.getConfirmButton().getTooltip(), "Save");
    if (! q.infoOnly)
    {
        EXPECT_LT (panel.getCancelButton().getX(), panel.getConfirmButton().getX());
        EXPECT_EQ (panel.getCancelButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x98")));
    }
    else
        EXPECT_NEAR (panel.getConfirmButton().getBounds().getCentreX(), panel.getWidth() / 2, 2);
}

INSTANTIATE_TEST_SUITE_P (
    Browser, QuestionTexts,
    ::testing::Values (
        Question { "SaveOverSelected", [] (Panels& p) { p.clickRow ("Beta"); }, &MPresetManager::getSaveButton,
                   &MPresetManager::getOverwriteQuestion, "Overwrite the preset 'Beta'?", false },
        Question { "SaveWithoutRow", [] (Panels& p) { p.list().deselectAllRows(); }, &MPresetManager::getSaveButton, &MPresetManager::getOverwriteQuestion,
                   "Pick a preset to save!", true },
        Question { "DeletePreset", [] (Panels& p) { p.clickRow ("Alpha"); }, &MPresetManager::getDeleteButton,
                   &MPresetManager::getDeleteQuestion, "Delete preset 'Alpha'?", false },
        Question { "DeleteDefault", [] (Panels& p) { p.clickRow ("Default"); }, &MPresetManager::getDeleteButton,
                   &MPresetManager::getDeleteQuestion, "Cannot delete the Default Preset!", true },
        Question { "DeleteFolderNotEmpty", [] (Panels& p) { p.clickFolder (p.pads()); }, &MPresetManager::getDeleteButton,
                   &MPresetManager::getDeleteQuestion, "Delete folder 'Pads'? \r It is not empty", false },
        Question { "DeleteEmptyFolder", [] (Panels& p) {
                       p.pads().getChildFile ("Void").createDirectory();
                       p.click (p.manager().getNameButton()); // closed and opened: the tree is read again
                       p.click (p.manager().getNameButton());
                       p.clickFolder (p.pads().getChildFile ("Void")); },
                   &MPresetManager::getDeleteButton, &MPresetManager::getDeleteQuestion, "Delete folder 'Void'?", false },
        Question { "RenameDefault", [] (Panels& p) { p.clickRow ("Default"); }, &MPresetManager::getRenameButton,
                   &MPresetManager::getRenameNotice, "Cannot rename the Default Preset!", true }),
    [] (const auto& test) { return std::string (test.param.name); });

//==============================================================================================
TEST_F (Panels, SaveAsTakesATypedNameEscapeCancelsAndAnEmptyNameAsksForOne)
{
    prepare();
    clickFolder (pads());
    click (manager().getSaveAsButton());
    auto& panel = manager().getSaveAsPanel();
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getEditor().getText(), "New Preset");

    // Escape cancels: nothing written.
    keyTo (panel.getEditor(), juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (pads().getChildFile ("New Preset.KLVPreset").exists());

    // Return with an empty name asks for one, and the panel stays.
    click (manager().getSaveAsButton());
    keyTo (panel.getEditor(), juce::KeyPress (juce::KeyPress::backspaceKey));
    ASSERT_TRUE (panel.getEditor().isEmpty());
    keyTo (panel.getEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (warnings, juce::StringArray ("Save Preset|Please enter a name."));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (pads().getNumberOfChildFiles (juce::File::findFiles), 1);

    // A typed name (replacing the proposal) saves the sound there and names it.
    setPlate (71.0f);
    typeTo (panel.getEditor(), "Wide");
    keyTo (panel.getEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    const auto saved = pads().getChildFile ("Wide.KLVPreset");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (manager().isBrowserVisible());
    EXPECT_EQ (storedName(), "Pads/Wide");
    EXPECT_EQ (shownName(), "Wide");

    // The file names itself and holds the sound.
    PluginProcessor other;
    const auto bytes = bytesOf (saved);
    other.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (other.getStateValue (names::presetNameKey, names::extraChildType).toString(), "Pads/Wide");
    EXPECT_EQ (other.getValueTreeState().getRawParameterValue (plateID)->load(), 71.0f);
}

// The panels are not modal: the browser stays usable while one is open, and the answer acts
// on what the question named when it opened.
TEST_F (Panels, AQuestionActsOnlyOnWhatItNamedWhenItOpened)
{
    prepare();
    const auto alphaBytes = bytesOf (preset ("Alpha"));
    const auto betaBytes = bytesOf (preset ("Beta"));

    // Delete preset 'Alpha'? ... then a click on the folder Pads ... then confirm.
    clickRow ("Alpha");
    click (manager().getDeleteButton());
    ASSERT_EQ (manager().getDeleteQuestion().getMessage(), "Delete preset 'Alpha'?");
    clickFolder (pads());
    ASSERT_EQ (manager().getListModel().getCurrentFolder(), pads());
    click (manager().getDeleteQuestion().getConfirmButton());
    EXPECT_FALSE (preset ("Alpha").exists());
    EXPECT_TRUE (pads().isDirectory());
    EXPECT_TRUE (preset ("Pads/Soft").existsAsFile());

    // Delete folder 'Pads'? ... then a click on the preset Beta ... confirm deletes Pads only.
    click (manager().getDeleteButton());
    ASSERT_TRUE (manager().getDeleteQuestion().getMessage().startsWith ("Delete folder 'Pads'?"));
    clickFolder (root);
    clickRow ("Beta");
    click (manager().getDeleteQuestion().getConfirmButton());
    EXPECT_FALSE (pads().exists());
    EXPECT_EQ (bytesOf (preset ("Beta")), betaBytes);

    // Overwrite the preset 'Default'? ... then a click on Beta ... confirm writes Default.
    clickRow ("Default");
    const auto defaultBytes = bytesOf (preset ("Default"));
    setPlate (44.0f);
    click (manager().getSaveButton());
    clickRow ("Beta");
    setPlate (45.0f);
    click (manager().getOverwriteQuestion().getConfirmButton());
    EXPECT_NE (bytesOf (preset ("Default")), defaultBytes);
    EXPECT_EQ (bytesOf (preset ("Beta")), betaBytes);
    EXPECT_EQ (storedName(), "Default");

    // Rename 'Beta' ... then a click on Default ... the typed name goes to Beta.
    openBrowser();
    clickRow ("Beta");
    click (manager().getRenameButton());
    ASSERT_TRUE (manager().getRenamePanel().isVisible());
    clickRow ("Default");
    manager().getRenamePanel().getEditor().grabKeyboardFocus();
    manager().getRenamePanel().getEditor().selectAll();
    typeTo (manager().getRenamePanel().getEditor(), "Gamma");
    keyTo (manager().getRenamePanel().getEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (preset ("Beta").exists());
    EXPECT_EQ (bytesOf (preset ("Gamma")), betaBytes);
    EXPECT_TRUE (preset ("Default").existsAsFile());
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
    juce::ignoreUnused (alphaBytes);
}

// Ctrl+S overwrites without a question only the loaded preset; anything else is asked.
TEST_F (Panels, CtrlSOverwritesOnlyTheLoadedPreset)
{
    prepare();
    const juce::KeyPress ctrlS ('s', juce::ModifierKeys::ctrlModifier, 0);

    clickRow ("Alpha");
    setPlate (90.0f);
    list().grabKeyboardFocus();
    keyTo (list(), ctrlS);
    EXPECT_FALSE (manager().getOverwriteQuestion().isVisible());
    {
        PluginProcessor other;
        const auto bytes = bytesOf (preset ("Alpha"));
        other.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (other.getValueTreeState().getRawParameterValue (plateID)->load(), 90.0f);
    }

    // Beta selected but not loaded (its load failed, or the selection moved): asked first.
    openBrowser();
    const auto betaBytes = bytesOf (preset ("Beta"));
    list().selectRow (rowOf ("Beta"));
    list().grabKeyboardFocus();
    keyTo (list(), ctrlS);
    EXPECT_TRUE (manager().getOverwriteQuestion().isVisible());
    EXPECT_EQ (manager().getOverwriteQuestion().getMessage(), "Overwrite the preset 'Beta'?");
    EXPECT_EQ (bytesOf (preset ("Beta")), betaBytes);

    // No row: the notice, and its confirm only closes it.
    manager().getOverwriteQuestion().setVisible (false);
    list().deselectAllRows();
    tree().grabKeyboardFocus();
    keyTo (tree(), ctrlS);
    EXPECT_EQ (manager().getOverwriteQuestion().getMessage(), "Pick a preset to save!");
    click (manager().getOverwriteQuestion().getConfirmButton());
    EXPECT_FALSE (manager().getOverwriteQuestion().isVisible());
    EXPECT_EQ (bytesOf (preset ("Beta")), betaBytes);
}

// A save that fails is reported and changes nothing that says "saved": the name, the dot,
// the open browser and the question stay.
TEST_F (Panels, ASaveIsShownOnlyAfterItSucceeded)
{
    prepare();
    clickRow ("Alpha");
    ASSERT_TRUE (H::waitUntil ([&] { return ! manager().editorRefreshPending; }));
    processor->presetModifiedMark = true;

    // The preset vanished (another instance deleted it) while the question was open.
    click (manager().getSaveButton());
    preset ("Alpha").deleteFile();
    ASSERT_TRUE (manager().getOverwriteQuestion().isVisible());
    ASSERT_EQ (manager().getOverwriteQuestion().getMessage(), "Overwrite the preset 'Alpha'?");
    click (manager().getOverwriteQuestion().getConfirmButton());
    EXPECT_EQ (warnings, juce::StringArray ("Error whilst saving|Couldn't overwrite the selected preset!"));
    EXPECT_TRUE (manager().getOverwriteQuestion().isVisible());
    EXPECT_TRUE (manager().isBrowserVisible());
    EXPECT_TRUE (modified());
    EXPECT_EQ (storedName(), "Alpha");
    EXPECT_FALSE (preset ("Alpha").exists()) << "nothing written in its place";
    manager().getOverwriteQuestion().setVisible (false);

    // Save as into a folder that vanished.
    warnings.clear();
    clickFolder (pads());
    click (manager().getSaveAsButton());
    pads().deleteRecursively();
    keyTo (manager().getSaveAsPanel().getEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (warnings, juce::StringArray ("Save Preset|Destination folder is invalid."));
    EXPECT_TRUE (manager().getSaveAsPanel().isVisible());
    EXPECT_TRUE (modified());
    EXPECT_EQ (storedName(), "Alpha");
    EXPECT_EQ (shownName(), "Alpha");
}

// A folder: new, renamed and deleted from the bottom row.
TEST_F (Panels, NewFolderOpensItsRenameAndDeleteGoesToTheTrash)
{
    prepare();
    root.getChildFile ("New Folder").createDirectory();
    clickFolder (root);
    click (manager().getNewFolderButton());
    ASSERT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n") << manager().getListModel().getCurrentFolder().getFullPathName();
    const auto made = root.getChildFile ("New Folder (2)");
    ASSERT_TRUE (made.isDirectory());
    ASSERT_TRUE (manager().getRenamePanel().isVisible());
    EXPECT_EQ (manager().getRenamePanel().getEditor().getText(), "New Folder (2)");
    typeTo (manager().getRenamePanel().getEditor(), "Leads");
    keyTo (manager().getRenamePanel().getEditor(), juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (root.getChildFile ("Leads").isDirectory());
    EXPECT_FALSE (made.exists());
    EXPECT_EQ (manager().getListModel().getCurrentFolder(), root.getChildFile ("Leads"));
    EXPECT_NE (treeItem (root.getChildFile ("Leads")), nullptr);

    click (manager().getDeleteButton());
    EXPECT_EQ (manager().getDeleteQuestion().getMessage(), "Delete folder 'Leads'?");
    click (manager().getDeleteQuestion().getConfirmButton());
    EXPECT_FALSE (root.getChildFile ("Leads").exists());
    EXPECT_TRUE (platform::dataHome().getChildFile ("Trash/files/Leads").isDirectory());
    EXPECT_EQ (manager().getListModel().getCurrentFolder(), root);

    // The root itself is never renamed or deleted.
    list().deselectAllRows();
    click (manager().getDeleteButton());
    click (manager().getRenameButton());
    EXPECT_FALSE (manager().isInlinePanelVisible());
    EXPECT_TRUE (root.isDirectory());
}

// Without a sink the warning is the framework's box, open without waiting for it.
TEST_F (Panels, AWarningIsAnAsynchronousOneButtonBox)
{
    prepare();
    manager().onWarning = nullptr;
    click (manager().getSaveAsButton());
    keyTo (manager().getSaveAsPanel().getEditor(), juce::KeyPress (juce::KeyPress::backspaceKey));
    keyTo (manager().getSaveAsPanel().getEditor(), juce::KeyPress (juce::KeyPress::returnKey)); // returns at once

    juce::AlertWindow* box = nullptr;
    H::waitUntil ([&]
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                box = w;
        return box != nullptr;
    });
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Save Preset");
    EXPECT_EQ (box->getNumButtons(), 1);
    EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    closeAlertWindows();
}

// Renaming the loaded preset keeps the name pointing at it; renaming another leaves the name,
// and a taken name changes no file.
TEST_F (Panels, RenameFollowsTheLoadedPresetOnlyAndRefusesATakenName)
{
    prepare();
    clickRow ("Alpha");
    auto& editorOfPanel = manager().getRenamePanel().getEditor();

    click (manager().getRenameButton());
    ASSERT_EQ (editorOfPanel.getText(), "Alpha");
    typeTo (editorOfPanel, "Omega");
    keyTo (editorOfPanel, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (preset ("Omega").existsAsFile());
    EXPECT_EQ (storedName(), "Omega");
    EXPECT_EQ (shownName(), "Omega");
    EXPECT_EQ (list().getSelectedRow(), rowOf ("Omega"));

    list().selectRow (rowOf ("Beta"));
    click (manager().getRenameButton());
    typeTo (editorOfPanel, "Delta");
    keyTo (editorOfPanel, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (preset ("Delta").existsAsFile());
    EXPECT_EQ (storedName(), "Omega");

    const auto omega = bytesOf (preset ("Omega"));
    list().selectRow (rowOf ("Delta"));
    click (manager().getRenameButton());
    typeTo (editorOfPanel, "omega");
    keyTo (editorOfPanel, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (preset ("Delta").existsAsFile());
    EXPECT_EQ (bytesOf (preset ("Omega")), omega);
    EXPECT_EQ (warnings, juce::StringArray ("Rename Preset|A file with that name already exists."));
}
