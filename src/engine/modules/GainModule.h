#pragma once

#include "engine/Ports.h"
#include "engine/modules/InputReading.h"
#include "engine/modules/ModuleOutputs.h"

#include <cstdint>

/** A gain stage: one summed audio input scaled by three smoothed levels, two of them
    modulated by control inputs.

    Local inputs: 0 control of level 0, 1 control of level 6, 2 audio (summed). One output.
    When every audio source delivers one value per block the stage does too (rate 2).
*/
class GainModule
{
public:
    enum Input { controlLevel0 = 0, controlLevel6 = 1, audioInput = 2, numInputs = 3 };

    GainModule() = default;
    GainModule (const GainModule&) = delete;
    GainModule& operator= (const GainModule&) = delete;

    /** Allocates the blocks, every level 1.0, inputs emptied; prepared and switched off. */
    void prepare (float sampleRate, int blockSize);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();

    /** Index 0, 6 or 7 sets that level's target; other indices change nothing. */
    void setParameter (float value, int index) noexcept;
    /** The multiply flag makes the control inputs multiply (depth rule); the mode has no effect. */
    void setCvModes (int mode, int multiplyFlag) noexcept;
    /** Levels 0 and 6 are scaled by 1 - 0.1 x n. */
    void setSpread (float n) noexcept;

    /** Off to on: amounts and levels jump to their targets and the controls are read; on to off
        zeroes the output. */
    void setActive (int on) noexcept;
    /** True while the stage's output is in use. */
    int isActive() const noexcept { return use.inUse; }
    /** Kept for the voice's block start; has no effect on the output. */
    void markReset() noexcept {}

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void disconnect (int input, uint32_t key) noexcept;
    void setAmount (uint32_t key, int input, float amount) noexcept;

    const OutputPort* getOutput() noexcept;
    void releaseOutput() noexcept;

    void render() noexcept;

private:
    void readControls() noexcept;

    float rate = 44.1f, sampleRate = 44100.0f;
    int blockSize = 0;
    float spreadFactor = 1.0f;

    InputPort inputs[numInputs];
    SilentOutput silent;

    modules::FloatBlock controlBlock[2];
    portreading::ControlState controlState[2];

    float level0 = 1.0f, level0Target = 1.0f;
    float level6 = 1.0f, level6Target = 1.0f;
    float oneValueState = 1.0f;
    float level7Target = 1.0f, level7 = 1.0f;

    int32_t multiply = 0;
    portreading::GlideTable glide2ms;
    float k2ms = 1.0f, k10ms = 1.0f, kBlock = 1.0f;

    int32_t prepared = 0, on = 0;
    modules::UseCount use;

    OutputPort output;
    modules::FloatBlock outputBlock;
};
