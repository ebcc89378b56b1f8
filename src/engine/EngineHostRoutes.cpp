// The engine host's per-voice oscillator and filter modules: building and preparing them,
// the routes that wire them into every voice, and the modulation-matrix connections.
//
// Destinations and sources share the engine's index spaces. Destinations 0-22 (but 3 and 7)
// and sources 5-11 are served here by the host's own modules; everything else goes to the
// engine, so a route never needs to know which side implements its ends.
#include "engine/EngineHost.h"

#include "dsp/FilterModule.h"
#include "engine/HostIds.h"
#include "dsp/OscillatorModule.h"
#include "engine/ports/Ports.h"
#include "engine/SynthEngine.h"

#include <cmath>

namespace
{
    // Engine destination by matrix destination, engine source by matrix source; -1: no route.
    constexpr int8_t routeDestinationTable[EngineHost::numMatrixDestinations] = {
        -1, 8, 10, 11, 33, 15, 16, 17, 34, 35, 36, 1, 2, 5, 6, 9, 39, 40, 41, 42, 12, 18,
        43, 44, 45, 46, 47, 48, 49, 50, 3, 7, 51, 52, 54, 53, 55, 56, 57, 21, 58, 59, 60, 0,
    };

    constexpr int8_t routeSourceTable[EngineHost::numMatrixSources] = {
        -1, 2, 3, 4, 13, 14, 12, 15, 16, 17, 5, 6, 7, 23, 25, 24, 26, 27,
    };

    // Which module input serves a destination.
    enum class Served : int8_t { engine, filter1, filter2, oscillator1, oscillator2, oscillator3 };

    struct ModuleInput
    {
        Served by;
        int8_t port;           // the module's local port
        bool amountOnEngine;   // single-source inputs carry no amount: the call goes to the engine
    };

    constexpr int numModuleDestinations = 23;
    constexpr ModuleInput moduleInputs[numModuleDestinations] = {
        { Served::filter1, FilterModule::portAudio, false },           // 0
        { Served::filter1, FilterModule::portCutoff, false },          // 1
        { Served::filter1, FilterModule::portResonance, false },       // 2
        { Served::engine, -1, true },                                  // 3  filter 1's envelope stage
        { Served::filter2, FilterModule::portAudio, false },           // 4
        { Served::filter2, FilterModule::portCutoff, false },          // 5
        { Served::filter2, FilterModule::portResonance, false },       // 6
        { Served::engine, -1, true },                                  // 7  filter 2's envelope stage
        { Served::oscillator1, OscillatorModule::portPitch, false },   // 8
        { Served::oscillator1, OscillatorModule::portFm, false },      // 9
        { Served::oscillator1, OscillatorModule::portWidth, false },   // 10
        { Served::oscillator1, OscillatorModule::portShape, false },   // 11
        { Served::oscillator1, OscillatorModule::portAmplitude, false }, // 12
        { Served::oscillator1, OscillatorModule::portSync, true },     // 13
        { Served::oscillator1, OscillatorModule::portReset, true },    // 14
        { Served::oscillator2, OscillatorModule::portPitch, false },   // 15
        { Served::oscillator2, OscillatorModule::portWidth, false },   // 16
        { Served::oscillator2, OscillatorModule::portShape, false },   // 17
        { Served::oscillator2, OscillatorModule::portAmplitude, false }, // 18
        { Served::oscillator2, OscillatorModule::portSync, true },     // 19
        { Served::oscillator2, OscillatorModule::portReset, true },    // 20
        { Served::oscillator3, OscillatorModule::portPitch, false },   // 21
        { Served::oscillator3, OscillatorModule::portReset, true },    // 22
    };

    ModuleInput inputFor (int d) noexcept
    {
        return d >= 0 && d < numModuleDestinations ? moduleInputs[d] : ModuleInput { Served::engine, -1, true };
    }

    bool isVoice (int v) noexcept { return v >= 0 && v < EngineHost::numVoices; }

    // The key pitch's and the pitch bend's reach on an oscillator's pitch, in semitones.
    constexpr float keyPitchSemitones = 48.0f;
    constexpr float pitchBendSemitones = 12.0f;

    uint32_t keyFor (int s, int keyOffset) noexcept { return (uint32_t) (s + keyOffset); }
}

//==============================================================================
void EngineHost::buildVoiceModules()
{
    for (int v = 0; v < numVoices; ++v)
        for (auto& slot : oscillatorModules)
            slot[v] = std::make_unique<OscillatorModule>();

    for (int v = 0; v < numVoices; ++v)
        for (auto& filter : filterModules)
            filter[v] = std::make_unique<FilterModule>();
}

void EngineHost::prepareVoiceModules (double sampleRate)
{
    keyTrackScale = 48.0;
    envAmountScale = 96.0;
    routeAmount = 1.0;

    filterFollow = 0;
    followBase = vcf1BaseCutoff = vcf2BaseCutoff = 500.0;
    referenceFrequency = 261.62;

    for (auto& row : routeState)
        for (auto& connected : row)
            connected = 0;
    for (auto& slot : oscillatorReaders)
        for (auto& readers : slot)
            readers = OscillatorReaders {};

    for (int v = 0; v < numVoices; ++v)
        for (int n = 0; n < 3; ++n)
            oscillatorModules[n][v]->prepare (sampleRate, blockSize, n + 1);

    for (int v = 0; v < numVoices; ++v)
        for (auto& filter : filterModules)
            filter[v]->prepare (sampleRate, blockSize);

    for (int n = 0; n < 3; ++n)
        oscillatorRange[n] = oscillatorTune[n] = 1.0;
    masterTuneRatio = 1.0;
    for (auto& ratio : voiceDetune)
        ratio = 1.0;
    for (auto& state : routingStates)
        state = 0;
    keyTrackingRoute = fmRoutePitch = fmRouteLinear = 0;
    keyTrackedTune = 1.0; // the tune factor of 0 semitones, until a tune is set
    outputsHeld = false;
}

void EngineHost::layDefaultRoutes (int v) noexcept
{
    using namespace hostids;

    // Key pitch and pitch bend into the three oscillators' pitch inputs.
    const int pitchInputs[] = { vco1Pitch, vco3Pitch, vco2Pitch };
    const OutputPort* keyPitchOutput = engine->getOutput (keyPitch, v);
    for (int d : pitchInputs)
    {
        connectRoute (d, keyPitch, 0, keyPitchOutput, v, 2);
        setRouteAmountOnVoice (d, keyPitch, 0, keyPitchSemitones, v);
    }
    keyTrackingRoute = 1;

    const OutputPort* pitchBendOutput = engine->getOutput (pitchBend, v);
    for (int d : pitchInputs)
    {
        connectRoute (d, pitchBend, 0, pitchBendOutput, v, 2);
        setRouteAmountOnVoice (d, pitchBend, 0, pitchBendSemitones, v);
    }

    // The oscillators into the engine's level stages (and oscillator 2 into the FM stage).
    struct AudioRoute { int s, d; };
    constexpr AudioRoute oscillatorRoutes[] = { { oscillator1, vco1LevelAudio }, { oscillator3, vco3LevelAudio } };
    for (const auto& r : oscillatorRoutes)
    {
        connectRoute (r.d, r.s, 0, getRouteSource (r.s, v), v, 0);
        setRouteAmountOnVoice (r.d, r.s, 0, 1.0f, v);
    }

    connectRoute (vco2Sync, oscillator1Sync, 0, getRouteSource (oscillator1Sync, v), v, 0);

    for (int d : { vco2LevelAudio, fmStageAudio })
    {
        connectRoute (d, oscillator2, 0, getRouteSource (oscillator2, v), v, 0);
        setRouteAmountOnVoice (d, oscillator2, 0, 1.0f, v);
    }
    fmRoutePitch = fmRouteLinear = 0;

    // Envelope 2 through each filter's envelope-amount stage into its cutoff.
    struct EnvelopeRoute { int stageInput, stageOutput, cutoff; };
    constexpr EnvelopeRoute envelopeRoutes[] = { { vcf1EnvelopeAudio, vcf1EnvelopeStage, vcf1Cutoff },
                                                 { vcf2EnvelopeAudio, vcf2EnvelopeStage, vcf2Cutoff } };
    for (const auto& r : envelopeRoutes)
    {
        connectRoute (r.stageInput, envelope2, 0, engine->getOutput (envelope2, v), v, 1);
        setRouteAmountOnVoice (r.stageInput, envelope2, 0, 1.0f, v);
        connectRoute (r.cutoff, r.stageOutput, 0, engine->getOutput (r.stageOutput, v), v, 1);
        setRouteAmountOnVoice (r.cutoff, r.stageOutput, 0, (float) envAmountScale, v);
    }

    const OutputPort* keyTrackingOutput = engine->getOutput (keyTracking, v);
    for (int d : { vcf1Cutoff, vcf2Cutoff })
    {
        connectRoute (d, keyTracking, 0, keyTrackingOutput, v, 2);
        setRouteAmountOnVoice (d, keyTracking, 0, (float) keyTrackScale, v);
    }

    // The three level stages into filter 1, and filter 1 to the amplifiers.
    for (int s : { vco1LevelStage, vco3LevelStage, vco2LevelStage })
    {
        connectRoute (vcf1Audio, s, 0, engine->getOutput (s, v), v, 0);
        setRouteAmountOnVoice (vcf1Audio, s, 0, (float) routeAmount, v);
    }
    routingStates[firstOscillatorRoute + 0] = 1;
    routingStates[firstOscillatorRoute + 2] = 1;
    routingStates[firstOscillatorRoute + 4] = 1;

    connectFilterToAmplifiers (0, v);
}

//==============================================================================
int EngineHost::connectRoute (int d, int s, int keyOffset, const OutputPort* source, int v, int mode) noexcept
{
    if (! isVoice (v))
        return 0;

    noteOscillatorReader (d, s, keyOffset, v, true);
    const ModuleInput in = inputFor (d);
    const uint32_t key = keyFor (s, keyOffset);
    switch (in.by)
    {
        case Served::filter1:     return filterModules[0][v]->connect (in.port, source, key, (uint32_t) mode);
        case Served::filter2:     return filterModules[1][v]->connect (in.port, source, key, (uint32_t) mode);
        case Served::oscillator1: return oscillatorModules[0][v]->connect (in.port, source, key, (uint32_t) mode);
        case Served::oscillator2: return oscillatorModules[1][v]->connect (in.port, source, key, (uint32_t) mode);
        case Served::oscillator3: return oscillatorModules[2][v]->connect (in.port, source, key, (uint32_t) mode);
        case Served::engine:      break;
    }
    return source != nullptr ? engine->connect (d, s, keyOffset, source, v, mode) : 0;
}

void EngineHost::disconnectRoute (int d, int s, int keyOffset, int v) noexcept
{
    if (! isVoice (v))
        return;

    noteOscillatorReader (d, s, keyOffset, v, false);
    const ModuleInput in = inputFor (d);
    const uint32_t key = keyFor (s, keyOffset);
    switch (in.by)
    {
        case Served::filter1:     filterModules[0][v]->removeConnection (in.port, key); return;
        case Served::filter2:     filterModules[1][v]->removeConnection (in.port, key); return;
        case Served::oscillator1: oscillatorModules[0][v]->removeConnection (in.port, key); return;
        case Served::oscillator2: oscillatorModules[1][v]->removeConnection (in.port, key); return;
        case Served::oscillator3: oscillatorModules[2][v]->removeConnection (in.port, key); return;
        case Served::engine:      break;
    }
    engine->disconnect (d, s, keyOffset, v);
}

void EngineHost::setRouteAmountOnVoice (int d, int s, int keyOffset, float amount, int v) noexcept
{
    if (! isVoice (v) || ! std::isfinite (amount))
        return;

    const ModuleInput in = inputFor (d);
    const uint32_t key = keyFor (s, keyOffset);
    if (in.amountOnEngine)
    {
        engine->setAmount (d, s, keyOffset, amount, 0, v);
        return;
    }

    switch (in.by)
    {
        case Served::filter1:     filterModules[0][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::filter2:     filterModules[1][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::oscillator1: oscillatorModules[0][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::oscillator2: oscillatorModules[1][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::oscillator3: oscillatorModules[2][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::engine:      break;
    }
}

const OutputPort* EngineHost::getRouteSource (int s, int v) noexcept
{
    if (! isVoice (v))
        return nullptr;
    if (s >= hostids::oscillator1 && s <= hostids::oscillator3)
        return oscillatorModules[s - hostids::oscillator1][v]->acquireOutput (OscillatorModule::outputSignal);
    if (s == hostids::oscillator1Sync || s == hostids::oscillator2Sync)
        return oscillatorModules[s - hostids::oscillator1Sync][v]->acquireOutput (OscillatorModule::outputSync);
    if (s == hostids::filter1 || s == hostids::filter2)
        return filterModules[s - hostids::filter1][v]->acquireOutput();
    return engine->getOutput (s, v);
}

void EngineHost::releaseRouteSource (int s, int v) noexcept
{
    if (! isVoice (v))
        return;
    if (s >= hostids::oscillator1 && s <= hostids::oscillator3)
        oscillatorModules[s - hostids::oscillator1][v]->releaseOutput (OscillatorModule::outputSignal);
    else if (s == hostids::oscillator1Sync || s == hostids::oscillator2Sync)
        oscillatorModules[s - hostids::oscillator1Sync][v]->releaseOutput (OscillatorModule::outputSync);
    else if (s == hostids::filter1 || s == hostids::filter2)
        filterModules[s - hostids::filter1][v]->releaseOutput();
    else
        engine->releaseOutput (s, v);
}

void EngineHost::noteOscillatorReader (int d, int s, int keyOffset, int v, bool connected) noexcept
{
    using namespace hostids;
    if (s < oscillator1 || s > oscillator3)
        return;
    // The level stages, the FM stage, the envelope-amount stages and the amplifiers are
    // switched off with the voice: while it is silent they read nothing.
    const bool gated = (d >= vco1LevelAudio && d <= rightNoise) || d == vcf1EnvelopeAudio || d == vcf2EnvelopeAudio;
    if (gated)
        return;

    OscillatorReaders& readers = oscillatorReaders[s - oscillator1][v];
    const int32_t route = (int32_t) d * 4096 + (int32_t) (keyFor (s, keyOffset) & 4095u);
    int at = 0;
    while (at < readers.count && readers.routes[at] != route)
        ++at;
    if (connected)
    {
        if (at < readers.count)
            return;
        if (readers.count == OscillatorReaders::capacity)
            readers.overflowed = true;
        else
            readers.routes[readers.count++] = route;
    }
    else if (at < readers.count)
    {
        readers.routes[at] = readers.routes[--readers.count];
    }
}

//==============================================================================
float EngineHost::scaleRouteAmount (int d, float amount) noexcept
{
    switch (d)
    {
        case 1: case 5: case 45: case 46:           return (float) ((double) amount * 96.0); // cutoffs, semitones
        case 8: case 15: case 21: case 51: case 52: return (float) ((double) amount * 48.0); // pitches, LFO rates
        case 10: case 16:                           return (float) ((double) amount * 0.5);  // widths
        default:                                    return amount;
    }
}

int EngineHost::routeModeForSource (int s) noexcept
{
    switch (s)
    {
        case 2: case 3: case 4:                       // envelopes
        case 13: case 14: case 15: case 16: case 24:  // velocity, pressure, wheel, expression, accent
            return 1;
        case 5: case 12: case 17: case 23: case 25: case 26: case 27:
            return 2;                                 // oscillator 1, pitches, noise, LFOs, key tracking
        default:
            return 0;
    }
}

void EngineHost::updateRoute (int ms, int md, float amount, int enabled) noexcept
{
    if (ms < 0 || md < 0 || ms >= numMatrixSources || md >= numMatrixDestinations)
        return;

    const int d = routeDestinationTable[md];
    const int s = routeSourceTable[ms];
    if (d < 0 || s < 0)
        return;

    const float a = scaleRouteAmount (d, std::isfinite (amount) ? amount : 0.0f);
    const int mode = routeModeForSource (s);
    const uint32_t wanted = enabled != 0 ? 1u : 0u;
    if (wanted == routeState[ms][md])
        return;

    if (routeState[ms][md] != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            disconnectRoute (d, s, routeKeyOffset, v);
            releaseRouteSource (s, v);
        }
    }

    if (wanted != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            connectRoute (d, s, routeKeyOffset, getRouteSource (s, v), v, mode);
            setRouteAmountOnVoice (d, s, routeKeyOffset, a, v);
        }
    }

    routeState[ms][md] = wanted;
}

void EngineHost::setRouteAmount (int ms, int md, float amount) noexcept
{
    if (ms < 0 || md < 0 || ms >= numMatrixSources || md >= numMatrixDestinations || ! std::isfinite (amount))
        return;

    const int d = routeDestinationTable[md];
    const int s = routeSourceTable[ms];
    if (d < 0 || s < 0)
        return;

    const float a = scaleRouteAmount (d, amount);
    for (int v = 0; v < numVoices; ++v)
        setRouteAmountOnVoice (d, s, routeKeyOffset, a, v);
}

//==============================================================================
const OscillatorModule& EngineHost::getOscillatorModule (int slot, int voice) const noexcept
{
    const int n = slot < 0 || slot > 2 ? 0 : slot;
    return *oscillatorModules[n][isVoice (voice) ? voice : 0];
}

const FilterModule& EngineHost::getFilterModule (int filter, int voice) const noexcept
{
    return *filterModules[filter == 0 ? 0 : 1][isVoice (voice) ? voice : 0];
}

int EngineHost::getRoutingState (int index) const noexcept
{
    return index >= 0 && index < numRoutingStates ? (int) routingStates[index] : 0;
}

int EngineHost::isRouteConnected (int ms, int md) const noexcept
{
    if (ms < 0 || md < 0 || ms >= numMatrixSources || md >= numMatrixDestinations)
        return 0;
    return (int) routeState[ms][md];
}
