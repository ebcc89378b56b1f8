#pragma once

#include "engine/ports/Ports.h"
#include "engine/modules/GradientNoiseStore.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/ModuleOutputs.h"
#include "engine/ports/SoundLimits.h"

#include <cstdint>
#include <vector>

/** The engine's noise source: one module, a separate noise block for each of the 16 voices.

    Every voice has its own type (7 white, 8 pink, 9 gradient, 10 none, 11 fractal), its own
    low-pass and high-pass biquads and its own modulation inputs; all voices share one chaotic
    generator and one gradient-noise buffer that each voice reads at its own offset.

    Local inputs: 1 generator rate (global); per voice 2 level, 3 low-pass cutoff, 4 high-pass
    cutoff, 5 low-pass resonance, 6 high-pass resonance (semitones / resonance steps).
    Local output: 0, one record per voice.
*/
class NoiseModule
{
public:
    static constexpr int kVoices = soundlimits::kVoices;

    enum Type { typeWhite = 7, typePink = 8, typeGradient = 9, typeNone = 10, typeFractal = 11 };
    enum Input { inRate = 1, inLevel = 2, inLowpassCutoff = 3, inHighpassCutoff = 4,
                 inLowpassQ = 5, inHighpassQ = 6 };

    /** Takes the next instance number n and starts the generator at n / 1000. */
    NoiseModule() noexcept;
    NoiseModule (const NoiseModule&) = delete;
    NoiseModule& operator= (const NoiseModule&) = delete;

    void prepare (float sampleRate, int blockSize);
    /** A new rate reallocates the gradient store; call it off the audio thread. */
    void setSampleRate (float sampleRate);
    void releaseBuffers();

    /** Base output gain; per type it is divided by 1.0, 1.1, 1.2 or 1.15. */
    void setOutputGain (float gain) noexcept;
    void setNoiseType (int code, int voice) noexcept;
    /** Base cutoffs (Hz) and resonances of every voice; the biquads are recomputed. */
    void setFilters (float lowpassCutoff, float lowpassQ, float highpassCutoff, float highpassQ) noexcept;
    /** Switching a voice on clears its filter states (not its DC state or read position). */
    void setVoiceActive (int voice, int on) noexcept;

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags, int voice) noexcept;
    void disconnect (int input, uint32_t key, int voice) noexcept;
    void setAmount (uint32_t key, int input, float amount, int voice) noexcept;

    /** Output 0 of the voice; any other number yields null. */
    const OutputPort* getOutput (int output, int voice) noexcept;
    void releaseOutput (int voice) noexcept;
    /** The engine calls it with -1 after every render; it does not change the output. */
    void stepUseCount (int n) noexcept;

    void render() noexcept;

    // Inspection for tests and displays.
    double getGeneratorState() const noexcept { return x; }
    int getSegmentLength() const noexcept { return store.segmentLength(); }
    int getHistoryLength() const noexcept { return store.historyLength(); }
    int getReadPosition (int voice) const noexcept;
    float getLowpassCutoff (int voice) const noexcept;
    float getHighpassCutoff (int voice) const noexcept;
    const GradientNoiseStore& getStore() const noexcept { return store; }

private:
    struct Biquad
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0, y1 = 0.0, y2 = 0.0;   // input and output histories
        void clearState() noexcept { z1 = z2 = y1 = y2 = 0.0; }
    };

    struct Voice
    {
        int32_t type = typeWhite;
        uint32_t inputsRead = 0;       // bit i: in[i] has a connection
        double shelf[4] = {};
        float pink[7] = {};
        double dc = 0.0;
        Biquad lowpass, highpass;
        float lowpassCutoff = 18000.0f, highpassCutoff = 10.0f, lowpassQ = 0.707f, highpassQ = 0.707f;
        float value[5] = {};
        float cutoffModulation[2] = {};          // low-pass, high-pass: the last modulation
        double cutoffFactor[2] = { 1.0, 1.0 };   // and its semitone factor
        OutputPort output;
        modules::FloatBlock outputBlock;
        std::vector<double> gradient, silentBlock, fractal;
        // Last: the connection lists are long, and a block reads them only where inputsRead
        // has a bit (the rest of what a block reads lies close together).
        InputPort in[5];               // local inputs 2..6
    };

    InputPort* inputFor (int input, int voice) noexcept;
    /** After a connection of the input came or went: whether a block reads its list. */
    void noteInputs (int input, int voice) noexcept;
    void applySampleRate (float sampleRate);
    void designFilters (Voice& v) noexcept;
    void updateTypeFlags() noexcept;
    /** The voices' inputs for the block: only the `count` voices in `on`, the voices that are on. */
    void readInputs (Voice* const* on, int count) noexcept;
    /** What one voice's output filters read and scale by in a block: `src[i * stride]`. */
    struct FilterLane
    {
        Voice* voice = nullptr;
        const double* src = nullptr;
        int stride = 1;
        float factor = 0.0f, level = 0.0f;
    };

    /** Follows the voice's modulated filter settings; returns what its filters read (its
        white or pink column of the block's lanes, column `column`). */
    FilterLane followInputs (Voice& v, int column) noexcept;

    /** The block of the voices that are on (in voice order): their white noise (the shared
        generator walking through them one after the other), its shelf, the pink filter, the
        gradient and fractal reads, and each voice's output filters, N voices side by side. */
    template <int N> void renderVoices (Voice* const* on, int count) noexcept;
    /** The gradient and fractal noises' reading pass for the voices that are on; after every
        voice's white draws, as the store draws its tables from where the generator stands. */
    void readGradientStores() noexcept;
    void renderVoicesTwo (Voice* const* on, int count) noexcept;
    void renderVoicesFour (Voice* const* on, int count) noexcept;
    void renderVoicesEight (Voice* const* on, int count) noexcept;
    /** The same block a voice at a time (Pink: some voice plays pink noise, so every voice
        that is on runs its pink filter; Sections: its sections side by side, for the builds
        with AVX). */
    template <bool Pink, bool Sections> void oneByOne (Voice* const* on, int count) noexcept;
    void renderOneByOne (Voice* const* on, int count) noexcept;
    void renderOneByOneFour (Voice* const* on, int count) noexcept;
    void renderOneByOneEight (Voice* const* on, int count) noexcept;

    // The block's white and pink noise and the outputs before they go to the voices, each
    // sample's voices side by side: sample i of the j-th voice that is on at [i * kVoices + j].
    std::vector<double> whiteLanes, pinkLanes;
    std::vector<float> outputLanes;

    float rate = 44.1f, sampleRate = 0.0f, invSampleRate = 0.0f;
    int blockSize = 0;
    double K = 0.0, K2 = 0.0;

    SilentOutput silent;
    modules::UseCount use;
    int32_t outputUse = 0;
    float baseGain = 1.0f;

    double x = 0.001;
    double baseRateFactor = 0.999999999999999, rateFactor = 0.999999999999999;

    int32_t voiceOn[kVoices] = {};   // which voices are on, apart from the voices' large records
    uint32_t voicesOn = 0;           // the same, a bit a voice
    int32_t rateRead = 0;            // the rate input has a connection

    double shelfB[3] = {}, shelfA[2] = {};
    double dcC = 0.0, dcOneMinusC = 1.0;

    float baseLowpassCutoff = 18000.0f, baseHighpassCutoff = 10.0f, baseLowpassQ = 0.707f, baseHighpassQ = 0.707f;
    int32_t usesPink = 0, usesGradient = 0, usesFractal = 0;

    GradientNoiseStore store;

    // The large records last, so that the fields every block reads lie close together.
    InputPort rateInput;
    Voice voices[kVoices];
};
