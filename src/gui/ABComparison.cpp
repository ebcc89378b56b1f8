#include "gui/ABComparison.h"

#include "core/PluginProcessor.h"

namespace abcompare
{
    namespace
    {
        void load (PluginProcessor& processor, const juce::MemoryBlock& side)
        {
            // An empty side is not a state: the processor keeps the current one.
            if (side.getSize() > 0)
                processor.setStateInformation (side.getData(), (int) side.getSize());
        }
    }

    void switchSide (PluginProcessor& processor, bool toB)
    {
        processor.stateSlotBActive = toB ? 1 : 0;
        auto& leaving = toB ? processor.stateSlotA : processor.stateSlotB;
        auto& entering = toB ? processor.stateSlotB : processor.stateSlotA;

        processor.getStateInformation (leaving);
        load (processor, entering);
        processor.routingDirty.store (true);
    }

    void copyToOtherSide (PluginProcessor& processor)
    {
        auto& other = isSideB (processor) ? processor.stateSlotA : processor.stateSlotB;
        processor.getStateInformation (other);
        processor.routingDirty.store (true);
    }

    bool isSideB (const PluginProcessor& processor)
    {
        return processor.stateSlotBActive != 0;
    }
}
