#pragma once

#include "engine/modules/GainStage.h"

#include <cstdint>

/** A gain stage: one summed audio input scaled by three smoothed levels, two of them
    modulated by control inputs.

    Local inputs: 0 control of level 0, 1 control of level 6, 2 audio (summed). One output.
    When every audio source delivers one value per block the stage does too (rate 2).
    Levels 0 and 6 are scaled by the spread factor.
*/
class GainModule : public modules::GainStage<GainModule, 3, 2>
{
public:
    enum Input { controlLevel0 = 0, controlLevel6 = 1, audioInput = 2, numInputs = 3 };
    static_assert (numInputs == 3, "the stage's input count");

    /** Allocates the blocks, every level 1.0, inputs emptied; prepared and switched off. */
    void prepare (float sampleRate, int blockSize);
    void setSampleRate (float sampleRate) noexcept;

    enum LevelIndex { levelIndex0 = 0, levelIndex6 = 6, levelIndex7 = 7 };

    /** Index 0, 6 or 7 (a LevelIndex) sets that level's target; other indices change nothing. */
    void setParameter (float value, int index) noexcept;
    /** The multiply flag makes the control inputs multiply (depth rule); the mode has no effect. */
    void setCvModes (int mode, int multiplyFlag) noexcept;
    /** Off to on: amounts and levels jump to their targets and the controls are read; on to off
        zeroes the output. */
    void setActive (int on) noexcept;
    /** Kept for the voice's block start; has no effect on the output. */
    void markReset() noexcept {}


private:
    void readControls() noexcept;
    friend class modules::GainStage<GainModule, 3, 2>;
    /** The block's work (render() runs it at the width the processor allows). */
    void renderBlock() noexcept;

    float level0 = 1.0f, level0Target = 1.0f;
    float level6 = 1.0f, level6Target = 1.0f;
    float oneValueState = 1.0f;
    float level7Target = 1.0f, level7 = 1.0f;

    int32_t multiply = 0;
    float k10ms = 1.0f;

    /** Set when a block's level update left levels 0 and 6 as they were and level 7 on its
        target: while nothing that moves them changes (their targets, the spread, the rate,
        a switch-on) every further update gives the same values, so blocks skip it. */
    int32_t levelsAtRest = 0;
    float restSpread = 1.0f;
};
