#include "engine/modules/OutputVcaModule.h"

#include <algorithm>
#include <cmath>

namespace
{
    // setParameter index -> slot in the level arrays (paths 0-2, final levels 6 and 7).
    int levelSlot (int index) noexcept
    {
        switch (index)
        {
            case 0: case 1: case 2: return index;
            case 6: return 3;
            case 7: return 4;
            default: return -1;
        }
    }
}

void OutputVcaModule::prepare (float newSampleRate, int newBlockSize)
{
    prepareBlocks (newBlockSize, ports::polarityUnset);
    setSampleRate (newSampleRate);
    for (auto& b : work)
        b.allocate (blockSize);

    for (int i = 0; i < kLevels; ++i)
        level[i] = levelTarget[i] = 1.0f;
    controlMode = 0;
    multiply = 1;
    for (auto& h : hadSources)
        h = 0;
}

void OutputVcaModule::setSampleRate (float newSampleRate) noexcept
{
    acceptSampleRate (newSampleRate);
}

void OutputVcaModule::releaseBuffers()
{
    GainStage::releaseBuffers();
    for (auto& b : work)
        b.release();
}

void OutputVcaModule::setParameter (float value, int index) noexcept
{
    const int slot = levelSlot (index);
    if (slot >= 0 && std::isfinite (value))
        levelTarget[slot] = value;
}

void OutputVcaModule::setCvModes (int newControlMode, int multiplyFlag) noexcept
{
    controlMode = newControlMode;
    multiply = multiplyFlag != 0 ? 1 : 0;
}

portreading::Rule OutputVcaModule::controlRule() const noexcept
{
    if (multiply != 0)
        return portreading::Rule::depth;
    return controlMode >= 2 ? portreading::Rule::sum : portreading::Rule::product;
}

void OutputVcaModule::readControls() noexcept
{
    GainStage::readControls (controlRule());
}

void OutputVcaModule::setActive (int newOn) noexcept
{
    if (! switchOnOff (newOn))
        return;
    for (int p = 0; p < kPaths; ++p)
        portreading::jumpAmounts (inputs[audioPath0 + p]);
    for (int i = 0; i < kLevels; ++i)
        level[i] = levelTarget[i];
    if (prepared != 0)
        readControls();
}

void OutputVcaModule::render() noexcept
{
    if (prepared == 0 || on == 0 || use.inUse == 0)
    {
        if (use.takeClearRequest())
        {
            for (auto& h : hadSources)
                h = 0;
            clearBlocks();
        }
        return;
    }

    readControls();

    for (int i = 0; i < kLevels; ++i)
    {
        const float target = levelTarget[i] * (i < 4 ? spreadFactor : 1.0f);
        level[i] = portreading::flush (level[i] + (target - level[i]) * kBlock);
    }

    const int n = blockSize;
    float* out = outputBlock.data();
    bool mixed = false;

    for (int p = 0; p < kPaths; ++p)
    {
        InputPort& audio = inputs[audioPath0 + p];
        if (audio.count <= 0)
        {
            if (hadSources[p] != 0)
                work[p].clear();
            hadSources[p] = 0;
            continue;
        }
        hadSources[p] = 1;
        portreading::smoothAmounts (audio, kBlock);

        // A path of one source is read inside the loop that scales it into the mix; a path of
        // several is summed into its work block first. One-value sources stand for the block.
        float* w = work[p].data();
        const PortConnection& only = audio.slots[0];
        const bool single = audio.count == 1;
        if (! single)
            for (int i = 0; i < audio.count; ++i)
            {
                const auto& c = audio.slots[i];
                const OutputPort& src = *c.source;
                const float a = c.currentAmount;
                if (src.rate == ports::ratePerBlock)
                {
                    const float v = a * src.data[0];
                    for (int s = 0; s < n; ++s)
                        w[s] = i == 0 ? v : w[s] + v;
                }
                else if (i == 0)
                    for (int s = 0; s < n; ++s)
                        w[s] = a * src.data[s];
                else
                    for (int s = 0; s < n; ++s)
                        w[s] += a * src.data[s];
            }

        const float L = level[p];
        const float* c = controlBlock[p].data();
        const bool first = ! mixed;
        auto mix = [&] (auto term) {
            auto withFactor = [&] (auto scaled) {
                if (first)
                    for (int s = 0; s < n; ++s) out[s] = scaled (term (s), s);
                else
                    for (int s = 0; s < n; ++s) out[s] += scaled (term (s), s);
            };
            if (controlState[p].connected == 0)
                withFactor ([L] (float x, int) { return x * L; });
            else if (multiply != 0)
                withFactor ([L, c] (float x, int s) { return x * (L * c[s]); });
            else if (controlMode <= 0)
                withFactor ([L, c] (float x, int s) { return x * (L + c[s]); });
            else if (controlMode == 1)
                withFactor ([L, c] (float x, int s) { return x * ((c[s] + 1.0f) * L); });
            else
                withFactor ([L, c] (float x, int s) { return x * (std::max (0.0f, c[s] + 1.0f) * L); });
        };
        if (! single)
            mix ([w] (int s) { return w[s]; });
        else if (only.source->rate == ports::ratePerBlock)
        {
            const float v = only.currentAmount * only.source->data[0];
            mix ([v] (int) { return v; });
        }
        else
        {
            const float a = only.currentAmount;
            const float* x = only.source->data;
            mix ([a, x] (int s) { return a * x[s]; });
        }
        mixed = true;
    }

    if (! mixed)
    {
        outputBlock.clear();
        return;
    }

    if (controlState[3].connected != 0)
    {
        const float* c3 = controlBlock[3].data();
        const float l6 = level[3], l7 = level[4];
        if (multiply != 0)
            for (int s = 0; s < n; ++s) out[s] *= c3[s] * l6 * l7;
        else
            for (int s = 0; s < n; ++s) out[s] *= (c3[s] + l6) * l7;
    }
}
