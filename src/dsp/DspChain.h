#pragma once

#include "dsp/FilterBlock.h"
#include "dsp/OscillatorPart.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

class EffectPart;

/*  The holder through which the rest of the plug-in uses the DSP block library: an
    oscillator part, a filter part and an effect part, each on its own context.

    An owner builds only the parts it uses (an oscillator module needs only the oscillator
    part, a filter module only the filter part, the processor's output stage only the effect
    part): a prepared effect part alone holds about 11 MB of delay lines. Operations on a
    part that was not built do nothing (oscillator outputs read 0, samples pass unchanged).
*/
class DspChain
{
public:
    enum PartFlags : unsigned
    {
        oscillatorPart = 1u,
        filterPart = 2u,
        effectPart = 4u,
        allParts = oscillatorPart | filterPart | effectPart
    };

    explicit DspChain (unsigned partsToBuild = allParts);
    ~DspChain();

    DspChain (const DspChain&) = delete;
    DspChain& operator= (const DspChain&) = delete;

    /** Prepares the built parts: the oscillator part at the rate truncated to an integer,
        the filter part's context at that integer rate, the effect part with the setup as
        given. Not for the audio thread (the first call builds tables and delay lines). */
    void prepare (const juce::dsp::ProcessSpec& setup);

    // Output stage -------------------------------------------------------------------
    void processEffects (juce::AudioBuffer<double>& buffer) noexcept;
    void setPlateAmount (float amount) noexcept;

    // Filter ------------------------------------------------------------------------
    /** Filters one sample in place through the selected model and mode. */
    void processFilterSample (double& sample) noexcept
    {
        if (filter != nullptr)
            filter->block.processSample (sample);
    }
    /** Filters n samples in place, as setting the targets and filtering each sample would:
        per sample (cutoffs[i], resonances[i]) with perSample, else cutoffs[0] and
        resonances[0] for the whole block. */
    void processFilterBlock (double* samples, int n, const float* cutoffs, const float* resonances,
                             bool perSample) noexcept
    {
        if (filter != nullptr)
            filter->block.processBlock (samples, n, cutoffs, resonances, perSample);
    }
    void setFilterCutoff (float hz) noexcept
    {
        if (filter != nullptr)
            filter->block.setCutoffTarget (hz);
    }
    void setFilterResonance (float value) noexcept
    {
        if (filter != nullptr)
            filter->block.setResonanceTarget (value);
    }
    void setFilterModel (int model) noexcept
    {
        if (filter != nullptr)
            filter->block.setModel (model);
    }
    void setFilterMode (int mode) noexcept
    {
        if (filter != nullptr)
            filter->block.setMode (mode);
    }

    // Oscillator --------------------------------------------------------------------
    void processOscillator (float frequencyHz, double& saw, double& triangle, double& sine, double& pwm,
                            unsigned neededWaves = OscillatorPart::allWaves) noexcept
    {
        if (oscillator != nullptr)
            oscillator->process (frequencyHz, saw, triangle, sine, pwm, neededWaves);
        else
            saw = triangle = sine = pwm = 0.0;
    }
    /** A run of samples at once: one frequency and one PWM width per sample (widths may be null). */
    void processOscillatorBlock (const float* frequencyHz, const float* widths, int numSamples,
                                 double* saw, double* triangle, double* sine, double* pwm,
                                 unsigned neededWaves = OscillatorPart::allWaves) noexcept
    {
        if (oscillator != nullptr)
            oscillator->processBlock (frequencyHz, widths, numSamples, saw, triangle, sine, pwm, neededWaves);
        else
            for (int i = 0; i < numSamples; ++i)
                saw[i] = triangle[i] = sine[i] = pwm[i] = 0.0;
    }
    void resetOscillator() noexcept
    {
        if (oscillator != nullptr)
            oscillator->resetPhases();
    }
    void setOscillatorNumber (int number) noexcept
    {
        if (oscillator != nullptr)
            oscillator->setOscillatorNumber (number);
    }
    void setWidth (float width) noexcept
    {
        if (oscillator != nullptr)
            oscillator->setWidth (width);
    }
    float getWidth() const noexcept { return oscillator != nullptr ? oscillator->getWidth() : 0.0f; }

    // Access for owners, tests and the benchmark (null when not built) ----------------
    OscillatorPart* getOscillatorPart() noexcept { return oscillator.get(); }
    FilterPart* getFilterPart() noexcept { return filter.get(); }
    EffectPart* getEffectPart() noexcept { return effect.get(); }

    /** Bytes held by the chain and its built parts, tables and delay lines included. */
    size_t memoryBytes() const noexcept;

private:
    std::unique_ptr<OscillatorPart> oscillator;
    std::unique_ptr<FilterPart> filter;
    std::unique_ptr<EffectPart> effect;
};
