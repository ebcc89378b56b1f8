#pragma once

#include "gui/panels/SectionPanel.h"
#include "gui/panels/SyncSwitchWatch.h"

// One LFO: rate, wave, delay, depth, trigger and tempo sync, and for LFO 2 the mono switch.
// The parameter IDs come in through the constructor; an empty ID leaves its control out
// (LFO 1 has no mono switch). The rate knob's scale follows the sync switch.
class LFO_GUI : public SectionPanel
{
public:
    LFO_GUI (PluginProcessor&, float x, float y, float width, float height, const juce::String& rateID,
             const juce::String& waveID, const juce::String& delayID, const juce::String& depthID,
             const juce::String& triggerID, const juce::String& syncID, const juce::String& monoID);

    // Brings the rate knob's range and text in step with the sync switch. The processor's
    // follower replaces the parameter's range (on this, the message thread); the panel only
    // re-attaches the knob to it. The editor calls this after a preset load.
    void updateRateRange();

    MSlider* getRateSlider() const noexcept { return findSlider (rateID); }

    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerID) override;

private:
    void refreshAfterSwitch();

    const juce::String rateID, syncID;
    SyncSwitchWatch syncWatch;
};
