#include "engine/EngineHost.h"

#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"
#include "engine/NoteEvent.h"
#include "engine/ports/Ports.h"
#include "engine/ports/SilentWork.h"
#include "engine/SynthEngine.h"

#include <algorithm>

EngineHost::EngineHost() : engine (std::make_unique<SynthEngine>())
{
    buildVoiceModules();
    forgetVoiceModuleStates();
}

EngineHost::~EngineHost() = default;

int EngineHost::initialise (double sampleRate)
{
    pendingGainMultiplier = 1.0;

    engine->prepare (sampleRate, 1, 1);
    blockSize = std::max (1, engine->getBlockSize());

    // The envelope curves the host's voices keep for good.
    for (int v = 0; v < numVoices; ++v)
        for (int envelope = 0; envelope < 3; ++envelope)
            engine->configureEnvelope (envelope, v, 0, 0, 0, 1.8, 0.02, 0.02, 0.0001);

    // The oscillators and filters that sound, and the routes that wire them into each voice.
    prepareVoiceModules (sampleRate);
    forgetVoiceModuleStates();
    for (int v = 0; v < numVoices; ++v)
        layDefaultRoutes (v);

    // Each voice's output blocks, taken once: the engine keeps them in use from now on.
    for (int v = 0; v < numVoices; ++v)
    {
        const OutputPort* l = engine->getOutput (hostids::voiceLeft, v);
        const OutputPort* r = engine->getOutput (hostids::voiceRight, v);
        voiceOutputLeft[v] = l != nullptr ? l->data : nullptr;
        voiceOutputRight[v] = r != nullptr ? r->data : nullptr;
    }

    mixLeft.assign ((size_t) blockSize, 0.0f);
    mixRight.assign ((size_t) blockSize, 0.0f);
    outputsHeld = false;

    stream.prepare (sampleRate, blockSize);
    resetRequested.store (false);
    return 0;
}

void EngineHost::setSampleRate (double sampleRate)
{
    engine->setSampleRate (sampleRate);
    for (auto& slot : oscillatorModules)
        for (auto& osc : slot)
            osc->setSampleRate (sampleRate);
    for (auto& slot : filterModules)
        for (auto& filter : slot)
            filter->setSampleRate (sampleRate);
    stream.setSampleRate (sampleRate);
}

void EngineHost::destroyModules()
{
    engine->releaseResources();
    forgetVoiceModuleStates();
    for (auto& slot : oscillatorModules)
        for (auto& osc : slot)
            osc->releaseBuffers();
    for (auto& slot : filterModules)
        for (auto& filter : slot)
            filter->releaseBuffers();
    for (int v = 0; v < numVoices; ++v)
        voiceOutputLeft[v] = voiceOutputRight[v] = nullptr;
    mixLeft = {};
    mixRight = {};
    stream.release();
}

//==============================================================================
void EngineHost::serveRequests() noexcept
{
    if (resetRequested.exchange (false, std::memory_order_acq_rel))
        performReset();
}

void EngineHost::performReset() noexcept
{
    stream.resetNoteQueue();
    engine->resetVoices();
    resetVoiceModules();
}

void EngineHost::processBlock (double* left, double* right, bool playing, int numSamples) noexcept
{
    serveRequests();

    if (mixLeft.empty())
        return; // not initialised, or already released

    stream.process (*this, left, right, playing, numSamples);
}

void EngineHost::processBypassed (bool playing) noexcept
{
    serveRequests();
    stream.releaseWithoutRendering (*this, playing);
}

//==============================================================================
void EngineHost::releaseSustain (int on) noexcept
{
    engine->setSustain (on);
}

void EngineHost::handleNoteEvent (const NoteEvent& event) noexcept
{
    engine->handleNoteEvent (&event);
}

void EngineHost::renderBlock (double* left, double* right, bool overZeros) noexcept
{
    engine->tickArpeggiator();

    // Voice 0 always runs, so the shared LFO phase and the displays keep moving (while it is
    // silent its oscillators make no waves that nobody reads).
    const bool skipping = silentwork::skipping();
    engine->stepAllEnvelopes();
    const uint32_t renderingVoices = engine->getRenderingVoices();
    if (! switchesKnown || renderingVoices != switchedRendering || skipping != switchedSkipping)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            const bool rendering = ((renderingVoices >> v) & 1u) != 0;
            const int on = (rendering || v == 0) ? 1 : 0;
            engine->setNoiseVoiceActive (v, on);
            setVoiceModulesActive (v, on, rendering || ! skipping);
        }
        switchedRendering = renderingVoices;
        switchedSkipping = skipping;
        switchesKnown = true;
    }

    engine->renderNoise();

    // A group of voices' modules at a time (each voice's render still follows its own
    // modules and the renders keep their order, which the shared LFO phase relies on).
    // (Without the skipping every voice's modules are visited, as the check on it expects.)
    const uint32_t working = skipping ? voicesWithModuleWork() : ~0u;
    if ((working >> voicesPerGroup) == 0)
    {
        // Only the first group's voices have module work: the others' renders need nothing
        // before them, so the engine renders every voice in one go (their quiet LFOs in one loop).
        if (working != 0)
            renderVoiceModules (0, working);
        engine->renderVoices (0, numVoices);
    }
    else for (int voice = 0; voice < numVoices; voice += voicesPerGroup)
    {
        const int count = std::min (voicesPerGroup, numVoices - voice);
        const uint32_t group = (working >> voice) & ((1u << count) - 1u);
        if (group != 0)
            renderVoiceModules (voice, group);
        engine->renderVoices (voice, count);
    }
    engine->endVoiceRenders();

    // Voice 0's oscillators and LFOs are kept in use, so they run whether or not a route
    // reads them (the displays follow them).
    if (! outputsHeld)
    {
        holdVoiceZeroOscillators();
        engine->getOutput (hostids::lfo1, 0);
        engine->getOutput (hostids::lfo2, 0);
        outputsHeld = true;
    }

    // The sounding voices summed from zero (the first one added, not copied, so that its
    // negative zeros come out as the sum makes them); with none, the block is zeros.
    bool mixed = false;
    const uint32_t activeVoices = engine->getActiveVoices();
    for (uint32_t sounding = activeVoices; sounding != 0; sounding &= sounding - 1)
    {
        const int v = __builtin_ctz (sounding);
        if (v >= numVoices || voiceOutputLeft[v] == nullptr || voiceOutputRight[v] == nullptr)
            continue;

        if (! mixed)
        {
            std::fill (mixLeft.begin(), mixLeft.end(), 0.0f);
            std::fill (mixRight.begin(), mixRight.end(), 0.0f);
            mixed = true;
        }
        const float* l = voiceOutputLeft[v];
        const float* r = voiceOutputRight[v];
        for (int i = 0; i < blockSize; ++i)
        {
            mixLeft[(size_t) i] += l[i];
            mixRight[(size_t) i] += r[i];
        }
    }

    engine->clearVoiceEvents();

    silentBlock = ! mixed;
    if (! mixed)
    {
        if (overZeros)
            return;
        std::fill (left, left + blockSize, 0.0);
        if (right != nullptr)
            std::fill (right, right + blockSize, 0.0);
        return;
    }
    for (int i = 0; i < blockSize; ++i)
        left[i] = (double) mixLeft[(size_t) i] * 0.5;
    if (right != nullptr)
        for (int i = 0; i < blockSize; ++i)
            right[i] = (double) mixRight[(size_t) i] * 0.5;
}
