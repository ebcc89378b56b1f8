#pragma once

// The whole editor in a window over a presets root of the test's own making, with the preset
// browser driven by real clicks and keys. Every preset's sound is told apart by its plate
// amount; warnings are collected instead of opening boxes (one test checks the real box).
#include "../EditorHarness.h"
#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "gui/PluginEditor.h"
#include "platform/XdgFolders.h"
#include "presets/MPresetManager.h"
#include "presets/PresetNames.h"

#include <memory>

namespace BrowserTest
{
namespace H = EditorHarness;

inline const juce::String plateID { "bd_klv_plate_s" };

class BrowserFixture : public ::testing::Test
{
public:
    BrowserFixture()
    {
        root.deleteRecursively();
        platform::presetSettingsFile().deleteFile();
        root.createDirectory();
        processor = std::make_unique<PluginProcessor>(); // writes and loads Default
        setExtra (names::editorWidthKey, 1033);
        setExtra (names::editorHeightKey, 654);
        processor->getStateInformation (startState);
    }

    ~BrowserFixture() override
    {
        closeAlertWindows();
        window.reset();
        editor.reset();
        processor.reset();
    }

    //==========================================================================================
    // Presets on disk.

    /** A preset at root/relative.KLVPreset whose sound has the given plate amount and whose
        own stored name is storedName (a file may come from elsewhere). */
    juce::File writePreset (const juce::String& relative, float plateAmount, const juce::String& storedName = "Elsewhere")
    {
        juce::MemoryBlock current, bytes;
        processor->getStateInformation (current);
        setPlate (plateAmount);
        setExtra (names::presetNameKey, storedName);
        processor->getStateInformation (bytes);
        processor->setStateInformation (current.getData(), (int) current.getSize());

        auto file = root.getChildFile (relative + ".KLVPreset");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    juce::File preset (const juce::String& relative) const { return root.getChildFile (relative + ".KLVPreset"); }

    //==========================================================================================
    // The editor.

    void open()
    {
        editor = std::make_unique<PluginEditor> (*processor);
        window = std::make_unique<H::Window> (*editor);
        manager().onWarning = [this] (const juce::String& t, const juce::String& m) { warnings.add (t + "|" + m); };
        H::pump (30);
    }

    MPresetManager& manager() { return editor->getMainPanel().getPresetManager(); }
    MListBox& list() { return manager().getList(); }
    MTreeView& tree() { return manager().getTree(); }

    juce::Point<float> at (juce::Component& c, juce::Point<float> p) { return editor->getLocalPoint (&c, p); }
    juce::Point<float> centreOf (juce::Component& c) { return at (c, c.getLocalBounds().toFloat().getCentre()); }

    void click (juce::Component& c)
    {
        window->click (centreOf (c));
        H::pump (20);
    }

    // Keys go straight to the component that has (or, after the browser moved it there, should
    // have) the focus, and up through its parents as the window's would: with several test
    // windows on one display the window system's focus may be with another one.
    void keyTo (juce::Component& target, const juce::KeyPress& k)
    {
        for (auto* c = &target; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (k))
                break;
        H::pump (20);
    }

    void typeTo (juce::Component& target, const juce::String& text)
    {
        for (auto c : text)
            keyTo (target, juce::KeyPress (0, juce::ModifierKeys(), c));
    }

    void openBrowser()
    {
        if (! manager().isBrowserVisible())
            click (manager().getNameButton());
        ASSERT_TRUE (manager().isBrowserVisible());
    }

    int rowOf (const juce::String& baseName)
    {
        auto& model = manager().getListModel();
        for (int i = 0; i < model.getNumRows(); ++i)
            if (presets::baseNameOf (model.getFile (i)) == baseName)
                return i;
        return -1;
    }

    juce::StringArray rowNames()
    {
        juce::StringArray names;
        auto& model = manager().getListModel();
        for (int i = 0; i < model.getNumRows(); ++i)
            names.add (presets::baseNameOf (model.getFile (i)));
        return names;
    }

    // The middle of a row's name (clear of its star).
    juce::Point<float> rowPoint (int row)
    {
        list().scrollToEnsureRowIsOnscreen (row);
        H::pump (10);
        const auto r = list().getRowPosition (row, true).toFloat();
        return at (list(), { r.getX() + r.getWidth() * 0.6f, r.getCentreY() });
    }

    juce::Point<float> starPoint (int row)
    {
        const auto r = list().getRowPosition (row, true);
        return at (list(), (MListBoxModel::starArea (list().getRowHeight()).getCentre() + r.getPosition()).toFloat());
    }

    void clickRow (const juce::String& baseName)
    {
        const int row = rowOf (baseName);
        ASSERT_GE (row, 0) << baseName << " not among " << rowNames().joinIntoString (", ")
                           << " of " << manager().getListModel().getCurrentFolder().getFullPathName();
        window->click (rowPoint (row));
        H::pump (20);
    }

    MTreeViewItem* treeItem (const juce::File& folder)
    {
        MTreeViewItem* found = nullptr;
        MTreeView::forEachItem (tree().getRootItem(), [&] (MTreeViewItem& item, int)
        {
            if (found == nullptr && &item != manager().getFavouritesItem() && item.folder == folder && folder != juce::File())
                found = &item;
        });
        return found;
    }

    juce::Point<float> treePoint (juce::TreeViewItem& item)
    {
        tree().scrollToKeepItemVisible (&item);
        H::pump (10);
        // The position's height spans the open children too: the row is its top part.
        const auto r = item.getItemPosition (true).withHeight (item.getItemHeight()).toFloat();
        return at (tree(), { r.getX() + juce::jmin (r.getWidth() * 0.5f, 60.0f), r.getCentreY() });
    }

    void clickFolder (const juce::File& folder)
    {
        auto* item = treeItem (folder);
        ASSERT_NE (item, nullptr) << folder.getFullPathName();
        window->click (treePoint (*item));
        H::pump (20);
    }

    void clickFavourites()
    {
        window->click (treePoint (*manager().getFavouritesItem()));
        H::pump (20);
    }

    //==========================================================================================
    // The sound and the state.

    float plate() const { return processor->getValueTreeState().getRawParameterValue (plateID)->load(); }

    void setPlate (float value)
    {
        auto* parameter = processor->getValueTreeState().getParameter (plateID);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setExtra (const juce::String& key, const juce::var& value) { processor->setStateProperty (value, key, names::extraChildType); }
    juce::String storedName() const { return processor->getStateValue (names::presetNameKey, names::extraChildType).toString(); }
    juce::String shownName() { return manager().getNameButton().getButtonText(); }
    bool modified() const { return processor->presetModifiedMark.load(); }

    static juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    static void closeAlertWindows()
    {
        if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating())
            modal->cancelAllModalComponents();
        H::pump (20);
    }

    const juce::File root { platform::presetsRootFolder() };
    juce::MemoryBlock startState;
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
    std::unique_ptr<H::Window> window;
    juce::StringArray warnings; // "title|message"
};
} // namespace BrowserTest
