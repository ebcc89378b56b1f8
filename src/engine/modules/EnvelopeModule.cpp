#include "engine/modules/EnvelopeModule.h"

#include <algorithm>
#include <cmath>

int EnvelopeModule::prepare (float newSampleRate, int newBlockSize)
{
    blockSize = std::max (newBlockSize, 1);
    silent.resize (blockSize);
    for (auto& in : mod) in.clear (&silent.port);
    for (auto& in : gates) in.clear (&silent.port);
    const int32_t tags[kOutputs] = { ports::polarityUnipolar, ports::polarityUnipolar, ports::polarityBipolar, ports::polarityBipolar };
    for (int i = 0; i < kOutputs; ++i)
    {
        outputBlocks[i].allocate (blockSize);
        modules::initOutput (outputs[i], outputBlocks[i], ports::ratePerSample, tags[i]);
        outputUse[i] = 0;
    }
    use.reset();
    state = idle;
    setSampleRate (newSampleRate);
    return 0;
}

void EnvelopeModule::setSampleRate (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    rate = sampleRate / 1000.0f * spreadFactor;
}

void EnvelopeModule::releaseBuffers()
{
    for (auto& b : outputBlocks) b.release();
    silent.resize (0);
}

void EnvelopeModule::setAttack (float ms) noexcept { attackTime = std::max (ms, 0.001f); }
void EnvelopeModule::setDecay (float ms) noexcept { decayTime = std::max (ms, 0.1f); }
void EnvelopeModule::setRelease (float ms) noexcept { releaseTime = std::max (ms, 10.0f); }
void EnvelopeModule::setSustain (float level) noexcept { sustainParam = level; }
void EnvelopeModule::setAttackResetFlag (int flag) noexcept { attackReset = flag; }
void EnvelopeModule::setCurveMode (int mode) noexcept { modulationMode = mode; }
void EnvelopeModule::configure (int, int, int, int, int, float, float, float, float) noexcept {}
void EnvelopeModule::setSpread (float) noexcept {}

int EnvelopeModule::connect (int, const OutputPort*, uint32_t, uint32_t, uint32_t) noexcept { return 0; }
void EnvelopeModule::disconnect (int, uint32_t) noexcept {}
void EnvelopeModule::setAmount (uint32_t, int, float) noexcept {}
void EnvelopeModule::connectGateInput (int, const OutputPort*, uint32_t) noexcept {}
void EnvelopeModule::disconnectGateInput (int, uint32_t) noexcept {}

const OutputPort* EnvelopeModule::getOutput (int output) noexcept
{
    if (output < outEnvelope || output > outBipolarScaled)
        return nullptr;
    use.take (&outputUse[output - outEnvelope]);
    return &outputs[output - outEnvelope];
}

void EnvelopeModule::releaseOutput (int output) noexcept
{
    if (output >= outEnvelope && output <= outBipolarScaled)
        use.give (&outputUse[output - outEnvelope]);
}

int EnvelopeModule::render() noexcept { return state; }
int EnvelopeModule::takeTriggered() noexcept { const int t = triggered; triggered = 0; return t; }
void EnvelopeModule::forceIdle (int flag) noexcept { if (flag != 0) state = idle; }
void EnvelopeModule::reset() noexcept { state = idle; }
