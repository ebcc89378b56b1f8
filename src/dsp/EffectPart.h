#pragma once

#include "dsp/PlateUnit.h"
#include "dsp/PostShaper.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/*  The output stage: three shapers in series on every sample (two driven gently, one off),
    then the plate on a copy of the block, mixed back at 18 % while the plate amount is
    above 0. The plate runs on every block, so its tail follows the signal while unmixed.

    The copy lives in a buffer sized by prepare; longer blocks are taken in pieces, so
    process never allocates.
*/
class EffectPart
{
public:
    EffectPart();
    ~EffectPart() = default;

    EffectPart (const EffectPart&) = delete;
    EffectPart& operator= (const EffectPart&) = delete;

    /** Not for the audio thread: the first call grows the plate's delay lines. */
    void prepare (const juce::dsp::ProcessSpec& setup);

    /** In place. */
    void process (juce::AudioBuffer<double>& buffer) noexcept;

    /** The plate parameter: the mix switch and the plate's decay. */
    void setPlateAmount (float amount) noexcept;
    float getPlateAmount() const noexcept { return plateAmount; }

    PostShaper& getShaper (int index) noexcept { return index == 0 ? shaper1 : (index == 1 ? shaper2 : shaper3); }
    PlateUnit& getPlate() noexcept { return plate; }
    DSPContext& getContext() noexcept { return context; }

    /** Where the plate's copy of a block lives (the same after every block). */
    const double* getWetStorage() const noexcept { return wet.getReadPointer (0); }

    size_t memoryBytes() const noexcept;

private:
    void mixPlate (juce::AudioBuffer<double>& buffer, int start, int count) noexcept;

    DSPContext context;
    float shaperCutoff = 15.0f;
    float plateAmount = 0.0f;
    PostShaper shaper1, shaper2, shaper3;
    PlateUnit plate;
    juce::AudioBuffer<double> wet;
};
