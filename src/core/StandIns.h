#pragma once

// TEMPORARY. Silent stand-ins for the engine host and the output stage's DSP chain, so the
// processor can be built, loaded and tested before the real ones exist. They keep the
// call shapes the processor uses; each is deleted when its real class replaces it.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdint>

namespace standin
{
    class SynthEngine
    {
    public:
        void setTempo (double) noexcept {}
    };

    class EngineHost
    {
    public:
        int initialise (double) { return 0; }
        void setSampleRate (double) {}
        void destroyModules() {}
        void handleMidiMessage (const std::uint8_t*, int) noexcept {}
        void resetVoices() noexcept {}

        // Writes silence where the real engine host writes the synthesizer's output.
        void processBlock (double* left, double* right, bool, int numSamples) noexcept
        {
            if (left != nullptr)
                juce::FloatVectorOperations::clear (left, numSamples);
            if (right != nullptr)
                juce::FloatVectorOperations::clear (right, numSamples);
        }

        SynthEngine* getEngine() noexcept { return &engine; }

    private:
        SynthEngine engine;
    };

    class DspChain
    {
    public:
        void prepare (const juce::dsp::ProcessSpec&) {}
        void processEffects (juce::AudioBuffer<double>&) noexcept {}
        void setPlateAmount (float) noexcept {}
    };
}
