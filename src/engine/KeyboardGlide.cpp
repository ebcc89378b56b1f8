/*
 * Moves each listed voice's pitch toward its note by one step per stepGlide call and publishes the
 * result as key pitches and velocity. The setters store rates and flags per voice, with voice -1
 * addressing all of them, and stepGlide reads these on its next call. computePitch turns a pitch
 * into the published values and remembers them. A positive voiceNote is a held note, a negative
 * one a released note, and a negative glideStart means that no starting pitch has been taken yet.
 */
#include "engine/KeyboardCore.h"
#include "engine/ports/SilentWork.h"

#include <cmath>

// Glide and the key-pitch and velocity signals, once per engine block.

void KeyboardCore::setGlide (int voice, float time, int on, int legato, int quant) noexcept
{
    if (voice < -1 || voice >= kMaxVoices)
        return;
    // A time that is no number or negative would glide forever or away from the note.
    if (! std::isfinite (time) || time < 0.0f)
        time = 0.0f;

    const int from = voice < 0 ? 0 : voice;
    const int to = voice < 0 ? kMaxVoices : voice + 1;
    for (int v = from; v < to; ++v)
    {
        glideOn[v] = on != 0 ? 1u : 0u;
        quantise[v] = quant != 0 ? 1u : 0u;
        // A time of 24 gives 120 / 240 = 0.5 semitones per block. A time of 0 switches the glide
        // off, whatever `on` says.
        glideTime[v] = time;
        if (time == 0.0f)
        {
            glideRate[v] = 1.0f;
            glideOn[v] = 0;
        }
        else
        {
            // 12 semitones in `time` blocks, whatever the sample rate.
            glideRate[v] = 120.0f / (time * 10.0f);
        }
    }
    // Unlike the values above, this applies to the whole keyboard even when a single voice is
    // addressed.
    legatoFirstNote = legato != 0 ? 1u : 0u;
    glideParamsChanged = 1;
}

void KeyboardCore::setGlideType (int voice, int type) noexcept
{
    if (voice < -1 || voice >= kMaxVoices)
        return;
    const int from = voice < 0 ? 0 : voice;
    const int to = voice < 0 ? kMaxVoices : voice + 1;
    for (int v = from; v < to; ++v)
        glideType[v] = type;
}

void KeyboardCore::setKeyPitchGlideSource (int voice, int f0, int f1, int f2, int f3) noexcept
{
    if (voice < -1 || voice >= kMaxVoices)
        return;
    const int from = voice < 0 ? 0 : voice;
    const int to = voice < 0 ? kMaxVoices : voice + 1;
    const int flags[4] { f0, f1, f2, f3 };
    for (int v = from; v < to; ++v)
        for (int k = 0; k < 4; ++k)
            followGlide[k][v] = flags[k] != 0 ? 1u : 0u;
    // The sources decide which pitch computePitch uses, so values remembered under the old ones
    // would be wrong for the same pitch and target.
    forgetPitchMemos();
}

void KeyboardCore::computePitch (float pitch, float target, int voice) noexcept
{
    if (! isVoice (voice) || voices == nullptr)
        return;

    PitchMemo& memo = pitchMemo[voice];
    if (! (memo.valid && memo.pitch == pitch && memo.target == target && silentwork::skipping()))
    {
        for (int k = 0; k < 4; ++k)
        {
            const float p = (followGlide[k][voice] != 0 && keyPitchGlide != 0) ? pitch : target;
            const double d = (double) p - (double) centre[k];
            const double scale = (asymmetric[k] != 0 && (float) centre[k] <= p) ? scaleAbove[k] : scaleBelow[k];
            memo.values[k] = (float) (d * scale / 12.0);
        }
        memo.pitch = pitch;
        memo.target = target;
        memo.valid = true;
    }
    for (int k = 0; k < 4; ++k)
        voices[voice].keyPitch[k].setFirst (memo.values[k]);
    lastKeyPitchSignal.setFirst (memo.values[0]);
}

// The voice must be valid: the arrays are written before computePitch checks the index.
void KeyboardCore::resetVoicePitch (int voice) noexcept
{
    currentPitch[voice] = targetPitch[voice] = 60.0f;
    glideStart[voice] = -60.0f;
    computePitch (60.0f, 60.0f, voice);
}

void KeyboardCore::stepGlide() noexcept
{
    if (voiceCount <= 0 || voices == nullptr)
        return;

    if (glideParamsChanged != 0)
    {
        glideParamsChanged = 0;
        if (soundingNotes == 0)
        {
            const int v = voiceList[0];
            glideStart[v] = -60.0f;
            voiceNote[v] = -60;
            voiceVelocity[v] = -1;
            setVoiceGate (v, false);
        }
    }

    // No voice holds a note or glides: the steps below (and the pressure's) have nothing to do.
    uint32_t anyWork = 0;
    for (int v = 0; v < kMaxVoices; ++v)
        anyWork |= glideOn[v] | (voiceNote[v] >= 1 ? 1u : 0u);
    if (anyWork == 0 && silentwork::skipping())
        return;

    for (int i = 0; i < voiceCount; ++i)
    {
        const int v = voiceList[i];

        if (glideOn[v] == 0)
        {
            if (voiceNote[v] < 1)
                continue;
            // Kept current without a glide too, so that one switched on later starts from the last
            // note played.
            currentPitch[v] = (float) voiceNote[v];
            computePitch (currentPitch[v], currentPitch[v], v);
        }
        else
        {
            float target = (float) voiceNote[v];
            if (voiceNote[v] < 1)
            {
                // A released voice glides on toward its released note.
                target = (float) -voiceNote[v];
                if (std::fabs (currentPitch[v] - target) <= 0.01f)
                {
                    currentPitch[v] = targetPitch[v] = target;
                    glideStart[v] = -target;
                    continue;
                }
            }
            else if (glideStart[v] < 0.0f)
            {
                glideStart[v] = currentPitch[v];
            }

            // With type 1, going from 48 to 72 at 0.5 gives 24 * 0.5 / 12 = 1 semitone per block:
            // two octaves take 24 blocks, just as one octave does at 0.5.
            float rate = glideRate[v];
            if (glideType[v] == 1)
                rate = std::fabs (glideStart[v] - target) * rate / 12.0f; // every glide as long as an octave

            float x;
            if (target > currentPitch[v])
            {
                // A rate of 0, which type 1 yields when start and target are equal, goes straight
                // to the target instead of standing still. The clamp keeps a step from
                // overshooting and then swinging around the note.
                x = rate == 0.0f ? target : currentPitch[v] + rate;
                if (x >= target)
                    x = target;
            }
            else
            {
                x = rate == 0.0f ? target : currentPitch[v] - rate;
                if (x <= target)
                    x = target;
            }
            currentPitch[v] = x;
            targetPitch[v] = target;

            // Only the published pitch is rounded down. currentPitch keeps its fraction, or steps
            // smaller than a semitone would be lost.
            const float shown = quantise[v] != 0 ? std::floor (x) : x;
            computePitch (shown, target, v);
        }

        // A silenced voice has velocity -1 and publishes nothing here, so its velocity signal is
        // not pulled down during the release.
        if (voiceVelocity[v] >= 1)
        {
            const float vel = (float) voiceVelocity[v] * velocityScale / 127.0f;
            voices[v].velocity.setFirst (vel);
            lastVelocitySignal.setFirst (vel);
        }
    }

    smoothPressure();
}
