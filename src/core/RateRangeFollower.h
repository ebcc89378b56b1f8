#pragma once

#include "core/ParameterValueSlots.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Keeps each LFO rate parameter's skew in step with its BPM switch: linear while synced
    (the divisions spread evenly), 0.55 while free.

    A parameter's range is read by the host, the editor and the parameter tree, so it is
    only ever replaced here, on the message thread, by a short timer that compares each
    rate's skew with its switch and replaces the range only when they differ. Re-sends of
    the switches (prepareToPlay, tempo changes) change no skew, so they replace nothing.
    Working outside the parameter callbacks also lets the host hear about the moved rate,
    which it would not while it is itself setting the switch.
*/
class RateRangeFollower : private juce::Timer
{
public:
    RateRangeFollower (juce::AudioProcessorValueTreeState& tree, const ParameterValueSlots& values);
    ~RateRangeFollower() override;

    /** Message thread: gives every LFO rate the skew its switch asks for. Returns how many
        ranges were replaced. */
    int update();

    /** True on the thread (the message thread) that is telling the host about a moved rate,
        so that this internal change does not count as an edit of the preset. */
    bool isNotifyingOnThisThread() const noexcept;

    /** Gives a float parameter the LFO rate range with the skew for `synced`, keeping its
        plain value, and tells the host its new normalised position. Does nothing (false)
        when the ID has no float parameter. Message thread. */
    static bool setRateParameterRange (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID,
                                       float plainValue, bool synced);

    /** The LFO rate skew: 1 while synced, 0.55 while free. */
    static float rateSkewFor (bool synced) noexcept;

private:
    void timerCallback() override { update(); }

    juce::AudioProcessorValueTreeState& tree;
    const ParameterValueSlots& values;
    std::atomic<juce::Thread::ThreadID> notifyingThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (RateRangeFollower)
};
