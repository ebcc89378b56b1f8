#pragma once

#include "dsp/DspChain.h"
#include "dsp/ModuleMath.h"
#include "engine/ports/Ports.h"
#include "engine/ports/SoundLimits.h"

#include <cstddef>
#include <cstdint>

/** One oscillator of one voice, run by the engine host once per 44-sample engine block.

    The chain's oscillator part makes saw, triangle, sine and PWM every sample; this module
    feeds it the per-sample frequency and width, morphs the four waves into one signal by the
    wave setting (saw -> PWM -> triangle -> sine) and applies the amplitude input.

    Inputs (local ports): 3 pitch (semitones), 4 FM (x FM amount Hz), 5 width, 8 shape,
    9 amplitude; 2 sync and 10 reset hold one source each and do not affect the sound.
    Outputs: 0 the signal, 1 the sync record (integer wrap marks, increment in scaleA).

    Plain class, single-threaded: render, setters and port calls come from the thread that
    drives the engine host and never overlap. Nothing here allocates, locks or throws after
    prepare; every buffer is a member of fixed size.
*/
class OscillatorModule
{
public:
    static constexpr int kBlockSize = soundlimits::kEngineBlock;

    enum Port : int
    {
        portSync = 2,
        portPitch = 3,
        portFm = 4,
        portWidth = 5,
        portShape = 8,
        portAmplitude = 9,
        portReset = 10
    };

    enum Output : int
    {
        outputSignal = 0,
        outputSync = 1
    };

    OscillatorModule();
    ~OscillatorModule();

    OscillatorModule (const OscillatorModule&) = delete;
    OscillatorModule& operator= (const OscillatorModule&) = delete;

    // Lifecycle (message thread, or prepareToPlay: never during a render).
    /** The host block size is not used: the module always works in blocks of 44. */
    void prepare (double sampleRate, int hostBlockSize, int oscillatorNumber);
    void setSampleRate (double sampleRate);
    /** Stops rendering until the next prepare and restarts the oscillator phases. */
    void releaseBuffers();

    /** Silent outputs, smoothed values back to rest, phases 0, not active; the next render snaps. */
    void clearState() noexcept;
    /** 1 while the voice sounds, 0 while it is idle. */
    void setActive (int state) noexcept;
    /** Whether anything reads output 0 in the next blocks (the voice sounds, or a route
        reads it where the voice's silence does not stop it). While nobody does, render
        keeps every state moving (phases, jitter draws, smoothers, wave levels) but makes
        only the first sample of output 0 (which a reader connected now would read at the
        next block's start) and leaves the rest as it was: once heard, its blocks are the same. */
    void setHeard (bool heard) noexcept { unheard = heard ? 0 : 1; }
    bool isHeard() const noexcept { return unheard == 0; }

    // Ports, on local numbers. connect takes the flags in the order every module's connect
    // has; no input here reads them, so each connection stores 0.
    int connect (int port, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void setConnectionAmount (uint32_t key, int port, float amount) noexcept;
    void removeConnection (int port, uint32_t key) noexcept;
    OutputPort* acquireOutput (int output) noexcept;
    void releaseOutput (int output) noexcept;

    // Settings, taking effect at the next render.
    void setEnabled (bool shouldSound) noexcept;
    void setFrequency (float hz) noexcept;
    void setWidth (float width) noexcept;
    void setShapeOffset (float wave) noexcept;
    void requestShapeUpdate() noexcept;

    /** One engine block into output 0 (and output 1's record). */
    void render() noexcept;

    /** render() on a voice's three oscillators, in this order, with the same result: the three
        chains' phase advances run side by side. Where a later one reads an earlier one's
        output of this block (FM, sync), they render one after the other. */
    static void renderVoice (OscillatorModule& first, OscillatorModule& second, OscillatorModule& third) noexcept;

    /** The voices rendered together at most (more go this many at a time). */
    static constexpr int maxVoicesTogether = 4;

    /** renderVoice on `voices` voices, modules[3 v .. 3 v + 2] voice v's three, with the same
        result: their chains' phase advances run side by side across the voices too. A
        voice's modules read no other voice's outputs. */
    static void renderVoices (OscillatorModule* const* modules, int voices) noexcept;

    /** Whether any input of this module reads an output of `other`. */
    bool readsOutputOf (const OscillatorModule& other) const noexcept;

    /** Restarts the oscillator's jitter generator, so two modules can make the same sound. */
    void setJitterSeed (uint32_t seed) noexcept
    {
        if (OscillatorPart* part = chain.getOscillatorPart())
            part->setJitterSeed (seed);
    }

    // Read-only state for the engine host and tests.
    bool isPrepared() const noexcept { return prepared != 0; }
    bool isActive() const noexcept { return active != 0; }
    /** True while render would change nothing: not prepared, switched off with an output in
        use, or no output in use and its state cleared already. Only switching on, the
        outputs' use and preparing end it. */
    bool restsThisBlock() const noexcept { return prepared == 0 || (outputUsed != 0 ? active == 0 : clearPending == 0); }
    const float* getSignal() const noexcept { return signalBlock; }
    const int32_t* getSyncMarks() const noexcept { return syncBlock; }
    double getCurrentFrequency() const noexcept { return currentFrequency; }
    float getSmoothedWidth() const noexcept { return smoothedWidth; }
    /** The width the oscillator part holds after the last block (its last sample's). */
    float getOscillatorWidth() noexcept
    {
        const OscillatorPart* part = chain.getOscillatorPart();
        return part != nullptr ? part->getWidth() : 0.0f;
    }
    float getShapeValue() const noexcept { return shapeValue; }
    int getUseCount (int output) const noexcept;
    const OutputPort* getSyncSource() const noexcept { return syncSource; }
    const OutputPort* getResetSource() const noexcept { return resetSource; }
    bool isSyncConnected() const noexcept { return syncConnected; }
    bool isResetConnected() const noexcept { return resetConnected; }

    /** Bytes the module holds, its chain's tables included. */
    size_t memoryBytes() const noexcept { return sizeof (*this) - sizeof (chain) + chain.memoryBytes(); }

    /** Level (current, target) of one wave: 0 PWM, 1 saw, 2 triangle, 3 sine. */
    float getWaveLevel (int wave) const noexcept;
    float getWaveTarget (int wave) const noexcept;

private:
    enum Wave : int { wavePwm = 0, waveSaw, waveTriangle, waveSine, numWaves };
    enum Mod : int { modPitch = 0, modFm, modWidth, modShape, modAmplitude, numMods };

    InputPort* inputForPort (int port) noexcept;

    /** readsOutputOf, asked again only after this module's connections changed (slot 0: the
        voice's first oscillator, 1: its second). */
    bool readsOutputOfKnown (const OscillatorModule& other, int slot) noexcept;

    void sumModulations() noexcept;
    void sumPitch() noexcept;
    void sumAdditive (int mod) noexcept;
    void sumAmplitude() noexcept;
    /** Sums (or, Multiply, multiplies) one input's connections, each contributing
        termOf (connection) of its source value, then smooths the one-value part. */
    template <bool Multiply, typename TermOf>
    void sumConnections (int mod, float start, TermOf termOf) noexcept;
    void smoothConstant (int mod, float target, bool multiply) noexcept;

    /** render() up to the chain's oscillator (false: nothing more this block), and after it. */
    bool beginBlock (unsigned& needed) noexcept;
    /** The chain's waves in `needed` (unheard: only the first sample's, in firstNeeded). */
    void processChain (unsigned needed) noexcept;
    void finishBlock() noexcept;

    /** Whether render does more than keep its books: prepared, an output in use and active. */
    bool runsThisBlock() const noexcept { return prepared != 0 && outputUsed != 0 && active != 0; }
    void computePitchBlock() noexcept;
    void updateShape() noexcept;
    void mixWaveform (const double* wave, float& level, float target, bool write) noexcept;
    /** mixWaveform's level steps without the wave. */
    void stepLevel (float& level, float target) const noexcept;

    /** The sync record's increment: the block's last frequency over the rate (made only
        while someone reads the record). */
    float syncIncrement() const noexcept { return (float) ((double) currentFrequency / (double) sampleRate); }
    void fillSyncMarks (int32_t value) noexcept;
    void clearSignal() noexcept;

    bool enabled = true;
    DspChain chain { DspChain::oscillatorPart }; // an oscillator module uses only the oscillator part
    int prepared = 0;

    float samplesPerMs = 44.1f;
    float sampleRate = 44100.0f;
    int blockSize = kBlockSize;

    // One-pole coefficients: 1 ms per sample, 1 ms per block, 1000 ms per block (applied per
    // sample to the width), 5 ms per block, 50 ms per sample.
    float c1s = 0.0f, c1b = 0.0f, c1000b = 0.0f, c5b = 0.0f, c50s = 0.0f;

    float frequencyTarget = 1.0f;
    float smoothedFrequency = 1.0f;
    double currentFrequency = 1.0;
    float smoothedWidth = 0.1f;
    float widthTarget = 0.1f;

    InputPort inputs[numMods];
    uint32_t connectionChanges = 0; // counts every change of the inputs' sources
    struct ReadsAnswer
    {
        const OscillatorModule* other = nullptr;
        uint32_t atChanges = 0;
        bool reads = false;
    };
    ReadsAnswer readsAnswers[2];
    const OutputPort* syncSource = nullptr;
    bool syncConnected = false;
    const OutputPort* resetSource = nullptr;
    bool resetConnected = false;

    OutputPort signalPort;
    float signalBlock[kBlockSize] {};
    int signalUsers = 0;

    OutputPort syncPort;
    int32_t syncBlock[kBlockSize] {};
    int32_t syncMarksValue = 0; // the value every mark holds
    int syncUsers = 0;

    SilentOutput silent { kBlockSize };

    int sampleIndex = 0;
    double waves[numWaves][kBlockSize] {};
    float frequencies[kBlockSize] {};   // the oscillator's input, one per sample
    float widths[kBlockSize] {};
    float modBlocks[numMods][kBlockSize] {};
    int perSample[numMods] {};
    float pitchPeak = 0.0f;
    modmath::PowerCache<double> pitchRatio { 1.059463094 }; // semitones -> frequency ratio
    float constants[numMods] {};
    float fmAmount = 440.0f;

    int shapeDirty = 0;
    int levelsMade = 0;            // targetLevels hold the levels of the shape levelsShapeBits
    uint32_t levelsShapeBits = 0;
    int snap = 1;
    int active = 0;
    int unheard = 0;
    unsigned firstNeeded = 0; // the waves the block's first sample mixes
    bool oneFrequency = false; // the block's frequencies are all its first (computePitchBlock)
    int outputUsed = 0;
    int clearPending = 0;
    int totalUses = 0;

    float currentLevels[numWaves] {};
    float targetLevels[numWaves] {};
    float shapeOffset = 0.0f;
    float shapeValue = 0.0f;
    int waveEnabled[numWaves] {};
};
