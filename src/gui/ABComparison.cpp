/*
 * Switches or copies whole sound states between the processor's two slots. The sound in use lives
 * in the processor itself; its slot is brought up to date when that side is left.
 */
#include "gui/ABComparison.h"

#include "core/PluginProcessor.h"

namespace abcompare
{
    namespace
    {
        void load (PluginProcessor& pluginProcessor, const juce::MemoryBlock& side)
        {
            // An empty side is not a state: the processor keeps the current one.
            if (side.getSize() > 0)
                pluginProcessor.setStateInformation (side.getData(), (int) side.getSize());
        }
    }

    void switchSide (PluginProcessor& pluginProcessor, bool toB)
    {
        // Meant for a real change of side: the slot opposite to the requested one receives the
        // current sound.
        pluginProcessor.stateSlotBActive = toB ? 1 : 0;
        auto& leaving = toB ? pluginProcessor.stateSlotA : pluginProcessor.stateSlotB;
        auto& entering = toB ? pluginProcessor.stateSlotB : pluginProcessor.stateSlotA;

        // Storing must come first, because loading replaces the state being saved.
        pluginProcessor.getStateInformation (leaving);
        load (pluginProcessor, entering);
        pluginProcessor.routingDirty.store (true);
    }

    void copyToOtherSide (PluginProcessor& pluginProcessor)
    {
        auto& other = isSideB (pluginProcessor) ? pluginProcessor.stateSlotA : pluginProcessor.stateSlotB;
        pluginProcessor.getStateInformation (other);
        pluginProcessor.routingDirty.store (true);
    }

    bool isSideB (const PluginProcessor& pluginProcessor)
    {
        return pluginProcessor.stateSlotBActive != 0;
    }
}
