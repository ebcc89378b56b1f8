#include "gui/panels/EG_GUI.h"

using namespace panels;

namespace
{
    // The faders stand side by side, 71 units below the panel's top, and reach 14 units
    // past its bottom edge, where they are clipped.
    std::vector<ControlRow> controlTable (const juce::String& attack, const juce::String& decay,
                                          const juce::String& sustain, const juce::String& release)
    {
        return {
            knob (attack,  { 1396, 175, 141, 398 }, 19),
            knob (decay,   { 1537, 175, 141, 398 }, 19),
            knob (sustain, { 1678, 175, 141, 398 }, 19),
            knob (release, { 1819, 175, 141, 398 }, 19),
        };
    }
}

EG_GUI::EG_GUI (PluginProcessor& p, float x, float y, float width, float height, const juce::String& attackID,
                const juce::String& decayID, const juce::String& sustainID, const juce::String& releaseID)
    : SectionPanel (p, x, y, width, height, controlTable (attackID, decayID, sustainID, releaseID))
{
}
