/*
 * Sets up the envelope generator, keeps its connections and turns modulation into per-block stage
 * values. prepare() has to come first: it allocates the outputs, points the lists at the silent
 * port and sets default times, from which setSampleRate() derives coefficients and lengths.
 * Connecting or disconnecting refreshes a summary, either the flat list of gate sources or the bit
 * mask of modulation lists in use, and modulateByLists() reads its lists through that mask. It
 * overwrites the effective levels, coefficients and lengths but not the stored parameters, so each
 * pass starts afresh from the settings.
 */
#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/EnvelopeDetail.h"

#include <algorithm>
#include <cmath>

using envelopedetail::timeCoefficient;

namespace
{
    const InputPort unmodulated {};   // what a modulation list without a connection reads as
}

int EnvelopeModule::prepare (float newSampleRate, int newBlockSize)
{
    ++*touches;
    blockSize = std::max (newBlockSize, 1);
    modulationMode = 0;
    spreadFactor = 1.0f;
    triggered = 0;

    silent.resize (blockSize);
    for (auto& in : mod)
        in.clear (&silent.port);
    for (auto& in : gates)
        in.clear (&silent.port);
    // Both summaries describe the old connections, source pointers included, so they must be
    // rebuilt once the lists are empty.
    noteGateSources();
    noteModulationLists();
    ++connectionChanges;

    const int32_t tags[kOutputs] = { ports::polarityUnipolar, ports::polarityUnipolar,
                                     ports::polarityBipolar, ports::polarityBipolar };
    for (int i = 0; i < kOutputs; ++i)
    {
        outputBlocks[i].allocate (blockSize);
        modules::initOutput (outputs[i], outputBlocks[i], ports::ratePerSample, tags[i]);
        outputUse[i] = 0;
    }
    hasBlocks = true;
    heldBlock.valid = false;
    use.reset();

    pauseMode = repeatMode = attackReset = 0;
    attackTwoPole = decayTwoPole = releaseTwoPole = 0;
    threshold = 0.0001;
    // The casts keep the float's exact value, so these three defaults equal the ones configure()
    // falls back to.
    attackOvershoot = (double) 1.4f;
    decayUndershoot = (double) 0.1f;
    releaseUndershoot = (double) 0.2f;

    attackTime = decayTime = releaseTime = 1.0f;
    pauseTime = 1.0f;
    holdTime = 0.0f;
    delayTime = 0.0f;
    peakParam = 1.0f;
    outputLevel = 1.0f;
    effSustain = effPeak = runPeak = outputScale = 1.0f;
    restLevel = endLevel = 0.0f;

    state = idle;
    gateState = gateSeen = running = forcedLatch = 0;
    stage1 = stage2 = 0.0;
    delayCounter = pauseCounter = holdCounter = 0;

    // Comes after the times and the spread factor, since coefficients and lengths are computed
    // from them. The factor is back at 1 by now, so a spread set earlier needs setSpread() again.
    setSampleRate (newSampleRate);
    return 0;
}

void EnvelopeModule::setSampleRate (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    // Samples per millisecond, bent by the spread: 48000 Hz with a factor of 0.975 gives 46.8, so
    // times run 2.5 % short.
    rate = sampleRate / 1000.0f * spreadFactor;

    attackK = effAttackK = coefficientFor (attackTime);
    decayK = effDecayK = coefficientFor (decayTime);
    releaseK = effReleaseK = coefficientFor (releaseTime);
    forcedReleaseK = coefficientFor (10.0f);
    sustainFollowK = coefficientFor (2.0f);

    holdLength = (int32_t) (holdTime * rate);
    pauseLength = (int32_t) (pauseTime * rate);
    delayLength = (int32_t) (delayTime * rate);
}

void EnvelopeModule::releaseBuffers()
{
    ++*touches;
    for (auto& b : outputBlocks)
        b.release();
    hasBlocks = false;
    heldBlock.valid = false;
    for (auto& o : outputs)
        o.data = o.buffer = nullptr;
    silent.resize (0);
    for (auto& in : mod)
        in.clear (&silent.port);
    for (auto& in : gates)
        in.clear (&silent.port);
    noteGateSources();
    noteModulationLists();
    ++connectionChanges;
}

float EnvelopeModule::coefficientFor (float ms) const noexcept
{
    return timeCoefficient ((double) ms, rate);
}

void EnvelopeModule::setStageTime (float ms, float floorMs, float& time, float& k, float& effectiveK) noexcept
{
    // NaN and infinity leave time and coefficients untouched. Writing the effective coefficient
    // too lets a new time act before the next modulation pass.
    if (std::isfinite (ms))
    {
        time = std::max (ms, floorMs);
        k = effectiveK = coefficientFor (time);
    }
}

void EnvelopeModule::setAttack (float ms) noexcept { setStageTime (ms, 0.001f, attackTime, attackK, effAttackK); }
void EnvelopeModule::setDecay (float ms) noexcept { setStageTime (ms, 0.1f, decayTime, decayK, effDecayK); }
// The setters' floors differ from those in modulateByLists(): release is held to 10 ms when set
// but may be modulated down to 0.3 ms.
void EnvelopeModule::setRelease (float ms) noexcept { setStageTime (ms, 10.0f, releaseTime, releaseK, effReleaseK); }

void EnvelopeModule::setSustain (float level) noexcept
{
    if (std::isfinite (level))
        sustainParam = level;
}

void EnvelopeModule::setAttackResetFlag (int flag) noexcept { attackReset = flag != 0 ? 1 : 0; }
// 0 combines level modulations by multiplying, any other value by adding; the additive mode also
// caps modulated release times.
void EnvelopeModule::setCurveMode (int mode) noexcept { modulationMode = mode != 0 ? 1 : 0; }

void EnvelopeModule::configure (int attackPoles, int decayPoles, int releasePoles, int newPauseMode, int newRepeatMode,
                                float overshoot, float decayUnder, float releaseUnder, float newThreshold) noexcept
{
    ++*touches;
    attackTwoPole = attackPoles != 0 ? 1 : 0;
    decayTwoPole = decayPoles != 0 ? 1 : 0;
    releaseTwoPole = releasePoles != 0 ? 1 : 0;
    pauseMode = newPauseMode != 0 ? 1 : 0;
    repeatMode = newRepeatMode != 0 ? 1 : 0;
    attackOvershoot = (double) modules::finiteOr (overshoot, 1.4f);
    decayUndershoot = (double) modules::finiteOr (decayUnder, 0.1f);
    releaseUndershoot = (double) modules::finiteOr (releaseUnder, 0.2f);
    threshold = (double) modules::finiteOr (newThreshold, 0.0001f);
}

void EnvelopeModule::setSpread (float e) noexcept
{
    if (! std::isfinite (e))
        return;
    // Built from 1 each time and applied through the unchanged sampleRate, so repeated calls do
    // not compound. An e of -0.25 gives 0.975.
    spreadFactor = 1.0f + 0.1f * e;
    setSampleRate (sampleRate);
}

// ----------------------------------------------------------------------------------------------
// Ports

InputPort* EnvelopeModule::modInput (int input) noexcept
{
    static_assert (inLevel - inSustain + 1 == sizeof (mod) / sizeof (mod[0]), "one list per modulation input");
    return modules::inputFrom (mod, inSustain, input);
}

InputPort* EnvelopeModule::gateInput (int input) noexcept
{
    static_assert (inForcedRelease - inTrigger + 1 == sizeof (gates) / sizeof (gates[0]), "one list per gate input");
    return modules::inputFrom (gates, inTrigger, input);
}

int EnvelopeModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{
    ++*touches;
    ++connectionChanges;
    const int full = modules::connectInput (modInput (input), source, key, mode, flags);
    // Must follow the change to the list; without it a first connection would go on reading as
    // unmodulated.
    noteModulationLists();
    return full;
}

void EnvelopeModule::disconnect (int input, uint32_t key) noexcept
{
    ++*touches;
    ++connectionChanges;
    modules::disconnectInput (modInput (input), key);
    noteModulationLists();
}

void EnvelopeModule::setAmount (uint32_t key, int input, float amount) noexcept
{
    modules::setInputAmount (modInput (input), key, amount);
}

void EnvelopeModule::connectGateInput (int input, const OutputPort* source, uint32_t key) noexcept
{
    ++*touches;
    ++connectionChanges;
    modules::connectInput (gateInput (input), source, key, 0, 0);
    noteGateSources();
}

void EnvelopeModule::disconnectGateInput (int input, uint32_t key) noexcept
{
    ++*touches;
    ++connectionChanges;
    if (auto* in = gateInput (input))
        in->removeSource (key);
    noteGateSources();
    // With output blocks in place the gate is dropped even if other gate sources remain or the key
    // matched nothing.
    if (! outputBlocks[0].empty())
        gateOff();
}

void EnvelopeModule::noteGateSources() noexcept
{
    GateSources& g = gateSources;
    int at = 0;
    for (int which : { GateSources::trigger, GateSources::gate, GateSources::forced })
    {
        // The lists are stored by input number but copied in the order trigger, gate, forced,
        // without gaps: counts of 1, 2 and 0 put the trigger source at 0 and the gate sources at 1
        // and 2. Readers have to step through the list in that order.
        const InputPort& in = gates[(which == GateSources::trigger ? inTrigger : which == GateSources::gate ? inGate : inForcedRelease) - inTrigger];
        g.count[which] = std::clamp (in.count, 0, ports::kMaxRead);
        for (int i = 0; i < g.count[which]; ++i)
            g.list[at++] = in.slots[i].source;
    }
    quietLists = QuietLists {};
}

void EnvelopeModule::noteModulationLists() noexcept
{
    modulated = 0;
    // Bit i stands for input inSustain + i; connections on the first and third list give 5.
    for (int i = 0; i < kModInputs; ++i)
        if (mod[i].count > 0)
            modulated |= 1u << i;
}

const InputPort& EnvelopeModule::modulation (int input) const noexcept
{
    const int i = input - inSustain;
    return (modulated >> i & 1u) != 0 ? mod[i] : unmodulated;
}

const OutputPort* EnvelopeModule::getOutput (int output) noexcept
{
    // Out-of-range numbers return before a user is counted, so only a non-null result needs a
    // releaseOutput().
    if (output < outEnvelope || output > outBipolarScaled)
        return nullptr;
    ++*touches;
    use.take (&outputUse[output - outEnvelope]);
    return &outputs[output - outEnvelope];
}

void EnvelopeModule::releaseOutput (int output) noexcept
{
    ++*touches;
    if (output >= outEnvelope && output <= outBipolarScaled)
        use.give (&outputUse[output - outEnvelope]);
}

int EnvelopeModule::takeTriggered() noexcept
{
    // Reading clears the flag, so a trigger is reported once and a second call returns 0 until it
    // is set again.
    const int t = triggered;
    triggered = 0;
    return t;
}

void EnvelopeModule::forceIdle (int flag) noexcept
{
    ++*touches;
    if (flag != 0)
        state = idle;
}

void EnvelopeModule::reset() noexcept
{
    // Keeps connections, times and level settings; unlike prepare() it leaves the idle envelope
    // with running set to 1.
    ++*touches;
    outputBlocks[1].clear();
    heldBlock.valid = false;
    state = idle;
    gateState = gateSeen = forcedLatch = 0;
    use.needsClearing = 0;
    running = 1;
}

// ----------------------------------------------------------------------------------------------
// Per-block modulation

void EnvelopeModule::modulateByLists() noexcept
{
    const bool additive = modulationMode != 0;

    // Output scale
    {
        const InputPort& in = modulation (inLevel);
        if (in.count <= 0)
            outputScale = outputLevel;
        else if (! additive)
        {
            float acc = 1.0f;
            for (int i = 0; i < in.count; ++i)
            {
                const auto& c = in.slots[i];
                const float x = portreading::finite (c.source->data[0]);
                // Slot order matters, since multiplying scales all that came before: with x = 0.5
                // and amounts of 1, adding then multiplying gives 1.5 x 0.5 = 0.75, the reverse
                // 0.5 + 0.5 = 1.
                if (c.flags == 1)
                    acc += c.targetAmount * (c.mode == 1 ? 2.0f * x - 1.0f : x);
                else
                    acc = acc * x * c.targetAmount;
            }
            outputScale = std::max (0.0f, acc) * outputLevel;
        }
        else
        {
            float sum = 0.0f;
            for (int i = 0; i < in.count; ++i)
            {
                const auto& c = in.slots[i];
                const float x = portreading::finite (c.source->data[0]);
                sum += c.targetAmount * (c.mode == 1 ? 2.0f * x - 1.0f : x);
            }
            // The factor stops at 1, so a sum of +0.3 leaves outputLevel as it is, while -0.3
            // takes it to 0.7 of that.
            outputScale = std::clamp (1.0f + sum, 0.0f, 1.0f) * outputLevel;
        }
    }

    // Peak and sustain levels
    auto level = [additive] (const InputPort& in) {
        if (! additive)
        {
            float p = 1.0f;
            for (int i = 0; i < in.count; ++i)
                p *= portreading::finite (in.slots[i].source->data[0]) * in.slots[i].targetAmount;
            return std::max (0.0f, p);
        }
        float s = 1.0f;
        for (int i = 0; i < in.count; ++i)
        {
            const auto& c = in.slots[i];
            const float xa = portreading::finite (c.source->data[0]) * c.targetAmount;
            s += c.mode == 1 ? 2.0f * xa - 1.0f : xa;
        }
        return std::max (0.0f, s);
    };
    effPeak = level (modulation (inPeak)) * peakParam;
    effSustain = level (modulation (inSustain)) * sustainParam;
    if (additive)
        effSustain = std::min (effSustain, 1.0f);
    // Overflowing modulation must not turn the stages into inf - inf.
    effPeak = modules::finiteOr (effPeak, 0.0f);
    effSustain = modules::finiteOr (effSustain, 0.0f);
    outputScale = modules::finiteOr (outputScale, 0.0f);

    // Stage times: 2^(8s) times the stored time
    // A modulation that holds still (velocity, key) keeps its coefficient from the last block.
    auto modulatedK = [this] (const InputPort& in, float storedMs, float setterK, float floorMs, bool cap, TimeCache& cache) {
        const float s = portreading::sumFirstSamples (in);
        // A sum of 0 means a factor of 1, so the setter's coefficient is used unchanged, with the
        // setter's own floor.
        if (in.count <= 0 || s == 0.0f)
            return setterK;
        // The key covers what can change between blocks, rate included, so a new sample rate or
        // spread misses the cache. The floor is left out because it is fixed for each cache slot.
        if (cache.valid && cache.modulation == s && cache.storedMs == storedMs && cache.rate == rate && cache.capped == cap)
            return cache.k;
        // Each 0.125 of modulation doubles the time. A release of 10 ms with s = -1 becomes 10 /
        // 256 = 0.039 ms and is then raised to 0.3 ms.
        double t = std::pow (2.0, 8.0 * (double) s) * (double) storedMs;
        t = std::max (t, (double) floorMs);
        if (cap)
            t = std::min (t, 20000.0);
        cache = { s, storedMs, rate, cap, timeCoefficient (t, rate), true };
        return cache.k;
    };
    effAttackK = modulatedK (modulation (inAttack), attackTime, attackK, 0.1f, false, timeCache[0]);
    effDecayK = modulatedK (modulation (inDecay), decayTime, decayK, 0.3f, false, timeCache[1]);
    effReleaseK = modulatedK (modulation (inRelease), releaseTime, releaseK, 0.3f, additive, timeCache[2]);

    // Hold and pause lengths
    auto length = [this] (const InputPort& in, float storedMs) {
        const float s = in.count > 0 ? portreading::sumFirstSamples (in) : 0.0f;
        // One unit of modulation adds 1000 ms: s = 0.5 on 20 ms at 48 samples per ms gives 24960
        // samples. Negative totals end at 0.
        if (s != 0.0f)
            return (int32_t) (std::max (0.0f, s * 1000.0f + storedMs) * rate);
        return (int32_t) (storedMs * rate);
    };
    holdLength = length (modulation (inHold), holdTime);
    pauseLength = length (modulation (inPause), pauseTime);
}
