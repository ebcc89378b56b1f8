#include "core/PluginProcessor.h"

#include "core/ModRoutingTable.h"

#include <type_traits>

namespace
{
// Until the engine host takes routes, pushes go here and change nothing.
struct RouteStandIn
{
    void updateRoute (std::uint32_t, std::uint32_t, float, int) noexcept {}
    void setRouteAmount (std::uint32_t, std::uint32_t, float) noexcept {}
};

RouteStandIn routeStandIn;

template <typename Host, typename = void>
struct TakesRoutes : std::false_type {};

template <typename Host>
struct TakesRoutes<Host, std::void_t<decltype (std::declval<Host&>().updateRoute (0u, 0u, 0.0f, 0)),
                                     decltype (std::declval<Host&>().setRouteAmount (0u, 0u, 0.0f))>> : std::true_type {};

template <typename Host>
auto& routeTarget (Host& host) noexcept
{
    if constexpr (TakesRoutes<Host>::value)
    {
        return host;
    }
    else
    {
        return routeStandIn;
    }
}
} // namespace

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
    if (data == nullptr || sizeInBytes <= 0)
        return;

    pluginState.load (data, (size_t) sizeInBytes);
    stateLoadCount.fetch_add (1, std::memory_order_release);
}

//==============================================================================================
void PluginProcessor::setStateProperty (const juce::var& value, const juce::String& key, const juce::String& childType)
{
    pluginState.setStateProperty (value, key, childType);
}

juce::var PluginProcessor::getStateValue (const juce::String& key, const juce::String& childType) const
{
    return pluginState.getStateValue (key, childType);
}

juce::ValueTree PluginProcessor::getModMatrixState() const { return pluginState.getModMatrixState(); }
juce::ValueTree PluginProcessor::getOrCreateModMatrixState() { return pluginState.getOrCreateModMatrixState(); }
juce::String PluginProcessor::getLastModSource() const { return pluginState.getLastModSource(); }
void PluginProcessor::setLastModSource (const juce::String& source) { pluginState.setLastModSource (source); }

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
    return pluginState.getRawParameterValue (makeModAmountParamID (source, destination));
}

void PluginProcessor::storeDefaultSize (float width, float height)
{
    defaultPresetLoader.storeDefaultSize (width, height);
}

//==============================================================================================
void PluginProcessor::refreshModRouting() noexcept
{
    modRouting.refresh (routeTarget (engineHost));
}

void PluginProcessor::setModRoute (int sourceIndex, int destinationIndex, float amount, int enabled) noexcept
{
    modrouting::setModRoute (routeTarget (engineHost), sourceIndex, destinationIndex, amount, enabled);
}

void PluginProcessor::setModRouteAmount (int sourceIndex, int destinationIndex, float amount) noexcept
{
    modrouting::setModRouteAmount (routeTarget (engineHost), sourceIndex, destinationIndex, amount);
}
