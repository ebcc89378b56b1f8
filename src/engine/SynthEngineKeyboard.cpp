/*
 * Reduces raw control values to the flags, counts and levels the keyboard takes, replacing or
 * ignoring choices out of range. The arpeggiator's on state and the tempo are kept here between
 * calls. A new tempo reaches the keyboard only with the next setArpeggiator, and key hold depends
 * on the arpeggiator already being on.
 */
#include "engine/SynthEngineImpl.h"

#include <cmath>

// Settings that the engine passes on to the keyboard.

void SynthEngineImpl::setSustain (int on) noexcept
{
    keyboard.setSustain (on != 0 ? 1 : 0, -1);
}

void SynthEngineImpl::setArpKeyHold (int on) noexcept
{
    // A hold asked for while the arpeggiator is off goes out as 0 and must be sent again later.
    keyboard.setArpKeyHold (arpOn != 0 && on != 0 ? 1 : 0);
}

void SynthEngineImpl::setArpeggiator (int on, int direction, int octaves, double rate, int sync, double division) noexcept
{
    const uint32_t flag = on != 0 ? 1u : 0u;
    // Keys are dropped only on a real change, so moving the rate or direction keeps the held
    // notes.
    if (flag != arpOn)
    {
        arpOn = flag;
        keyboard.setArpRequested ((int) flag);
        if (flag != 0)
            keyboard.handleNoteEvent ({ -1, 0, 0, -1 }); // every key must be pressed again
        else
            keyboard.setArpKeyHold (0); // the keys it latched go; the pedal's stay
    }

    keyboard.setArpConfig (direction >= 0 && direction <= 2 ? direction : 0, (octaves < 0 ? 0 : octaves) + 1, 0);
    keyboard.setArpTiming (rate, division, tempo, sync, 0.0f, 1.0f, 1);
}

void SynthEngineImpl::setArpSteps (int lastStep, int step1, int step2, int step3, int step4, int step5) noexcept
{
    // The last step is an index: 4 gives 5 steps.
    keyboard.setArpSteps (lastStep + 1);
    constexpr float kLevels[] { 0.0f, 0.5f, 1.0f };
    const int choices[] { step1, step2, step3, step4, step5 };
    float levels[5];
    for (int i = 0; i < 5; ++i)
        levels[i] = choices[i] >= 0 && choices[i] <= 2 ? kLevels[choices[i]] : 0.0f;
    keyboard.setArpStepLevels (levels, 5, 0);
}

void SynthEngineImpl::setGlide (double time, int type, int curve) noexcept
{
    keyboard.setGlide (-1, (float) time, type >= 1 ? 1 : 0, type == 1 ? 1 : 0, 0);
    if (curve == 0 || curve == 1)
        keyboard.setGlideType (-1, curve);
}

void SynthEngineImpl::setVoiceMode (int mode, int count) noexcept
{
    // Modes 0-2 become 4-6 and modes 3-5 become 1-3.
    constexpr int kVoiceModes[] { 4, 5, 6, 1, 2, 3 };
    if (mode < 0 || mode > 5)
        return;
    const int stack = count < 1 ? 1 : (count > kNumVoices ? kNumVoices : count);
    keyboard.setVoiceMode (kVoiceModes[mode], stack);
}

void SynthEngineImpl::setTempo (double bpm) noexcept
{
    if (std::isfinite (bpm) && bpm >= 0.0)
        tempo = bpm;
}
