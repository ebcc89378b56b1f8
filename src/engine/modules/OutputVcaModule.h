#pragma once

#include "engine/Ports.h"
#include "engine/modules/InputReading.h"
#include "engine/modules/ModuleOutputs.h"

#include <cstdint>

/** A voice's output amplifier: three audio paths, each with a level and a control input
    (the voice uses the levels as pan gains), mixed and then scaled by a final-gain control
    input and two output levels.

    Local inputs: 0, 1, 2 controls of the paths, 3 final-gain control, 4, 5, 6 audio. One output.
*/
class OutputVcaModule
{
public:
    enum Input
    {
        controlPath0 = 0, controlPath1 = 1, controlPath2 = 2, controlFinal = 3,
        audioPath0 = 4, audioPath1 = 5, audioPath2 = 6, numInputs = 7
    };

    OutputVcaModule() = default;
    OutputVcaModule (const OutputVcaModule&) = delete;
    OutputVcaModule& operator= (const OutputVcaModule&) = delete;

    void prepare (float sampleRate, int blockSize);
    void setSampleRate (float sampleRate) noexcept;
    void releaseBuffers();

    /** Index 0, 1, 2 (path levels), 6 or 7 (final levels); other indices change nothing. */
    void setParameter (float value, int index) noexcept;
    /** Control mode 0/1 product, 2+ sum, unless the multiply flag selects the depth rule. */
    void setCvModes (int controlMode, int multiplyFlag) noexcept;
    /** Path levels and level 6 are scaled by 1 - 0.1 x n, as in the gain stage. */
    void setSpread (float n) noexcept;

    void setActive (int on) noexcept;
    int isActive() const noexcept { return use.inUse; }

    int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept;
    void disconnect (int input, uint32_t key) noexcept;
    void setAmount (uint32_t key, int input, float amount) noexcept;

    const OutputPort* getOutput() noexcept;
    void releaseOutput() noexcept;

    void render() noexcept;

private:
    static constexpr int kPaths = 3;
    static constexpr int kControls = 4;
    static constexpr int kLevels = 5; // paths 0-2, then final levels 6 and 7

    void readControls() noexcept;
    portreading::Rule controlRule() const noexcept;

    float rate = 44.1f, sampleRate = 44100.0f;
    int blockSize = 0;
    float spreadFactor = 1.0f;

    InputPort inputs[numInputs];
    modules::FloatBlock controlBlock[kControls];
    portreading::ControlState controlState[kControls];

    float level[kLevels] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float levelTarget[kLevels] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    portreading::GlideTable glide2ms;
    float k2ms = 1.0f, kBlock = 1.0f;
    int32_t controlMode = 0, multiply = 1;

    int32_t prepared = 0, on = 0;
    modules::UseCount use;
    int32_t hadSources[kPaths] = {};

    OutputPort output;
    modules::FloatBlock outputBlock;
    modules::FloatBlock work[kPaths];
    SilentOutput silent;
};
