#pragma once

#include "engine/ports/Ports.h"
#include "engine/SharedLookupTables.h"
#include "engine/ports/SoundLimits.h"
#include "engine/vco-vcf/SemitoneRatio.h"

#include <cstdint>

/** The engine's own oscillator: saw, PWM wave, square, triangle and sine from one cycle,
    with band-limited edges and corners, a wave-morph crossfade and a sync-trigger output.

    The cycle is counted in integer ticks (1/512 to 1/2048 of a sample). A generator runs up
    to two blocks ahead of the outputs and writes the naive waveforms into rings; at every
    edge or corner it adds a band-limited step or ramp around the exact sub-sample position,
    which it can still do because the samples before the event have not been read yet.

    Local inputs: 6 sync (one source of kind 4), 7 pitch in semitones, 8 linear FM (x 440 Hz),
    9 PWM width, 12 wave position, 13 amplitude (lists), 14 one source kept but unused;
    10, 11 and 15-18 are accepted and ignored.
    Local outputs: 0 mix, 1 sine, 2 PWM wave, 3 saw, 4 triangle, 5 sync trigger, 11 square.

    Everything runs on the audio thread; prepare allocates, nothing else does.
*/
class VcoModule
{
public:
    static constexpr int kBlockSize = soundlimits::kEngineBlock;

    enum Output { outMix = 0, outSine = 1, outPwm = 2, outSaw = 3, outTriangle = 4, outSync = 5, outSquare = 11 };
    enum Input { inSync = 6, inPitch = 7, inFm = 8, inPwm = 9, inWave = 12, inAmplitude = 13, inReset = 14 };

    VcoModule() noexcept;
    ~VcoModule();
    VcoModule (const VcoModule&) = delete;
    VcoModule& operator= (const VcoModule&) = delete;

    /** Allocates rings and buffers; oscillator number 1-3; table is shared table 0.
        Returns 0, or 1 when the table is unusable or an allocation failed (then unprepared). */
    int prepare (float sampleRate, int oscillatorNumber, const LookupTable* sineTable);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();
    int getBlockSize() const noexcept { return kBlockSize; }

    /** Off to on starts at a random phase from the shared start-phase map; `phase` is unused. */
    void setActive (int on, double phase) noexcept;
    /** The on flag: some output is in use. The voice renders the module only then. */
    int isActive() const noexcept { return on; }
    double getPhase() const noexcept { return phi; }

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void disconnect (int input, uint32_t key) noexcept;
    void setAmount (uint32_t key, int input, float amount) noexcept;
    /** Null for a number without an output. */
    const OutputPort* getOutput (int output) noexcept;
    void releaseOutput (int output) noexcept;

    void render() noexcept;

    void setFrequency (float hz) noexcept;
    /** Mix levels of saw, PWM wave, square, triangle and sine, then the options. */
    void configure (int saw, int pwm, int square, int triangle, int sine,
                    int shapedSine, int halfWaveSine, int randomWidth, int waveMorph) noexcept;
    /** Own-output level: 1 sine, 2 PWM, 3 saw, 4 triangle, 11 square; 0 (mix) is kept only. */
    void setWaveLevel (float level, int index) noexcept;
    void setWaveOffset (float offset) noexcept;
    void setWidth (float width, int sawMode, int triangleMode) noexcept;
    void setDrift (float depth, float rate) noexcept;

    static int getInstanceCount() noexcept;

    /** Ring and history sizes, fixed for every rate so a rate change never reallocates. */
    static constexpr int kRingSize = 256, kRingMask = kRingSize - 1;
    static constexpr int kMaxHistory = 25;                     // largest event delay + 1
    static constexpr int kInputBufferLength = kMaxHistory + kBlockSize;

private:
    // Waveform slots used by the rings, levels and renderers.
    enum Wave { wPwm = 0, wSquare = 1, wSaw = 2, wTriangle = 3, wSine = 4, numWaves = 5 };
    enum ListInput { liPitch = 0, liFm = 1, liPwm = 2, liWave = 3, liAmp = 4, numLists = 5 };

    struct Line { double offset = 0.0, slope = 0.0; double at (double p) const noexcept { return offset + slope * p; } };

    struct ListState
    {
        InputPort port;
        float* buffer = nullptr;   // history + block, read at history + sample index
        int32_t perSample = 0;
        float value = 0.0f;        // smoothed one-value part
    };

    // --- lifecycle and ports (VcoModule.cpp)
    void resetState (bool keepActive) noexcept;
    void clearOutputs() noexcept;
    ListState* listFor (int input) noexcept;
    static int outputSlot (int output) noexcept;
    static int ownSlot (int wave) noexcept;

    // --- inputs and per-sample controls (VcoInputs.cpp)
    void readInputs() noexcept;
    void readPitch (ListState& in) noexcept;
    void readSum (ListState& in) noexcept;
    void readAmplitude (ListState& in) noexcept;
    /** Sums (or, Multiply, multiplies) a list's connections, each contributing termOf
        (connection) of its source value, then smooths the one-value part. */
    template <bool Multiply, typename TermOf>
    void readCombined (ListState& in, float start, TermOf termOf) noexcept;
    void smoothListValue (ListState& in, bool multiply, float part) noexcept;
    float inputAt (const ListState& in, int sampleIndex) const noexcept;
    int updateControls (int sampleIndex) noexcept;

    // --- cycle generator (VcoGenerator.cpp)
    void selectStepTables() noexcept;
    void fillRing() noexcept;
    void generate() noexcept;
    void updatePeriod() noexcept;
    void naiveValues() noexcept;
    int applySegmentEvent() noexcept;
    void addCorrection (double* ring, double amount, const float* table, bool isStep) noexcept;
    void moveToNextSegment() noexcept;
    void placeInCycle() noexcept;
    void applyPendingChange (bool atWrap) noexcept;
    double sineSample() noexcept;

    // --- outputs (VcoRender.cpp)
    void renderOutputs() noexcept;
    void updateWaveMorph() noexcept;
    void renderWave (int wave, bool& mixWritten) noexcept;
    void clearRingBlock (int wave) noexcept;

    // Rates and coefficients.
    int32_t prepared = 0, ringPrimed = 0, oscillatorNumber = -1;
    float sampleRate = 44100.0f, samplesPerMs = 44.1f, inverseRate = 1.0f / 44100.0f;
    double ticksPerSecond = 512.0 * 44100.0;
    float c1s = 1.0f, c1b = 1.0f, cw = 1.0f, c5b = 1.0f, c50 = 1.0f;
    int32_t stride = 512, tableLength = 0, tableCentre = 0, eventDelay = 11, historyLength = 12;
    const float* stepTable = nullptr;
    const float* rampTable = nullptr;

    // Rings.
    double* rings[numWaves] = {};
    int32_t* syncRing = nullptr;
    int32_t readPos = 0, writePos = 0, latency = 2 * kBlockSize;

    // Drift and frequency.
    float logisticScale = 1.0f, driftValue = 0.0f, driftRate = 0.01f, driftDepth = 0.002f;
    float frequencyParam = 1.0f, currentFrequency = 1.0f, smoothedFrequency = 1.0f;
    double pendingFrequency = 1.0, frequencyInUse = 1.0, periodSeconds = 1.0;
    int32_t frequencyChangePending = 1;

    // Shape.
    int32_t sawMode = 0, triangleModeInUse = 1, pendingTriangleMode = 1;
    float widthInUse = 0.1f, breakInUse = 0.5f, previousWidth = 0.1f, previousBreak = 0.5f;
    float pendingWidth = 0.1f, pendingBreak = 0.5f, smoothedWidth = 0.1f, widthTarget = 0.1f;
    int32_t shapeChangePending = 1;
    float keptLogistic = 0.0f;

    // Generator state.
    Line sawLine[5], triLine[5];        // per segment
    double nSaw = 0.0, pwmLevel = 0.0, squareLevel = 0.0, nTri = 0.0;
    double phi = 0.0, increment = 0.0, breakPhase = 0.0;
    double segPhase[5] = {};
    int32_t period = 1, breakTicks[4] = {}, nextSegment[5] = { 2, 2, 4, 0, 0 };
    double sawStep = 0.0, rampRise = 0.0, rampFall = 0.0;
    int32_t segment = 0, previousSegment = 4, eventOffset = 0, samplesSinceEvent = 0, eventPending = 0;
    int32_t markWrap = 0;
    int32_t sampleIndex = 0;

    // Inputs.
    ListState lists[numLists];
    const OutputPort* syncSource = nullptr;
    const OutputPort* resetSource = nullptr;
    int32_t resetConnected = 0;
    float pitchPeak = 0.0f;
    float fmDepth = 440.0f;

    // Sine table.
    const double* sineData = nullptr;
    int32_t sineSize = 0, sineMask = 0;
    float tablePos = 0.0f, tableIncrement = 0.0f;
    double k1 = 0.25, k2 = 13.92820323, k3 = -14.92820323, k4 = 1.0, k5 = -2.0;

    // Switching and use.
    int32_t waveMorph = 0, restartRequest = 1, active = 0, on = 0, needsClear = 0, useTotal = 0;
    int32_t outputUse[7] = {};        // by output slot: mix, sine, pwm, saw, triangle, sync, square
    float mixCurrent[numWaves] = {}, mixTarget[numWaves] = {};
    float ownCurrent[numWaves] = {}, ownTarget[numWaves] = {};
    float mixOwnLevel = 0.0f;
    float waveOffset = 0.0f, wavePosition = 0.0f, previousWavePosition = 0.0f;
    int32_t needed[numWaves] = {};
    int32_t primeTwice = 1, shapedSine = 0, halfWaveSine = 0, randomWidth = 0, tableWaveOn = 0;
    int32_t mixClearCountdown = 0, sineRingDirty = 0, syncOutputDirty = 0;

    // Outputs: one record and block per slot, plus the silent source of empty slots.
    OutputPort outputs[7];
    float* outputBlocks[7] = {};
    int32_t* syncMarks = nullptr;     // the sync output's trigger data: wrap tick offset or -1
    float* inputStorage = nullptr;
    SilentOutput silent;
    vcovcf::SemitoneRatio ratio;
};
