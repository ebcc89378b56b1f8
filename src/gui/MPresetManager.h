#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

// Stand-in for the preset browser until the real one lands: it shows the current preset's
// name in the browser's header row and offers the calls the editor and the main panel make,
// with the same effects on the state, so the real class replaces it without other changes.
class MPresetManager : public juce::Component
{
public:
    explicit MPresetManager (PluginProcessor& processor);

    void paint (juce::Graphics&) override;

    /** Shows the name stored in the state ("bd_klv_presetname"). */
    void updatePresetNameDisplay();

    /** The preset counts as unmodified again: the red dot cleared in the state and in the
        processor, the processor's modified timer stopped. */
    void clearModifiedIndicator();

    /** True when the state tree has an EXTRA child. */
    static bool hasExtraStateTree (const juce::ValueTree& state);

    void setBrowserVisible (bool show);
    bool isBrowserVisible() const noexcept { return browserVisible; }

    /** True while one of the browser's question or name panels is up. */
    bool isInlinePanelVisible() const noexcept { return false; }

    const juce::String& getShownName() const noexcept { return shownName; }

    // Set whenever a preset's name is stored; the editor and the main panel consume them.
    bool editorRefreshPending = false;
    bool matrixRefreshPending = true;

private:
    PluginProcessor& processor;
    juce::String shownName;
    bool browserVisible = false;
};
