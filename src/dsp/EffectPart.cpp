/*
 * Shapes a block in place: scales it down, runs each sample of the first two channels through the
 * shapers, scales it back up, then blends in a plate copy piece by piece. Call prepare before
 * process, because it sets the rate, the block settings and the length of the copy buffer.
 * plateAmount links the parts: setPlateAmount writes it, and both the blend and the last gain read
 * it.
 */
#include "dsp/EffectPart.h"

namespace
{
    // Single-precision gains around the shapers and after the plate mix.
    constexpr float intoShapers = 0.063095734f;  // 10^-1.2
    // Undoes intoShapers: -24 dB going in and +24 dB coming out multiply to about 1.
    constexpr float outOfShapers = 15.848932f;   // 10^1.2
    constexpr float afterPlate = 1.1885022f;     // 10^0.075
    constexpr double plateWet = 0.18;
    constexpr double plateDry = 0.82;

    constexpr int defaultWetLength = 512;
}

// The blocks keep a pointer to context, which must stay declared before them so that it is built
// first and destroyed last.
EffectPart::EffectPart()
    : shaper1 (&context), shaper2 (&context), shaper3 (&context), plate (&context),
      wet (2, defaultWetLength)
{
    wet.clear();
}

// Overwrites shaper and plate settings made through the getters, but leaves plateAmount and the
// decay to setPlateAmount.
void EffectPart::prepare (const juce::dsp::ProcessSpec& setup)
{
    context.setSampleRate (setup.sampleRate);

    for (auto* shaper : { &shaper1, &shaper2, &shaper3 })
        shaper->prepare (setup);
    for (auto* shaper : { &shaper1, &shaper2, &shaper3 })
        shaper->setMode (0);
    for (auto* shaper : { &shaper1, &shaper2, &shaper3 })
        shaper->setFilterCutoff (shaperCutoff);
    for (auto* shaper : { &shaper1, &shaper2, &shaper3 })
        shaper->setDrive (0.0f);

    // Shaper 1 and 2 drive gently; shaper 3 stays off.
    shaper1.setDrive (0.29f);
    shaper2.setDrive (0.0f);
    shaper2.setDrive (0.29f);

    plate.prepare (setup);
    plate.setPreDelay (0.0f);
    plate.setLowCut (160.0f);
    plate.setHighCut (10000.0f);
    plate.setTone (0.64f);
    plate.setDiffusion (70.0f, 65.0f);
    plate.setDamping (6000.0f);
    plate.setDrive (0.0f);
    plate.setSize (0);

    // The buffer grows but never shrinks: a maximum of 256 keeps 512 samples, 2048 gives 2048.
    const int length = std::max ((int) setup.maximumBlockSize, defaultWetLength);
    if (length > wet.getNumSamples())
        wet.setSize (2, length, false, true, false);
    wet.clear();
}

void EffectPart::setPlateAmount (float amount) noexcept
{
    // A NaN leaves the last amount and decay standing.
    if (std::isnan (amount))
        return;
    plateAmount = amount;
    plate.setDecay (amount);
}

void EffectPart::process (juce::AudioBuffer<double>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int shapedChannels = std::min (numChannels, 2); // the shapers leave the rest alone

    buffer.applyGain ((double) intoShapers);

    for (int c = 0; c < shapedChannels; ++c)
    {
        double* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            shaper3.process (samples[i], c);
            shaper1.process (samples[i], c);
            shaper2.process (samples[i], c);
        }
    }

    buffer.applyGain ((double) outOfShapers);

    // The plate takes the block in pieces of the prepared length.
    for (int start = 0; start < numSamples; start += wet.getNumSamples())
        mixPlate (buffer, start, std::min (wet.getNumSamples(), numSamples - start));

    // Same test as in mixPlate, so at 0 the signal gets neither blend nor boost.
    if (plateAmount > 0.0f)
        buffer.applyGain ((double) afterPlate);
}

// count must not exceed the length of wet: with 512, a block of 1200 arrives as 512, 512 and 176.
void EffectPart::mixPlate (juce::AudioBuffer<double>& buffer, int start, int count) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int copied = std::min (numChannels, 2);
    const bool silent = buffer.hasBeenCleared();

    double* wetChannels[2] = { wet.getWritePointer (0), wet.getWritePointer (1) };
    for (int c = 0; c < copied; ++c)
    {
        if (silent)
            std::fill (wetChannels[c], wetChannels[c] + count, 0.0);
        else
            std::copy (buffer.getReadPointer (c, start), buffer.getReadPointer (c, start) + count, wetChannels[c]);
    }

    plate.process (wetChannels, numChannels, count);

    // Returns only after the plate has run, so its state still advances.
    if (! (plateAmount > 0.0f))
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        double* dry = buffer.getWritePointer (c, start);
        // Channels past the second are copies the plate never touched.
        const double* wetSamples = c < copied ? wetChannels[c] : dry;
        for (int i = 0; i < count; ++i)
            dry[i] = wetSamples[i] * plateWet + dry[i] * plateDry;
    }
}

size_t EffectPart::memoryBytes() const noexcept
{
    // sizeof (*this) already holds the plate object, so its size is taken off once.
    return sizeof (*this) + plate.memoryBytes() - sizeof (plate)
           + (size_t) wet.getNumChannels() * (size_t) wet.getNumSamples() * sizeof (double);
}
