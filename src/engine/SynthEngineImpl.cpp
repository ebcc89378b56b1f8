// TEMPORARY STAND-IN for the real engine; see SynthEngineImpl.h.
#include "engine/SynthEngineImpl.h"

SynthEngineImpl::SynthEngineImpl()
{
    for (auto& voice : voiceOutputs)
        for (auto& out : voice)
            out.resize (internalBlockSize);
}

SynthEngineImpl::~SynthEngineImpl() = default;

void SynthEngineImpl::setSampleRate (double rate) { sampleRate = rate; }
void SynthEngineImpl::setModuleSet (int, int) {}

int SynthEngineImpl::prepare (double rate)
{
    sampleRate = rate;
    blockSize = internalBlockSize;
    return 0;
}

void SynthEngineImpl::releaseResources() {}

int SynthEngineImpl::connect (int, int, const OutputPort*, int, int, int) { return 0; }
void SynthEngineImpl::disconnect (int, int, int) {}
void SynthEngineImpl::setAmount (int, int, int, float, int) {}

const OutputPort* SynthEngineImpl::getOutput (int outputId, int voice)
{
    if (voice < 0 || voice >= numVoices)
        return nullptr;
    if (outputId == 55) return &voiceOutputs[voice][0].port;
    if (outputId == 56) return &voiceOutputs[voice][1].port;
    return nullptr;
}

void SynthEngineImpl::releaseOutput (int, int) {}
void SynthEngineImpl::handleNoteEvent (NoteEvent) {}
