#include "engine/modules/GainModule.h"

#include <algorithm>
#include <cmath>

void GainModule::prepare (float newSampleRate, int newBlockSize)
{
    prepareBlocks (newBlockSize, ports::polarityBipolar);
    setSampleRate (newSampleRate);

    level0 = level0Target = 1.0f;
    level6 = level6Target = 1.0f;
    level7 = level7Target = 1.0f;
    oneValueState = 1.0f;
}

void GainModule::setSampleRate (float newSampleRate) noexcept
{
    if (acceptSampleRate (newSampleRate))
        k10ms = portreading::coefficient (1.0f, 10.0f, rate);
}

void GainModule::setParameter (float value, int index) noexcept
{
    if (! std::isfinite (value))
        return;
    switch (index)
    {
        case 0: level0Target = value; break;
        case 6: level6Target = value; break;
        case 7: level7Target = value; break;
        default: break;
    }
}

void GainModule::setCvModes (int /*mode*/, int multiplyFlag) noexcept
{
    multiply = multiplyFlag != 0 ? 1 : 0;
}

void GainModule::readControls() noexcept
{
    GainStage::readControls (multiply != 0 ? portreading::Rule::depth : portreading::Rule::offsetSum);
}

void GainModule::setActive (int newOn) noexcept
{
    if (! switchOnOff (newOn))
        return;
    portreading::jumpAmounts (inputs[audioInput]);
    // The levels take their plain targets; a spread factor then settles in per block.
    level0 = level0Target;
    level6 = level6Target;
    level7 = level7Target;
    if (prepared != 0)
        readControls();
}

void GainModule::render() noexcept
{
    if (prepared == 0 || on == 0 || use.inUse == 0)
    {
        if (use.takeClearRequest())
            clearBlocks();
        return;
    }

    readControls();

    InputPort& audio = inputs[audioInput];
    float* out = outputBlock.data();
    if (audio.count <= 0)
    {
        outputBlock.clear();
        output.rate = ports::ratePerSample;
        return;
    }

    const auto sum = portreading::sumAudio (audio, kBlock, out, blockSize);
    int n = blockSize;
    if (sum.perSample)
    {
        output.rate = ports::ratePerSample;
        if (sum.oneValue)
        {
            // Mixed sources: the one-value part glides in over 2 ms, like a control input.
            float v = oneValueState;
            for (int s = 0; s < n; ++s)
            {
                v += (sum.oneValueSum - v) * k2ms;
                out[s] += v;
            }
            oneValueState = portreading::flush (v);
        }
    }
    else
    {
        output.rate = ports::ratePerBlock;
        out[0] = sum.oneValueSum;
        oneValueState = portreading::finite (sum.oneValueSum);
        n = 1;
    }

    level0 = portreading::flush (level0 + (level0Target * spreadFactor - level0) * kBlock);
    const float l0 = level0;
    if (controlState[0].connected != 0)
    {
        const float* c0 = controlBlock[0].data();
        if (multiply != 0)
            for (int s = 0; s < n; ++s)
                out[s] *= l0 * c0[s];
        else
            for (int s = 0; s < n; ++s)
                out[s] *= l0 + c0[s];
    }
    else
    {
        for (int s = 0; s < n; ++s)
            out[s] *= l0;
    }

    level6 = portreading::flush (level6 + (level6Target * spreadFactor - level6) * kBlock);
    const float l6 = level6;
    if (controlState[1].connected != 0)
    {
        const float* c1 = controlBlock[1].data();
        for (int s = 0; s < n; ++s)
            out[s] *= l6 + c1[s];
    }
    else
    {
        for (int s = 0; s < n; ++s)
            out[s] *= l6;
    }

    const float target7 = level7Target;
    if (std::fabs (target7 - level7) <= portreading::kAmountSnap)
    {
        level7 = target7;
        if (target7 != 1.0f)
            for (int s = 0; s < n; ++s)
                out[s] *= target7;
    }
    else if (n == 1)
    {
        level7 = target7;
        out[0] *= target7;
    }
    else
    {
        float l7 = level7;
        const float k = k10ms;
        for (int s = 0; s < n; ++s)
        {
            l7 += (target7 - l7) * k;
            out[s] *= l7;
        }
        level7 = l7;
    }
}
