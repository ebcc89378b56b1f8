#include "core/PluginProcessor.h"

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    processSpec.sampleRate = sampleRate;
    processSpec.maximumBlockSize = (juce::uint32) juce::jmax (0, samplesPerBlock);
    processSpec.numChannels = (juce::uint32) (getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0);

    engineHost.setSampleRate (sampleRate);
    dspChain.prepare (processSpec);

    const auto channels = juce::jmax (1, (int) processSpec.numChannels);
    const auto samples = juce::jmax (1, samplesPerBlock);
    if (workBuffer.getNumChannels() != channels || workBuffer.getNumSamples() != samples)
        workBuffer.setSize (channels, samples);
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) { process (buffer, midi); }
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)  { process (buffer, midi); }

// Bypassed blocks are left exactly as the host passed them.
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)  {}

// Until the engine host renders, every block answers with silence.
template <typename Sample>
void PluginProcessor::process (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (channel, 0, numSamples);
}

template void PluginProcessor::process (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void PluginProcessor::process (juce::AudioBuffer<double>&, juce::MidiBuffer&);
