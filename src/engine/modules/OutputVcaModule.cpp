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
    blockSize = std::max (newBlockSize, 1);
    glide2ms.allocate (blockSize);
    spreadFactor = 1.0f;
    setSampleRate (newSampleRate);

    silent.resize (blockSize);
    outputBlock.allocate (blockSize);
    for (auto& b : controlBlock)
        b.allocate (blockSize);
    for (auto& b : work)
        b.allocate (blockSize);
    for (auto& c : controlState)
        c = {};
    for (auto& in : inputs)
        in.clear (&silent.port);

    modules::initOutput (output, outputBlock, ports::ratePerSample, ports::polarityUnset);

    for (int i = 0; i < kLevels; ++i)
        level[i] = levelTarget[i] = 1.0f;
    controlMode = 0;
    multiply = 1;
    for (auto& h : hadSources)
        h = 0;
    use.reset();
    prepared = 1;
    on = 0;
}

void OutputVcaModule::setSampleRate (float newSampleRate) noexcept
{
    if (! (newSampleRate > 0.0f) || ! std::isfinite (newSampleRate))
        return;
    sampleRate = newSampleRate;
    rate = sampleRate / 1000.0f;
    k2ms = portreading::coefficient (1.0f, 2.0f, rate);
    glide2ms.update (k2ms);
    kBlock = portreading::coefficient ((float) std::max (blockSize, 1), 10.0f, rate);
}

void OutputVcaModule::releaseBuffers()
{
    outputBlock.release();
    for (auto& b : controlBlock)
        b.release();
    glide2ms.decay.clear();
    for (auto& b : work)
        b.release();
    silent.resize (0);
    for (auto& in : inputs)
        in.clear (&silent.port);
    output = OutputPort {};
    prepared = 0;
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

void OutputVcaModule::setSpread (float n) noexcept
{
    if (std::isfinite (n))
        spreadFactor = 1.0f - 0.1f * n;
}

int OutputVcaModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{
    return modules::connectInput (modules::inputAt (inputs, input), source, key, mode, flags);
}

void OutputVcaModule::disconnect (int input, uint32_t key) noexcept
{
    modules::disconnectInput (modules::inputAt (inputs, input), key);
}

void OutputVcaModule::setAmount (uint32_t key, int input, float amount) noexcept
{
    modules::setInputAmount (modules::inputAt (inputs, input), key, amount);
}

const OutputPort* OutputVcaModule::getOutput() noexcept
{
    use.take();
    return &output;
}

void OutputVcaModule::releaseOutput() noexcept
{
    use.give();
}

portreading::Rule OutputVcaModule::controlRule() const noexcept
{
    if (multiply != 0)
        return portreading::Rule::depth;
    return controlMode >= 2 ? portreading::Rule::sum : portreading::Rule::product;
}

void OutputVcaModule::readControls() noexcept
{
    const auto rule = controlRule();
    for (int i = 0; i < kControls; ++i)
        if (! controlBlock[i].empty())
            portreading::readControl (inputs[i], rule, controlState[i], controlBlock[i].data(), blockSize, glide2ms);
}

void OutputVcaModule::setActive (int newOn) noexcept
{
    const int32_t wanted = newOn != 0 ? 1 : 0;
    if (wanted != 0 && on == 0)
    {
        for (int p = 0; p < kPaths; ++p)
            portreading::jumpAmounts (inputs[audioPath0 + p]);
        for (int i = 0; i < kLevels; ++i)
            level[i] = levelTarget[i];
        if (prepared != 0)
            readControls();
    }
    else if (wanted == 0 && on != 0)
    {
        outputBlock.clear();
    }
    on = wanted;
}

void OutputVcaModule::render() noexcept
{
    if (prepared == 0 || on == 0 || use.inUse == 0)
    {
        if (use.takeClearRequest())
        {
            for (auto& h : hadSources)
                h = 0;
            outputBlock.clear();
            for (auto& b : controlBlock)
                b.clear();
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
        float* w = work[p].data();
        if (audio.count <= 0)
        {
            if (hadSources[p] != 0)
                work[p].clear();
            hadSources[p] = 0;
            continue;
        }
        hadSources[p] = 1;

        // Every source is read sample by sample; one-value sources stand for the whole block.
        portreading::smoothAmounts (audio, kBlock);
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
        if (controlState[p].connected == 0)
            for (int s = 0; s < n; ++s) w[s] *= L;
        else if (multiply != 0)
            for (int s = 0; s < n; ++s) w[s] *= L * c[s];
        else if (controlMode <= 0)
            for (int s = 0; s < n; ++s) w[s] *= L + c[s];
        else if (controlMode == 1)
            for (int s = 0; s < n; ++s) w[s] *= (c[s] + 1.0f) * L;
        else
            for (int s = 0; s < n; ++s) w[s] *= std::max (0.0f, c[s] + 1.0f) * L;

        if (! mixed)
            std::copy (w, w + n, out);
        else
            for (int s = 0; s < n; ++s)
                out[s] += w[s];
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
