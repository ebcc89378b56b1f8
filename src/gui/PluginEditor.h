#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/Images.h"
#include "gui/ButtonLAF.h"
#include "gui/MToggleButton.h"
#include "gui/PluginGUI.h"
#include "gui/CornerResizerLook.h"
#include "gui/PopupMenuLookAndFeel.h"
#include "gui/VersionWindowGui.h"

#include <array>
#include <memory>

class PluginProcessor;

// The window the host opens: the main panel filling it, the menu button in the top-right
// corner, the About box over a blurred picture of the face. Restores its size from the state
// and writes it back when it closes.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::MultiTimer,
                     public juce::Button::Listener
{
public:
    explicit PluginEditor (PluginProcessor& pluginProcessor);
    ~PluginEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    int getControlParameterIndex (juce::Component&) override;
    void timerCallback (int timerID) override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    // Menu item ids.
    enum MenuItem
    {
        aboutItem = 1,
        firstManualItem = 3,
        lastManualItem = 14,
        setDefaultSizeItem = 15,
        openPresetFolderItem = 16
    };

    /** The editor menu as the button shows it. */
    juce::PopupMenu createMenu();
    void handleMenuResult (int itemId);
    static juce::PopupMenu createManualsMenu (int darkUserGuideId, int darkQuickGuideId,
                                              int printUserGuideId, int printQuickGuideId);

    /** The guide a Manuals item opens; an empty File for other ids. */
    juce::File manualFileForItem (int itemId) const;
    const std::array<juce::File, 12>& getManualFiles() const noexcept { return manualFiles; }

    void showAboutWindow();
    void openManual (const juce::File& file);
    void showFileMissingWarning();

    //==============================================================================
    PluginGUI& getMainPanel() noexcept { return mainPanel; }
    VersionWindowGui& getVersionWindow() noexcept { return versionWindow; }
    juce::Button& getMenuButton() noexcept { return menuButton; }
    PopupMenuLookAndFeel& getMenuLook() noexcept { return menuLook; }
    bool isVersionWindowRequested() const noexcept { return versionWindowRequested != 0; }
    const juce::Image& getAboutBackdrop() const noexcept { return aboutBackdrop; }
    /** The last "File does not exist!" window, while it exists. */
    juce::DialogWindow* getWarningWindow() const noexcept { return warningWindow.get(); }

private:
    // Installs the embedded typeface as the default sans-serif before any other member
    // builds a font: JUCE keeps the typeface a font resolved first for the font's life.
    struct DefaultTypefaceInstaller
    {
        DefaultTypefaceInstaller();
    };

    void findManualFiles();
    void restoreSize();
    void styleResizeCorner();
    void initMenuButton();
    void applyPresetRefresh();
    juce::Rectangle<int> artworkArea() const;

    DefaultTypefaceInstaller typefaceInstaller;
    // Every picture decoded at once, on a few threads, before the looks below ask for theirs.
    std::vector<juce::Image> decodedPictures = Images::decodeAll();
    PopupMenuLookAndFeel menuLook;
    CornerResizerLook cornerLook;
    PluginGUI mainPanel;
    juce::Image aboutBackdrop;
    juce::Colour backdropTint { 0xff232323 };
    VersionWindowGui versionWindow;
    std::array<juce::File, 12> manualFiles;
    LAFs::ButtonLAF menuButtonLook { 32, 0, true };
    MToggleButton menuButton;
    PluginProcessor& pluginProcessor;
    juce::int32 versionWindowRequested = 0;
    juce::int32 versionWindowShown = 0;
    std::unique_ptr<juce::DialogWindow> warningWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
