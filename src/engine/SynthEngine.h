#pragma once

#include "engine/HostIds.h"

#include <cstdint>

struct NoteEvent;
struct OutputPort;
class SynthEngineImpl;

/** The engine as the engine host, the processor and the editor see it.

    A plain facade over one SynthEngineImpl: every operation forwards to the engine's
    operation of the same name. Five of them translate the host's compact index spaces
    into the engine's own: destinations d (0..60) become input ports, sources s (0..29)
    become output ids. An index without a counterpart becomes -1, which names nothing.
*/
class SynthEngine
{
public:
    static constexpr int numDestinations = hostids::numDestinations;
    static constexpr int numSources = hostids::numSources;

    SynthEngine();
    ~SynthEngine();

    SynthEngine (const SynthEngine&) = delete;
    SynthEngine& operator= (const SynthEngine&) = delete;

    /** Engine input port of destination d, or -1. */
    static engineids::PortId portForDestination (hostids::Destination d) noexcept;
    /** Engine output id of source s, or -1. */
    static engineids::OutputId outputIdForSource (hostids::Source s) noexcept;

    //==============================================================================
    // Lifecycle
    int prepare (double sampleRate, int filterSet, int oscillatorSet);
    void setSampleRate (double sampleRate);
    void releaseResources();
    int getSourceIdCount() const noexcept;
    int getBlockSize() const noexcept;
    int getArpStep() const noexcept;

    //==============================================================================
    // Ports, in the host's index spaces
    int connect (hostids::Destination d, hostids::Source s, int keyOffset, const OutputPort* source, int voice, int mode);
    void disconnect (hostids::Destination d, hostids::Source s, int keyOffset, int voice);
    void setAmount (hostids::Destination d, hostids::Source s, int keyOffset, float amount, int unused, int voice);
    const OutputPort* getOutput (hostids::Source s, int voice);
    void releaseOutput (hostids::Source s, int voice);

    //==============================================================================
    // Per engine block (audio thread)
    void handleNoteEvent (const NoteEvent* event);
    void setNoiseVoiceActive (int voice, int on);
    void stepEnvelopes (int voice);
    /** stepEnvelopes of every voice, in order (the envelopes' stages side by side). */
    void stepAllEnvelopes();
    void tickArpeggiator();
    void renderNoise();
    void renderVoice (int voice);
    /** renderVoice of `count` voices from `first` on, in order (their LFO sums side by side). */
    void renderVoices (int first, int count);
    /** After renderVoice of the block's voices (work the renders left to do together). */
    void endVoiceRenders();
    void clearVoiceEvents();
    void resetVoices();
    int isVoiceActive (int voice) const noexcept;
    int isVoiceRendering (int voice) const noexcept;
    /** isVoiceActive and isVoiceRendering of every voice at once: bit v for voice v. */
    uint32_t getActiveVoices() const noexcept;
    uint32_t getRenderingVoices() const noexcept;

    //==============================================================================
    // Keyboard
    void setSustain (int on);
    void setModWheel (float value, int channel);
    void setExpression (float value, int channel);
    void setPolyPressure (float value, int note, int channel);
    void setChannelPressure (float value, int channel);
    void setPitchBend (float value, int channel);
    void setArpHoldMode (int on);
    /** "ARP Key Hold": latches keys like the pedal, as a separate input (a re-sent 0 keeps the pedal). */
    void setArpKeyHold (int on);
    void setArpeggiator (int on, int direction, int octaves, double rate, int sync, double value);
    void setArpSteps (int lastStep, int step1, int step2, int step3, int step4, int step5);
    void setGlide (double time, int type, int curve);
    void setVoiceMode (int mode, int voiceCount);
    void setTempo (double bpm);

    //==============================================================================
    // Sound
    void setEnvelope (int envelope, int voice, double attack, double decay, double sustain, double release, int resetFlag);
    void configureEnvelope (int envelope, int voice, int a, int b, int c, double d, double e, double f, double g);
    void setFilterFollow (int on);
    void setFilter (int filter, int type, double cutoffHz, double resonance, double keyTracking, double envAmount, double pan);
    void setLfo (int lfo, int wave, double rate, double delay, int sync, double syncValue, int retrigger, int mono);
    void setLfoShape (int lfo, double value);
    void setNoise (int type, double a, double b, double c, double d, double levelDb, double pan);
    void setMasterTune (double semitones);
    void setOscillatorLevel (int oscillator, double levelDb);
    void setOscillatorWave (int oscillator, double value);
    void setOscillatorRange (int oscillator, int choice);
    void setOscillatorTune (int oscillator, double ratio);
    void setVoiceTuning (int voice, double ratio);
    void setOscillatorWidth (int oscillator, double width);
    void setOscillatorKeyTracking (int oscillator, int off);
    void setFmRouting (int mode, double amount);
    void setRouting (int routingCase, int on);
    void setPan (int input, double pan);

    /** The engine itself, for the few places that need more than this facade. */
    SynthEngineImpl& getImpl() noexcept { return *impl; }

private:
    SynthEngineImpl* impl;
};
