#include "engine/modules/LfoModule.h"

#include <algorithm>
#include <cmath>

LfoModule::LfoModule() noexcept {}

void LfoModule::prepare (float newSampleRate, const LookupTable* sineTable, int newBlockSize, int, int, int, int)
{
    blockSize = std::max (newBlockSize, 1);
    silent.resize (blockSize);
    for (auto& in : mod) in.clear (&silent.port);
    for (auto& in : gates) in.clear (&silent.port);
    for (int i = 0; i < kOutputs; ++i)
    {
        outputBlocks[i].allocate (blockSize);
        modules::initOutput (outputs[i], outputBlocks[i], ports::ratePerBlock, ports::polarityBipolar);
        outputUse[i] = 0;
    }
    table = sineTable != nullptr ? sineTable->data : nullptr;
    use.reset();
    setSampleRate (newSampleRate);
}

void LfoModule::setSampleRate (float newSampleRate) noexcept
{
    if (newSampleRate > 0.0f && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
}

void LfoModule::releaseBuffers()
{
    for (auto& b : outputBlocks) b.release();
    silent.resize (0);
}

void LfoModule::setRate (float, double) noexcept {}
void LfoModule::setSync (int, float) noexcept {}
void LfoModule::setDelay (float, float) noexcept {}
void LfoModule::setWaveFlags (int, int, int, int, int, int) noexcept {}
void LfoModule::setSymmetry (float) noexcept {}
void LfoModule::setDepthOffset (float) noexcept {}
void LfoModule::setSpread (float) noexcept {}

int LfoModule::connect (int, const OutputPort*, uint32_t, uint32_t, uint32_t) noexcept { return 0; }
void LfoModule::disconnect (int, uint32_t) noexcept {}
void LfoModule::setAmount (uint32_t, int, float) noexcept {}
void LfoModule::connectGateInput (int, const OutputPort*, uint32_t) noexcept {}
void LfoModule::disconnectGateInput (int, uint32_t) noexcept {}

const OutputPort* LfoModule::getOutput (int output) noexcept
{
    if (output < kFirstOutput || output >= kFirstOutput + kOutputs)
        return nullptr;
    use.take (&outputUse[output - kFirstOutput]);
    return &outputs[output - kFirstOutput];
}

void LfoModule::releaseOutput (int output) noexcept
{
    if (output >= kFirstOutput && output < kFirstOutput + kOutputs)
        use.give (&outputUse[output - kFirstOutput]);
}

void LfoModule::getPhaseState (float& p, float& r, int& d, int& s) const noexcept
{
    p = phase; r = (float) rampPosition; d = direction; s = (int) squareLevel;
}

void LfoModule::setPhaseState (float p, float r, int d, int s) noexcept
{
    phase = p; rampPosition = r; direction = d; squareLevel = (float) s;
}

void LfoModule::render() noexcept {}
