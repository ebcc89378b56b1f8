#pragma once

class PluginProcessor;

// The A/B comparison: two whole sound states kept in the processor, one in use. The main
// panel's toggle and side-copy button call these and then refresh what they show.
namespace abcompare
{
    /** Switches to side B (toB) or A: stores the state in use into the side being left and
        loads the other side. A side never filled holds no state and loads nothing, so it
        starts as a copy of the side that was left. Marks the routing for a push. */
    void switchSide (PluginProcessor& pluginProcessor, bool toB);

    /** Stores the state in use into the side not in use. Marks the routing for a push. */
    void copyToOtherSide (PluginProcessor& pluginProcessor);

    /** True while side B is in use. */
    bool isSideB (const PluginProcessor& pluginProcessor);
}
