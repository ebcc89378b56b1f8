/*
 * Turns note events into a table of held keys, and from it decides which voices sound, on which
 * note and with which gate. A key is held while its heldStamp is 0 or more; a voice sounds while
 * its voiceNote is positive, and letting it go flips the sign. While sustain is active, a note-off
 * is only recorded and its key stays in the table; when sustain ends, the records run the usual
 * release path. That path is clearKey, then noteOff, in this order, because the held list and the
 * release decision are both worked out from the table without the key. While the arpeggiator runs,
 * note-offs update the list but release no voices.
 */
#include "engine/KeyboardCore.h"

// Key table, sustain latch, releases and the voice list.

void KeyboardCore::handleNoteEvent (NoteEvent e) noexcept
{
    // A negative filter accepts every channel, and an event on channel -1 passes any filter: with
    // filter 2, an event on 3 is dropped and one on -1 goes on.
    if (channelFilter >= 0 && e.channel != channelFilter && e.channel != -1)
        return;
    if (e.note != -1 && (e.note > highNote || e.note < lowNote || ! isKey (e.note)))
        return;

    if (e.on == 0)
    {
        if (e.note == -1)
        {
            // All notes off, pedal or not. Latched records go too: a record outliving its
            // key would later release a key pressed again, or a voice the key never had.
            sustainCount = 0;
            sustainPending = 0;
            for (int k = 0; k < kNumKeys; ++k)
            {
                if (heldStamp[k] < 0)
                    continue;
                // Keys go in rising order and each is cleared before its noteOff, so if a voice is
                // handed over on the way, it goes to a higher key that a later pass releases in
                // turn.
                clearKey (k);
                noteOff ({ k, 0, 0, e.channel });
            }
            return;
        }

        if (heldStamp[e.note] < 0)
            return;

        if (sustainActive != 0)
        {
            // Tells updateSustainActive that there is something to release once sustain ends.
            sustainPending = 1;
            // One record per key, because removeFromSustainList takes out only the first match.
            bool present = false;
            for (int i = 0; i < sustainCount; ++i)
                present = present || sustainList[i].note == e.note;
            if (! present && sustainCount < kMaxSustained)
                sustainList[sustainCount++] = e;
            return;
        }

        clearKey (e.note);
        noteOff (e);
        return;
    }

    if (! isKey (e.note))
        return; // "all notes" has no note-on

    // Note on. With the "Classic" hold, a new key first lets go of every latched one.
    if (sustainActive != 0 && holdMode != 0 && sustainCount > 0)
    {
        // This comes before the held test below, so a latched key pressed again is released here
        // with the others and then handled as a new key.
        releaseSustainList();
        sustainPending = 0;
        sustainCount = 0;
    }

    if (heldStamp[e.note] < 0)
    {
        ++heldCount;
        // Stamps number the presses, a lower one being older; the oldest-key choices rest on them.
        heldStamp[e.note] = stampCounter;
        heldVelocity[e.note] = e.velocity;
        heldChannel[e.note] = e.channel;
        ++stampCounter;

        if (stampCounter > 128)
        {
            // Shifts the stamps of the held keys down so that the smallest becomes 0, keeping
            // their order: 120 and 128 become 0 and 8. No stamp exceeds 128, so that is a fit
            // start for the minimum.
            int m = 128;
            for (int k = 0; k < kNumKeys; ++k)
                if (heldStamp[k] >= 0 && heldStamp[k] < m)
                    m = heldStamp[k];
            for (int k = 0; k < kNumKeys; ++k)
                if (heldStamp[k] >= 0)
                    heldStamp[k] = heldStamp[k] - m < 0 ? 0 : heldStamp[k] - m;
            stampCounter = 0;
        }

        rebuildHeldList();

        // A key that arrives in the block the arpeggiator is switched on belongs to it too.
        if (arpRunning != 0 || arpRequested != 0)
        {
            // No voice is assigned on this path; the key is already in the held list, and only the
            // keyboard's gate and trigger are raised here.
            gateSignal.setFirst (1.0f);
            raiseTrigger();
            if (syncRestart != 0)
            {
                syncRestart = 0;
                restartClock();
            }
        }
        else
        {
            assignVoices (e.note, e.velocity, e.channel);
        }
        return;
    }

    if (sustainActive == 0)
        return;

    // A latched key pressed again.
    if (arpRunning != 0)
    {
        // The arpeggiator plays the key; it only stops being latched.
        removeFromSustainList (e.note);
        return;
    }

    if (voiceCount == 0)
    {
        assignVoices (e.note, e.velocity, e.channel);
        return;
    }

    // Voices still on this note are triggered again in place. If none is, for instance because
    // another key took them over, new ones are assigned.
    bool found = false;
    for (int i = 0; i < voiceCount; ++i)
    {
        const int v = voiceList[i];
        if (voiceNote[v] == e.note)
        {
            setVoiceGate (v, true);
            voiceVelocity[v] = e.velocity;
            found = true;
        }
    }
    // Without this, the end of sustain would release a key that is down again.
    removeFromSustainList (e.note);
    if (! found)
        assignVoices (e.note, e.velocity, e.channel);
}

// Expects the key to be out of the table already: both the new list and releaseNote's comparison
// of heldCount with soundingNotes depend on it.
void KeyboardCore::noteOff (NoteEvent e) noexcept
{
    rebuildHeldList();
    if (arpRunning == 0)
        releaseNote (e.note, e.velocity);
}

// Lowers heldCount without asking whether the key was held, so callers test heldStamp first;
// clearing a key that is up would make the count too small.
void KeyboardCore::clearKey (int key) noexcept
{
    if (! isKey (key))
        return;
    heldStamp[key] = -1;
    heldVelocity[key] = 0;
    heldChannel[key] = -1;
    heldCount = heldCount > 0 ? heldCount - 1 : 0;
}

// Packs the held keys in rising key order, not in order of pressing: 64 pressed before 60 is
// listed as 60, 64. The stamps go along, so the order of pressing can still be recovered.
void KeyboardCore::rebuildHeldList() noexcept
{
    int n = 0;
    for (int k = 0; k < kNumKeys; ++k)
    {
        if (heldStamp[k] < 0)
            continue;
        heldListNote[n] = k;
        heldListStamp[n] = heldStamp[k];
        heldListVelocity[n] = heldVelocity[k];
        heldListChannel[n] = heldChannel[k];
        ++n;
    }
    heldListCount = n;
    listChanged = 1;
}

// Leaves the records in place; callers set sustainCount and sustainPending to 0 afterwards.
void KeyboardCore::releaseSustainList() noexcept
{
    const int n = sustainCount < kNumKeys ? sustainCount : kNumKeys;
    for (int i = 0; i < n; ++i)
    {
        const NoteEvent record = sustainList[i];
        // A record whose key went up another way (a reset) releases nothing.
        if (! isKey (record.note) || heldStamp[record.note] < 0)
            continue;
        clearKey (record.note);
        noteOff (record);
    }
}

void KeyboardCore::removeFromSustainList (int key) noexcept
{
    for (int i = 0; i < sustainCount; ++i)
    {
        if (sustainList[i].note != key)
            continue;
        for (int j = i; j + 1 < sustainCount; ++j)
            sustainList[j] = sustainList[j + 1];
        --sustainCount;
        return;
    }
}

// Releases the voices of one note, or of all with -1. When enough other keys are held, the voices
// of a single note are handed to one of those keys instead.
void KeyboardCore::releaseNote (int note, int velocity) noexcept
{
    if (voiceCount == 0)
    {
        triggerSignal.clear();
        if (heldCount == 0)
            gateSignal.clear();
        return;
    }

    if (soundingNotes == 0)
        return;

    if (note == -1)
    {
        for (int i = 0; i < voiceCount; ++i)
        {
            const int v = voiceList[i];
            setVoiceGate (v, false);
            // The sign marks the voice as released while the number keeps its last note. Voices
            // already negative are left alone, or they would count as sounding again.
            if (voiceNote[v] > 0)
                voiceNote[v] = -voiceNote[v];
            voiceVelocity[v] = -1;
            resetVoicePitch (v);
        }
        soundingNotes = 0;
        stampCounter = 0;
        triggerSignal.clear();
        if (heldCount == 0)
            gateSignal.clear();
        return;
    }

    // Since 60 becomes -60, a later search for 60 passes over the released voice.
    auto releaseVoicesOf = [this] (int n) {
        for (int i = 0; i < voiceCount; ++i)
        {
            const int v = voiceList[i];
            if (voiceNote[v] != n)
                continue;
            setVoiceGate (v, false);
            glideStart[v] = -60.0f;
            voiceVelocity[v] = -1;
            voiceNote[v] = -n;
        }
    };

    // The released key no longer counts in heldCount. With two notes sounding and one key left,
    // the voices are let go; with one sounding and two keys left, as under a single-note mode, a
    // held key takes over.
    if (heldCount < soundingNotes || arpRunning != 0)
    {
        // Lowered first, because setVoiceGate clears the keyboard's gate only when it finds no
        // sounding notes.
        soundingNotes = soundingNotes > 0 ? soundingNotes - 1 : 0;
        releaseVoicesOf (note);
        return;
    }

    // Other keys are down: hand the voices to one that is not sounding.
    auto sounding = [this] (int key) {
        for (int i = 0; i < voiceCount; ++i)
            if (voiceNote[voiceList[i]] == key)
                return true;
        return false;
    };

    // With 60, 64 and 67 held at stamps 3, 1 and 2 and none sounding, mode 6 picks 64, mode 5
    // picks 67 and any other mode picks 60.
    int replacement = -1;
    for (int k = 0; k < kNumKeys; ++k)
    {
        if (heldStamp[k] < 0 || sounding (k))
            continue;
        if (voiceMode == 6)
        {
            if (replacement < 0 || heldStamp[k] < heldStamp[replacement])
                replacement = k; // the oldest; ties to the lower key
        }
        else if (voiceMode == 5)
            replacement = k; // the highest
        else if (replacement < 0)
            replacement = k; // the lowest
    }

    if (replacement < 0)
    {
        releaseVoicesOf (note);
        return;
    }

    for (int i = 0; i < voiceCount; ++i)
    {
        const int v = voiceList[i];
        if (voiceNote[v] != note)
            continue;
        // The gate is not touched, so the new note takes over without a trigger.
        voiceNote[v] = replacement;
        glideStart[v] = -60.0f;
        voiceVelocity[v] = velocity;
    }
}

// Going on, the trigger is set in the first sample only and the gate in the whole block. The bit
// for the voice (voice 3 is bit 3, value 8) lets clearTriggers visit just the voices that were
// triggered.
void KeyboardCore::setVoiceGate (int voice, bool on) noexcept
{
    if (! isVoice (voice) || voices == nullptr)
        return;

    auto& vs = voices[voice];
    if (on)
    {
        raiseTrigger();
        if (soundingNotes > 0)
            gateSignal.setFirst (1.0f);
        vs.trigger.setFirst (1.0f);
        triggersSet |= 1u << voice;
        vs.gate.fill (1.0f);
        gatesSet |= 1u << voice;
        return;
    }

    if (soundingNotes == 0 && arpRunning == 0)
        gateSignal.clear();
    vs.gate.clear();
    gatesSet &= ~(1u << voice);
    vs.trigger.clear();
    triggerSignal.clear();
    // Both go to 0, so the next note on this voice does not start with the pressure of the last
    // one.
    vs.pressureTarget = vs.pressureSmoothed = 0.0f;
}

// Gives -1 when no key is held; equal stamps go to the lower key.
int KeyboardCore::findOldestNote() const noexcept
{
    int oldest = -1;
    for (int k = 0; k < kNumKeys; ++k)
        if (heldStamp[k] >= 0 && (oldest < 0 || heldStamp[k] < heldStamp[oldest]))
            oldest = k;
    return oldest;
}

// Keeps the list sorted by each voice's place in voiceOrder, voices missing there coming last.
// With the order 2, 0, 1, adding 2 to the list 0, 1 gives 2, 0, 1.
void KeyboardCore::addVoice (int voice) noexcept
{
    if (voiceCount >= kMaxVoices || ! isVoice (voice))
        return;
    voiceList[voiceCount++] = voice;

    auto rank = [this] (int v) {
        for (int i = 0; i < kMaxVoices; ++i)
            if (voiceOrder[i] == v)
                return i;
        return kMaxVoices;
    };
    for (int i = 0; i < voiceCount; ++i)
        for (int j = i + 1; j < voiceCount; ++j)
            if (rank (voiceList[j]) < rank (voiceList[i]))
            {
                const int t = voiceList[i];
                voiceList[i] = voiceList[j];
                voiceList[j] = t;
            }
}

void KeyboardCore::setVoiceMode (int mode, int stack, int allowArp) noexcept
{
    arpAllowed = allowArp != 0 ? 1u : 0u;
    const bool mono = mode >= 4 && mode <= 6;

    if (mode != voiceMode)
    {
        voiceMode = mode;
        releaseNote (-1, 0);
    }
    else if (stack < stackSize && mono)
    {
        // Only the voices cut from the stack are released: going from 4 to 2 lets go those at
        // positions 2 and 3.
        const int from = stack < 0 ? 0 : stack;
        for (int i = from; i < stackSize && i < voiceCount; ++i)
        {
            const int v = voiceList[i];
            if (voiceNote[v] <= 0)
                continue;
            setVoiceGate (v, false);
            voiceNote[v] = -voiceNote[v];
            glideStart[v] = -60.0f;
        }
        for (int i = voiceCount; i < kMaxVoices; ++i)
            holdVoice (voiceList[i], false);
    }

    voiceMode = mode;
    stackSize = stack;

    // The mono modes hold the voices of the stack on; every other voice is let go. Each
    // voice is told its final state once, so a re-sent mode leaves sounding voices alone.
    for (int i = 0; i < voiceCount; ++i)
        holdVoice (voiceList[i], mono && i < stackSize);
}

void KeyboardCore::setNoteRange (int low, int high, int channel) noexcept
{
    lowNote = low;
    highNote = high;
    channelFilter = channel;
}

void KeyboardCore::updateSustainActive() noexcept
{
    // The pedal and the arpeggiator's key hold latch alike, so ending one while the other is on
    // releases nothing.
    sustainActive = (sustainEnable != 0 && (sustainRaw != 0 || arpKeyHold != 0)) ? 1u : 0u;

    if (sustainPending != 0 && sustainActive == 0)
    {
        releaseSustainList();
        sustainPending = 0;
        sustainCount = 0;
        heldListCount = 0; // the arpeggiator's pattern stops until a key changes the list
        arpCount = 0;
    }
}

void KeyboardCore::setSustain (int on, int channel) noexcept
{
    if (channelFilter >= 0 && channel != channelFilter)
        return;
    sustainRaw = on != 0 ? 1u : 0u;
    // The sustain output shows sustainRaw, and smoothControllers writes it only when woken.
    controllersMoving = true;
    updateSustainActive();
}

void KeyboardCore::setArpKeyHold (int on) noexcept
{
    arpKeyHold = on != 0 ? 1u : 0u;
    updateSustainActive();
}

// Empties the latch but leaves sustainActive as it is, so with the pedal still down later
// note-offs are latched again.
void KeyboardCore::releaseSustainedNotes() noexcept
{
    releaseSustainList();
    sustainPending = 0;
    sustainCount = 0;
    heldListCount = 0;
    arpCount = 0;
}

void KeyboardCore::forgetHeldKeys() noexcept
{
    stampCounter = 0;
    heldCount = 0;
    for (int k = 0; k < kNumKeys; ++k)
    {
        heldStamp[k] = -1;
        heldVelocity[k] = -1;
        heldChannel[k] = -1;
    }
}

void KeyboardCore::reset() noexcept
{
    // The table must be empty before rebuildHeldList, which then yields an empty list.
    forgetHeldKeys();
    soundingNotes = 0;
    // The forgotten keys leave the latch and the arpeggiator's list as well.
    sustainCount = 0;
    sustainPending = 0;
    rebuildHeldList();
    triggerSignal.clear();
}
