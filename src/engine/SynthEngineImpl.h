#pragma once

#include "engine/IndexSpaces.h"
#include "engine/KeyboardModule.h"
#include "engine/NoteEvent.h"
#include "engine/SharedLookupTables.h"
#include "engine/SynthVoice.h"
#include "engine/modules/NoiseModule.h"
#include "engine/ports/Ports.h"
#include "engine/ports/SoundLimits.h"

#include <cstdint>

/** The engine: shared tables, the keyboard, the noise source and 16 voices.

    Ports and outputs are named by global ids: voice ids (VoicePortMap.h), the engine-level
    inputs 361-373 and the keyboard and noise outputs. Per engine block the host calls
    handleNoteEvent for each queued event, tickArpeggiator, stepEnvelopes per voice,
    renderNoise, renderVoice per voice and clearVoiceEvents.

    Lifecycle and ports are in SynthEngineImpl.cpp, the default patch in DefaultPatch.cpp,
    the keyboard-facing setters in SynthEngineKeyboard.cpp and the sound setters in
    SynthEngineSound.cpp and SynthEngineRouting.cpp. Nothing here locks; setters and
    rendering must not overlap (the host applies setters between blocks).
*/
class SynthEngineImpl
{
public:
    static constexpr int kNumVoices = soundlimits::kVoices;
    static constexpr int kSourceIdCount = (int) ports::kSourceIdCount;

    SynthEngineImpl();
    ~SynthEngineImpl();
    SynthEngineImpl (const SynthEngineImpl&) = delete;
    SynthEngineImpl& operator= (const SynthEngineImpl&) = delete;

    // --- lifecycle
    void setSampleRate (double rate);
    void setModuleSet (int filterSet, int oscillatorSet) noexcept;
    int prepare (double rate);
    void releaseResources();

    // --- ports
    // A connection's key is its source's output id plus an offset (the host's routes keep
    // theirs apart from the patch's that way).
    using PortId = engineids::PortId;
    using OutputId = engineids::OutputId;
    int connect (PortId port, int key, const OutputPort* source, int voice, int mode, int flags) noexcept;
    void disconnect (PortId port, int key, int voice) noexcept;
    void setAmount (PortId port, OutputId outputId, int idOffset, float amount, int voice) noexcept;
    const OutputPort* getOutput (OutputId outputId, int voice) noexcept;
    void releaseOutput (OutputId outputId, int voice) noexcept;
    int connectOutput (PortId port, OutputId outputId, int idOffset, int voice, int mode, int flags) noexcept;
    void disconnectOutput (PortId port, OutputId outputId, int idOffset, int voice) noexcept;
    void setRoute (int op, OutputId outputId, PortId port, float amount, int idOffset, int voices, int mode, int flags) noexcept;
    int getSourceIdCount() const noexcept { return kSourceIdCount; }
    int getBlockSize() const noexcept { return (int) blockSize; }

    // --- per block
    int stepEnvelopes (int voice) noexcept;
    /** stepEnvelopes of every voice, in order, with the envelopes' stages side by side. */
    void stepAllEnvelopes() noexcept;
    void renderVoice (int voice) noexcept;
    /** renderVoice of `count` voices from `first` on, in order, with the LFO sums that the
        renders finish computed side by side. */
    void renderVoices (int first, int count) noexcept;
    /** After the block's voices: the sums of the LFOs that rendered quietly, side by side. */
    void endVoiceRenders() noexcept;
    void renderNoise() noexcept;
    void setNoiseVoiceActive (int voice, int on) noexcept;
    void tickArpeggiator() noexcept { if (prepared) keyboard.tickArpeggiator (0); }
    void clearVoiceEvents() noexcept { if (prepared) keyboard.clearVoiceEvents(); }
    void handleNoteEvent (NoteEvent e) noexcept { if (prepared) keyboard.handleNoteEvent (e, 0); }
    void resetVoices() noexcept;
    int isVoiceActive (int voice) const noexcept;
    int isVoiceRendering (int voice) const noexcept;
    uint32_t getActiveVoices() const noexcept;
    uint32_t getRenderingVoices() const noexcept;
    int getArpStep() const noexcept { return keyboard.getArpStep (0); }

    // --- keyboard-facing setters (SynthEngineKeyboard.cpp)
    void setSustain (int on) noexcept;
    /** "ARP Key Hold": latches keys like the pedal, but is a separate input from it. */
    void setArpKeyHold (int on) noexcept;
    void setExpression (float value, int channel = -1) noexcept { keyboard.setExpression (value, channel); }
    void setModWheel (float value, int channel = -1) noexcept { keyboard.setModWheel (value, channel); }
    void setArpHoldMode (int on) noexcept { keyboard.setArpHoldMode (on); }
    void setPitchBend (float value, int channel = -1) noexcept { keyboard.setPitchBend (value, channel); }
    void setChannelPressure (float value, int channel = -1) noexcept { keyboard.setChannelPressure (value, channel); }
    void setPolyPressure (float value, int note, int channel = -1) noexcept { keyboard.setPolyPressure (value, note, channel); }
    void setArpeggiator (int on, int direction, int octaves, double rate, int sync, double division) noexcept;
    void setArpSteps (int lastStep, int step1, int step2, int step3, int step4, int step5) noexcept;
    void setGlide (double time, int type, int curve) noexcept;
    void setVoiceMode (int mode, int count) noexcept;
    void setTempo (double bpm) noexcept;
    double getTempo() const noexcept { return tempo; }

    // --- sound setters (SynthEngineSound.cpp, SynthEngineRouting.cpp)
    void setEnvelope (int n, int voice, float attack, float decay, float sustain, float release, int resetFlag) noexcept;
    void configureEnvelope (int n, int voice, int a, int b, int c, float d, float e, float f, float g) noexcept;
    void setFilterFollow (int on) noexcept;
    void setFilter (int f, int type, float cutoff, float resonance, float keyTracking, float envAmount, float pan) noexcept;
    void setLfo (int n, int wave, float rate, float delay, int sync, double syncValue, int retrigger, int mono) noexcept;
    void setLfoShape (int n, float value) noexcept;
    void setNoise (int type, float a, float b, float c, float d, float levelDb, float pan) noexcept;
    void setMasterTune (double semitones) noexcept;
    void setOscillatorLevel (int n, float db) noexcept;
    void setOscillatorWave (int n, float value) noexcept;
    void setOscillatorRange (int n, int choice) noexcept;
    void setOscillatorTune (int n, float ratio) noexcept;
    void setVoiceTuning (int voice, float ratio) noexcept;
    void setOscillatorWidth (int n, float width) noexcept;
    void setOscillatorKeyTracking (int ignored, int off) noexcept;
    void setFmRouting (int mode, float amount) noexcept;
    void setRouting (int routeCase, int on) noexcept;
    void setPan (int input, float pan) noexcept;

    /** The filter's resonance value for a control of 0..1. */
    static float filterResonance (float control) noexcept;

    // --- views for the host, the editor and tests
    // (Whoever takes a voice may read its LFOs' state: the follow they are owed comes first.)
    SynthVoice* voice (int v) noexcept
    {
        payOwedFollow();
        return isVoice (v) ? &voices[v] : nullptr;
    }
    const KeyboardCore& keyboardCore() const noexcept { return keyboard.core(); }

    /** The connections the routing setters keep in step with (1 = connected). */
    struct RoutingWords
    {
        uint32_t vco2KeyPitch = 0;
        uint32_t fmIntoPitch = 0;
        uint32_t fmIntoLinear = 0;
        uint32_t oscIntoFilter[6] {}; // gain stage 5, 0, 6 into VCF1 / VCF2: setRouting cases 0-5
        uint32_t vcf1IntoVcf2 = 0;
        uint32_t vcf1IntoAmps = 0;
        uint32_t vcf2IntoAmps = 0;
        uint32_t lfo1RetrigGlobal = 0;
        uint32_t lfo2RetrigGlobal = 0;
        uint32_t lfo2RetrigVoice = 0;
    };
    const RoutingWords& getRoutingWords() const noexcept { return routing; }

private:
    static bool isVoice (int v) noexcept { return v >= 0 && v < kNumVoices; }
    /** The bits of voices [first, end), 0 <= first <= end <= kNumVoices. */
    static uint32_t voiceBits (int first, int end) noexcept
    {
        static_assert (kNumVoices <= 32, "a bit for each voice");
        const auto below = [] (int n) { return n >= 32 ? ~0u : (1u << n) - 1u; };
        return below (end) & ~below (first);
    }
    static void holdVoice (void* engine, int voice, bool on);

    void applyDefaultPatch (int v) noexcept;
    void applyVoiceDefaults (int v) noexcept;
    void connectOnAll (OutputId outputId, PortId port, float amount) noexcept;
    void removeFromAll (OutputId outputId, PortId port) noexcept;
    void updateLfoRetrigger (int n, bool on, bool mono) noexcept;
    /** The voice's LFOs up to their sums' first samples (quietly while it is silent), the
        ones whose sums are still to be finished added to `tails`. */
    void beginVoiceLfos (int voice, LfoModule** tails, int& count) noexcept;
    /** Whether beginVoiceLfos would put off every voice in [from, end) to the quiet heads. */
    bool allSilent (int from, int end) const noexcept;
    /** The quiet heads beginVoiceLfos put off, rendered in one go. */
    void renderQuietHeads() noexcept;
    /** Voices [first, end) (voice 0 not among them) put back to voice 0's LFO state. */
    void followVoiceZeroLfos (int first, int end) noexcept;
    /** The follow owed since the last render (see owedFollow), taken now. */
    void payOwedFollow() noexcept;

    SharedLookupTables tables;
    KeyboardModule keyboard;
    NoiseModule noise;
    SynthVoice voices[kNumVoices];

    double sampleRate = 44100.0;
    double samplesPerMs = 44.1;
    double samplePeriod = 1.0 / 44100.0;
    float keyTrackScale = 48.0f;
    float envAmountScale = 96.0f;
    float routeAmount = 1.0f;
    RoutingWords routing;
    // Every voice's switching, kept by the voices themselves.
    SynthVoice::SwitchingWords switching;
    uint32_t lfo2Mono = 0;
    /*  The voices a render's LFO heads moved on from voice 0's state, which they are to hold
        again before anything reads them (follow of the state voice 0 had then, kept here).
        Only their own heads read that state, and the next block's render puts every voice
        back to voice 0's new state before any of them: where that state overwrites all of
        it (its phase and ramp finite) and LFO 2 still follows, the owed follow would leave
        nothing behind, and is dropped. Anything else that may read or set the voices'
        LFOs takes it first. */
    struct OwedFollow
    {
        uint32_t voices = 0;
        bool lfo2 = false;
        LfoModule::PhaseState lfo1State, lfo2State;
    } owedFollow;
    // The LFOs of silent voices whose sums still step through this block (endVoiceRenders).
    LfoModule* quietLfos[kNumVoices * SynthVoice::kLfos] = {};
    int quietLfoCount = 0;
    // The sums of silent voices' LFOs, kept in their lanes while the voices stay silent.
    LfoModule::HeldSums quietSums;
    // Silent voices' LFOs (voice 0's not among them) whose quiet heads are still to come, in
    // the order of their voices.
    LfoModule* quietHeads[kNumVoices * SynthVoice::kLfos] = {};
    int quietHeadCount = 0;
    // Every voice's LFOs in the order of the voices: the heads' list of a run of silent voices
    // other than voice 0, which never changes.
    LfoModule* voiceLfos[kNumVoices * SynthVoice::kLfos] = {};
    // Every voice's envelope touches and switching, counted together (SynthVoice::countEnvelopeTouchesIn).
    uint32_t envelopeTouches = 0;
    /** What stepAllEnvelopes saw in its last block in which every voice's envelopes slept: while
        the touches and the quiet sources are still these, every voice's still do. */
    struct AllAsleep
    {
        uint32_t touches = 0, set = 0;
        const OutputPort* const* ports = nullptr;
        int count = 0;
        bool known = false;
    };
    AllAsleep allAsleep;
    uint32_t arpOn = 0;
    double tempo = 120.0;
    uint32_t blockSize = soundlimits::kEngineBlock;
    uint32_t oscillatorSetFlag = 0;
    uint32_t filterSetFlag = 0;
    bool prepared = false; // blocks exist: per-block calls do nothing before prepare or after release
};
