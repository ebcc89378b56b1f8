/*
 * assignVoices routes a note by voiceMode to assignPoly or assignMono. The poly path picks one
 * voice per stacked copy, and where a search returns -1 it steals through stealPosition; the mono
 * path plays on the first positions of voiceList. Searches return positions in voiceList, not
 * voice numbers, and share roundRobin as their memory. giveNote then records the note and
 * setVoiceGate starts it, and a voice is free again once the first value of its gate is 0.
 */
#include "engine/KeyboardCore.h"

// Giving a note to voices: four poly schemes, a random one and three mono priorities.

namespace
{
    int windowSize (int voiceCount) noexcept
    {
        if (voiceCount <= 2)
            return voiceCount;
        if (voiceCount <= 6)
            return 3;
        if (voiceCount <= 12)
            return 7;
        return 13;
    }
}

bool KeyboardCore::isFree (int voice) const noexcept
{
    return voices != nullptr && isVoice (voice) && voices[voice].gate.first() == 0.0f;
}

// Leaves the gate alone, so the caller decides whether the note retriggers. The negative
// glideStart makes stepGlide take the voice's current pitch as the start of a new glide.
void KeyboardCore::giveNote (int voice, int note, int velocity) noexcept
{
    voiceNote[voice] = note;
    glideStart[voice] = -60.0f;
    voiceVelocity[voice] = velocity;
}

// Keeps the released note as a negative number, 60 becoming -60, so that mode 3 can find it and
// stepGlide can go on gliding to it. The voice must hold a note above 0: a second call would turn
// -60 back into a held 60.
void KeyboardCore::silenceVoice (int voice) noexcept
{
    setVoiceGate (voice, false);
    voiceNote[voice] = -voiceNote[voice];
    glideStart[voice] = -60.0f;
    voiceVelocity[voice] = -1;
}

// Begins one past the last position used and tries that one last: with 4 voices and roundRobin at
// 3 the order is 0, 1, 2, 3. roundRobin moves only on success.
int KeyboardCore::searchRoundRobin() noexcept
{
    int pos = roundRobin;
    for (int tries = 0; tries < voiceCount; ++tries)
    {
        pos = pos + 1 >= voiceCount ? 0 : pos + 1;
        if (isFree (voiceList[pos]))
        {
            roundRobin = pos;
            return pos;
        }
    }
    return -1;
}

// Cycles within a window and shifts it by one position whenever its end is reached. With 4 free
// voices (window 3) and both counters at 0, successive calls give 1, 2, 1, 2, 3, 0.
int KeyboardCore::searchWindow() noexcept
{
    const int w = windowSize (voiceCount);
    const int end = windowBase + w < voiceCount ? windowBase + w : voiceCount;

    for (int tries = 0; tries < w; ++tries)
    {
        ++roundRobin;
        if (roundRobin >= end)
        {
            ++windowBase;
            if (windowBase >= voiceCount - w + 1)
                windowBase = 0;
            roundRobin = windowBase;
        }
        if (roundRobin >= 0 && roundRobin < voiceCount && isFree (voiceList[roundRobin]))
            return roundRobin;
    }
    return -1;
}

// Falls back to position 0 when no listed voice holds the oldest note, so the result is usable
// whenever voiceCount is above 0.
int KeyboardCore::stealPosition() noexcept
{
    const int oldest = findOldestNote();
    int pos = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (voiceNote[voiceList[i]] == oldest)
        {
            pos = i;
            break;
        }
    roundRobin = pos;
    return pos;
}

void KeyboardCore::assignVoices (int note, int velocity, int channel) noexcept
{
    (void) channel;

    if (voiceCount <= 0)
    {
        raiseTrigger();
        gateSignal.setFirst (1.0f);
        return;
    }

    if (voiceMode >= 4 && voiceMode <= 6)
        assignMono (note, velocity);
    else if (voiceMode >= 0 && voiceMode <= 7)
        assignPoly (note, velocity);
}

void KeyboardCore::assignPoly (int note, int velocity) noexcept
{
    for (int pass = 0; pass < stackSize; ++pass)
    {
        int pos = -1;
        switch (voiceMode)
        {
            case 0:
                pos = searchRoundRobin();
                break;
            case 1:
                pos = searchWindow();
                if (pos < 0)
                    pos = searchRoundRobin();
                break;
            case 2:
                for (int i = 0; i < voiceCount && pos < 0; ++i)
                    if (isFree (voiceList[i]))
                        pos = roundRobin = i;
                break;
            // Prefers a free voice that last played this note, found by its negated number, so a
            // repeated key returns to its voice.
            case 3:
                for (int i = 0; i < voiceCount && pos < 0; ++i)
                    if (isFree (voiceList[i]) && voiceNote[voiceList[i]] == -note)
                        pos = roundRobin = i;
                if (pos < 0)
                    pos = searchRoundRobin();
                break;
            case 7:
            {
                int freeVoices[kMaxVoices];
                int numFree = 0;
                for (int i = 0; i < voiceCount; ++i)
                    if (isFree (voiceList[i]))
                        freeVoices[numFree++] = i;

                // A logistic map yields the next pseudo-random number: from 0.1 with a factor of 1
                // come 0.36 and then 0.9216. The clamp keeps it off 0, where it would stay for
                // good, and off 1, which leads to 0.
                randomX = 4.0 * (double) randomFactor * randomX * (1.0 - randomX);
                randomX = randomX < 1.0e-16 ? 1.0e-16 : (randomX > 0.9999999999999999 ? 0.9999999999999999 : randomX);

                const int pick = (int) ((double) (numFree > 0 ? numFree : voiceCount) * randomX);
                roundRobin = pick;
                if (numFree > 0)
                    pos = freeVoices[pick < numFree ? pick : numFree - 1];
                else
                {
                    // None free: any voice chosen the same way (counted as not free).
                    const int any = pick < voiceCount ? pick : voiceCount - 1;
                    giveNote (voiceList[any], note, velocity);
                    setVoiceGate (voiceList[any], true);
                    continue;
                }
                break;
            }
            default:
                return;
        }

        const bool wasFree = pos >= 0;
        if (! wasFree)
            pos = stealPosition();
        // A stacked note counts once, and a stolen voice adds nothing, since it replaces a note
        // instead of adding one.
        if (pass == 0 && wasFree)
            ++soundingNotes;

        const int v = voiceList[pos];
        giveNote (v, note, velocity);
        setVoiceGate (v, true);
    }
}

void KeyboardCore::assignMono (int note, int velocity) noexcept
{
    bool first = false;
    bool haveReference = false;
    int reference = 0;

    if (soundingNotes == 0)
    {
        soundingNotes = 1;
        first = true;
    }
    else if (soundingNotes == 1 && voiceNote[voiceList[0]] > 0)
    {
        reference = voiceNote[voiceList[0]];
        haveReference = true;
    }
    else
    {
        // Either several notes sound or the first voice does not hold the only one, so they are
        // reduced to one note before the priority is judged: the highest in mode 5, otherwise the
        // lowest.
        const bool highest = voiceMode == 5;
        reference = highest ? 0 : 127;
        for (int i = 0; i < voiceCount; ++i)
        {
            const int n = voiceNote[voiceList[i]];
            if (n > 0 && (highest ? n > reference : n < reference))
                reference = n;
        }
        haveReference = true;

        for (int i = 0; i < voiceCount; ++i)
        {
            const int v = voiceList[i];
            if (voiceNote[v] <= 0)
                continue;
            silenceVoice (v);
            // Stacked voices can outnumber the counted notes, hence the floor: two notes stacked
            // twice silence four voices, the count goes 2, 1, 0, 0, 0, and the increment below
            // makes it 1.
            soundingNotes = soundingNotes > 0 ? soundingNotes - 1 : 0;
        }

        giveNote (voiceList[0], reference, velocity);
        ++soundingNotes;
        setVoiceGate (voiceList[0], true);
        for (int i = 1; i < stackSize && i < voiceCount; ++i)
        {
            giveNote (voiceList[i], reference, velocity);
            setVoiceGate (voiceList[i], true);
        }
    }

    // With 60 sounding, mode 4 lets 55 through and mode 5 lets 67 through; an equal note is turned
    // away by both. Mode 6 has no test, so the latest key wins.
    if (voiceMode == 4 && haveReference && ! (note < reference))
        return; // the key stays down silently; it may take over later
    if (voiceMode == 5 && haveReference && ! (note > reference))
        return;

    for (int i = 0; i < stackSize && i < voiceCount; ++i)
    {
        const int v = voiceList[i];
        giveNote (v, note, velocity);
        // In legato only the first note opens the gate; later ones change the pitch under the gate
        // already running.
        if (legatoFirstNote == 0 || first)
            setVoiceGate (v, true);
        if (legatoFirstNote != 0 && first)
        {
            // The first note of a legato phrase does not glide.
            currentPitch[v] = targetPitch[v] = (float) note;
            computePitch ((float) note, (float) note, v);
        }
    }
    roundRobin = 0;
}
