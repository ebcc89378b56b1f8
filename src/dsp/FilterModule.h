#pragma once

#include "dsp/DspChain.h"
#include "dsp/ModuleMath.h"
#include "engine/ports/Ports.h"
#include "engine/ports/SoundLimits.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

/** One filter of one voice, run by the engine host once per engine block after the oscillators.

    Mixes its audio input, filters the mix a block at a time through the chain's state-variable
    filter (0 low-pass, 1 band-pass, 2 high-pass, 3 notch), applies a smoothed gain and limits
    the result to +-1.5. The cutoff of every sample is kept in a record, through which the
    voice's second filter can follow the first (the engine host copies one into the other).

    Inputs (local ports): 1 audio, 2 cutoff (semitones), 3 resonance. One output.

    Plain class, single-threaded like every engine module; nothing allocates, locks or throws
    after prepare (the buffers are members of fixed capacity).
*/
class FilterModule
{
public:
    // The engine's block: the sources this module reads hold no more samples than that, so a
    // larger block given to prepare is held here rather than read past their ends.
    static constexpr int kMaxBlockSize = soundlimits::kEngineBlock;

    enum Port : int
    {
        portAudio = 1,
        portCutoff = 2,
        portResonance = 3
    };

    enum Mode : int { lowPass = 0, bandPass = 1, highPass = 2, notch = 3 };

    FilterModule();
    ~FilterModule();

    FilterModule (const FilterModule&) = delete;
    FilterModule& operator= (const FilterModule&) = delete;

    // Lifecycle (never during a render). The block size is held to 1..kMaxBlockSize.
    int prepare (double sampleRate, int blockSize);
    void setSampleRate (double sampleRate);
    void prepareChains();
    /** Stops rendering until the next prepare. */
    void releaseBuffers();

    /** 1 while the voice sounds; switching on jumps every smoothed value to its target. */
    void setActive (int state) noexcept;
    /** The jumps of switching on, and a silent output; the active state stays. */
    void reset() noexcept;
    /** Whether anything reads the output in the next blocks (the voice sounds). While nobody
        does, a block of silence into a quiet filter (at rest, or with integrators too tiny
        for its step) moves only the smoothers, the coefficients and the signs of its
        integrators (FilterBlock::restBlock), which is all the filter would do. */
    void setHeard (bool heard) noexcept { unheard = heard ? 0 : 1; }

    // Ports, on local numbers. connect takes the flags in the order every module's connect
    // has; no input here reads them, so each connection stores 0.
    int connect (int port, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void setConnectionAmount (uint32_t key, int port, float amount) noexcept;
    void removeConnection (int port, uint32_t key) noexcept;
    OutputPort* acquireOutput() noexcept;
    void releaseOutput() noexcept;

    /** Cutoff (Hz), resonance (0..1), mode (values above 3 filter as low-pass), gain. */
    void setParameters (float cutoffHz, float resonance, int mode, float gain) noexcept;

    // Following: while on, each sample's cutoff comes from the record, written by the host.
    void setFollowing (int flag) noexcept;
    /** The record's cutoff (Hz) of sample `index` of the last block; 500 while following. */
    double getCutoffAt (int index) const noexcept
    {
        if (following || index < 0 || index >= blockSize)
            return kIdleRecordCutoff;
        return cutoffRecord[index];
    }
    /** While following, sets the record of the first `count` samples (at most the block) to
        the leader's record shifted by `shiftHz` and held to 20..20000 Hz, as setCutoffAt of
        each shifted cutoff would. */
    void followCutoffs (const FilterModule& leader, double shiftHz, int count) noexcept;
    /** Sets the record's cutoff of one sample while following (held to 1..20000 Hz). */
    void setCutoffAt (int index, double hz) noexcept
    {
        if (! following || index < 0 || index >= blockSize || ! std::isfinite (hz))
            return;
        cutoffRecord[index] = modmath::clampOrLow (hz, 1.0, 20000.0);
    }

    /** One engine block, in place in the output buffer. */
    void process() noexcept;

    /** The most modules processGroup takes side by side (more go in turns of this many). */
    static constexpr int maxGroup = 16;

    /** process() of each of count modules in turn, with the same result (a module given more
        than once runs at its first place only): the filters of those that do not read the
        output of one before them run side by side, as wide as the processor allows. */
    static void processGroup (FilterModule* const* modules, int count) noexcept;

    // Read-only state for the engine host and tests.
    bool isActive() const noexcept { return active != 0; }
    bool isFollowing() const noexcept { return following != 0; }
    /** True while a block of the module would change nothing: switched off (or not prepared)
        with its output cleared already. Only switching on, acquiring the output and
        preparing end it. */
    bool restsThisBlock() const noexcept { return prepared == 0 || (active == 0 && outputWritten == 0); }
    int getBlockSize() const noexcept { return blockSize; }
    int getMode() const noexcept { return mode; }
    int getUseCount() const noexcept { return useCount; }
    const float* getSignal() const noexcept { return outputBlock; }
    float getCurrentCutoff() const noexcept { return currentCutoff; }
    float getCurrentResonance() const noexcept { return currentResonance; }
    float getResonanceTarget() const noexcept { return resonanceTarget; }
    float getSmoothedCutoff() const noexcept { return smoothedCutoff; }
    float getSmoothedGain() const noexcept { return smoothedGain; }

    /** Bytes the module holds, its chain's tables included. */
    size_t memoryBytes() const noexcept { return sizeof (*this) - sizeof (chain) + chain.memoryBytes(); }

private:
    enum Mod : int { modCutoff = 0, modResonance, numMods };
    static constexpr double kIdleRecordCutoff = 500.0;

    InputPort* inputForPort (int port) noexcept;
    void jumpToTargets() noexcept;
    /** A one-value modulation's glide through a block, run beside the other modules' glides
        (glideTogether): its values go into `block` (added to it or written), and its state
        from `start` to its end into `state`. */
    struct Glide
    {
        float* block;
        float* state;
        float start, target, rate;
        int length;
        bool adds;
    };
    static void glideTogether (Glide* const* glides, int count) noexcept;
    /** One glide's steps through its block, in one lane. */
    static void glideAlone (const Glide& g) noexcept;
    /** The sum of one modulation input's sources through the block into `block` (the
        one-value ones gliding, perhaps beside other glides: then `glide` is set and `glides`
        counted up); 1 where a per-sample source is read. `cleared` says the block holds
        zeros, as the sum of no source leaves it. */
    int sumModulation (InputPort& in, float* block, bool& cleared, float& constant, Glide& glide, int& glides) noexcept;
    // One block: what comes before the filter, in three steps (the modulations' sums, their
    // glides, and the rest up to the filter: false, nothing to filter), then what follows it.
    struct BlockScratch
    {
        float cutoffs[kMaxBlockSize], resonances[kMaxBlockSize];
        double samples[kMaxBlockSize];
        bool perSample;
        bool positiveZeros; // the mix is +0 in every sample (by its bits; looked at where the block may rest)
        bool resonanceHeld; // every resonance target is the same (no resonance source)
        Glide glides[numMods];
        int glideCount;

        /** Per-block targets made per-sample: the first one repeated, which changes nothing. */
        void spreadTargets (int n) noexcept
        {
            if (perSample)
                return;
            for (int i = 1; i < n; ++i)
            {
                cutoffs[i] = cutoffs[0];
                resonances[i] = resonances[0];
            }
            perSample = true;
        }
    };
    /** The block's start up to the glides; false when the module does nothing more. */
    bool beginBlock (BlockScratch& scratch) noexcept;
    bool beginFilter (BlockScratch& scratch) noexcept;
    void prepareFilterInput (BlockScratch& scratch) noexcept;
    /** Whether the block may skip the filter: silence that nobody hears. */
    bool mayRest (const BlockScratch& scratch) noexcept;
    /** For each of count different modules still filtering whose block may skip the filter
        and whose filter is quiet: the filter's own steps without the filter (side by side,
        FilterBlock::restBlocks), then the output stage, and filtering[k] cleared. */
    static void restTogether (FilterModule* const* modules, const BlockScratch* scratch, bool* filtering, int count) noexcept;
    /** The output stage. restingOnPositiveZeros: the block rested on a mix of +0 in every
        sample, which the output block still holds. */
    void endBlock (const BlockScratch& scratch, bool restingOnPositiveZeros = false) noexcept;
    /** processGroup of count (<= maxGroup) modules that run this block, none missing, all
        marked taken (again: one is given more than once); the marks are cleared. */
    static void processRunning (FilterModule* const* modules, int count, bool again) noexcept;
    /** processGroup of count (<= maxGroup) different modules. */
    static void processTogether (FilterModule* const* modules, int count) noexcept;
    /** The block of a module that does not run it: beginBlock's clearing, alone. */
    void idleBlock() noexcept
    {
        if (prepared != 0 && outputWritten != 0)
        {
            outputWritten = 0;
            clearOutput();
        }
    }
    /** Whether the block does more than clear the output: prepared and switched on. */
    bool runsThisBlock() const noexcept { return prepared != 0 && active != 0; }
    /** The span of memory a few modules' objects lie in, grown one module at a time. */
    struct Span
    {
        const char* low = nullptr;
        const char* high = nullptr;
        bool empty = true;
        void take (const FilterModule* module) noexcept
        {
            const auto* at = reinterpret_cast<const char*> (module);
            low = empty ? at : std::min (low, at);
            high = empty ? at + sizeof (FilterModule) : std::max (high, at + sizeof (FilterModule));
            empty = false;
        }
    };
    /** Whether any input reads one of count others' output (its port, or its block through
        another port); `span` is that of the others' objects. */
    bool readsOutputOfAny (FilterModule* const* others, int count, const Span& span) noexcept;
    /** readsOutputOfAny's last question (the others and the sources read) and its answer. */
    struct ReadsCache
    {
        static constexpr int kMostSources = 3 * ports::kMaxRead;
        const FilterModule* others[maxGroup] {};
        const OutputPort* sources[kMostSources] {};
        const float* blocks[kMostSources] {};
        int otherCount = -1, sourceCount = 0;
        bool reads = false;
    };
    ReadsCache readsCache;
    void mixAudioInput() noexcept;
    void clearOutput() noexcept;

    int prepared = 0;
    float samplesPerMs = 44.1f;
    float sampleRate = 44100.0f;
    int blockSize = soundlimits::kEngineBlock;

    InputPort audioInput;
    InputPort modInputs[numMods];
    SilentOutput silent { kMaxBlockSize };

    // One-pole coefficients: 2 ms and 10 ms per sample, 10 ms and 30 ms per block.
    float c2s = 0.0f, c10s = 0.0f, c10b = 0.0f, c30b = 0.0f;

    int active = 0;
    int unheard = 0;
    bool taken = false; // while processGroup gathers the modules that run
    int outputUsed = 0;
    int outputWritten = 0;
    int useCount = 0;

    OutputPort outputPort;
    float outputBlock[kMaxBlockSize] {};

    float smoothedResonance = 0.707f;
    float resonanceTarget = 0.707f;
    float cutoffTarget = 1000.0f;
    float smoothedCutoff = 1000.0f;
    float gainTarget = 1.0f;
    float smoothedGain = 1.0f;
    float currentResonance = 0.7f;
    float currentCutoff = 1000.0f;

    float modBlocks[numMods][kMaxBlockSize] {};
    bool modCleared[numMods] {}; // the block is zeros (prepare clears it, and so does no source)
    float constants[numMods] {};
    int cutoffPerSample = 0;
    modmath::FloatPower cutoffRatio { 1.0594631f }; // semitones -> frequency ratio
    int mode = lowPass;

    double cutoffRecord[kMaxBlockSize] {};
    int following = 0;

    DspChain chain { DspChain::filterPart }; // a filter module uses only the filter part
};
