#pragma once

#include "gui/ButtonLAF.h"
#include "gui/MToggleButton.h"
#include "gui/panels/MultiSelectDropdown.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

/** The modulation matrix editor: pick a source in Sources, tick the destinations it may
    modulate in Targets and set each connection's amount with the row's knob. Above the lists
    one tag per connected destination of the source, and after a destination tag is clicked
    one tag per source connected to that destination.

    It keeps no connection state of its own: the connections live in the processor's state and
    every tick, mark and tag is rebuilt from there after each change. The main panel calls
    refreshFromProcessor after the state was replaced (preset load, A/B switch). */
class ModMatrixComponent : public juce::AudioProcessorEditor,
                           private juce::Timer
{
public:
    static constexpr int popupWatchMs = 30;

    /** The plain component the target-tag viewport shows; the target tags are its children. */
    class TargetTagsContent : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override {}
        void resized() override {}
    };

    explicit ModMatrixComponent (PluginProcessor& pluginProcessor);
    ~ModMatrixComponent() override;

    /** Re-reads the source, the ticks, the marks and the tags from the processor. */
    void refreshFromProcessor();

    juce::String amountParamIdFor (const juce::String& destination) const;
    bool isTargetFlagged (const juce::String& destination) const;
    bool sourceHasConnection (const juce::String& source) const;

    void mouseDown (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    //==========================================================================================
    // What the user's actions run (the dropdowns' callbacks and the tags' clicks).
    void onSourcesChanged (const juce::StringArray& selection);
    void onTargetsChanged (const juce::StringArray& ticked);
    void onTargetTagClicked (const juce::String& destination);
    void onSourceTagClicked (const juce::String& source);

    //==========================================================================================
    // What the main panel and the tests read.
    MultiSelectDropdown& getSourcesDropdown() noexcept { return sources; }
    MultiSelectDropdown& getTargetsDropdown() noexcept { return targets; }
    int getNumTargetTags() const noexcept { return targetTags.size(); }
    int getNumSourceTags() const noexcept { return sourceTags.size(); }
    MToggleButton* getTargetTag (int index) const noexcept { return targetTags[index]; }
    MToggleButton* getSourceTag (int index) const noexcept { return sourceTags[index]; }
    LAFs::ButtonLAF* getTargetTagLook (int index) const noexcept { return targetTagLooks[index]; }
    LAFs::ButtonLAF* getSourceTagLook (int index) const noexcept { return sourceTagLooks[index]; }
    juce::String getFocusedTarget() const { return focusedTarget; }
    juce::Viewport& getTargetTagViewport() noexcept { return targetTagViewport; }
    TargetTagsContent& getTargetTagsContent() noexcept { return targetTagsContent; }
    juce::Rectangle<int> getSourceTagStrip() const noexcept { return sourceTagStrip; }
    const juce::StringArray& getSourceIds() const noexcept { return sourceIds; }

    /** The display name of a source as the Sources list shows it. */
    static juce::String sourceDisplayName (const juce::String& source);

    /** One popup watch (what the timer does every 30 ms). */
    void watchPopups();

private:
    void timerCallback() override { watchPopups(); }

    juce::Array<MultiSelectDropdown::Item> targetItemsFor (const juce::String& source) const;
    void showTargetsOf (const juce::String& source);
    void refreshSourcesMarks();
    void rebuildTargetTags();
    void rebuildSourceTags (const juce::String& destination);
    void clearTargetTags();
    void clearSourceTags();
    void layoutTargetTags();
    void layoutSourceTags();
    bool anyTargetKnobActive() const;

    PluginProcessor& pluginProcessor;
    MultiSelectDropdown sources { "Sources" };
    MultiSelectDropdown targets { "Targets" };
    juce::StringArray sourceIds;
    juce::Image headerImage;

    // Each list of looks is declared before the list of buttons it draws, and the buttons are
    // always cleared first: a look must outlive its button.
    juce::OwnedArray<LAFs::ButtonLAF> targetTagLooks;
    juce::OwnedArray<MToggleButton> targetTags;
    juce::OwnedArray<LAFs::ButtonLAF> sourceTagLooks;
    juce::OwnedArray<MToggleButton> sourceTags;

    juce::Rectangle<int> sourceTagStrip;
    juce::String focusedTarget;
    juce::Viewport targetTagViewport;
    TargetTagsContent targetTagsContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModMatrixComponent)
};
