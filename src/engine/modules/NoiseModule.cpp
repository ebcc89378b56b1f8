#include "engine/modules/NoiseModule.h"

#include <algorithm>
#include <cmath>

NoiseModule::NoiseModule() noexcept {}

void NoiseModule::prepare (float newSampleRate, int newBlockSize)
{
    blockSize = std::max (newBlockSize, 1);
    silent.resize (blockSize);
    rateInput.clear (&silent.port);
    for (auto& v : voices)
    {
        for (auto& in : v.in) in.clear (&silent.port);
        v.outputBlock.allocate (blockSize);
        modules::initOutput (v.output, v.outputBlock, ports::ratePerSample, ports::polarityBipolar);
    }
    use.reset();
    sampleRate = newSampleRate;
}

void NoiseModule::setSampleRate (float newSampleRate) { sampleRate = newSampleRate; }
void NoiseModule::releaseBuffers()
{
    for (auto& v : voices) v.outputBlock.release();
    silent.resize (0);
}
void NoiseModule::setOutputGain (float gain) noexcept { baseGain = gain; }
void NoiseModule::setNoiseType (int, int) noexcept {}
void NoiseModule::setFilters (float, float, float, float) noexcept {}
void NoiseModule::setVoiceActive (int, int) noexcept {}
int NoiseModule::connect (int, const OutputPort*, uint32_t, uint32_t, uint32_t, int) noexcept { return 0; }
void NoiseModule::disconnect (int, uint32_t, int) noexcept {}
void NoiseModule::setAmount (uint32_t, int, float, int) noexcept {}

const OutputPort* NoiseModule::getOutput (int output, int voice) noexcept
{
    if (output != 0 || voice < 0 || voice >= kVoices)
        return nullptr;
    use.take (&outputUse);
    return &voices[voice].output;
}

void NoiseModule::releaseOutput (int voice) noexcept
{
    if (voice >= 0 && voice < kVoices)
        use.give (&outputUse);
}

void NoiseModule::stepUseCount (int) noexcept {}
void NoiseModule::render() noexcept {}
int NoiseModule::getReadPosition (int voice) const noexcept { return voice >= 0 && voice < kVoices ? store.readPosition (voice) : 0; }
float NoiseModule::getLowpassCutoff (int voice) const noexcept { return voice >= 0 && voice < kVoices ? voices[voice].lowpassCutoff : 0.0f; }
float NoiseModule::getHighpassCutoff (int voice) const noexcept { return voice >= 0 && voice < kVoices ? voices[voice].highpassCutoff : 0.0f; }
