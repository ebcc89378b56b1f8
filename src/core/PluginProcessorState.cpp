/*
 * Passes the processor's state and modulation calls on to the objects that do the work, with
 * little logic of its own. Saving, loading, named properties and connection flags go to
 * pluginState, the lists of targets and amounts to modRouting, and the default size to
 * defaultPresetLoader. The route calls hand over engineHost instead, so they address the engine
 * and not the state tree. Loading also raises stateLoadCount once pluginState.load has returned.
 */
#include "core/PluginProcessor.h"

#include "core/ModRoutingTable.h"

//==============================================================================================
// The bytes are the state tree in JUCE's binary XML form (see PluginState).
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    pluginState.save (destData);
}

// Data that is not a state of ours (empty, corrupt, another root type) changes nothing. A
// loaded state republishes the modulation routes, so the next block pushes them all.
void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size has to stop here: cast to size_t below, it would turn into a huge length.
    if (data == nullptr || sizeInBytes <= 0)
        return;

    pluginState.load (data, (size_t) sizeInBytes);
    // Raised after the load and with release order, so a thread that reads the new count with
    // acquire order also sees what the load wrote.
    stateLoadCount.fetch_add (1, std::memory_order_release);
}

//==============================================================================================
void PluginProcessor::setStateProperty (const juce::var& value, const juce::String& key, const juce::String& childType)
{
    pluginState.setStateProperty (value, key, childType);
}

// A key that is not found gives names::invalidStateValue, so callers test for that marker before
// they use the value.
juce::var PluginProcessor::getStateValue (const juce::String& key, const juce::String& childType) const
{
    return pluginState.getStateValue (key, childType);
}

juce::ValueTree PluginProcessor::getModMatrixState() const { return pluginState.getModMatrixState(); }
juce::ValueTree PluginProcessor::getOrCreateModMatrixState() { return pluginState.getOrCreateModMatrixState(); }
juce::String PluginProcessor::getLastModSource() const { return pluginState.getLastModSource(); }
void PluginProcessor::setLastModSource (const juce::String& source) { pluginState.setLastModSource (source); }

// Writes the on/off flag in the state tree; the amount of the same pair is a parameter of its own,
// read by getModAmount.
void PluginProcessor::setModConnection (const juce::String& source, const juce::String& destination, bool connected)
{
    pluginState.setModConnection (source, destination, connected);
}

bool PluginProcessor::isModConnected (const juce::String& source, const juce::String& destination) const
{
    return pluginState.isModConnected (source, destination);
}

juce::StringArray PluginProcessor::getConnectedModTargets (const juce::String& source) const   { return modRouting.getModTargets (source, true); }
juce::StringArray PluginProcessor::getUnconnectedModTargets (const juce::String& source) const { return modRouting.getModTargets (source, false); }

juce::Array<ModTargetAmount> PluginProcessor::getConnectedModAmounts (const juce::String& source) const
{
    return modRouting.getModAmounts (source, true);
}

juce::Array<ModTargetAmount> PluginProcessor::getUnconnectedModAmounts (const juce::String& source) const
{
    return modRouting.getModAmounts (source, false);
}

float PluginProcessor::getModAmount (const juce::String& source, const juce::String& destination) const
{
    // An ID that no parameter has reads as 0, so a pair without an amount parameter looks the same
    // as one set to 0.
    return pluginState.getRawParameterValue (makeModAmountParamID (source, destination));
}

void PluginProcessor::storeDefaultSize (float width, float height)
{
    defaultPresetLoader.storeDefaultSize (width, height);
}

//==============================================================================================
void PluginProcessor::refreshModRouting() noexcept
{
    modRouting.refresh (engineHost);
}

void PluginProcessor::setModRoute (modrouting::SourceIndex sourceIndex, modrouting::DestinationIndex destinationIndex, float amount, int enabled) noexcept
{
    modrouting::setModRoute (engineHost, sourceIndex, destinationIndex, amount, enabled);
}

void PluginProcessor::setModRouteAmount (modrouting::SourceIndex sourceIndex, modrouting::DestinationIndex destinationIndex, float amount) noexcept
{
    modrouting::setModRouteAmount (engineHost, sourceIndex, destinationIndex, amount);
}
