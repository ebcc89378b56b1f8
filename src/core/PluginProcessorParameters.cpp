#include "core/PluginProcessor.h"

#include <cmath>

// Stores a named parameter's plain value in its slot, on whichever thread changed it, and
// flags the parameter; the audio thread dispatches it to the engine at its next block.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A non-finite value (a host sending NaN) never reaches the sound: the slot keeps its value.
    if (! std::isfinite (newValue))
        return;

    const auto* row = parameters::find (parameterID);
    if (row == nullptr)
        return;

    if (! row->isAmount())
        paramValues[row->slot].exchange (newValue);

    pendingParameterChanges.raise ((int) (row - parameters::table().data()));
}

// Audio thread (or prepareToPlay): hands one parameter's current value to the engine.
// The engine dispatch of each parameter joins here.
void PluginProcessor::dispatchParameter (int) noexcept {}

void PluginProcessor::timerCallback (int) {}
