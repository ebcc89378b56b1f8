#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class PluginProcessor;

// Tells a panel, on the message thread, that a tempo-sync switch has changed the value the
// processor works with: the rate texts and ranges depend on it.
//
// The panel's own click handler cannot refresh there and then: JUCE calls the most recently
// added button listener first, so the panel hears the click before the switch's attachment
// has moved the parameter. The click therefore only asks for an asynchronous refresh. Host
// changes can arrive on any thread, so they are found by a poll of the processor's value.
class SyncSwitchWatch : private juce::AsyncUpdater
{
public:
    SyncSwitchWatch (PluginProcessor&, const juce::String& syncParameterID, std::function<void()> onChange);
    ~SyncSwitchWatch() override;

    // The switch was clicked: refresh once the click has reached the parameter.
    void clicked() { triggerAsyncUpdate(); }

    // Refreshes when the switch's value differs from the one last shown. Message thread.
    void poll();

    // The panel has just shown the current value.
    void markShown() noexcept;

private:
    void handleAsyncUpdate() override { onChange(); }
    float currentValue() const noexcept;

    PluginProcessor& pluginProcessor;
    const int slot;
    std::function<void()> onChange;
    float shownValue = 0.0f;
};
