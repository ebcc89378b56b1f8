/*
 * Polls the sync switch of each listed LFO and, when the rate parameter's skew no longer fits it,
 * rewrites the range and tells the host the new position. The timer calls update, which reads the
 * switch and the plain rate from the shared value slots and leaves the change to
 * setRateParameterRange. During that call notifyingThread holds the current thread, so the
 * processor's parameterChanged can tell this move from a user's edit.
 */
#include "core/RateRangeFollower.h"

#include "core/ParameterDispatch.h"

namespace
{
    constexpr int checkIntervalMs = 100;

    struct RateSwitch
    {
        int rateSlot, syncSlot;
    };

    constexpr RateSwitch rateSwitches[] {
        { paramdispatch::lfoSlots[0].rate, paramdispatch::lfoSlots[0].sync },
        { paramdispatch::lfoSlots[1].rate, paramdispatch::lfoSlots[1].sync },
    };

    juce::AudioParameterFloat* floatParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        return dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter (id));
    }
}

RateRangeFollower::RateRangeFollower (juce::AudioProcessorValueTreeState& parameterTree, const ParameterValueSlots& slots)
    : tree (parameterTree), values (slots)
{
    startTimer (checkIntervalMs);
}

RateRangeFollower::~RateRangeFollower()
{
    stopTimer();
}

float RateRangeFollower::rateSkewFor (bool synced) noexcept
{
    return paramdispatch::rateSkewFor (synced);
}

bool RateRangeFollower::isNotifyingOnThisThread() const noexcept
{
    // Loaded once, so the null test and the comparison look at the same value.
    const auto thread = notifyingThread.load();
    return thread != nullptr && thread == juce::Thread::getCurrentThreadId();
}

bool RateRangeFollower::setRateParameterRange (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                               float plainValue, bool synced)
{
    auto* parameter = floatParameter (tree, parameterID);
    if (parameter == nullptr)
        return false;

    // Only what differs is written: other threads may be converting with this range.
    auto& range = parameter->range;
    if (range.start != 0.01f || range.end != 30.0f || range.interval != 0.01f)
        range = juce::NormalisableRange<float> (0.01f, 30.0f, 0.01f, range.skew, false);
    range.skew = rateSkewFor (synced);
    range.symmetricSkew = false;

    // The plain value stays; its normalised position moves to the new skew.
    const float normalised = parameter->range.convertTo0to1 (juce::jlimit (0.01f, 30.0f, plainValue));
    // The skew bends the position, not the value: 15.005 lies halfway through the range, so it
    // sits at 0.5 with skew 1 and at about 0.68 with skew 0.55. The cast is needed because
    // AudioParameterFloat makes setValue private.
    static_cast<juce::AudioProcessorParameter*> (parameter)->setValue (normalised);
    parameter->setValueNotifyingHost (normalised);
    return true;
}

int RateRangeFollower::update()
{
    int replaced = 0;

    for (const auto& rateSwitch : rateSwitches)
    {
        const auto* row = parameters::findBySlot (rateSwitch.rateSlot);
        auto* parameter = row != nullptr ? floatParameter (tree, row->id) : nullptr;
        if (parameter == nullptr)
            continue;

        const bool synced = values.get (rateSwitch.syncSlot) > 0.5f;
        // Exact comparison works because the skew was assigned from this same function; a match
        // means there is nothing to send.
        if (parameter->range.skew == rateSkewFor (synced))
            continue;

        // Set before the call, since listeners run inside it on this thread, and cleared right
        // after so that later changes count as edits again.
        notifyingThread.store (juce::Thread::getCurrentThreadId());
        setRateParameterRange (tree, row->id, values.get (rateSwitch.rateSlot), synced);
        notifyingThread.store (nullptr);
        ++replaced;
    }

    return replaced;
}
