#pragma once

#include "engine/ports/Ports.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/ModuleOutputs.h"

#include <cstdint>

/** The voice's envelope generator: a gate- and trigger-driven stage machine over two cascaded
    one-pole steps in double precision.

    Local inputs: 12 sustain, 13 attack time, 14 decay time, 15 release time, 16 peak,
    17 hold time, 18 pause time, 19 output level (modulation lists); 20 trigger, 21 gate,
    22 accepted but never read, 23 forced release (gate lists).
    Local outputs: 24 envelope 0..1, 25 envelope x output scale, 26 2e - 1, 27 (2e - 1) x scale.
*/
class EnvelopeModule
{
public:
    enum State
    {
        attack = 0, decay = 1, sustain = 3, release = 4, finished = 5, idle = 6,
        starting = 7, pause = 8, hold = 9, delayed = 10, forcedRelease = 11
    };

    enum Port
    {
        inSustain = 12, inAttack = 13, inDecay = 14, inRelease = 15, inPeak = 16,
        inHold = 17, inPause = 18, inLevel = 19,
        inTrigger = 20, inGate = 21, inGateSpare = 22, inForcedRelease = 23,
        outEnvelope = 24, outScaled = 25, outBipolar = 26, outBipolarScaled = 27
    };

    EnvelopeModule() = default;
    EnvelopeModule (const EnvelopeModule&) = delete;
    EnvelopeModule& operator= (const EnvelopeModule&) = delete;

    /** Allocates the blocks, sets the defaults and the idle state. Returns 0. */
    int prepare (float sampleRate, int blockSize);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();

    /** Times in ms, floored at 0.001 (attack), 0.1 (decay) and 10 (release). */
    void setAttack (float ms) noexcept;
    void setDecay (float ms) noexcept;
    void setRelease (float ms) noexcept;
    void setSustain (float level) noexcept;
    void setAttackResetFlag (int flag) noexcept;
    /** 0: level inputs multiply; 1: they add around 1 and the release time is capped. */
    void setCurveMode (int mode) noexcept;
    void configure (int attackTwoPole, int decayTwoPole, int releaseTwoPole, int pauseMode, int repeatMode,
                    float attackOvershoot, float decayUndershoot, float releaseUndershoot, float threshold) noexcept;
    /** Rate factor 1 + 0.1 x e; coefficients recomputed for the current rate. */
    void setSpread (float e) noexcept;

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void disconnect (int input, uint32_t key) noexcept;
    void setAmount (uint32_t key, int input, float amount) noexcept;
    void connectGateInput (int input, const OutputPort* source, uint32_t key) noexcept;
    /** Removes the source, then releases the envelope (a running one starts its release). */
    void disconnectGateInput (int input, uint32_t key) noexcept;

    const OutputPort* getOutput (int output) noexcept;
    void releaseOutput (int output) noexcept;

    /** Runs one block while in use and returns the state. */
    int render() noexcept;
    /** render() of each in turn (each given once), states[i] taking envelope i's result, with
        the stage steps that run through the block computed side by side. None may read
        another's outputs (an envelope reads its sources' first samples, which another would
        write only in its own turn). */
    static void renderTogether (EnvelopeModule* const* envelopes, int count, int* states) noexcept
    {
        renderTogether (envelopes, count, states, nullptr);
    }
    /** Sources known to read 0 at their first sample: ports[i] does unless bit i of `set`
        is set (at most 32 ports; the table's address stays the same while it is used). */
    struct QuietSources
    {
        const OutputPort* const* ports = nullptr;
        int count = 0;
        uint32_t set = ~0u;
    };
    /** As above; an envelope at rest whose gate lists read only quiet sources (where its
        block reads them) skips the block, which would change nothing. */
    static void renderTogether (EnvelopeModule* const* envelopes, int count, int* states, const QuietSources* quiet) noexcept;
    /** Whether any of this envelope's inputs reads a source inside [first, end) (the memory
        of other modules, to tell whether they may render together). */
    bool readsFrom (const void* first, const void* end) const noexcept;
    /** A count that every change of the inputs' connections moves on (never back). */
    uint32_t getConnectionChanges() const noexcept { return connectionChanges; }
    /** A count that every call which may change what a resting block does moves on (never
        back): while it stands still, an envelope that restingReads() found at rest still is. */
    uint32_t getTouches() const noexcept { return *touches; }
    /** Counts the touches in `counter` from now on (a count that its owner may share between
        several envelopes, which then all move it; null: the envelope's own count again). */
    void countTouchesIn (uint32_t* counter) noexcept { touches = counter != nullptr ? counter : &ownTouches; }
    /** Whether the envelope is at rest so that its block with `quiet` would change nothing
        while none of the ports in `reads` (bits of quiet.ports) is set: renderTogether then
        skips it. The answer holds until getTouches() moves on or the table changes. */
    bool restingReads (const QuietSources& quiet, uint32_t& reads) noexcept;
    /** The flag set when the envelope was triggered; reading clears it. */
    int takeTriggered() noexcept;
    void forceIdle (int flag) noexcept;
    void reset() noexcept;

    int getState() const noexcept { return state; }

private:
    static constexpr int kModInputs = 8;
    static constexpr int kOutputs = 4;

    /** What a resting block reads of a QuietSources table, worked out for one table and kept
        until the gate lists change: the bits of the list that can start the envelope (the
        trigger's, or without one the gate's) and of the forced release's, and whether each
        reads only the table's ports. */
    struct QuietLists
    {
        const OutputPort* const* ports = nullptr;
        int count = 0;
        uint32_t startBits = 0, forcedBits = 0;
        bool startOnly = false, forcedOnly = false, byGate = false;
    };

    // What the start of every block reads, together at the front of the module (an envelope
    // at rest then touches little more than these lines and its sources' first samples).
    int32_t state = idle, gateState = 0, gateSeen = 0, running = 0;
    int32_t forcedLatch = 0, pauseMode = 0, pauseCounter = 0;
    modules::UseCount use;
    uint32_t connectionChanges = 0;
    uint32_t ownTouches = 0;
    uint32_t* touches = &ownTouches;
    bool hasBlocks = false;          // the output blocks are allocated
    QuietLists quietLists;
    /** The gate lists' sources as a block reads them, kept by every change of the lists: the
        trigger's, the gate's and the forced release's, one list after the other. */
    struct GateSources
    {
        enum List { trigger, gate, forced };
        int32_t count[3] = {};
        const OutputPort* list[3 * ports::kMaxRead] = {};
        int first (int which) const noexcept { return which == trigger ? 0 : which == gate ? count[0] : count[0] + count[1]; }
        /** The sum of a list's first samples (as the gate inputs sum them, in their order). */
        float sum (int which) const noexcept
        {
            if (count[which] <= 0)
                return 0.0f; // (an empty list's sum, without its bounds)
            float s = 0.0f;
            for (int i = first (which), end = i + count[which]; i < end; ++i)
                s += list[i]->data[0];
            return portreading::finite (s);
        }
    };
    GateSources gateSources;
    void noteQuietLists (const QuietSources& quiet) noexcept;
    /** At rest, and this block's resting pass would change nothing: every list it would
        read reads quiet sources, and what it would set is set already. */
    bool restsUnchanged (const QuietSources& quiet) noexcept;
    void noteGateSources() noexcept;
    /** Bit i set while modulation list i (input 12 + i) has a connection: the lists without
        one are not read. */
    uint32_t modulated = 0;
    void noteModulationLists() noexcept;
    /** Modulation list `input`, or (without a connection) one that is empty. */
    const InputPort& modulation (int input) const noexcept;

    InputPort* modInput (int input) noexcept;
    InputPort* gateInput (int input) noexcept;
    float coefficientFor (float ms) const noexcept;
    /** A finite stage time, floored, and its coefficient (which the effective one takes too). */
    void setStageTime (float ms, float floorMs, float& time, float& k, float& effectiveK) noexcept;

    /** The block's levels, times and lengths, from the settings and the modulation lists. */
    void modulate() noexcept
    {
        if (modulated != 0)
            return modulateByLists();
        // No list connected: every one reads as empty, which leaves the settings as they are
        // (the levels' empty product or sum is 1, the times' sum 0).
        outputScale = modules::finiteOr (outputLevel, 0.0f);
        effPeak = modules::finiteOr (1.0f * peakParam, 0.0f);
        const float sustainLevel = 1.0f * sustainParam;
        effSustain = modules::finiteOr (modulationMode != 0 && sustainLevel > 1.0f ? 1.0f : sustainLevel, 0.0f);
        effAttackK = attackK;
        effDecayK = decayK;
        effReleaseK = releaseK;
        holdLength = (int32_t) (holdTime * rate);
        pauseLength = (int32_t) (pauseTime * rate);
    }
    void modulateByLists() noexcept;
    void gateOn() noexcept;
    void gateOff() noexcept;
    void finish() noexcept;
    void bringToRest() noexcept;

    /** The stage machine's run state through a block (the stages' own locals; beginBlock
        sets all of it when it leaves stages to run). */
    struct StageRun
    {
        double s1, s2, target, k1, k2, storedStage2;
        int32_t st, holdLeft, delayLeft, pauseLeft, seen, gateNow;
        int s;          // the samples done
        bool reached;   // the stage's steps reached their mark at sample s - 1
    };
    /** What the start of a block left to do. */
    enum class BlockWork { none, outputs, stages };
    /** The whole block of an envelope at rest that nothing starts: true where that is all
        there is to do (the rest of beginBlock then has nothing to add). */
    bool restsThisBlock() noexcept;
    /** The block up to the stage steps: gates, modulation, a stage's setup. */
    BlockWork beginBlock (StageRun& run) noexcept;
    /** The stage steps from run.s to the end of the block, then the state kept. */
    void continueStages (StageRun& run) noexcept;
    /** The run state at the end of the block kept for the next. */
    void keepStages (const StageRun& run) noexcept;
    /** The derived outputs of the block. */
    void finishBlock() noexcept;
    /** Which derived outputs are in use (bits: 4 scaled, 2 bipolar, 1 bipolar scaled). */
    int derivedInUse() const noexcept
    {
        return (outputUse[1] > 0 ? 4 : 0) | (outputUse[2] > 0 ? 2 : 0) | (outputUse[3] > 0 ? 1 : 0);
    }
    /** A block that held its sustain's value throughout, and what its derived outputs were
        made from: the next such block with the same is already in the outputs. Any other
        block (every one that starts beginBlock) drops it. */
    struct HeldBlock
    {
        uint32_t value = 0, scale = 0; // the bits of the value and of the output scale
        int used = 0;
        bool valid = false;
    };
    HeldBlock heldBlock;
    bool heldThisBlock = false;     // this block's beginBlock found the sustain held
    /** Whether the run is a long stage's steps whose values stay clear of the flush level
        all block, so they need no check for it (the steps that lanes can take). */
    static bool clearOfFlush (const StageRun& run) noexcept;
    /** The level whose crossing ends the run's stage: below `low` or above `high`. */
    void stageMarks (const StageRun& run, double& low, double& high) const noexcept;
    /** What entering a stage sets: its target and pole coefficients, and whether the two
        stages are flushed or jump to the end level. */
    struct StageSetup
    {
        double target = 0.0, k1 = 1.0, k2 = 1.0;
        bool flushStages = false, stagesToEnd = false;
    };
    StageSetup setupStage (int newState, double s2) const noexcept;

    /** The last modulated stage coefficient and what it was worked out from. */
    struct TimeCache
    {
        float modulation = 0.0f, storedMs = 0.0f, rate = 0.0f;
        bool capped = false;
        float k = 1.0f;
        bool valid = false;
    };
    TimeCache timeCache[3];          // attack, decay, release

    // Rates
    float rate = 44.1f, sampleRate = 44100.0f;
    int blockSize = 0;
    int32_t modulationMode = 0;
    float spreadFactor = 1.0f;
    int32_t triggered = 0;

    InputPort mod[kModInputs];       // by local input 12..19

    int32_t repeatMode = 0, attackReset = 0;

    // Run state
    double stage1 = 0.0, stage2 = 0.0;

    float effAttackK = 1.0f, effDecayK = 1.0f, effReleaseK = 1.0f, sustainFollowK = 1.0f;

    int32_t delayCounter = 0, holdCounter = 0;
    int32_t pauseLength = 0, holdLength = 0, delayLength = 0;

    float pauseTime = 1.0f, holdTime = 0.0f, delayTime = 0.0f;

    float effSustain = 1.0f, outputLevel = 1.0f, outputScale = 1.0f, endLevel = 0.0f, runPeak = 1.0f,
          effPeak = 1.0f, sustainParam = 1.0f, peakParam = 1.0f, restLevel = 0.0f;

    float attackTime = 1.0f, decayTime = 1.0f, releaseTime = 1.0f;
    float attackK = 1.0f, decayK = 1.0f, releaseK = 1.0f, forcedReleaseK = 1.0f;

    double threshold = 0.0001, attackOvershoot = 1.4, decayUndershoot = 0.1, releaseUndershoot = 0.2;
    int32_t attackTwoPole = 0, decayTwoPole = 0, releaseTwoPole = 0;

    int32_t outputUse[kOutputs] = {};
    OutputPort outputs[kOutputs];
    modules::FloatBlock outputBlocks[kOutputs];

    InputPort gates[4];              // by local input 20..23

    SilentOutput silent;
};
