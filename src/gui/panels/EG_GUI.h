#pragma once

#include "gui/panels/SectionPanel.h"

// One envelope generator's four faders. The panel does not know which envelope it serves:
// the parameter IDs come in through the constructor.
class EG_GUI : public SectionPanel
{
public:
    EG_GUI (PluginProcessor&, float x, float y, float width, float height, const juce::String& attackID,
            const juce::String& decayID, const juce::String& sustainID, const juce::String& releaseID);
};
