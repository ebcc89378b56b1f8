/*
 * Sets up one LFO and keeps its parameters, wiring and output use consistent between blocks.
 * Construction draws a seed that spreads instances apart in phase, held value and rate; prepare()
 * must follow to reset the state, size the output blocks and derive the rate coefficients. Most
 * setters store finite input and raise needsUpdate, leaving the shape to be worked out later.
 * Connecting inputs refreshes the summary in noteWiring(), while taking or releasing outputs moves
 * the use counts from which noteWaves() picks the way the waves are made.
 */
#include "engine/modules/LfoModule.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
    // The seed generator shared by every LFO: a logistic map advanced once per construction.
    double nextInstanceSeed() noexcept
    {
        // The state is shared by all instances, so the lock keeps two constructions on different
        // threads from reading and advancing it at once.
        static std::mutex lock;
        static double x = 0.2;
        std::lock_guard<std::mutex> guard (lock);
        // From the initial 0.2 the first draw is 3.996 x 0.2 x 0.8, about 0.639.
        x = (double) 3.996f * x * (1.0 - x);
        // 0 is a fixed point of the map and 1 leads to it in one step; either would give all later
        // instances the seed 0.
        if (x == 0.0)
            x = 0.000001;
        else if (x == 1.0)
            x = 0.999999;
        return x;
    }
}

// shState starts from seed, so seed has to be declared first in the class: members are initialised
// in declaration order. prepare() draws no new seed, so an instance keeps its own for life.
LfoModule::LfoModule() noexcept
    : seed (nextInstanceSeed()), shState (seed)
{
}

// Puts parameters, counts and wave flags back to their defaults, so settings have to be sent and
// outputs taken again afterwards. The order matters: block size and table come before
// applySampleRate(), which derives steps from both, and updateShape() runs last, on the finished
// state.
void LfoModule::prepare (float newSampleRate, const LookupTable* sineTable, int newBlockSize,
                         int newTriangleMode, int newSineMode, int newSampleHoldMode, int newSymmetryMode)
{
    // Has to come before the block size, the sum's state and the output blocks are replaced below.
    takeSumBack();
    blockSize = std::max (newBlockSize, 1);
    quietSlots = quietSum = sumBehind = sumLeft = 0;
    triangleMode = newTriangleMode;
    sineMode = newSineMode;
    sampleHoldMode = newSampleHoldMode;
    symmetryMode = newSymmetryMode;

    if (sineTable != nullptr && sineTable->data != nullptr && sineTable->count > 0)
    {
        table = sineTable->data;
        tableSize = (int32_t) sineTable->count;
        tableMask = (int32_t) sineTable->last;
    }
    else
    {
        // Without a usable table the length still has to be positive, since phase and step are
        // counted in table entries; the null pointer also keeps noteWaves() from choosing
        // sineAlone.
        table = nullptr;
        tableSize = 8192;
        tableMask = 8191;
    }
    tableLength = (double) tableSize;
    tableEnd = (float) tableSize;

    rateParameter = 0.2f;
    baseFrequency = frequency = 0.1f;
    period = 1.0f / frequency;
    syncRatio = 1.0;
    symmetryParameter = symmetry = 0.5f;
    tempo = 120.0f;
    tempoSync = 0;
    depthOffset = 1.0f;
    depth = 1.0f;
    fadeGain = 1.0f;
    fadeDelayMs = 0.0f;
    fadeTimeMs = 1.0f;
    fadeK = 1.0f;
    delayBlocks = 0;
    gateHeld = blockCounter = jump = 0;
    direction = 0;
    squareLevel = 1.0f;
    rampPolarity = 1.0f;
    spreadFactor = 1.0f;
    needsUpdate = 1;
    rateModulated = 0;
    symmetryChanged = 0;
    sumState = 0.0f;

    enableSine = enableCore = enableSquare = enableRamp = enableTriangle = enableSampleHold = 0;
    for (auto& f : forced)
        f = 0;
    sumUse = 0;
    noteWaves();

    // Starts within the first quarter of the table: 8192 entries and a seed of 0.639 give about
    // entry 1309.
    phase = (float) ((double) tableSize * seed * 0.25);
    rampPosition = seed;
    triangleValue = 0.0;

    // The held value starts as a draw of the instance's own generator, not at 0, so a
    // sample-and-hold LFO moves something before its first cycle ends.
    heldValue = (float) (2.0 * shState - 1.0);
    heldScaled = heldValue;

    silent.resize (blockSize);
    for (auto& in : mod)
        in.clear (&silent.port);
    for (auto& in : gates)
        in.clear (&silent.port);
    noteWiring();
    for (int i = 0; i < kOutputs; ++i)
    {
        outputBlocks[i].allocate (blockSize);
        modules::initOutput (outputs[i], outputBlocks[i], ports::ratePerBlock, ports::polarityBipolar);
        outputUse[i] = 0;
    }
    use.reset();

    applySampleRate (newSampleRate);
    updateShape();
}

// An unusable rate leaves the previous one in place, but the derived values are worked out again
// regardless, because prepare() may have changed the block size or table length.
void LfoModule::applySampleRate (float newSampleRate) noexcept
{
    takeSumBack(); // the coefficient its lane steps with changes
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    rate = sampleRate / 1000.0f;
    invSampleRate = 1.0f / sampleRate;
    blockSeconds = (double) blockSize / (double) sampleRate;
    // Table entries passed in a block at one cycle per second: 8192 entries with 64 samples at
    // 44100 give about 11.9.
    tableBlockStep = (double) tableSize * blockSeconds;
    noteBlockSteps();
    // The same 8 ms glide twice: one coefficient for stepping once a block, the other for stepping
    // once a sample.
    k8Block = portreading::coefficient ((float) blockSize, 8.0f, rate);
    k8Sample = portreading::coefficient (1.0f, 8.0f, rate);
}

void LfoModule::setSampleRate (float newSampleRate) noexcept
{
    applySampleRate (newSampleRate);
    // The delay is held as a number of blocks and the fade as a per-block coefficient, so both
    // depend on the rate.
    setDelay (fadeDelayMs, fadeTimeMs);
}

void LfoModule::releaseBuffers()
{
    takeSumBack();
    for (auto& b : outputBlocks)
        b.release();
    // Whoever took an output still holds the address of its port, so the pointers into the freed
    // blocks are cleared there.
    for (auto& o : outputs)
        o.data = o.buffer = nullptr;
    sumLeft = 0; // no block left to write
    silent.resize (0);
    for (auto& in : mod)
        in.clear (&silent.port);
    for (auto& in : gates)
        in.clear (&silent.port);
    noteWiring();
}

// ----------------------------------------------------------------------------------------------
// Setters

void LfoModule::setRate (float newRateParameter, double newSyncRatio) noexcept
{
    // Each argument is checked separately: a non-finite one keeps its old value while the other
    // still takes effect.
    if (std::isfinite (newRateParameter))
        rateParameter = newRateParameter;
    if (std::isfinite (newSyncRatio))
        syncRatio = newSyncRatio;
    // Worked out from the stored parameter, not the previous frequency, so rate and spread can be
    // set in either order and repeatedly without building up. The default 0.2 gives 0.1 at spread
    // factor 1.
    baseFrequency = std::max (rateParameter * 0.5f * spreadFactor, kMinFrequency);
    needsUpdate = 1;
}

void LfoModule::setSync (int flag, float tempoBpm) noexcept
{
    tempoSync = flag != 0 ? 1 : 0;
    if (std::isfinite (tempoBpm) && tempoBpm > 0.0f)
        tempo = tempoBpm;
    needsUpdate = 1;
}

void LfoModule::setSpread (float e) noexcept
{
    if (! std::isfinite (e))
        return;
    // The seed decides how far an instance is slowed: e = 1 with seed 0.639 gives a factor of
    // about 0.872, and e = 0 gives 1 for every instance.
    spreadFactor = (float) (1.0 - (double) e * seed * 0.2);
    baseFrequency = std::max (rateParameter * 0.5f * spreadFactor, kMinFrequency);
    needsUpdate = 1;
}

void LfoModule::setSymmetry (float s) noexcept
{
    if (! std::isfinite (s))
        return;
    // The limits keep the symmetry off both 0 and 1.
    symmetryParameter = std::clamp (s, 0.01f, 0.99f);
    needsUpdate = 1;
    symmetryChanged = 1;
}

void LfoModule::setDepthOffset (float value) noexcept
{
    if (std::isfinite (value))
        depthOffset = value;
}

// Turns milliseconds into block counts. With 64 samples at 44100 there are about 0.689 blocks per
// ms, so a 100 ms delay becomes 68 whole blocks and a 100 ms fade a coefficient of about 0.0144.
void LfoModule::setDelay (float delayMs, float fadeMs) noexcept
{
    if (std::isfinite (delayMs))
        fadeDelayMs = std::max (delayMs, 0.0f);
    // The lower limit keeps the divisor in the exponent below above zero.
    if (std::isfinite (fadeMs))
        fadeTimeMs = std::max (fadeMs, 0.01f);
    const float blocksPerMs = rate / (float) std::max (blockSize, 1);
    // The cap keeps the conversion within int32_t, where a larger float would be undefined
    // behaviour.
    delayBlocks = (int32_t) std::min (fadeDelayMs * blocksPerMs, 2.0e9f);
    fadeK = (float) (1.0 - std::exp (-1.0 / (double) (fadeTimeMs * blocksPerMs)));
}

// A generator whose own output is taken is skipped: its enable value is then a use count, and
// writing 0 or 1 over it would upset the later release. The ramp's polarity is held back with it.
void LfoModule::setWaveFlags (int sine, int triangle, int rampPositive, int rampNegative, int square, int sampleHold) noexcept
{
    if (forced[genSine] == 0)
        enableSine = sine != 0 ? 1 : 0;
    if (forced[genTriangle] == 0)
        enableTriangle = triangle != 0 ? 1 : 0;
    if (forced[genRamp] == 0)
    {
        enableRamp = (rampPositive != 0 || rampNegative != 0) ? 1 : 0;
        // Negative wins when both ramps are asked for; with neither, the last polarity stays.
        if (rampNegative != 0)
            rampPolarity = -1.0f;
        else if (rampPositive != 0)
            rampPolarity = 1.0f;
    }
    if (forced[genSquare] == 0)
        enableSquare = square != 0 ? 1 : 0;
    if (forced[genSampleHold] == 0)
        enableSampleHold = sampleHold != 0 ? 1 : 0;
    enableCore = (enableTriangle != 0 || enableRamp != 0 || enableSquare != 0 || enableSampleHold != 0) ? 1 : 0;
    noteWaves();
}

// Chooses a short way only when the sum is in use and a single sine or triangle feeds it, with
// nobody taking that generator's own outputs. It reads the enables, forced counts, modes and
// table, so it has to run again after a change to any of them.
void LfoModule::noteWaves() noexcept
{
    const bool others = (enableRamp | enableSquare | enableSampleHold) != 0;
    waves = anyWaves;
    if (sumUse == 0 || others)
        return;
    // (The usual modes only, which the short ways take as known: the sine at the table's own
    // rate over a table, the triangle unscaled.)
    if (enableSine != 0 && (enableCore | enableTriangle) == 0 && forced[genSine] == 0 && sineMode != 0 && table != nullptr)
        waves = sineAlone;
    else if (enableSine == 0 && enableCore != 0 && enableTriangle != 0 && forced[genTriangle] == 0 && triangleMode != 0)
        waves = triangleAlone;
}

// ----------------------------------------------------------------------------------------------
// Ports

InputPort* LfoModule::modInput (int input) noexcept
{
    static_assert (inSymmetry - inRate + 1 == sizeof (mod) / sizeof (mod[0]), "one list per modulation input");
    return modules::inputFrom (mod, inRate, input);
}

InputPort* LfoModule::gateInput (int input) noexcept
{
    static_assert (inDelayGate - inRetrigger + 1 == sizeof (gates) / sizeof (gates[0]), "one list per gate input");
    return modules::inputFrom (gates, inRetrigger, input);
}

// Sets one bit per connected input, at the input's own number. Must follow every change to the
// lists, or the bits and delayGateSource go stale.
void LfoModule::noteWiring() noexcept
{
    wired = 0;
    for (int i = 0; i < 3; ++i)
        wired |= mod[i].count > 0 ? 1 << (inRate + i) : 0;
    for (int i = 0; i < 2; ++i)
        wired |= gates[i].count > 0 ? 1 << (inRetrigger + i) : 0;
    const InputPort& delay = gates[inDelayGate - inRetrigger];
    // A lone source is remembered directly; with none or several the pointer is null.
    delayGateSource = delay.count == 1 ? delay.slots[0].source : nullptr;
}

int LfoModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{
    const int full = modules::connectInput (modInput (input), source, key, mode, flags);
    noteWiring();
    return full;
}

void LfoModule::disconnect (int input, uint32_t key) noexcept
{
    modules::disconnectInput (modInput (input), key);
    noteWiring();
}

void LfoModule::setAmount (uint32_t key, int input, float amount) noexcept
{
    modules::setInputAmount (modInput (input), key, amount);
}

void LfoModule::connectGateInput (int input, const OutputPort* source, uint32_t key) noexcept
{
    modules::connectInput (gateInput (input), source, key, 0, 0);
    noteWiring();
}

void LfoModule::disconnectGateInput (int input, uint32_t key) noexcept
{
    // gateInput() can give null, which has to be tested before calling through it.
    if (auto* in = gateInput (input))
        in->removeSource (key);
    noteWiring();
}

namespace
{
    // Which generator each output belongs to (outputs 5..15); -1 for the sum.
    constexpr int kGeneratorOfOutput[11] = {
        -1,  // 5 sum
        0,   // 6 sine           (genSine)
        3,   // 7 sample-and-hold
        4,   // 8 square
        2,   // 9 triangle
        1,   // 10 ramp
        0,   // 11 raw sine
        0,   // 12 silent sine slot
        4,   // 13 raw square
        1,   // 14 raw ramp
        3    // 15 raw sample-and-hold
    };
}

int32_t* LfoModule::enableOf (int generator) noexcept
{
    switch (generator)
    {
        case genSine: return &enableSine;
        case genRamp: return &enableRamp;
        case genTriangle: return &enableTriangle;
        case genSampleHold: return &enableSampleHold;
        case genSquare: return &enableSquare;
        // getOutput() and releaseOutput() use the result untested, so any non-negative entry in
        // the table above must match one of these cases.
        default: return nullptr;
    }
}

// Taking an output keeps its generator running whatever the wave flags say. Output 9 is slot 4,
// generator 2, so forced[2], enableTriangle and enableCore each go up by one; the sum raises only
// sumUse. Each take needs its own releaseOutput().
const OutputPort* LfoModule::getOutput (int output) noexcept
{
    if (output < kFirstOutput || output >= kFirstOutput + kOutputs)
        return nullptr;
    const int slot = output - kFirstOutput;
    use.take (&outputUse[slot]);
    const int g = kGeneratorOfOutput[slot];
    if (g < 0)
        ++sumUse;
    else
    {
        ++forced[g];
        // Counts on top of the flag: a sine already switched on goes from 1 to 2, and the release
        // brings it back to 1, still on.
        ++*enableOf (g);
        if (g != genSine)
            ++enableCore;
    }
    noteWaves();
    return &outputs[slot];
}

void LfoModule::releaseOutput (int output) noexcept
{
    if (output < kFirstOutput || output >= kFirstOutput + kOutputs)
        return;
    const int slot = output - kFirstOutput;
    use.give (&outputUse[slot]);
    // Stops at 0, so a surplus release cannot drive these counts negative, where they would still
    // test as in use.
    auto lower = [] (int32_t& v) { if (v > 0) --v; };
    const int g = kGeneratorOfOutput[slot];
    if (g < 0)
        lower (sumUse);
    else
    {
        lower (forced[g]);
        lower (*enableOf (g));
        if (g != genSine)
            lower (enableCore);
    }
    noteWaves();
}
