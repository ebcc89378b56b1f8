#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The envelope display: attack, decay, sustain and release drawn as one outline with a
    faint area under it. The times are mapped onto 0..1 with a 0.4 power so that short times
    keep room; the release segment always follows a fixed sustain stretch. */
class StaticADSROscope : public juce::Component
{
public:
    StaticADSROscope (float attack = 0.1f, float decay = 0.2f, float sustain = 0.7f, float release = 0.2f);

    /** Attack (0.05..10000 ms), decay and release (1..20000 ms) and the sustain level (0..1).
        Repaints only when the drawn shape changes. */
    void setADSR (float attackMs, float decayMs, float sustainLevel, float releaseMs);

    void paint (juce::Graphics&) override;

    float getAttack() const noexcept { return attack; }
    float getDecay() const noexcept { return decay; }
    float getSustain() const noexcept { return sustain; }
    float getRelease() const noexcept { return release; }

    /** The x positions of the attack, decay and sustain ends for a width. */
    juce::Point<float> segmentEnds (float w, float& sustainEnd) const noexcept;

private:
    float attack, decay, sustain, release;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticADSROscope)
};
