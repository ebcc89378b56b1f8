/*
 * Sets up and controls a multi-voice noise generator: buffers, sample-rate constants, per-voice
 * filters, noise types and input/output ports. prepare resets everything to defaults and then
 * applies the sample rate, so connections and settings have to follow it. Setters write a base or
 * per-voice value and at once refresh what is derived from it: filter coefficients, type flags or
 * bit masks. All voices share one noise store, the rate input and the output-use bookkeeping.
 */
#include "engine/modules/NoiseModule.h"
#include "engine/modules/NoiseDetail.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
    std::atomic<int> instanceCounter { 0 };
}

using namespace noisedetail;

NoiseModule::NoiseModule() noexcept
{
    // The atomic increment gives modules built on different threads distinct numbers. The 25th
    // instance gets 0.025, the 1000th exactly 1.0, and the 1001st falls back to 0.1.
    const int n = ++instanceCounter;
    x = (double) n / 1000.0;
    if (x > 1.0)
        x = 0.1;
}

// Allocates and resets all voices, drops their input connections and overwrites earlier gain, type
// and filter settings. The sample rate comes last because it needs blockSize for the store and the
// voice cutoffs for the filter design.
void NoiseModule::prepare (float newSampleRate, int newBlockSize)
{
    blockSize = std::max (newBlockSize, 1);
    baseLowpassCutoff = 18000.0f;
    baseHighpassCutoff = 10.0f;
    baseLowpassQ = baseHighpassQ = 0.707f;

    // Cleared inputs are pointed at this silent port, so it is sized before any of them is
    // cleared.
    silent.resize (blockSize);
    rateInput.clear (&silent.port);
    rateRead = 0;
    const size_t n = (size_t) blockSize;
    for (auto& on : voiceOn)
        on = 0;
    voicesOn = 0;
    for (auto& v : voices)
    {
        v.type = typeWhite;
        for (auto& in : v.in)
            in.clear (&silent.port);
        v.inputsRead = 0;
        for (auto& m : v.value)
            m = 0.0f;
        for (auto& s : v.shelf)
            s = 0.0;
        for (auto& p : v.pink)
            p = 0.0f;
        v.dc = 0.0;
        v.lowpass.clearState();
        v.highpass.clearState();
        v.lowpassCutoff = baseLowpassCutoff;
        v.highpassCutoff = baseHighpassCutoff;
        v.lowpassQ = baseLowpassQ;
        v.highpassQ = baseHighpassQ;
        v.gradient.assign (n, 0.0);
        v.silentBlock.assign (n, 0.0);
        v.fractal.assign (n, 0.0);
        v.outputBlock.allocate (blockSize);
        modules::initOutput (v.output, v.outputBlock, ports::ratePerSample, ports::polarityBipolar);
        v.output.scaleA = 0.001f;
        v.output.scaleB = 1000.0f;
        v.output.tag = -1;
    }
    // One block per voice in a single allocation: a block of 64 needs 64 * kVoices elements.
    whiteLanes.assign (n * (size_t) kVoices, 0.0);
    pinkLanes.assign (n * (size_t) kVoices, 0.0);
    outputLanes.assign (n * (size_t) kVoices, 0.0f);
    // Matches the voices just set to white; updateTypeFlags compares against these values later.
    usesPink = usesGradient = usesFractal = 0;
    baseRateFactor = rateFactor = kGeneratorBase;
    baseGain = 1.0f;
    use.reset();
    outputUse = 0;

    // Always apply the rate here: the coefficients must exist after the first prepare even
    // when the rate equals the one the module was built with.
    applySampleRate (newSampleRate);
}

void NoiseModule::setSampleRate (float newSampleRate)
{
    // An unchanged rate returns early so the store is not reallocated and its readers keep their
    // place. The negated comparison also rejects NaN.
    if (newSampleRate == sampleRate || ! (newSampleRate > 0.0f) || ! std::isfinite (newSampleRate))
        return;
    applySampleRate (newSampleRate);
}

void NoiseModule::applySampleRate (float newSampleRate)
{
    // An unusable rate keeps the previous one, or 44100 if there has never been one, so the
    // divisions below never see zero.
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    else if (! (sampleRate > 0.0f))
        sampleRate = 44100.0f;

    // Samples per millisecond: 48000 gives 48.
    rate = sampleRate / 1000.0f;
    invSampleRate = 1.0f / sampleRate;
    K = 1.0 / (2.0 * (double) sampleRate);
    K2 = K * K;

    // A new segment length: the store and every read position start again inside it.
    store.allocate (sampleRate, blockSize);

    // Bilinear design of a fixed high shelf. Gain is exactly 1 at DC, where both polynomials sum
    // to 4 * kw2 / a0, and A = 0.794 (-2 dB) at Nyquist.
    const double A = std::pow (10.0, -0.1);
    const double W = 2.0 * kPi * 8000.0;
    const double P = 10.0 * W;
    const double kw2 = K2 * W * W;
    const double sqrtA = std::sqrt (A);
    const double a0 = 1.0 + K * P + kw2;
    shelfB[0] = (A + sqrtA * K * P + kw2) / a0;
    shelfB[1] = 2.0 * (kw2 - A) / a0;
    shelfB[2] = (A - sqrtA * K * P + kw2) / a0;
    shelfA[0] = 2.0 * (kw2 - 1.0) / a0;
    shelfA[1] = (1.0 - K * P + kw2) / a0;

    // Per-sample decay that multiplies up to 10^-32 over one second; at 44100 it is about 0.99833.
    // The complement makes the two weights sum to one.
    dcC = (double) (float) std::pow (10.0, -32.0 / (double) sampleRate);
    dcOneMinusC = 1.0 - dcC;

    // The coefficients depend on K, K2 and sampleRate, so this follows their update.
    for (auto& v : voices)
        designFilters (v);
}

void NoiseModule::releaseBuffers()
{
    for (auto& v : voices)
    {
        v.outputBlock.release();
        // Other modules may hold this port through getOutput, so its pointers must not outlive the
        // block.
        v.output.data = v.output.buffer = nullptr;
        // Swapping with an empty vector frees the memory; clear() would keep the capacity.
        std::vector<double>().swap (v.gradient);
        std::vector<double>().swap (v.silentBlock);
        std::vector<double>().swap (v.fractal);
        for (auto& in : v.in)
            in.clear (&silent.port);
        v.inputsRead = 0;
    }
    std::vector<double>().swap (whiteLanes);
    std::vector<double>().swap (pinkLanes);
    std::vector<float>().swap (outputLanes);
    store.release();
    silent.resize (0);
    rateInput.clear (&silent.port);
    rateRead = 0;
    blockSize = 0;
}

// ----------------------------------------------------------------------------------------------
// Setters

void NoiseModule::setOutputGain (float gain) noexcept
{
    // Negative and zero gains are accepted; NaN and infinity leave the old gain.
    if (std::isfinite (gain))
        baseGain = gain;
}

// Rescans all voices, active or not, because one voice leaving a type does not mean that no other
// still uses it.
void NoiseModule::updateTypeFlags() noexcept
{
    int32_t pink = 0, gradient = 0, fractal = 0;
    for (const auto& v : voices)
    {
        pink |= v.type == typePink ? 1 : 0;
        gradient |= v.type == typeGradient ? 1 : 0;
        fractal |= v.type == typeFractal ? 1 : 0;
    }
    // Only the first voice to take up a type, or the last to leave it, restarts the readers. A
    // second gradient voice changes nothing, and pink never triggers a restart.
    const bool restart = gradient != usesGradient || fractal != usesFractal;
    usesPink = pink;
    usesGradient = gradient;
    usesFractal = fractal;
    // Fractal noise coming or going restarts the readers too: it sounds at once, not at voice 0's next wrap.
    if (restart)
        store.restart();
}

void NoiseModule::setNoiseType (int code, int voice) noexcept
{
    if (voice < 0 || voice >= kVoices || ! isValidType (code))
        return;
    voices[voice].type = code;
    updateTypeFlags();
}

void NoiseModule::setFilters (float lowpassCutoff, float lowpassQ, float highpassCutoff, float highpassQ) noexcept
{
    // Finiteness is tested first because std::clamp lets NaN through. A lowpass cutoff of 30000
    // becomes 20000, while NaN keeps the current base value.
    auto cutoff = [] (float v, float fallback) { return std::isfinite (v) ? std::clamp (v, 20.0f, 20000.0f) : fallback; };
    auto resonance = [] (float v, float fallback) { return std::isfinite (v) ? std::clamp (v, 0.1f, 11.0f) : fallback; };
    baseLowpassCutoff = cutoff (lowpassCutoff, baseLowpassCutoff);
    baseLowpassQ = resonance (lowpassQ, baseLowpassQ);
    baseHighpassCutoff = cutoff (highpassCutoff, baseHighpassCutoff);
    baseHighpassQ = resonance (highpassQ, baseHighpassQ);
    for (auto& v : voices)
    {
        v.lowpassCutoff = baseLowpassCutoff;
        v.lowpassQ = baseLowpassQ;
        v.highpassCutoff = baseHighpassCutoff;
        v.highpassQ = baseHighpassQ;
        designFilters (v);
    }
}

void NoiseModule::setVoiceActive (int voice, int on) noexcept
{
    if (voice < 0 || voice >= kVoices)
        return;
    Voice& v = voices[voice];
    const int32_t wanted = on != 0 ? 1 : 0;
    // Filter memory is cleared only on the change from off to on, so a voice starts without old
    // residue and a repeated "on" does not disturb a sounding one.
    if (wanted != 0 && voiceOn[voice] == 0)
    {
        for (auto& s : v.shelf)
            s = 0.0;
        for (auto& p : v.pink)
            p = 0.0f;
        v.lowpass.clearState();
        v.highpass.clearState();
    }
    voiceOn[voice] = wanted;
    // Mirrors voiceOn as bits: with 0b0101, switching voice 1 on gives 0b0111, and then voice 0
    // off gives 0b0110.
    voicesOn = wanted != 0 ? voicesOn | 1u << voice : voicesOn & ~(1u << voice);
}

// Rewrites coefficients only and leaves the filter state alone, so cutoffs can change while a
// voice sounds. Without a sample rate it does nothing; applySampleRate runs it later.
void NoiseModule::designFilters (Voice& v) noexcept
{
    if (! (sampleRate > 0.0f))
        return;
    const double sr = (double) sampleRate;
    auto design = [&] (Biquad& bq, float fc, float q, bool highpass) {
        // Keeps tan() on its rising branch at low sample rates.
        const double arg = std::min ((double) fc / sr, 1.5);
        const double w = 2.0 * kPi * sr * std::tan (arg);
        const double invW2 = 1.0 / (w * w);
        const double kwq = K / (w * (double) q);
        const double a0 = K2 + kwq + invW2;
        const double a1 = 2.0 * (K2 - invW2);
        const double a2 = K2 - kwq + invW2;
        if (highpass)
        {
            // These sum to zero, so DC is blocked, and the gain at Nyquist is 1. The lowpass below
            // is the reverse: 1 at DC, 0 at Nyquist.
            bq.b0 = invW2 / a0;
            bq.b1 = -2.0 * invW2 / a0;
            bq.b2 = invW2 / a0;
        }
        else
        {
            bq.b0 = K2 / a0;
            bq.b1 = 2.0 * K2 / a0;
            bq.b2 = K2 / a0;
        }
        bq.a1 = a1 / a0;
        bq.a2 = a2 / a0;
    };
    design (v.lowpass, v.lowpassCutoff, v.lowpassQ, false);
    design (v.highpass, v.highpassCutoff, v.highpassQ, true);
}

// ----------------------------------------------------------------------------------------------
// Ports

InputPort* NoiseModule::inputFor (int input, int voice) noexcept
{
    // The rate input is shared by all voices, so the voice index is ignored here.
    if (input == inRate)
        return &rateInput;
    static_assert (inHighpassQ - inLevel + 1 == sizeof (voices[0].in) / sizeof (voices[0].in[0]), "one list per voice input");
    return voice >= 0 && voice < kVoices ? modules::inputFrom (voices[voice].in, inLevel, input) : nullptr;
}

// Records whether an input has any source left, so it must run after the list has changed. With
// two sources on one input, the bit survives the first disconnect and clears on the second.
void NoiseModule::noteInputs (int input, int voice) noexcept
{
    if (input == inRate)
        rateRead = rateInput.count > 0 ? 1 : 0;
    if (input < inLevel || input > inHighpassQ || voice < 0 || voice >= kVoices)
        return;
    Voice& v = voices[voice];
    const int i = input - inLevel;
    const uint32_t bit = 1u << i;
    v.inputsRead = v.in[i].count > 0 ? v.inputsRead | bit : v.inputsRead & ~bit;
}

int NoiseModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags, int voice) noexcept
{
    const int full = modules::connectInput (inputFor (input, voice), source, key, mode, flags);
    noteInputs (input, voice);
    return full;
}

void NoiseModule::disconnect (int input, uint32_t key, int voice) noexcept
{
    modules::disconnectInput (inputFor (input, voice), key);
    noteInputs (input, voice);
}

void NoiseModule::setAmount (uint32_t key, int input, float amount, int voice) noexcept
{
    modules::setInputAmount (inputFor (input, voice), key, amount);
}

const OutputPort* NoiseModule::getOutput (int output, int voice) noexcept
{
    if (output != 0 || voice < 0 || voice >= kVoices)
        return nullptr;
    // Runs only when a port is really handed out; each successful call is meant to be paired with
    // releaseOutput. The bookkeeping is common to all voices, and the returned port stays owned by
    // the module.
    use.take (&outputUse);
    return &voices[voice].output;
}

void NoiseModule::releaseOutput (int voice) noexcept
{
    if (voice >= 0 && voice < kVoices)
        use.give (&outputUse);
}

void NoiseModule::stepUseCount (int) noexcept {}

int NoiseModule::getReadPosition (int voice) const noexcept
{
    return voice >= 0 && voice < kVoices ? store.readPosition (voice) : 0;
}

float NoiseModule::getLowpassCutoff (int voice) const noexcept
{
    return voice >= 0 && voice < kVoices ? voices[voice].lowpassCutoff : 0.0f;
}

float NoiseModule::getHighpassCutoff (int voice) const noexcept
{
    return voice >= 0 && voice < kVoices ? voices[voice].highpassCutoff : 0.0f;
}
