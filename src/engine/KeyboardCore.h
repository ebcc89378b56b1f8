#pragma once

#include "engine/KeyboardSignal.h"
#include "engine/NoteEvent.h"
#include "engine/ports/SoundLimits.h"

#include <atomic>
#include <cstdint>

/** How the keyboard tells a voice that the mono modes hold it on (the engine's voices). */
struct VoiceHoldTarget
{
    void (*setHold) (void* context, int voice, bool held) = nullptr;
    void* context = nullptr;

    void operator() (int voice, bool held) const
    {
        if (setHold != nullptr)
            setHold (context, voice, held);
    }
};

/** The keyboard's note logic: the table of keys that are down, sustain latching, voice
    assignment in eight modes, the arpeggiator, the glide and the controller signals.

    Note handling lives in KeyboardNotes.cpp, voice assignment in KeyboardAssign.cpp, the
    arpeggiator in KeyboardArpeggiator.cpp, glide and pitch in KeyboardGlide.cpp, and the
    signals (prepare, controllers, pressure) in KeyboardSignals.cpp.
*/
class KeyboardCore
{
public:
    static constexpr int kNumKeys = 128;
    static constexpr int kMaxVoices = soundlimits::kVoices;
    static constexpr int kMaxSustained = 127;
    static constexpr int kMaxSteps = 32;

    // Global signal numbers (per-voice ones are 0 and 2-8, served by KeyboardModule).
    enum GlobalSignal
    {
        sigChannelPressure = 9,
        sigModWheel = 10,
        sigModWheelBipolar = 11,
        sigPitchBend = 12,
        sigExpression = 13,
        sigSustain = 15,
        sigTrigger = 19,
        sigLastKeyPitch = 20,
        sigLastVelocity = 21,
        sigGate = 22,
        sigAccent = 23,
        sigAccent2 = 24
    };

    KeyboardCore() = default;
    KeyboardCore (const KeyboardCore&) = delete;
    KeyboardCore& operator= (const KeyboardCore&) = delete;

    // --- lifecycle and signals (KeyboardSignals.cpp)
    void prepare (int blockSize, KeyboardVoiceSignals* voiceSignals, VoiceHoldTarget hold);
    void setSampleRate (float rate);
    void releaseBuffers();
    OutputPort* getOutput (int signal);
    void releaseOutput (int signal);
    void clearTriggers() noexcept;
    void setPitchBend (float value, int channel) noexcept;
    void setModWheel (float value, int channel) noexcept;
    void setExpression (float value, int channel) noexcept;
    void setChannelPressure (float value, int channel) noexcept;
    void setPolyPressure (float value, int note, int channel) noexcept;

    // --- notes (KeyboardNotes.cpp)
    void handleNoteEvent (NoteEvent e) noexcept;
    void noteOff (NoteEvent e) noexcept;
    void releaseNote (int note, int velocity) noexcept;
    void setVoiceGate (int voice, bool on) noexcept;
    int findOldestNote() const noexcept;
    void addVoice (int voice) noexcept;
    void setVoiceMode (int mode, int stack, int arpAllowed) noexcept;
    void setNoteRange (int low, int high, int channel) noexcept;
    void setSustain (int on, int channel) noexcept;
    void setArpKeyHold (int on) noexcept;
    void releaseSustainedNotes() noexcept;
    void setArpHoldMode (int on) noexcept { holdMode = on != 0 ? 1u : 0u; }
    void reset() noexcept;

    // --- voice assignment (KeyboardAssign.cpp)
    void assignVoices (int note, int velocity, int channel) noexcept;

    // --- arpeggiator (KeyboardArpeggiator.cpp)
    void tickArpeggiator() noexcept;
    void setArpConfig (int direction, int octaveCount, int octaveRepeats) noexcept;
    void setArpTiming (double rate, double division, double tempo, int sync, float swing, float gate, int keepNotes) noexcept;
    void setArpRequested (int on) noexcept { arpRequested = (arpAllowed != 0 && on == 1) ? 1u : 0u; }
    void setArpFreeRun (int on) noexcept { freeRun = on != 0 ? 1u : 0u; }
    void setArpSteps (int count) noexcept;
    void setArpStepLevels (const float* levels, int n, int table) noexcept;
    // The step the editor lights: written here on the audio thread, read on the message
    // thread, so it is an atomic of its own.
    int getArpStep() const noexcept { return shownStep.load (std::memory_order_relaxed); }
    void showStep (int32_t step) noexcept { shownStep.store (step, std::memory_order_relaxed); }

    // --- glide and pitch (KeyboardGlide.cpp)
    void setGlide (int voice, float time, int glideOn, int legato, int quantise) noexcept;
    void setGlideType (int voice, int type) noexcept;
    void setKeyPitchGlideSource (int voice, int f0, int f1, int f2, int f3) noexcept;
    void computePitch (float pitch, float target, int voice) noexcept;
    void stepGlide() noexcept;

    // --- read-only views for the engine, the display and tests
    bool isArpRunning() const noexcept { return arpRunning != 0; }
    int getVoiceNote (int voice) const noexcept { return isVoice (voice) ? voiceNote[voice] : 0; }
    int getVoiceVelocity (int voice) const noexcept { return isVoice (voice) ? voiceVelocity[voice] : -1; }
    float getCurrentPitch (int voice) const noexcept { return isVoice (voice) ? currentPitch[voice] : 0.0f; }
    int getSoundingNotes() const noexcept { return soundingNotes; }
    int getHeldCount() const noexcept { return heldCount; }
    int getSustainCount() const noexcept { return sustainCount; }
    int getVoiceMode() const noexcept { return voiceMode; }
    bool isKeyDown (int key) const noexcept { return isKey (key) && heldStamp[key] >= 0; }
    bool isSustainActive() const noexcept { return sustainActive != 0; }
    int getGateBlocks() const noexcept { return gateBlocks; }
    /** Bit v clear: voice v's trigger reads 0 this block. */
    uint32_t getTriggersSet() const noexcept { return triggersSet; }
    /** Bit v clear: voice v's gate block is all 0. */
    uint32_t getGatesSet() const noexcept { return gatesSet; }
    double getArpPeriodMs() const noexcept { return periodA; }

private:
    static bool isKey (int k) noexcept { return k >= 0 && k < kNumKeys; }
    static bool isVoice (int v) noexcept { return v >= 0 && v < kMaxVoices; }

    // notes
    void rebuildHeldList() noexcept;
    /** Every key counts as released and the note stamps start again. */
    void forgetHeldKeys() noexcept;
    void clearKey (int key) noexcept;
    void releaseSustainList() noexcept;
    void removeFromSustainList (int key) noexcept;
    void updateSustainActive() noexcept;
    void giveNote (int voice, int note, int velocity) noexcept;
    void silenceVoice (int voice) noexcept;
    void resetVoicePitch (int voice) noexcept;

    // assignment
    bool isFree (int voice) const noexcept;
    int searchRoundRobin() noexcept;
    int searchWindow() noexcept;
    int stealPosition() noexcept;
    void assignPoly (int note, int velocity) noexcept;
    void assignMono (int note, int velocity) noexcept;

    // arpeggiator
    void restartClock() noexcept;
    void stopCurrentArpNote() noexcept;
    void updateNoteList() noexcept;
    void stepArpeggiator() noexcept;
    void writeAccent (KeyboardSignal& accent, const float* levels) noexcept;
    void clearAccentIfWritten (KeyboardSignal& accent) noexcept;
    void recomputeGateBlocks() noexcept;

    // signals
    void smoothControllers() noexcept;
    /** Whether smoothControllers would now change nothing (every controller at its target and
        its signal filled with it, or unread and cleared). */
    bool controllersSettled() const noexcept;
    /** Sets the keyboard's own trigger for this block. */
    void raiseTrigger() noexcept
    {
        triggerSignal.setFirst (1.0f);
        triggerRaised = true;
    }
    void smoothPressure() noexcept;
    KeyboardSignal* globalSignal (int signal) noexcept;
    bool controllerAccepts (int channel) const noexcept { return channelFilter < 0 || channel == channelFilter; }

    // ---------------------------------------------------------------------------------
    // What every block reads, however quiet the keyboard (together, so that a quiet block
    // touches few lines of the keyboard's large record)
    uint32_t listChanged = 0;
    int32_t heldListCount = 0;
    int32_t voiceCount = 0;
    KeyboardVoiceSignals* voices = nullptr;
    /** Bit v set while voice v's trigger may hold a start (the only value but 0 it takes):
        the end of the block clears only those. */
    uint32_t triggersSet = ~0u;
    /** Set while the keyboard's own trigger may hold a start (the end of the block clears it). */
    bool triggerRaised = true;
    /** Clear while the controllers' smoothing would leave every controller and its signal as
        it is: no target, reader count or pedal has changed since it last found them settled. */
    bool controllersMoving = true;
    uint32_t arpRequested = 0;
    uint32_t arpRunning = 0;
    double msPerBlock = 1.0;
    double phase = 0.0;
    double periodA = 1.0;
    uint32_t clockState = 0;
    uint32_t restart = 1;
    int32_t arpCount = 0;
    int32_t stepIndex = 0;
    std::atomic<int32_t> shownStep { 0 };
    uint32_t glideParamsChanged = 0;
    int32_t voiceNote[kMaxVoices] {};
    uint32_t glideOn[kMaxVoices] {};

    // ---------------------------------------------------------------------------------
    // Note handling and voice assignment
    int32_t channelFilter = -1;
    int32_t highNote = 127;
    int32_t lowNote = 12;
    int32_t heldListNote[kNumKeys] {};
    int32_t heldListStamp[kNumKeys] {};
    int32_t heldListVelocity[kNumKeys] {};
    int32_t heldListChannel[kNumKeys] {};
    int32_t stackSize = 1;
    int32_t roundRobin = 0;
    int32_t voiceList[kMaxVoices] {};
    int32_t voiceOrder[kMaxVoices] {};
    int32_t voiceVelocity[kMaxVoices] {};
    int32_t windowBase = 0;
    VoiceHoldTarget holdVoice;
    /** Bit v set while voice v's gate block may hold anything but 0. */
    uint32_t gatesSet = ~0u;
    static_assert (kMaxVoices <= 32, "one bit per voice");
    int32_t voiceMode = 0;
    int32_t soundingNotes = 0;
    int32_t stampCounter = 0;
    int32_t heldCount = 0;
    int32_t heldStamp[kNumKeys] {};
    int32_t heldVelocity[kNumKeys] {};
    int32_t heldChannel[kNumKeys] {};
    uint32_t legatoFirstNote = 0;
    uint32_t holdMode = 1;
    uint32_t sustainEnable = 1;
    uint32_t sustainRaw = 0;       // the pedal (controller 64)
    uint32_t arpKeyHold = 0;       // the arpeggiator's key hold, a separate input from the pedal
    uint32_t sustainActive = 0;
    uint32_t sustainPending = 0;
    int32_t sustainCount = 0;
    NoteEvent sustainList[kNumKeys] {};
    double randomX = 0.1;
    float randomFactor = 1.0f;

    // ---------------------------------------------------------------------------------
    // Arpeggiator
    uint32_t freeRun = 0;
    uint32_t arpAllowed = 0;
    double periodB = 1.0;
    bool clockStopped = false;     // a rate of 0 (or no usable rate): no step is ever due
    int32_t octave = 0;
    int32_t octaveCount = 1;
    int32_t currentNote = -1;
    int32_t gateCountdown = 0;
    int32_t gateBlocks = 0;
    float gateMs = 100.0f;
    int32_t octaveRepeats = 0;
    int32_t repeatCounter = 1;
    int32_t direction = 0;
    uint32_t timingBusy = 0;
    uint32_t syncRestart = 0;
    int32_t listIndex = 0;
    uint32_t bouncing = 0;
    int32_t arpNote[kNumKeys] {};
    int32_t arpStamp[kNumKeys] {};
    int32_t arpVelocity[kNumKeys] {};
    int32_t arpChannel[kNumKeys] {};
    float stepLevel[kMaxSteps] {};
    float stepLevel2[kMaxSteps] {};
    int32_t stepCount = -1;
    uint32_t stepsOn = 0;

    // ---------------------------------------------------------------------------------
    // Glide and pitch
    float samplesPerMsVoice[kMaxVoices] {};
    float timeScale = 1.0f;
    float currentPitch[kMaxVoices] {};
    float targetPitch[kMaxVoices] {};
    float glideStart[kMaxVoices] {};
    uint32_t quantise[kMaxVoices] {};
    float glideRate[kMaxVoices] {};
    float glideTime[kMaxVoices] {};
    int32_t glideType[kMaxVoices] {};
    float velocityScale = 1.0f;
    double scaleBelow[4] { 0.25, 0.25, 0.25, 0.25 };
    int32_t centre[4] { 60, 60, 60, 60 };
    uint32_t asymmetric[4] {};
    double scaleAbove[4] { 0.25, 0.25, 0.25, 0.25 };
    uint32_t followGlide[4][kMaxVoices] {};
    uint32_t keyPitchGlide = 1;
    /** A voice's last key pitches and what they were worked out from: the same pitch and
        target give the same values while the settings above stay (their changes drop it). */
    struct PitchMemo
    {
        float pitch = 0.0f, target = 0.0f;
        float values[4] {};
        bool valid = false;
    };
    PitchMemo pitchMemo[kMaxVoices];
    void forgetPitchMemos() noexcept
    {
        for (auto& m : pitchMemo)
            m.valid = false;
    }

    // ---------------------------------------------------------------------------------
    // Rates, controllers and the global signals
    int32_t blockSize = 0;
    float sampleRate = 44100.0f;
    float samplePeriod = 1.0f / 44100.0f;
    float samplesPerMs = 44.1f;
    float c50 = 0.0f, c10 = 0.0f, c30 = 0.0f;

    struct Controller
    {
        float target = 0.0f;
        float smoothed = 0.0f;
    };
    Controller pitchBend, modWheel, expression, channelPressure;

    KeyboardSignal channelPressureSignal, modWheelSignal, modWheelBipolarSignal, pitchBendSignal,
        expressionSignal, sustainSignal, triggerSignal, lastKeyPitchSignal, lastVelocitySignal,
        gateSignal, accentSignal, accent2Signal;
};
