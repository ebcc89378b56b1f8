/*
 * Mixes up to three audio paths into one output block and scales the sum by a final control and
 * two levels. Parameter calls only move targets; renderBlock glides the levels towards them once
 * per block, reads the controls, then mixes. It first tries mixInOnePass, which handles paths with
 * a single per-sample source and no control, and otherwise falls back to a general loop over the
 * paths. Both routes call startPath, which advances the smoothed amounts, so each path must pass
 * through it once per rendered block. The levels, controlState and the control blocks are shared
 * between these steps.
 */
#include "engine/modules/OutputVcaModule.h"
#include "engine/modules/GainStageRender.h"
#include "dsp/LaneInline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace
{
    // setParameter index -> slot in the level arrays (paths 0-2, final levels 6 and 7).
    int levelSlot (int index) noexcept
    {
        // Index 6 gives slot 3 and 7 gives slot 4; indices 3 to 5 and anything out of range give
        // -1, which the caller must test before using it as an array index.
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

    // Level and target start equal, so the first block has no glide from an old setting, apart
    // from any spread scaling.
    for (int i = 0; i < kLevels; ++i)
        level[i] = levelTarget[i] = 1.0f;
    controlMode = 0;
    multiply = 1;
    for (auto& h : hadSources)
        h = 0;
    levelsAtRest = 0;
}

void OutputVcaModule::setSampleRate (float newSampleRate) noexcept
{
    if (acceptSampleRate (newSampleRate))
        levelsAtRest = 0;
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
    // A NaN or infinity is dropped here because each level is computed from its own previous
    // value, so a bad target would feed into later blocks.
    if (slot >= 0 && std::isfinite (value))
    {
        levelTarget[slot] = value;
        // Without this reset renderBlock could skip the level update and never move towards the
        // new target.
        levelsAtRest = 0;
    }
}

void OutputVcaModule::setCvModes (int newControlMode, int multiplyFlag) noexcept
{
    controlMode = newControlMode;
    multiply = multiplyFlag != 0 ? 1 : 0;
}

inline portreading::Rule OutputVcaModule::controlRule() const noexcept
{
    // The multiply flag wins over controlMode, which keeps its value and takes effect again once
    // the flag is cleared.
    if (multiply != 0)
        return portreading::Rule::depth;
    return controlMode >= 2 ? portreading::Rule::sum : portreading::Rule::product;
}

inline void OutputVcaModule::readControls() noexcept
{
    GainStage::readControls (controlRule());
}

void OutputVcaModule::setActive (int newOn) noexcept
{
    // Past this test, amounts and levels jump to their targets so that a switch-on does not glide
    // from stale values.
    if (! switchOnOff (newOn))
        return;
    for (int p = 0; p < kPaths; ++p)
        portreading::jumpAmounts (inputs[audioPath0 + p]);
    for (int i = 0; i < kLevels; ++i)
        level[i] = levelTarget[i];
    // The levels now hold targets without the spread factor, so the next block must run its
    // update: with target 1 and spread 0.8, a path level starts at 1 and glides towards 0.8.
    levelsAtRest = 0;
    if (prepared != 0)
        readControls();
}

KOLVO_LANE_INLINE void OutputVcaModule::renderBlock() noexcept
{
    // An idle block returns before any smoothing, so the levels stay where they were; the blocks
    // are cleared only when a request is pending.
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

    // The final control of the usual patch is read inside the one-pass mix (it waits here).
    const PortConnection* finalSource = finalControlToFold();
    // The paths' own controls are mostly unconnected: they then just report it.
    const portreading::Rule rule = controlRule();
    // With no path control connected, only the final control may need reading, and not even that
    // when the one-pass mix is to fold it in. The resting value is 1 for the product rule and 0
    // for the other rules.
    if (inputs[controlPath0].count <= 0 && inputs[controlPath1].count <= 0 && inputs[controlPath2].count <= 0)
    {
        const float rest = rule == portreading::Rule::product ? 1.0f : 0.0f;
        for (int p = 0; p < kPaths; ++p)
            controlState[p] = { 0, rest };
        if (finalSource == nullptr)
            readControl (rule, controlFinal);
    }
    else
        GainStage::readControls (rule, finalSource != nullptr ? controlFinal : controlFinal + 1);

    // The spread factor is compared here because it can change without levelsAtRest being reset.
    if (levelsAtRest == 0 || spreadFactor != restSpread)
    {
        bool unchanged = true;
        for (int i = 0; i < kLevels; ++i)
        {
            const float was = level[i];
            // Slots 0 to 3 are the path levels and level 6; level 7 in slot 4 ignores the spread.
            // If kBlock were 0.1, a level of 1.0 with target 0.5 would become 0.95 in this block.
            const float target = levelTarget[i] * (i < 4 ? spreadFactor : 1.0f);
            level[i] = portreading::flush (level[i] + (target - level[i]) * kBlock);
            // The comparison is exact: a level is at rest once a step no longer changes its float
            // value, even if it has not quite reached the target.
            unchanged = unchanged && level[i] == was;
        }
        levelsAtRest = unchanged ? 1 : 0;
        restSpread = spreadFactor;
    }

    if (mixInOnePass (finalSource))
        return;
    // The final control was held back for folding, but the one-pass mix declined, so its block and
    // state must be filled before the final gain below uses them.
    if (finalSource != nullptr)
        readControl (controlRule(), controlFinal);

    const int n = blockSize;
    float* out = outputBlock.data();
    bool mixed = false;

    for (int p = 0; p < kPaths; ++p)
    {
        if (! startPath (p))
            continue;
        InputPort& audio = inputs[audioPath0 + p];

        // A path of one source is read inside the loop that scales it into the mix; a path of
        // several is summed into its work block first. One-value sources stand for the block.
        float* w = work[p].data();
        // Slot 0 exists here because startPath returned true only for a count above zero.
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
                    // The first source assigns and later ones add, so the work block needs no
                    // clearing beforehand.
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
        // The first path with audio overwrites the output and the others add to it, so last
        // block's samples never leak into the mix.
        const bool first = ! mixed;
        auto mix = [&] (auto term) {
            auto withFactor = [&] (auto scaled) {
                if (first)
                    for (int s = 0; s < n; ++s) out[s] = scaled (term (s), s);
                else
                    for (int s = 0; s < n; ++s) out[s] += scaled (term (s), s);
            };
            // The factor is chosen outside the sample loops, keeping them free of branches. With L
            // = 0.5 and c = 0.25, the multiply flag gives 0.125, mode 0 gives 0.75, and mode 1
            // gives 0.625. Modes 2 and up match mode 1 but stop at zero: c = -1.5 gives 0 instead
            // of -0.25.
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

    // No path had a source, so the block is silenced explicitly; otherwise it would keep its
    // earlier contents.
    if (! mixed)
    {
        outputBlock.clear();
        return;
    }

    // Levels 6 and 7 act only through a connected final control; without one the sum passes
    // unscaled. For c3 = 0.5, l6 = 0.8 and l7 = 2, the multiply flag gives a gain of 0.8 and the
    // other branch 2.6.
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

inline bool OutputVcaModule::startPath (int p) noexcept
{
    InputPort& audio = inputs[audioPath0 + p];
    if (audio.count <= 0)
    {
        // hadSources remembers the previous block, so the work block is cleared once when the
        // sources disappear, not on every silent block.
        if (hadSources[p] != 0)
            work[p].clear();
        hadSources[p] = 0;
        return false;
    }
    hadSources[p] = 1;
    portreading::smoothAmounts (audio, kBlock);
    return true;
}

inline const PortConnection* OutputVcaModule::finalControlToFold() const noexcept
{
    const InputPort& in = inputs[controlFinal];
    if (in.count != 1 || controlRule() != portreading::Rule::depth)
        return nullptr;
    const PortConnection& c = in.slots[0];
    const auto x = reinterpret_cast<std::uintptr_t> (c.source->data);
    const auto outStart = reinterpret_cast<std::uintptr_t> (outputBlock.data());
    const auto bytes = (std::uintptr_t) blockSize * sizeof (float);
    // Half-open range test: with 64 floats (256 bytes) and an output at 1000, a source at 1200
    // overlaps while one at 1256 does not. An overlapping source would be overwritten while the
    // pass is still reading it.
    const bool readsOwnBlock = x < outStart + bytes && x + bytes > outStart;
    return c.source->rate != ports::ratePerBlock && ! readsOwnBlock ? &c : nullptr;
}

inline bool OutputVcaModule::mixInOnePass (const PortConnection* finalSource) noexcept
{
    const int n = blockSize;
    float* out = outputBlock.data();
    const auto outStart = reinterpret_cast<std::uintptr_t> (out);
    const auto outEnd = reinterpret_cast<std::uintptr_t> (out + n);
    int paths = 0;
    // This loop only tests. Bookkeeping waits until every path has qualified, because a false
    // return sends the caller to the path loop, which calls startPath itself and would smooth the
    // amounts twice.
    for (int p = 0; p < kPaths; ++p)
    {
        const InputPort& audio = inputs[audioPath0 + p];
        if (audio.count <= 0)
            continue;
        const OutputPort& src = *audio.slots[0].source;
        const auto x = reinterpret_cast<std::uintptr_t> (src.data);
        // A source reading this very block would see the earlier paths' sums in the path loop.
        const bool readsOwnBlock = x < outEnd && x + (std::uintptr_t) n * sizeof (float) > outStart;
        if (audio.count != 1 || src.rate == ports::ratePerBlock || controlState[p].connected != 0 || readsOwnBlock)
            return false;
        ++paths;
    }
    // With no audio at all, the caller's path loop does the bookkeeping and clears the output.
    if (paths == 0)
        return false;

    // The path loop's bookkeeping, then each sample through the same operations in the same
    // order: the paths' (amount x source) x level summed in path order, then the final gain.
    // (Only the first `paths` entries are set, and only those read.)
    const float* x[kPaths];
    // Entries are packed: if only paths 0 and 2 have audio, path 2 lands in entry 1 together with
    // its own level.
    float a[kPaths], pathLevel[kPaths];
    paths = 0;
    for (int p = 0; p < kPaths; ++p)
    {
        if (! startPath (p))
            continue;
        const InputPort& audio = inputs[audioPath0 + p];
        x[paths] = audio.slots[0].source->data;
        a[paths] = audio.slots[0].currentAmount;
        pathLevel[paths] = level[p];
        ++paths;
    }

    const float* c3 = controlBlock[3].data();
    const float l6 = level[3], l7 = level[4];
    // A folded source takes priority, since its control block was not filled for this block.
    const int finalMode = finalSource != nullptr ? 3 : controlState[3].connected == 0 ? 0 : (multiply != 0 ? 1 : 2);

    // F: 0 no final control, 1 depth and 2 sum of its block, 3 its one source's depth term
    // taken here sample by sample (what reading it into the block gives).
    auto run = [&] (auto pathCount, auto finalGain, auto term) KOLVO_LANE_LAMBDA {
        // P and F are compile-time constants, so each combination gets its own loop without tests
        // per sample. Indices beyond P fall back to entry 0, which avoids reading unset entries.
        constexpr int P = decltype (pathCount)::value;
        constexpr int F = decltype (finalGain)::value;
        const float* x0 = x[0];
        const float* x1 = x[P > 1 ? 1 : 0];
        const float* x2 = x[P > 2 ? 2 : 0];
        const float a0 = a[0], a1 = a[P > 1 ? 1 : 0], a2 = a[P > 2 ? 2 : 0];
        const float L0 = pathLevel[0], L1 = pathLevel[P > 1 ? 1 : 0], L2 = pathLevel[P > 2 ? 2 : 0];
        const float* x3 = finalSource != nullptr ? finalSource->source->data : c3;
        // Checked above: no source and no control block overlaps the output.
        fillInEights (out, n, [&] (int s) KOLVO_LANE_LAMBDA {
            // Keep the grouping of these products: float multiplication rounds differently when
            // regrouped, and the result would drift from the path loop's.
            float v = (a0 * x0[s]) * L0;
            if constexpr (P >= 2)
                v = v + (a1 * x1[s]) * L1;
            if constexpr (P >= 3)
                v = v + (a2 * x2[s]) * L2;
            if constexpr (F == 1)
                v = v * (c3[s] * l6 * l7);
            else if constexpr (F == 2)
                v = v * ((c3[s] + l6) * l7);
            else if constexpr (F == 3)
                v = v * (term (x3[s]) * l6 * l7);
            return v;
        });
        // A folded control bypasses readControl, so its state is recorded here from the block's
        // last sample; an empty block keeps the previous state.
        if constexpr (F == 3)
        {
            controlState[3].connected = 1;
            controlState[3].state = n > 0 ? portreading::finite (term (x3[n - 1])) : controlState[3].state;
        }
    };
    auto withFinal = [&] (auto pathCount) KOLVO_LANE_LAMBDA {
        const auto noTerm = [] (float v) { return v; };
        switch (finalMode)
        {
            case 1:  run (pathCount, std::integral_constant<int, 1> {}, noTerm); break;
            case 2:  run (pathCount, std::integral_constant<int, 2> {}, noTerm); break;
            case 3:
            {
                // The depth rule's term of the one connection (what reading the input gives), in
                // lambdas of this render so that they inline into its loop.
                const float amount = finalSource->targetAmount;
                const double ad = (double) amount;
                const double lift = finalSource->mode != 1 ? 0.5 : 0.0;
                constexpr auto depth = std::integral_constant<int, 3> {};
                if (amount > 0.0f)
                    run (pathCount, depth, [ad, lift] (float v) KOLVO_LANE_LAMBDA {
                        return (float) (((double) v + lift) * ad + (1.0 - ad));
                    });
                else
                    run (pathCount, depth, [ad, lift] (float v) KOLVO_LANE_LAMBDA {
                        return (float) (1.0 + ad * ((double) v + lift));
                    });
                break;
            }
            default: run (pathCount, std::integral_constant<int, 0> {}, noTerm); break;
        }
    };
    switch (paths)
    {
        case 3:  withFinal (std::integral_constant<int, 3> {}); break;
        case 2:  withFinal (std::integral_constant<int, 2> {}); break;
        // Only one path can remain here, as zero paths returned earlier.
        default: withFinal (std::integral_constant<int, 1> {}); break;
    }
    return true;
}

// Instantiates the base class's render functions for this module; the template arguments must
// match the base named in the class declaration.
template void modules::GainStage<OutputVcaModule, 7, 4>::render() noexcept;
template void modules::GainStage<OutputVcaModule, 7, 4>::renderInUse (OutputVcaModule*, int) noexcept;
