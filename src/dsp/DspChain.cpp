/*
 * Builds the parts selected by the flags, prepares them and forwards output-stage calls to the
 * effect part. A part left out stays null, so each use checks its pointer first.
 */
#include "dsp/DspChain.h"

#include "dsp/EffectPart.h"

DspChain::DspChain (unsigned partsToBuild)
{
    if ((partsToBuild & oscillatorPart) != 0)
        oscillator = std::make_unique<OscillatorPart>();
    if ((partsToBuild & filterPart) != 0)
        filter = std::make_unique<FilterPart>();
    if ((partsToBuild & effectPart) != 0)
        effect = std::make_unique<EffectPart>();
}

// Defined where EffectPart is a complete type, because the header only declares it and unique_ptr
// needs the full type to delete it.
DspChain::~DspChain()
{
    effect.reset();
    filter.reset();
    oscillator.reset();
}

void DspChain::prepare (const juce::dsp::ProcessSpec& setup)
{
    const double rate = setup.sampleRate;
    // The range is checked before the cast, which is undefined for NaN or values too large for
    // int. A rate of 44100.7 gives 44100; an unusable one gives 0, and the filter context then
    // keeps its rate.
    const int wholeRate = (std::isfinite (rate) && rate >= 1.0 && rate < 2147483647.0) ? (int) rate : 0;

    if (oscillator != nullptr)
        oscillator->prepare (wholeRate);

    if (filter != nullptr && wholeRate > 0)
    {
        filter->context.setSampleRate ((double) wholeRate);
        filter->context.setRateDivisor (1);
    }

    if (effect != nullptr)
        effect->prepare (setup);
}

void DspChain::processEffects (juce::AudioBuffer<double>& buffer) noexcept
{
    if (effect != nullptr)
        effect->process (buffer);
}

void DspChain::setPlateAmount (float amount) noexcept
{
    if (effect != nullptr)
        effect->setPlateAmount (amount);
}

size_t DspChain::memoryBytes() const noexcept
{
    size_t bytes = sizeof (*this);
    if (oscillator != nullptr)
        bytes += oscillator->memoryBytes();
    if (filter != nullptr)
        bytes += sizeof (FilterPart);
    if (effect != nullptr)
        bytes += effect->memoryBytes();
    return bytes;
}
