#include "engine/modules/NoiseModule.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{
    constexpr double kPi = 3.141592653589793;
    constexpr double kSemitone = 1.059463094;
    constexpr double kGeneratorBase = 0.999999999999999;

    std::atomic<int> instanceCounter { 0 };

    inline double clampGenerator (double x) noexcept { return std::clamp (x, 1e-16, 0.9999999999999999); }
    inline double flushState (double v) noexcept { return std::fabs (v) < 1e-38 ? 0.0 : v; }

    // Output factor per type code 7..11: white, pink, gradient, none, fractal.
    constexpr float kTypeDivisor[5] = { 1.0f, 1.1f, 1.2f, 1.0f, 1.15f };

    bool isValidType (int code) noexcept { return code >= NoiseModule::typeWhite && code <= NoiseModule::typeFractal; }
}

NoiseModule::NoiseModule() noexcept
{
    const int n = ++instanceCounter;
    x = (double) n / 1000.0;
    if (x > 1.0)
        x = 0.1;
}

void NoiseModule::prepare (float newSampleRate, int newBlockSize)
{
    blockSize = std::max (newBlockSize, 1);
    baseLowpassCutoff = 18000.0f;
    baseHighpassCutoff = 10.0f;
    baseLowpassQ = baseHighpassQ = 0.707f;

    silent.resize (blockSize);
    rateInput.clear (&silent.port);
    const size_t n = (size_t) blockSize;
    for (auto& v : voices)
    {
        v.on = 0;
        v.type = typeWhite;
        for (auto& in : v.in)
            in.clear (&silent.port);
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
        v.white.assign (n, 0.0);
        v.pinkBlock.assign (n, 0.0);
        v.gradient.assign (n, 0.0);
        v.silentBlock.assign (n, 0.0);
        v.fractal.assign (n, 0.0);
        v.outputBlock.allocate (blockSize);
        modules::initOutput (v.output, v.outputBlock, ports::ratePerSample, ports::polarityBipolar);
        v.output.scaleA = 0.001f;
        v.output.scaleB = 1000.0f;
        v.output.tag = -1;
    }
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
    if (newSampleRate == sampleRate || ! (newSampleRate > 0.0f) || ! std::isfinite (newSampleRate))
        return;
    applySampleRate (newSampleRate);
}

void NoiseModule::applySampleRate (float newSampleRate)
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    else if (! (sampleRate > 0.0f))
        sampleRate = 44100.0f;

    rate = sampleRate / 1000.0f;
    invSampleRate = 1.0f / sampleRate;
    K = 1.0 / (2.0 * (double) sampleRate);
    K2 = K * K;

    // A new segment length: the store and every read position start again inside it.
    store.allocate (sampleRate, blockSize);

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

    dcC = (double) (float) std::pow (10.0, -32.0 / (double) sampleRate);
    dcOneMinusC = 1.0 - dcC;

    for (auto& v : voices)
        designFilters (v);
}

void NoiseModule::releaseBuffers()
{
    for (auto& v : voices)
    {
        v.outputBlock.release();
        v.output.data = v.output.buffer = nullptr;
        std::vector<double>().swap (v.white);
        std::vector<double>().swap (v.pinkBlock);
        std::vector<double>().swap (v.gradient);
        std::vector<double>().swap (v.silentBlock);
        std::vector<double>().swap (v.fractal);
        for (auto& in : v.in)
            in.clear (&silent.port);
    }
    store.release();
    silent.resize (0);
    rateInput.clear (&silent.port);
    blockSize = 0;
}

// ----------------------------------------------------------------------------------------------
// Setters

void NoiseModule::setOutputGain (float gain) noexcept
{
    if (std::isfinite (gain))
        baseGain = gain;
}

void NoiseModule::updateTypeFlags() noexcept
{
    int32_t pink = 0, gradient = 0, fractal = 0;
    for (const auto& v : voices)
    {
        pink |= v.type == typePink ? 1 : 0;
        gradient |= v.type == typeGradient ? 1 : 0;
        fractal |= v.type == typeFractal ? 1 : 0;
    }
    const bool restart = gradient != usesGradient || fractal != usesFractal;
    usesPink = pink;
    usesGradient = gradient;
    usesFractal = fractal;
    if (usesGradient != 0 || usesFractal != 0)
        store.setKind (usesGradient != 0 ? GradientNoiseStore::Kind::gradient : GradientNoiseStore::Kind::fractal);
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
    if (wanted != 0 && v.on == 0)
    {
        for (auto& s : v.shelf)
            s = 0.0;
        for (auto& p : v.pink)
            p = 0.0f;
        v.lowpass.clearState();
        v.highpass.clearState();
    }
    v.on = wanted;
}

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
    if (input == inRate)
        return &rateInput;
    if (input >= inLevel && input <= inHighpassQ && voice >= 0 && voice < kVoices)
        return &voices[voice].in[input - inLevel];
    return nullptr;
}

int NoiseModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags, int voice) noexcept
{
    auto* in = inputFor (input, voice);
    if (in == nullptr || source == nullptr || source->data == nullptr)
        return 0;
    return in->append (key, source, mode, flags);
}

void NoiseModule::disconnect (int input, uint32_t key, int voice) noexcept
{
    if (auto* in = inputFor (input, voice))
        in->removeSource (key);
}

void NoiseModule::setAmount (uint32_t key, int input, float amount, int voice) noexcept
{
    if (auto* in = inputFor (input, voice))
        in->setSourceAmount (key, amount);
}

const OutputPort* NoiseModule::getOutput (int output, int voice) noexcept
{
    if (output != 0 || voice < 0 || voice >= kVoices)
        return nullptr;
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

// ----------------------------------------------------------------------------------------------
// Rendering

void NoiseModule::readInputs() noexcept
{
    if (rateInput.count <= 0)
        rateFactor = baseRateFactor;
    else
    {
        const double s = (double) portreading::sumFirstSamples (rateInput);
        const double f = s == 0.0 ? 1.0 : s + 1.0;
        rateFactor = std::clamp (f * baseRateFactor, 0.1, kGeneratorBase);
        if (! std::isfinite (rateFactor))
            rateFactor = baseRateFactor;
    }

    for (auto& v : voices)
        for (int i = 0; i < 5; ++i)
        {
            const InputPort& in = v.in[i];
            float sum = 0.0f;
            for (int c = 0; c < in.count; ++c)
            {
                const auto& slot = in.slots[c];
                const float y = slot.source->data[0];
                sum += slot.targetAmount * (slot.source->polarity == ports::polarityBipolar ? y : 2.0f * y - 1.0f);
            }
            v.value[i] = std::isfinite (sum) ? sum : 0.0f;
        }
}

void NoiseModule::renderWhite (Voice& v) noexcept
{
    const double r4 = rateFactor * 4.0;
    double* out = v.white.data();
    double x1 = v.shelf[0], x2 = v.shelf[1], y1 = v.shelf[2], y2 = v.shelf[3];
    double d = v.dc;
    for (int i = 0; i < blockSize; ++i)
    {
        x = r4 * x * (1.0 - x);
        const double w = 2.0 * x - 1.0;
        const double y = shelfB[0] * w + shelfB[1] * x1 + shelfB[2] * x2 - shelfA[0] * y1 - shelfA[1] * y2;
        x2 = x1;
        x1 = w;
        y2 = y1;
        y1 = y;
        d = flushState (d * dcC + y * dcOneMinusC);
        out[i] = y - d;
    }
    v.shelf[0] = x1;
    v.shelf[1] = x2;
    v.shelf[2] = flushState (y1);
    v.shelf[3] = flushState (y2);
    v.dc = d;
    x = clampGenerator (x);
}

void NoiseModule::renderPink (Voice& v) noexcept
{
    // Paul Kellet's refined pink filter, single-precision states.
    float* b = v.pink;
    const double* in = v.white.data();
    double* out = v.pinkBlock.data();
    for (int i = 0; i < blockSize; ++i)
    {
        const float white = (float) in[i];
        b[0] = 0.99886f * b[0] + white * 0.0555179f;
        b[1] = 0.99332f * b[1] + white * 0.0750759f;
        b[2] = 0.96900f * b[2] + white * 0.1538520f;
        b[3] = 0.86650f * b[3] + white * 0.3104856f;
        b[4] = 0.55000f * b[4] + white * 0.5329522f;
        b[5] = -0.7616f * b[5] - white * 0.0168980f;
        const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
        b[6] = white * 0.115926f;
        out[i] = (double) (pink * 0.25f);
    }
}

void NoiseModule::filterAndWrite (Voice& v) noexcept
{
    // Modulated cutoffs and resonances; the biquads follow only when something moved.
    auto follow = [] (float base, float m, bool isCutoff) {
        if (m == 0.0f)
            return base;
        if (isCutoff)
            return (float) std::clamp ((double) base * std::pow (kSemitone, (double) m), 20.0, 20000.0);
        return std::clamp (base + 10.0f * m, 0.1f, 11.0f);
    };
    const float lpc = follow (baseLowpassCutoff, v.value[inLowpassCutoff - inLevel], true);
    const float hpc = follow (baseHighpassCutoff, v.value[inHighpassCutoff - inLevel], true);
    const float lpq = follow (baseLowpassQ, v.value[inLowpassQ - inLevel], false);
    const float hpq = follow (baseHighpassQ, v.value[inHighpassQ - inLevel], false);
    if (lpc != v.lowpassCutoff || hpc != v.highpassCutoff || lpq != v.lowpassQ || hpq != v.highpassQ)
    {
        v.lowpassCutoff = lpc;
        v.highpassCutoff = hpc;
        v.lowpassQ = lpq;
        v.highpassQ = hpq;
        designFilters (v);
    }

    const double* src = v.silentBlock.data();
    switch (v.type)
    {
        case typeWhite: src = v.white.data(); break;
        case typePink: src = v.pinkBlock.data(); break;
        case typeGradient: src = v.gradient.data(); break;
        case typeFractal: src = v.fractal.data(); break;
        default: break;
    }
    const int typeIndex = isValidType (v.type) ? v.type - typeWhite : 3;
    const float factor = baseGain / kTypeDivisor[typeIndex];
    const float level = 1.0f + v.value[0];

    Biquad& lp = v.lowpass;
    Biquad& hp = v.highpass;
    double lx1 = lp.z1, lx2 = lp.z2, ly1 = lp.y1, ly2 = lp.y2;
    double hx1 = hp.z1, hx2 = hp.z2, hy1 = hp.y1, hy2 = hp.y2;
    float* out = v.outputBlock.data();
    for (int i = 0; i < blockSize; ++i)
    {
        const double in = src[i];
        const double l = lp.b0 * in + lp.b1 * lx1 + lp.b2 * lx2 - lp.a1 * ly1 - lp.a2 * ly2;
        lx2 = lx1; lx1 = in; ly2 = ly1; ly1 = l;
        const double h = hp.b0 * l + hp.b1 * hx1 + hp.b2 * hx2 - hp.a1 * hy1 - hp.a2 * hy2;
        hx2 = hx1; hx1 = l; hy2 = hy1; hy1 = h;
        out[i] = (float) h * factor * level;
    }
    lp.z1 = flushState (lx1); lp.z2 = flushState (lx2); lp.y1 = flushState (ly1); lp.y2 = flushState (ly2);
    hp.z1 = flushState (hx1); hp.z2 = flushState (hx2); hp.y1 = flushState (hy1); hp.y2 = flushState (hy2);
}

void NoiseModule::render() noexcept
{
    if (blockSize <= 0 || voices[0].outputBlock.empty())
        return;

    if (use.inUse == 0)
    {
        if (use.takeClearRequest())
            for (auto& v : voices)
                v.outputBlock.clear();
        return;
    }

    readInputs();

    for (auto& v : voices)
        if (v.on != 0)
            renderWhite (v);

    if (usesPink != 0)
        for (auto& v : voices)
            if (v.on != 0)
                renderPink (v);

    if (usesGradient != 0 || usesFractal != 0)
    {
        double* blocks[kVoices];
        int32_t on[kVoices];
        for (int i = 0; i < kVoices; ++i)
            on[i] = voices[i].on;
        if (usesGradient != 0)
        {
            for (int i = 0; i < kVoices; ++i)
                blocks[i] = voices[i].gradient.data();
            store.readPass (blocks, on, kVoices);
        }
        if (usesFractal != 0)
        {
            for (int i = 0; i < kVoices; ++i)
                blocks[i] = voices[i].fractal.data();
            store.readPass (blocks, on, kVoices);
        }
        store.prepareAhead (x, rateFactor);
    }

    for (auto& v : voices)
        if (v.on != 0)
            filterAndWrite (v);
}
