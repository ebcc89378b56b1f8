#pragma once

#include "gui/panels/SectionPanel.h"
#include "gui/panels/SyncSwitchWatch.h"

// The arpeggiator strip: on, key hold, tempo sync, rate, mode, the number of steps and the
// five step values. The rate's text depends on the sync switch.
class ARP_GUI : public SectionPanel
{
public:
    ARP_GUI (PluginProcessor&, float x, float y, float width, float height);

    // Shows the rate in the sync switch's terms (divisions or a plain number). The editor
    // calls this after a preset load.
    void refreshRateText();

    MSlider* getRateSlider() const noexcept;

    void buttonClicked (juce::Button*) override;
    void timerCallback (int timerID) override;

private:
    SyncSwitchWatch syncWatch;
};
