#include "gui/panels/SyncSwitchWatch.h"

#include "core/PluginProcessor.h"

namespace
{
    int slotOf (const juce::String& id)
    {
        const auto* row = parameters::find (id);
        return row != nullptr ? row->slot : -1;
    }
}

SyncSwitchWatch::SyncSwitchWatch (PluginProcessor& p, const juce::String& syncParameterID, std::function<void()> callback)
    : pluginProcessor (p), slot (slotOf (syncParameterID)), onChange (std::move (callback))
{
    markShown();
}

SyncSwitchWatch::~SyncSwitchWatch()
{
    cancelPendingUpdate();
}

// The value the texts are made from: the processor's own copy, which it takes in its
// parameter callback, after the parameter itself has changed.
float SyncSwitchWatch::currentValue() const noexcept
{
    return pluginProcessor.paramValues.get (slot);
}

void SyncSwitchWatch::poll()
{
    if (currentValue() != shownValue)
        onChange();
}

void SyncSwitchWatch::markShown() noexcept
{
    shownValue = currentValue();
}
