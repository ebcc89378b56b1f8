#include "core/PluginProcessor.h"

#include <cmath>

// Stores a named parameter's plain value in its slot. The engine dispatch builds on this.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A non-finite value (a host sending NaN) never reaches the sound: the slot keeps its value.
    if (! std::isfinite (newValue))
        return;

    if (auto* row = parameters::find (parameterID); row != nullptr && ! row->isAmount())
        paramValues[row->slot].exchange (newValue);
}

void PluginProcessor::timerCallback (int) {}
