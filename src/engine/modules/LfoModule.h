#pragma once

#include "engine/ports/Ports.h"
#include "engine/SharedLookupTables.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/ModuleOutputs.h"

#include <cmath>
#include <cstdint>

/** The voice's low-frequency oscillator: one value per block for each waveform in use
    (sine, triangle of variable symmetry, square, ramp, sample-and-hold), scaled by a smoothed
    depth and a delay-and-fade gain.

    Local inputs: 0 rate modulation (semitones), 1 depth, 2 symmetry (lists); 3 retrigger,
    4 delay-and-fade gate (gate lists).
    Local outputs (all one value per block): 5 sum of the enabled waves (smoothed), 6 sine,
    7 sample-and-hold, 8 square, 9 triangle, 10 ramp, 11 raw sine, 12 silent, 13 raw square,
    14 raw ramp, 15 raw sample-and-hold.
*/
class alignas (64) LfoModule
{
public:
    enum Port
    {
        inRate = 0, inDepth = 1, inSymmetry = 2, inRetrigger = 3, inDelayGate = 4,
        outSum = 5, outSine = 6, outSampleHold = 7, outSquare = 8, outTriangle = 9, outRamp = 10,
        outSineRaw = 11, outUnused = 12, outSquareRaw = 13, outRampRaw = 14, outSampleHoldRaw = 15
    };

    /** Smoothed sums' steps through the samples after the first of a block, side by side:
        sum j's state moves toward its target by its k each sample, and out[j] takes each
        step's value for the first `writing` sums (the others' states only move). Lanes past
        `count` step zeros (clearPast, once the sums are in). */
    struct SumRuns
    {
        static constexpr int kLanes = 32; // a call's sums at most (every LFO of the engine's voices)

        alignas (64) float state[kLanes];
        alignas (64) float target[kLanes];
        alignas (64) float k[kLanes];
        float* out[kLanes];
        int count = 0;
        int writing = 0;

        void clearPast() noexcept
        {
            for (int j = count; j < kLanes; ++j)
                state[j] = target[j] = k[j] = 0.0f;
        }

        void add (float s, float t, float coefficient, float* o) noexcept
        {
            state[count] = s;
            target[count] = t;
            k[count] = coefficient;
            out[count++] = o;
        }
    };

    /** Lanes that keep quiet LFOs' sums from one block to the next (settleQuietSums with
        them): an LFO settled there once holds its sum in its lane while it stays quiet, its
        heads step the lane's first sample and the settling steps the lanes where they are,
        with nothing gathered or handed back. Anything else that reads or writes the sum
        (another kind of render, writeQuietBlocks, prepare, a rate change, the end of the LFO
        or of the lanes) takes it back to the LFO first. */
    class HeldSums
    {
    public:
        HeldSums() noexcept;
        ~HeldSums();
        HeldSums (const HeldSums&) = delete;
        HeldSums& operator= (const HeldSums&) = delete;

        /** How many LFOs hold their sums here. */
        int held() const noexcept { return __builtin_popcount (owned); }

    private:
        friend class LfoModule;
        SumRuns runs;
        LfoModule* owner[SumRuns::kLanes] = {};
        // Lanes held (one bit a lane), and those whose head has run since the last settling.
        uint32_t owned = 0, behind = 0;
        int blockSize = 0;
    };

    /** Draws this instance's seed from the generator shared by all LFOs. */
    LfoModule() noexcept;
    ~LfoModule();
    LfoModule (const LfoModule&) = delete;
    LfoModule& operator= (const LfoModule&) = delete;

    /** The voice passes table 0 of the shared lookup tables and the mode words 1, 1, 1, 1. */
    void prepare (float sampleRate, const LookupTable* sineTable, int blockSize,
                  int triangleMode, int sineMode, int sampleHoldMode, int symmetryMode);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();

    /** Rate parameter (base frequency = rate x 0.5 x spread, at least 0.00001 Hz) and sync ratio
        (cycles per beat when positive, beats per cycle when negative). */
    void setRate (float rateParameter, double syncRatio) noexcept;
    void setSync (int flag, float tempoBpm) noexcept;
    /** Pre-delay and fade time in ms (fade floored at 0.01 ms). */
    void setDelay (float delayMs, float fadeMs) noexcept;
    void setWaveFlags (int sine, int triangle, int rampPositive, int rampNegative, int square, int sampleHold) noexcept;
    void setSymmetry (float symmetry) noexcept;
    void setDepthOffset (float value) noexcept;
    /** Rate factor 1 - e x seed x 0.2. */
    void setSpread (float e) noexcept;

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void disconnect (int input, uint32_t key) noexcept;
    void setAmount (uint32_t key, int input, float amount) noexcept;
    void connectGateInput (int input, const OutputPort* source, uint32_t key) noexcept;
    void disconnectGateInput (int input, uint32_t key) noexcept;

    /** Outputs 5-15; any other number yields null. */
    const OutputPort* getOutput (int output) noexcept;
    void releaseOutput (int output) noexcept;

    /** The oscillator state another voice's LFO continues from (every voice's, every block). */
    void getPhaseState (float& phaseNow, float& rampNow, int& directionNow, int& squareNow) const noexcept
    {
        phaseNow = phase;
        rampNow = (float) rampPosition;
        directionNow = direction;
        squareNow = (int) squareLevel;
    }

    void setPhaseState (float newPhase, float newRamp, int newDirection, int newSquare) noexcept
    {
        if (std::isfinite (newPhase))
            phase = newPhase;
        if (std::isfinite (newRamp))
            rampPosition = (double) newRamp;
        direction = newDirection != 0 ? 1 : 0;
        squareLevel = newSquare != 0 ? 1.0f : 0.0f;
    }

    /** getPhaseState, taken once for many followers: setPhaseState with it is follow(). */
    struct PhaseState
    {
        float phase = 0.0f;
        double ramp = 0.0;
        bool phaseFinite = false, rampFinite = false;
        int32_t direction = 0;
        float square = 0.0f;
    };

    PhaseState getPhaseState() const noexcept
    {
        float phaseNow = 0.0f, rampNow = 0.0f;
        int directionNow = 0, squareNow = 0;
        getPhaseState (phaseNow, rampNow, directionNow, squareNow);
        PhaseState s;
        s.phaseFinite = std::isfinite (phaseNow);
        s.phase = phaseNow;
        s.rampFinite = std::isfinite (rampNow);
        s.ramp = (double) rampNow;
        s.direction = directionNow != 0 ? 1 : 0;
        s.square = squareNow != 0 ? 1.0f : 0.0f;
        return s;
    }

    void follow (const PhaseState& s) noexcept
    {
        if (s.phaseFinite)
            phase = s.phase;
        if (s.rampFinite)
            rampPosition = s.ramp;
        direction = s.direction;
        squareLevel = s.square;
    }

    void render() noexcept;
    /** render() of each in turn, with the smoothed sums' samples after the first computed
        side by side. Any of them may read the others' outputs (only first samples are read). */
    static void renderTogether (LfoModule* const* lfos, int count) noexcept;
    /** render() up to the first sample of the smoothed sum (what other modules read of the
        block); true when the rest of the sum is still to be written, which finishSums does. */
    bool beginRender() noexcept { return isSettled() ? renderHead<false, true>() : renderHead<false>(); }
    /** The rest of the smoothed sums of LFOs whose beginRender returned true, side by side
        (each as its own render would write it). */
    static void finishSums (LfoModule* const* lfos, int count) noexcept;

    /** render() while nothing reads past the first sample of the outputs (the voice is
        silent): every state moves as in render(), but only the first sample of each output
        block is written. The rest of the blocks follow when the next render() comes, or at
        writeQuietBlocks(). True when the smoothed sum still has to step through the block
        (settleQuietSums does it for many at once; the module's next render does it anyway). */
    bool renderQuiet() noexcept { return isSettled() ? renderHead<true, true>() : renderHead<true>(); }
    /** renderQuiet() of each in turn (in the list's order), the ones that return true added
        to pending (which has room for count more). */
    static void renderQuietly (LfoModule* const* lfos, int count, LfoModule** pending, int& pendingCount) noexcept;
    /** beginRender for an LFO whose sum nobody reads past its first sample until
        settleQuietSums: the rest of the sum is left to that call (which writes it, side by
        side with the quiet sums' steps) or to the next render. True when the sum is left. */
    bool beginRenderLeavingSum() noexcept;
    /** The smoothed sums of quiet renders stepped to the end of their blocks, the modules side
        by side (every module as its own steps would leave it); the sums left by
        beginRenderLeavingSum are written through their blocks as well. */
    static void settleQuietSums (LfoModule* const* lfos, int count) noexcept;
    /** settleQuietSums, the quiet sums kept in `held`'s lanes from block to block: the ones
        given (LFOs whose heads returned true) take lanes there when there is room, and every
        LFO that holds a lane and whose head has run since is stepped in it. An LFO holding a
        lane whose head has not run gives it back. */
    static void settleQuietSums (LfoModule* const* lfos, int count, HeldSums& held) noexcept;
    /** Writes the rest of the blocks that quiet renders left at their first sample, as render()
        would have written them. */
    void writeQuietBlocks() noexcept;

    /** The lanes holding the sum (settleQuietSums), or null. */
    const HeldSums* heldIn() const noexcept { return heldBy; }

    float getFrequency() const noexcept { return frequency; }
    double getSeed() const noexcept { return seed; }

private:
    static constexpr int kFirstOutput = 5;
    static constexpr float kMinFrequency = 0.00001f;
    static constexpr float kMaxModulatedFrequency = 50.0f;
    static constexpr int kOutputs = 11;   // outputs 5..15

    enum Generator { genSine, genRamp, genTriangle, genSampleHold, genSquare, numGenerators };
    /** What a block computes of the waves: anything (the flags say), or only the sine or only
        the triangle, summed, with no wave's own outputs taken. */
    enum Waves { anyWaves, sineAlone, triangleAlone };

    InputPort* modInput (int input) noexcept;
    InputPort* gateInput (int input) noexcept;
    /** Takes the wired bits from the input lists' counts (after any change of the lists). */
    void noteWiring() noexcept;
    bool isWired (int input) const noexcept { return (wired & (1 << input)) != 0; }
    /** Takes a positive finite rate (else keeps the last) and the rate's coefficients. */
    void applySampleRate (float newSampleRate) noexcept;
    void updateShape() noexcept;
    /** The sine's and the triangle's steps a block, from the frequency, the slopes and the
        block's length (after any change of them). */
    void noteBlockSteps() noexcept;
    float readDepthInput() const noexcept;
    float syncedOrBaseFrequency() const noexcept;
    template <bool Quiet>
    void fillOutput (int output, float value) noexcept;
    /** The block's work up to the first sample of the smoothed sum; true when the rest of the
        sum (finishSum) is still to be written. Quiet: the first sample of each block only.
        Settled: only for a block that isSettled() allows, which skips what it rules out. */
    template <bool Quiet = false, bool Settled = false>
    bool renderHead() noexcept;
    /** renderHead's work, inlined where one loop runs the heads of many LFOs. InUse other than
        anyWaves: the head of an LFO whose noteWaves found those waves, the rest left out. */
    template <bool Quiet, bool Settled, int InUse = anyWaves>
    bool head() noexcept;
    /** Takes `waves` from the waves enabled, the outputs taken and the sum's use (after any
        change of them). */
    void noteWaves() noexcept;
    /** Nothing but the delay gate wired, and the rate and shape as the last block left them:
        no modulation, retrigger or frequency work this block. */
    bool isSettled() const noexcept
    {
        return (wired & ~(1 << inDelayGate)) == 0 && (needsUpdate | rateModulated) == 0;
    }
    void finishSum() noexcept;
    /** The smoothed sum's state stepped through the block, nothing written (but the block of
        a sum left by beginRenderLeavingSum, which is written on the way). */
    void settleSum() noexcept;
    int32_t* enableOf (int generator) noexcept;
    /** The sum's state, target and coefficient back from the lanes holding them (if any),
        behind as the lane was; the lane is freed. */
    void takeSumBack() noexcept;

    // What a settled quiet head reads and moves comes first, in few cache lines: the heads'
    // loop visits many LFOs each block, and each one's lines are cold by then. The module
    // starts a line; every head (and the quiet sums' settling) reads the first two, a sine's
    // one more and a triangle's another.

    // One bit per local input (1 << input) whose list has connections, kept with every change
    // of the lists, so that a block looks only at the inputs it reads.
    int32_t wired = 0;
    int32_t needsUpdate = 1;
    int32_t rateModulated = 0;
    int32_t waves = anyWaves;

    // The lanes holding the sum's state, target and coefficient while it stays quiet (null:
    // the fields below hold them), and its lane there.
    HeldSums* heldBy = nullptr;
    int32_t heldLane = 0;

    // Quiet renders: whether the sum's block is to be finished from its first sample, whether
    // the sum's state is still at the first sample (the coefficient the sum steps with is kept
    // with them), and a sum left by beginRenderLeavingSum, whose block is written when the sum
    // is settled (only ever set with the other two, over allocated blocks). The three side by
    // side, which the settling clears together.
    int32_t quietSum = 0, sumBehind = 0, sumLeft = 0;
    float quietK = 0.0f;
    float sumState = 0.0f, sumTarget = 0.0f;

    float depth = 1.0f;
    float fadeGain = 1.0f, depthOffset = 1.0f;
    int32_t gateHeld = 0, blockCounter = 0, jump = 0;
    float k8Sample = 1.0f;
    float symmetryParameter = 0.5f, symmetry = 0.5f;
    // The delay gate's source while it is the only one (the usual patch), read without the list.
    const OutputPort* delayGateSource = nullptr;

    modules::UseCount use;
    modules::FloatBlock outputBlocks[kOutputs];

    // The sine's state, and the fade-in's steps (read while the delay gate is held).
    alignas (64) const double* table = nullptr;
    // The sine table's positions a block at the frequency (noteBlockSteps), and the table's
    // length as the phase's wrap compares with it.
    double sineStep = 0.0, tableLength = 8192.0;
    float phase = 0.0f, tableEnd = 8192.0f;
    int32_t tableSize = 0, tableMask = 0;
    float frequency = 0.1f;
    float fadeK = 1.0f;
    int32_t delayBlocks = 0;
    // The output slots whose blocks hold only their first sample (quiet renders).
    int32_t quietSlots = 0;
    float k8Block = 1.0f;

    // The triangle's state, with its slopes' steps a block (noteBlockSteps).
    alignas (64) double lowerBound = -1.0;
    double risingThreshold = 0.0, fallStep = 0.0, riseStep = 0.0;
    double rampPosition = 0.5, triangleValue = 0.0;
    int32_t direction = 0;
    float squareLevel = 1.0f;
    int32_t symmetryChanged = 0;

    // The rest, read when settings change or in full renders.
    int blockSize = 0;
    double fallingSlope = 0.0, risingSlope = 0.0;
    // A block's length in seconds, and the sine table's positions per block and Hz.
    double blockSeconds = 0.0, tableBlockStep = 0.0;
    float rate = 44.1f, sampleRate = 44100.0f;
    float invSampleRate = 1.0f / 44100.0f;

    double seed = 0.5, shState = 0.5;
    int32_t triangleMode = 1, sineMode = 1, sampleHoldMode = 1, symmetryMode = 1;

    float heldValue = 0.0f, heldScaled = 0.0f, spreadFactor = 1.0f;

    float rateParameter = 0.2f, baseFrequency = 0.1f, period = 10.0f;
    float tempo = 120.0f;
    double syncRatio = 1.0;
    int32_t tempoSync = 0;
    float rateModulation = 0.0f, rateModulationFactor = 1.0f;   // last rate modulation and its factor

    int32_t forced[numGenerators] = {};
    int32_t sumUse = 0;
    int32_t enableSine = 0, enableCore = 0, enableSquare = 0, enableRamp = 0, enableTriangle = 0, enableSampleHold = 0;
    float rampPolarity = 1.0f;

    float fadeDelayMs = 0.0f, fadeTimeMs = 1.0f;

    int32_t outputUse[kOutputs] = {};
    OutputPort outputs[kOutputs];

    // The input lists are large and mostly empty: after everything a block works with.
    InputPort mod[3];                    // by local input 0..2
    InputPort gates[2];                  // by local input 3..4
    SilentOutput silent;
};
