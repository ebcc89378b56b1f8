#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

/** The arpeggiator's five step cells, the one the engine is playing lit. The step comes from
    the engine through an atomic that the audio thread writes; the display polls it every
    30 ms, repaints only when it changed, and reads it once per paint so that one frame never
    lights two cells. */
class ARP_Display : public juce::AudioProcessorEditor,
                    private juce::MultiTimer
{
public:
    static constexpr int numCells = 5;
    static constexpr int pollTimerId = 2;
    static constexpr int pollMs = 30;

    ARP_Display (PluginProcessor& pluginProcessor, float x, float y, float width, float height);
    ~ARP_Display() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    // No mouse behaviour: clicks reach nothing here.
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseMove (const juce::MouseEvent&) override {}
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    /** The design rectangle given at construction. */
    juce::Rectangle<float> getDesignBounds() const noexcept { return { designX, designY, designWidth, designHeight }; }

    /** The step the last paint lit (-1 before the first paint). */
    int getShownStep() const noexcept { return shownStep; }

    /** One poll (what timer 2 does): repaints when the engine's step differs from the shown. */
    void poll();

protected:
    /** The engine's current step. */
    virtual int readStep() const;

private:
    void timerCallback (int timerID) override;

    PluginProcessor& kolvo;
    float designX, designY, designWidth, designHeight;
    juce::Array<juce::Image> cellImages;
    int shownStep = -1;
    int pendingStep = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ARP_Display)
};
