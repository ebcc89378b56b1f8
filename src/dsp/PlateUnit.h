#pragma once

#include "dsp/Lexicon.h"
#include "dsp/PostShaper.h"

#include <juce_audio_basics/juce_audio_basics.h>

/*  The plate of the output stage: one stereo plate reverberator and a post shaper (off
    unless driven). Mono blocks feed both plate inputs and keep the left output; blocks of
    more than two channels pass the plate unchanged.
*/
class PlateUnit
{
public:
    explicit PlateUnit (DSPContext* ctx);
    virtual ~PlateUnit() = default;

    PlateUnit (const PlateUnit&) = delete;
    PlateUnit& operator= (const PlateUnit&) = delete;

    void prepare (const juce::dsp::ProcessSpec& setup);

    void process (juce::AudioBuffer<double>& buffer) noexcept
    {
        process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    }

    /** In place on `numChannels` channels; only channels 0 and 1 need valid pointers. */
    void process (double* const* channels, int numChannels, int numSamples) noexcept;

    void setLowCut (float hz) noexcept;
    void setHighCut (float hz) noexcept;
    /** Moves both input filters: low cut 20 + 800 t Hz, high cut 5000 - 3000 t Hz. */
    void setTone (float t) noexcept;
    void setDamping (float hz) { plate.setDamping (hz); }
    /** 1 and above is a percentage, below 1 a fraction; the tank feedback is 0.95 of it. */
    void setDecay (float v) noexcept;
    void setDiffusion (float a, float b) noexcept;
    void setPreDelay (float ms) { plate.setPreDelay (ms / 1000.0f); }
    void setDrive (float d) noexcept { shaper.setDrive (d); }
    /** 0 small (0.3), 1 medium (1.0), 2 large (1.3); anything else small. */
    void setSize (int mode);

    stk::Lexicon& getPlate() noexcept { return plate; }
    const stk::Lexicon& getPlate() const noexcept { return plate; }
    PostShaper& getShaper() noexcept { return shaper; }
    size_t memoryBytes() const noexcept { return sizeof (shaper) + plate.memoryBytes(); }

private:
    stk::Lexicon plate;
    PostShaper shaper;
};
