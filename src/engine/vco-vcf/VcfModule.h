#pragma once

#include "engine/ports/Ports.h"
#include "engine/SharedLookupTables.h"
#include "engine/vco-vcf/SemitoneRatio.h"

#include <cmath>
#include <cstdint>

/** The engine's own filter: mixes its audio input, removes DC and runs one of five
    oversampled resonant filter models (type ids 9-13), with per-sample cutoff modulation in
    semitones, per-block resonance and drive modulation, a slow chaotic cutoff drift and a
    per-sample record of its cutoff so a second filter can follow it.

    Local inputs: 1 audio, 2 cutoff (semitones), 3 resonance, 4 drive. One output (local 0).
    Without an audio input a render only records the cutoff of each sample.

    Everything runs on the audio thread; prepare allocates, nothing else does.
*/
class VcfModule
{
public:
    enum Input { inAudio = 1, inCutoff = 2, inResonance = 3, inDrive = 4 };
    enum TypeId { lowPass24 = 9, lowPass12 = 10, highPass = 11, bandPass = 12, variableQBandPass = 13 };

    VcfModule() noexcept;
    ~VcfModule();
    VcfModule (const VcfModule&) = delete;
    VcfModule& operator= (const VcfModule&) = delete;

    /** saturation: shared table 1; semitones: shared table 4. Returns 0 (1 if a table is unusable
        or an allocation failed; the module then stays unprepared and silent). */
    int prepare (float sampleRate, int blockSize, const LookupTable* saturation, const LookupTable* semitones);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();

    /** Cutoff Hz, resonance (0.1-4), type id 9-13, level, drive 0..1, drive before the filter. */
    void setParameters (float cutoffHz, float resonance, int typeId, float level, float drive, int driveBeforeFilter) noexcept;
    void setCutoffScale (float scale) noexcept;

    void setActive (int on) noexcept;
    int isActive() const noexcept { return prepared != 0 && on != 0 ? 1 : 0; }
    void reset() noexcept;

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void disconnect (int input, uint32_t key) noexcept;
    void setAmount (uint32_t key, int input, float amount) noexcept;
    /** The one output is local 0; any other number yields null and changes nothing. */
    const OutputPort* getOutput (int output = 0) noexcept;
    void releaseOutput (int output = 0) noexcept;

    void setFollowing (int following) noexcept;
    void setFollowCutoff (int sampleIndex, double hz) noexcept
    {
        if (following && cutoffHistory != nullptr && sampleIndex >= 0 && sampleIndex < blockSize && std::isfinite (hz))
        {
            cutoffHistory[sampleIndex] = hz;
            recordHoldsOneValue = false;
        }
    }
    /** setFollowCutoff for the first `count` samples from the leader's record: sample i takes
        leader.cutoffAt (i) - leaderBase + ownBase, kept within 20 Hz..20 kHz and stored as a float. */
    void followCutoffsOf (const VcfModule& leader, double leaderBase, double ownBase, int count) noexcept;
    /** Cutoff recorded for that sample in the last block; 500 while this module follows. */
    double cutoffAt (int sampleIndex) const noexcept
    {
        if (following || cutoffHistory == nullptr || sampleIndex < 0 || sampleIndex >= blockSize)
            return 500.0;
        return cutoffHistory[sampleIndex];
    }

    void render() noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    static int getInstanceCount() noexcept;

private:
    struct Biquad
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        void clear() noexcept { *this = Biquad {}; }
    };

    // Per-sample coefficients of one kernel step.
    struct Coefficients
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;   // low-pass sections
        double c0 = 0, c1 = 0, c2 = 0;                   // third section's numerator
        double k = 0, g = 1;                             // loop feedback, input gain
    };

    // --- render steps (VcfModule.cpp)
    void activate (int oldOn, int newOn) noexcept;
    void clearKernelState() noexcept;
    int readControlInput (int control) noexcept;
    void readControlInputs() noexcept;
    void recordCutoffs() noexcept;
    double semitoneLookup (float semitones) const noexcept;
    void mixAudioInput() noexcept;
    void silenceGuard() noexcept;
    InputPort* portFor (int input) noexcept;

    // --- kernels (VcfKernels.cpp)
    void runKernel() noexcept;
    template <int Type> void runModel() noexcept;
    template <int Type> void coefficients (int i, double& x, double r, double m, Coefficients& c) const noexcept;
    double driveStage (double x, double D, double nd, double nc, Biquad& bp, Biquad& notch) const noexcept;
    double sat (double v) const noexcept;

    // Rates and smoothing.
    float sampleRate = 44100.0f;
    double halfPeriod = 0.5 / 44100.0;
    float samplePeriod = 1.0f / 44100.0f;
    int32_t blockSize = 0;
    float cutoffScale = 1.0f;
    float k2s = 1.0f, k10s = 1.0f, k30s = 1.0f, k10b = 1.0f, k30b = 1.0f;

    InputPort ports[4];
    SilentOutput silent;
    int32_t prepared = 0, on = 0, outputWritten = 0, useCount = 0;
    OutputPort output;
    float* outputBlock = nullptr;
    double* cutoffHistory = nullptr;
    bool recordHoldsOneValue = true;     // every sample of cutoffHistory holds the same value
    int32_t following = 0;

    // Parameters and their smoothed values.
    float resonanceCurrent = 0.707f, resonanceTarget = 0.707f;
    float cutoffTarget = 1000.0f, cutoffCurrent = 1000.0f;
    float levelTarget = 1.0f, levelCurrent = 1.0f;
    float dcState = 0.0f, dcCoeff = 0.0f, dcCoeffInv = 1.0f;
    int32_t silenceCount = 0;

    // Kernel state: the two low-pass sections, the third section, input history.
    Biquad lp1, lp2, third;
    double xPrev1 = 0.0, xPrev2 = 0.0;
    double noiseAmount = 0.0, feedAmount = 0.0;

    // Drive section: a 504 Hz band-pass and notch sharing one denominator.
    double dA1 = 0, dA2 = 0, bpB0 = 0, bpB2 = 0, nB0 = 0, nB1 = 0, nB2 = 0;
    Biquad bpState, notchState;

    float* controls[3] = {};          // inputs 2, 3, 4: block size + 1 samples each
    float controlStates[3] = {};
    bool controlsZero[3] = { true, true, true };   // the block is known to hold zeros only
    int32_t typeId = lowPass12;
    double noiseMap = 0.1, noiseMapFactor = 0.999;
    float driftSmoothing = 2e-6f, driftDepth = 1.0f;
    double driftMap = 0.1, driftMapFactor = 1.0;
    float drift = 0.0f;
    float driveCurrent = 0.0f, driveTarget = 0.1f, driveSmoothed = 0.0f;
    int32_t driveBeforeFilter = 1;

    const LookupTable* saturation = nullptr;
    const LookupTable* semitones = nullptr;
    float* storage = nullptr;
    vcovcf::SemitoneRatio ratio;
};
