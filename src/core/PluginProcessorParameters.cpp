#include "core/PluginProcessor.h"

#include "core/NameTables.h"

// Any thread. Keeps a finite plain value and flags the parameter; the audio thread sends it
// to the engine at its next block. No string is compared: the index is found by the
// address of the ID's text.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const int index = paramdispatch::parameterIndexOf (parameterID);

    // A non-finite value (a host sending NaN) never reaches the sound: the slot keeps its value.
    if (! parameterDispatch.store (index, newValue))
        return;

    // A rate moved to follow its new skew is no edit of the preset.
    if (presetTimerRunning.load (std::memory_order_relaxed) && ! rateRanges.isNotifyingOnThisThread())
        presetDirty.store (true);

    pendingParameterChanges.raise (index);
}

// Audio thread (or prepareToPlay, tempo changes): one parameter's group to the engine.
void PluginProcessor::dispatchParameter (int parameterIndex) noexcept
{
    parameterDispatch.dispatch (parameterIndex);
}

void PluginProcessor::timerCallback (int timerID)
{
    if (timerID != 0 || ! presetDirty.load())
        return;

    setStateProperty (1, names::modifiedMarkKey, names::extraChildType);
    presetModifiedMark.store (true);
    presetDirty.store (false);
}

void PluginProcessor::startTimer (int timerID, int intervalInMilliseconds) noexcept
{
    MultiTimer::startTimer (timerID, intervalInMilliseconds);
    if (timerID == 0)
        presetTimerRunning.store (true);
}

void PluginProcessor::stopTimer (int timerID) noexcept
{
    if (timerID == 0)
        presetTimerRunning.store (false);
    MultiTimer::stopTimer (timerID);
}

//==============================================================================
// The flag's parameter is sent again with the flag applied (at the next block); the preset
// is not edited by a mute.
void PluginProcessor::setParameterEnabled (juce::String parameterID, bool enabled)
{
    const int flag = paramdispatch::enableFlagFor (parameterID);
    if (flag < 0)
        return;

    paramEnabled[(size_t) flag].store (enabled);
    pendingParameterChanges.raise (paramdispatch::parameterIndexOfSlot (paramdispatch::enableFlagSlots[(size_t) flag]));
}

bool PluginProcessor::isParameterEnabled (juce::String parameterID) const
{
    const int flag = paramdispatch::enableFlagFor (parameterID);
    return flag < 0 || paramEnabled[(size_t) flag].load();
}

void PluginProcessor::setRateParameterRange (const juce::String& parameterID, float plainValue, bool synced)
{
    RateRangeFollower::setRateParameterRange (valueTreeState, parameterID, plainValue, synced);
}
