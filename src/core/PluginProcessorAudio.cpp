// The processor's audio callback: host transport, MIDI, Bypass, the engine host's
// block, the output stage and the output level, in float and double precision.
#include "core/PluginProcessor.h"

#include "core/AudioCallback.h"
#include "engine/SynthEngine.h"

namespace
{
    constexpr int bypassSlot = parameters::slotOf (ParamIDs::bypass);
    constexpr int outputLevelSlot = parameters::slotOf (ParamIDs::output);
    constexpr int outputLevelEnableFlag = paramdispatch::outputLevelFlag;

    // The tempo-synced rates are recomputed from these switches whenever the tempo moves.
    using paramdispatch::tempoSyncSlots;   // arpeggiator, LFO 1, LFO 2
}

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    processSpec.sampleRate = sampleRate;
    processSpec.maximumBlockSize = (juce::uint32) juce::jmax (0, samplesPerBlock);
    processSpec.numChannels = (juce::uint32) (getBusCount (false) > 0 ? getChannelCountOfBus (false, 0) : 0);

    engineHost.setSampleRate (sampleRate);
    dspChain.prepare (processSpec);

    // Every parameter again, at the new rate, from the parameter tree's current value limited
    // to its range: a slot may still hold a default the tree limited (PB Range 0, VCO3 Range
    // 5), which a load of the same value never re-sent. No block runs during prepareToPlay, so
    // they are sent here; this re-send is no edit of the preset.
    pendingParameterChanges.clear();
    for (const auto& id : parameterIDs)
        if (auto* parameter = valueTreeState.getParameter (id))
            parameterDispatch.store (paramdispatch::parameterIndexOf (id), limitedPlainValue (*parameter));
    parameterDispatch.dispatchAll();

    const auto channels = juce::jmax (1, (int) processSpec.numChannels);
    const auto samples = juce::jmax (1, samplesPerBlock);
    if (workBuffer.getNumChannels() != channels || workBuffer.getNumSamples() != samples)
        workBuffer.setSize (channels, samples);
}

float PluginProcessor::limitedPlainValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (range.start, range.end, parameter.convertFrom0to1 (parameter.getValue()));
}

void PluginProcessor::releaseResources() {}

void PluginProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) { process (buffer, midi); }
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)  { process (buffer, midi); }

// Bypassed blocks are left exactly as the host passed them.
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)  {}

//==============================================================================
void PluginProcessor::applyPendingParameterChanges() noexcept
{
    pendingParameterChanges.collect ([this] (int index) { dispatchParameter (index); });
}

bool PluginProcessor::followHostTransport() noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return false;

    const auto position = head->getPosition();
    if (! position.hasValue())
        return false;

    const double tempo = audiocallback::tempoFromHost (position->getBpm());
    if (tempo != tempoBpm)
    {
        tempoBpm = tempo;
        engineHost.getEngine().setTempo (tempo);

        const auto& rows = parameters::table();
        for (int slot : tempoSyncSlots)
            if (const auto* row = parameters::findBySlot (slot))
                dispatchParameter ((int) (row - rows.data()));
    }

    return position->getIsPlaying();
}

template <typename Sample>
void PluginProcessor::process (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    if (panicRequested.exchange (false, std::memory_order_acq_rel))
        engineHost.resetVoices();

    const int numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels() && ! buffer.hasBeenCleared())
            buffer.clear (channel, 0, numSamples);

    applyPendingParameterChanges();
    refreshModRouting();

    const bool playing = followHostTransport();
    audiocallback::passMidiToEngine (midi, engineHost);

    // Bypassed: silence, but the keyboard still follows the MIDI, so nothing piles up and
    // a note released meanwhile does not hang when Bypass goes off.
    if (paramValues.get (bypassSlot) != 0.0f)
    {
        engineHost.processBypassed (playing);
        return;
    }

    // A block without samples keeps its MIDI for the next one.
    if (numSamples == 0 || buffer.getNumChannels() == 0)
    {
        engineHost.processBlock (nullptr, nullptr, playing, 0);
        return;
    }

    if constexpr (std::is_same_v<Sample, double>)
    {
        renderBlock (buffer, playing);
    }
    else
    {
        workBuffer.makeCopyOf (buffer, true);
        renderBlock (workBuffer, playing);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const double* source = workBuffer.getReadPointer (channel);
            float* destination = buffer.getWritePointer (channel);
            for (int i = 0; i < numSamples; ++i)
                destination[i] = (float) source[i];
        }
    }
}

void PluginProcessor::renderBlock (juce::AudioBuffer<double>& buffer, bool playing) noexcept
{
    const int numSamples = buffer.getNumSamples();
    double* left = buffer.getWritePointer (0);
    double* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;

    engineHost.processBlock (left, right, playing, numSamples);
    dspChain.processEffects (buffer);

    const float gain = audiocallback::outputLevelGain (paramValues.get (outputLevelSlot),
                                                       paramEnabled[(size_t) outputLevelEnableFlag].load());
    if (! buffer.hasBeenCleared())
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel), (double) gain, numSamples);
}

template void PluginProcessor::process (juce::AudioBuffer<float>&, juce::MidiBuffer&);
template void PluginProcessor::process (juce::AudioBuffer<double>&, juce::MidiBuffer&);
