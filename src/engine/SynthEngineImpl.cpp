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
void SynthEngineImpl::handleNoteEvent (NoteEvent event)
{
    if (event.note < 0)
    {
        resetVoices();
        return;
    }
    if (event.note > 127 || held[event.note] == (event.on != 0))
        return;
    held[event.note] = event.on != 0;
    heldNotes += event.on != 0 ? 1 : -1;
}

void SynthEngineImpl::resetVoices()
{
    for (auto& h : held)
        h = false;
    heldNotes = 0;
}

void SynthEngineImpl::renderVoice (int voice)
{
    if (voice != 0)
        return;
    const float level = heldNotes > 0 ? 0.25f : 0.0f;
    for (auto& out : voiceOutputs[0])
        for (int i = 0; i < internalBlockSize; ++i)
            out.block[i] = level;
}
