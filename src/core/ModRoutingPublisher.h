#pragma once

#include "core/ModRoutingPush.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ModRoutingTable;
class PluginState;

/** A permitted destination of a source with its amount parameter's plain value. */
struct ModTargetAmount
{
    juce::String destination;
    float amount = 0.0f;
};

// The message-thread side of the modulation routing: reads the state's connections through
// the routing table, and whenever they change (an edit, a state load, an A/B switch)
// publishes a fresh snapshot for the audio thread and marks the routing dirty.
class ModRoutingPublisher : private juce::ValueTree::Listener
{
public:
    ModRoutingPublisher (juce::AudioProcessorValueTreeState& parameterTree, PluginState& state,
                         const ModRoutingTable& table, std::atomic<bool>& routingDirty);
    ~ModRoutingPublisher() override;

    /** The source's permitted destinations, in the table's order, that are (or are not)
        connected. */
    juce::StringArray getModTargets (const juce::String& source, bool connected) const;

    /** The same destinations with their amount parameters' current plain values. */
    juce::Array<ModTargetAmount> getModAmounts (const juce::String& source, bool connected) const;

    /** Rebuilds the snapshot from the state and publishes it; sets the dirty flag. */
    void republish();

    /** The audio thread's call at the start of a block. */
    template <typename EngineHostType>
    void refresh (EngineHostType& host) { modrouting::refreshModRouting (routingDirty, exchange, host); }

    /** The snapshot the next pass would push, built now (for tests and diagnostics). */
    modrouting::RouteSnapshot buildSnapshot() const;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override { republish(); }

    bool concernsMatrix (const juce::ValueTree& tree) const;

    juce::AudioProcessorValueTreeState& parameterTree;
    PluginState& state;
    const ModRoutingTable& table;
    std::atomic<bool>& routingDirty;
    modrouting::SnapshotExchange exchange;
};
