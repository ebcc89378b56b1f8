#include "engine/modules/GainModule.h"
#include "engine/modules/GainStageRender.h"
#include "dsp/LaneInline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

void GainModule::prepare (float newSampleRate, int newBlockSize)
{
    prepareBlocks (newBlockSize, ports::polarityBipolar);
    setSampleRate (newSampleRate);

    level0 = level0Target = 1.0f;
    level6 = level6Target = 1.0f;
    level7 = level7Target = 1.0f;
    oneValueState = 1.0f;
    levelsAtRest = 0;
}

void GainModule::setSampleRate (float newSampleRate) noexcept
{
    if (acceptSampleRate (newSampleRate))
    {
        k10ms = portreading::coefficient (1.0f, 10.0f, rate);
        levelsAtRest = 0;
    }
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
        default: return;
    }
    levelsAtRest = 0;
}

void GainModule::setCvModes (int /*mode*/, int multiplyFlag) noexcept
{
    multiply = multiplyFlag != 0 ? 1 : 0;
}

inline void GainModule::readControls() noexcept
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
    levelsAtRest = 0;
    if (prepared != 0)
        readControls();
}

KOLVO_LANE_INLINE void GainModule::renderBlock() noexcept
{
    if (prepared == 0 || on == 0 || use.inUse == 0)
    {
        if (use.takeClearRequest())
            clearBlocks();
        return;
    }

    // Most stages have no control connected: both controls then just report it.
    if (inputs[controlLevel0].count <= 0 && inputs[controlLevel6].count <= 0)
        for (auto& c : controlState)
            c = { 0, 0.0f };   // never the product rule here, so a rest state of 0
    else
        readControls();

    InputPort& audio = inputs[audioInput];
    float* out = outputBlock.data();
    if (audio.count <= 0)
    {
        outputBlock.clear();
        output.rate = ports::ratePerSample;
        return;
    }

    // One per-sample source (the usual patch) is read inside the scaling loop below; any
    // other mix is summed into the block first.
    portreading::AudioSum sum;
    const float* single = nullptr;
    float singleAmount = 0.0f;
    if (audio.count == 1 && audio.slots[0].source->rate != ports::ratePerBlock)
    {
        portreading::smoothAmounts (audio, kBlock);
        single = audio.slots[0].source->data;
        singleAmount = audio.slots[0].currentAmount;
        sum.perSample = true;
    }
    else
    {
        sum = portreading::sumAudio (audio, kBlock, out, blockSize);
    }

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

    // Level 7: settled (scaling only when not 1), taken at once for a one-value output, or
    // gliding per sample.
    const float target7 = level7Target;
    int level7Mode = 0; // 0 none, 1 constant target7, 2 glide
    if (levelsAtRest != 0 && spreadFactor == restSpread)
        level7Mode = target7 != 1.0f ? 1 : 0;
    else
    {
        const float was0 = level0, was6 = level6;
        level0 = portreading::flush (level0 + (level0Target * spreadFactor - level0) * kBlock);
        level6 = portreading::flush (level6 + (level6Target * spreadFactor - level6) * kBlock);

        if (std::fabs (target7 - level7) <= portreading::kAmountSnap)
        {
            level7 = target7;
            level7Mode = target7 != 1.0f ? 1 : 0;
        }
        else if (n == 1)
        {
            level7 = target7;
            level7Mode = 1;
        }
        else
            level7Mode = 2;

        levelsAtRest = level0 == was0 && level6 == was6 && level7Mode != 2 ? 1 : 0;
        restSpread = spreadFactor;
    }

    // The three levels (and the single source) in one pass: each sample goes through the
    // same multiplications, in the same order, as level by level.
    const float l0 = level0, l6 = level6;
    const float* c0 = controlBlock[0].data();
    const float* c1 = controlBlock[1].data();
    const int control0 = controlState[0].connected == 0 ? 0 : (multiply != 0 ? 1 : 2);
    const bool control6 = controlState[1].connected != 0;

    // A settled level 7 leaves each sample on its own inputs: a single source apart from the
    // output block is then scaled in whole vectors (the summed mix is scaled in place).
    auto scale = [&] (auto first, auto inEights) KOLVO_LANE_LAMBDA {
        auto fill = [&] (auto valueAt) KOLVO_LANE_LAMBDA {
            if constexpr (decltype (inEights)::value)
                fillInEights (out, n, valueAt);
            else
                for (int s = 0; s < n; ++s) out[s] = valueAt (s);
        };
        auto withLevel0 = [&] (auto f0) KOLVO_LANE_LAMBDA {
            auto withLevel6 = [&] (auto f6) KOLVO_LANE_LAMBDA {
                if (level7Mode == 1)
                    fill ([&] (int s) KOLVO_LANE_LAMBDA { return f6 (f0 (first (s), s), s) * target7; });
                else if (level7Mode == 0)
                    fill ([&] (int s) KOLVO_LANE_LAMBDA { return f6 (f0 (first (s), s), s); });
                else
                {
                    float l7 = level7;
                    const float k = k10ms;
                    for (int s = 0; s < n; ++s)
                    {
                        l7 += (target7 - l7) * k;
                        out[s] = f6 (f0 (first (s), s), s) * l7;
                    }
                    level7 = l7;
                }
            };
            if (control6)
                withLevel6 ([c1, l6] (float v, int s) KOLVO_LANE_LAMBDA { return v * (l6 + c1[s]); });
            else
                withLevel6 ([l6] (float v, int) KOLVO_LANE_LAMBDA { return v * l6; });
        };
        if (control0 == 1)
            withLevel0 ([c0, l0] (float v, int s) KOLVO_LANE_LAMBDA { return v * (l0 * c0[s]); });
        else if (control0 == 2)
            withLevel0 ([c0, l0] (float v, int s) KOLVO_LANE_LAMBDA { return v * (l0 + c0[s]); });
        else
            withLevel0 ([l0] (float v, int) KOLVO_LANE_LAMBDA { return v * l0; });
    };
    if (single != nullptr)
    {
        const auto lone = [single, singleAmount] (int s) KOLVO_LANE_LAMBDA { return singleAmount * single[s]; };
        const auto x = reinterpret_cast<std::uintptr_t> (single);
        const auto outStart = reinterpret_cast<std::uintptr_t> (out);
        const auto bytes = (std::uintptr_t) n * sizeof (float);
        if (x < outStart + bytes && x + bytes > outStart)
            scale (lone, std::false_type {});   // the stage reading its own last block
        else
            scale (lone, std::true_type {});
    }
    else
        scale ([out] (int s) KOLVO_LANE_LAMBDA { return out[s]; }, std::false_type {});
}

template void modules::GainStage<GainModule, 3, 2>::render() noexcept;
template void modules::GainStage<GainModule, 3, 2>::renderInUse (GainModule*, int) noexcept;
