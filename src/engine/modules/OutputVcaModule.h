#pragma once

#include "engine/modules/GainStage.h"

#include <cstdint>

/** A voice's output amplifier: three audio paths, each with a level and a control input
    (the voice uses the levels as pan gains), mixed and then scaled by a final-gain control
    input and two output levels. The path levels and level 6 are scaled by the spread factor.

    Local inputs: 0, 1, 2 controls of the paths, 3 final-gain control, 4, 5, 6 audio. One output.
*/
class OutputVcaModule : public modules::GainStage<OutputVcaModule, 7, 4>
{
public:
    enum Input
    {
        controlPath0 = 0, controlPath1 = 1, controlPath2 = 2, controlFinal = 3,
        audioPath0 = 4, audioPath1 = 5, audioPath2 = 6, numInputs = 7
    };
    static_assert (numInputs == 7 && controlFinal == 3, "the amplifier's input and control counts");

    void prepare (float sampleRate, int blockSize);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();

    enum Level { pathLevel0 = 0, pathLevel1 = 1, pathLevel2 = 2, finalLevel6 = 6, finalLevel7 = 7 };

    /** Index 0, 1, 2 (path levels), 6 or 7 (final levels); other indices change nothing. */
    void setParameter (float value, int index) noexcept;
    /** Control mode 0/1 product, 2+ sum, unless the multiply flag selects the depth rule. */
    void setCvModes (int controlMode, int multiplyFlag) noexcept;
    void setActive (int on) noexcept;


private:
    static constexpr int kPaths = 3;
    static constexpr int kLevels = 5; // paths 0-2, then final levels 6 and 7

    void readControls() noexcept;
    friend class modules::GainStage<OutputVcaModule, 7, 4>;
    /** The block's work (render() runs it at the width the processor allows). */
    void renderBlock() noexcept;
    portreading::Rule controlRule() const noexcept;
    /** The usual patch (each path with audio has one per-sample source and no control of its
        own) mixed and scaled in one pass; false, having changed nothing, for any other. With
        a final source, the final control's reading is folded into the pass. */
    bool mixInOnePass (const PortConnection* finalSource) noexcept;
    /** The final control's one connection when the one-pass mix may read it sample by sample
        itself (the depth rule, a per-sample source apart from the output block); else null. */
    const PortConnection* finalControlToFold() const noexcept;
    /** A path's bookkeeping before it is read: false (its work block cleared once) while it
        has no source, else its amounts smoothed for the block. */
    bool startPath (int p) noexcept;

    float level[kLevels] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float levelTarget[kLevels] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    int32_t controlMode = 0, multiply = 1;
    int32_t hadSources[kPaths] = {};
    modules::FloatBlock work[kPaths];

    /** Set when a block's level update left every level as it was: while nothing that moves
        them changes (their targets, the spread, the rate, a switch-on) every further update
        gives the same values, so blocks skip it. */
    int32_t levelsAtRest = 0;
    float restSpread = 1.0f;
};
