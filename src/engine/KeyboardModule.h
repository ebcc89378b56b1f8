/*
 * Wraps one KeyboardCore and owns the per-voice signals that the core writes. Most calls check the
 * core index and pass straight through, while the output calls first decide whether a number means
 * a voice signal or a global one. prepare gives the core access to the voice signals; until the
 * core has them, no voice counts as free and the glide does nothing. Readers can scan the triggers
 * and gates through voiceStartPorts, using voiceStartsSet to skip those that are 0.
 */
#pragma once

#include "engine/KeyboardCore.h"

#include <memory>

/** The engine's keyboard: the note logic (KeyboardCore) and the signals it publishes.

    Per voice: gate, trigger, velocity, four key pitches and polyphonic pressure; globally
    the controllers, the arpeggiator accents, a global gate and trigger and the last key
    pitch and velocity. Every signal is one value per block. Calls that take a core index
    accept -1 or 0; any other index does nothing.
*/
class KeyboardModule
{
public:
    static constexpr int kNumVoices = KeyboardCore::kMaxVoices;

    /* Number 1 is unused. The four key pitches must stay consecutive, because voiceSignal
       subtracts sigKeyPitch0 to get the array index. Numbers from 9 up are the core's GlobalSignal
       values. */
    enum VoiceSignal { sigPressure = 0, sigVelocity = 2, sigTrigger = 3, sigGate = 4, sigKeyPitch0 = 5, sigKeyPitch3 = 8 };

    KeyboardModule();
    ~KeyboardModule();
    /* startPorts points into this object's own voices array, so a copied table would still refer
       to the original's ports. */
    KeyboardModule (const KeyboardModule&) = delete;
    KeyboardModule& operator= (const KeyboardModule&) = delete;

    int prepare (float sampleRate, int blockSize, VoiceHoldTarget hold);
    void setSampleRate (float sampleRate);
    void releaseBuffers();

    OutputPort* getOutput (int signal, int core, int voice);
    void releaseOutput (int signal, int core, int voice);

    void clearVoiceEvents() noexcept;
    void reset() noexcept;

    void handleNoteEvent (const NoteEvent& e, int core = 0) noexcept { if (isCore (core)) keyboard->handleNoteEvent (e); }
    void addVoice (int voice, int core = 0) noexcept { if (isCore (core)) keyboard->addVoice (voice); }
    void setNoteRange (int low, int high, int channel, int core = 0) noexcept { if (isCore (core)) keyboard->setNoteRange (low, high, channel); }
    /* The fixed 1 is the arpAllowed argument, which callers of this class cannot choose. */
    void setVoiceMode (int mode, int stack, int core = 0) noexcept { if (isCore (core)) keyboard->setVoiceMode (mode, stack, 1); }
    void setSustain (int on, int channel, int core = 0) noexcept { if (isCore (core)) keyboard->setSustain (on, channel); }
    void setArpKeyHold (int on, int core = 0) noexcept { if (isCore (core)) keyboard->setArpKeyHold (on); }
    void releaseSustainedNotes (int core = 0) noexcept { if (isCore (core)) keyboard->releaseSustainedNotes(); }
    void setArpHoldMode (int on, int core = 0) noexcept { if (isCore (core)) keyboard->setArpHoldMode (on); }

    void tickArpeggiator (int core = 0) noexcept { if (isCore (core)) keyboard->tickArpeggiator(); }
    void setArpConfig (int direction, int octaves, int repeats, int core = 0) noexcept { if (isCore (core)) keyboard->setArpConfig (direction, octaves, repeats); }
    /* Only exactly 1 switches it on; unlike the other arpeggiator switches, 2 counts as off. The
       core also drops the request while its arpAllowed is 0 and does not remember it for later. */
    void setArpRequested (int on, int core = 0) noexcept { if (isCore (core)) keyboard->setArpRequested (on); }
    void setArpTiming (double rate, double division, double tempo, int sync, float swing, float gate, int keepNotes, int core = 0) noexcept
    {
        if (isCore (core))
            keyboard->setArpTiming (rate, division, tempo, sync, swing, gate, keepNotes);
    }
    void setArpFreeRun (int on, int core = 0) noexcept { if (isCore (core)) keyboard->setArpFreeRun (on); }
    void setArpSteps (int count, int core = 0) noexcept { if (isCore (core)) keyboard->setArpSteps (count); }
    void setArpStepLevels (const float* levels, int n, int table, int core = 0) noexcept { if (isCore (core)) keyboard->setArpStepLevels (levels, n, table); }
    /* May be called from the message thread, since the core keeps the shown step in an atomic. A
       wrong core index gives 0. */
    int getArpStep (int core = 0) const noexcept { return isCore (core) ? keyboard->getArpStep() : 0; }

    /* Voice -1 sets every voice. `legato` is shared by the whole keyboard, so the last call
       decides it, whichever voice it named. */
    void setGlide (int voice, float time, int on, int legato, int quantise, int core = 0) noexcept { if (isCore (core)) keyboard->setGlide (voice, time, on, legato, quantise); }
    void setGlideType (int voice, int type, int core = 0) noexcept { if (isCore (core)) keyboard->setGlideType (voice, type); }
    void setKeyPitchGlideSource (int voice, int f0, int f1, int f2, int f3, int core = 0) noexcept
    {
        if (isCore (core))
            keyboard->setKeyPitchGlideSource (voice, f0, f1, f2, f3);
    }

    void setPitchBend (float value, int channel, int core = 0) noexcept { if (isCore (core)) keyboard->setPitchBend (value, channel); }
    void setModWheel (float value, int channel, int core = 0) noexcept { if (isCore (core)) keyboard->setModWheel (value, channel); }
    void setExpression (float value, int channel, int core = 0) noexcept { if (isCore (core)) keyboard->setExpression (value, channel); }
    void setChannelPressure (float value, int channel, int core = 0) noexcept { if (isCore (core)) keyboard->setChannelPressure (value, channel); }
    void setPolyPressure (float value, int note, int channel, int core = 0) noexcept
    {
        if (! isCore (core))
            return;
        keyboard->setPolyPressure (value, note, channel);
        /* Key pressure is passed on as channel pressure too, so a sound that reads only the
           channel signal still responds to keys that send their own pressure. */
        keyboard->setChannelPressure (value, channel);
    }

    const KeyboardCore& core() const noexcept { return *keyboard; }

    /** The voices' trigger ports (0..15), then their gate ports (16..31). */
    const OutputPort* const* voiceStartPorts() const noexcept { return startPorts; }
    /** Bit i clear: voiceStartPorts()[i] reads 0 at its first sample this block. */
    uint32_t voiceStartsSet() const noexcept
    {
        /* The 64-bit shift stays defined even for 32 voices. With 16 voices the mask is 0xFFFF, so
           voice 3 has its trigger at bit 3 and its gate at bit 19. The core's words start with all
           bits set, and without the mask the triggers' upper bits would mark gates as set. */
        constexpr uint32_t voiceBits = (uint32_t) (((uint64_t) 1 << kNumVoices) - 1u);
        return (keyboard->getTriggersSet() & voiceBits) | ((keyboard->getGatesSet() & voiceBits) << kNumVoices);
    }
    static constexpr int kStartPorts = 2 * kNumVoices;

private:
    /* Both accepted values mean the same single core; there is no second one to address. */
    static bool isCore (int core) noexcept { return core == -1 || core == 0; }
    KeyboardSignal* voiceSignal (int signal, int voice) noexcept;

    /* Created in the constructor and not replaced afterwards, which is why the forwarding calls do
       not test it for null. */
    std::unique_ptr<KeyboardCore> keyboard;
    KeyboardVoiceSignals voices[kNumVoices];
    const OutputPort* startPorts[2 * kNumVoices] = {};
    /* voiceStartsSet packs both halves into one 32-bit word, so more than 16 voices would need a
       wider type there. */
    static_assert (2 * kNumVoices <= 32, "a bit per voice's trigger and gate");
    float sampleRate = 44100.0f;
    float samplesPerMs = 44.1f;
    float samplePeriod = 1.0f / 44100.0f;
    /* Stays 0 until prepare, which raises anything below 1 to 1. */
    int blockSize = 0;
};
