// The engine host's sound settings: each one goes to the engine (which keeps its own copy)
// and then to where this instrument makes its sound, the per-voice oscillator and filter
// modules and the routes between them and the engine. Every setter acts on every voice.
//
// They run on the audio thread between blocks and only write fixed fields and slots.
// A non-finite value changes nothing.
#include "engine/EngineHost.h"

#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"
#include "engine/HostIds.h"
#include "engine/SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
    using namespace hostids;
    using Source = hostids::Source;
    using Destination = hostids::Destination;

    constexpr double semitone = 1.059463094;

    // Range choice -> multiplier of the reference frequency.
    constexpr double rangeMultipliers[] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0 };

    // Each voice's detune at full spread, in cents (voices 13-15 as they were tuned by ear).
    constexpr float voiceDetuneOffsets[EngineHost::numVoices] = {
        6.67f, -13.33f, 20.0f, -26.67f, 33.33f, -40.0f, 46.67f, -53.33f,
        60.0f, -66.67f, 73.33f, -80.0f, 86.67f, -93.0f, 33.0f, 100.0f,
    };

    // Routing switches 0-5: the oscillator's level stage and the filter's audio input.
    struct OscillatorRoute { Source source; Destination destination; };
    constexpr OscillatorRoute oscillatorRoutes[6] = {
        { vco1LevelStage, vcf1Audio }, { vco1LevelStage, vcf2Audio }, { vco2LevelStage, vcf1Audio },
        { vco2LevelStage, vcf2Audio }, { vco3LevelStage, vcf1Audio }, { vco3LevelStage, vcf2Audio },
    };

    // Each filter's output into the left and right output amplifiers.
    constexpr Destination amplifierInputs[2][2] = { { leftVcf1, rightVcf1 }, { leftVcf2, rightVcf2 } };

    constexpr Destination pitchInputs[3] = { vco1Pitch, vco2Pitch, vco3Pitch };

    // A full-scale pitch route's reach (the key pitch's, the FM stage's), in semitones.
    constexpr float pitchRouteSemitones = 48.0f;

    bool isSlot (int slot) noexcept { return slot >= 0 && slot <= 2; }
    bool isFinite (double x) noexcept { return std::isfinite (x); }
}

//==============================================================================
void EngineHost::updateOscillatorFrequency (int slot) noexcept
{
    const int n = isSlot (slot) ? slot : 2;
    const double base = oscillatorTune[n] * referenceFrequency * oscillatorRange[n] * masterTuneRatio;

    // The voice detune multiplies the rounded base only when it is not unity, so an
    // undetuned voice gets exactly the common frequency.
    for (int v = 0; v < numVoices; ++v)
    {
        const float f = voiceDetune[v] == 1.0 ? (float) base : (float) (base * voiceDetune[v]);
        oscillatorModules[n][v]->setFrequency (f);
    }
}

void EngineHost::setTune (int slot, double factor) noexcept
{
    if (! isFinite (factor))
        return;
    if (slot == 1)
        keyTrackedTune = factor;
    engine->setOscillatorTune (slot, factor);
    if (! isSlot (slot))
        return;
    oscillatorTune[slot] = factor;
    updateOscillatorFrequency (slot);
}

void EngineHost::setRange (int slot, int choice) noexcept
{
    engine->setOscillatorRange (slot, choice);
    if (! isSlot (slot) || choice < 0 || choice > 5)
        return; // an unknown choice keeps the multiplier it had
    oscillatorRange[slot] = rangeMultipliers[choice];
    updateOscillatorFrequency (slot);
}

void EngineHost::setMasterTune (double semitones) noexcept
{
    if (! isFinite (semitones))
        return;
    engine->setMasterTune (semitones);
    masterTuneRatio = std::pow (semitone, semitones);
    for (int slot = 0; slot < 3; ++slot)
        updateOscillatorFrequency (slot);
}

void EngineHost::setLevel (int slot, double levelDb) noexcept
{
    if (isFinite (levelDb))
        engine->setOscillatorLevel (slot, levelDb);
}

void EngineHost::setOscillatorEnabled (int slot, int on) noexcept
{
    if (! isSlot (slot))
        return;
    for (auto& osc : oscillatorModules[slot])
        osc->setEnabled (on != 0);
}

void EngineHost::setOscillatorWidth (int slot, double width) noexcept
{
    if (! isFinite (width))
        return;
    engine->setOscillatorWidth (slot, width);
    if (! isSlot (slot))
        return;
    for (auto& osc : oscillatorModules[slot])
        osc->setWidth ((float) width);
}

void EngineHost::setWave (int slot, double wave) noexcept
{
    if (! isFinite (wave))
        return;
    engine->setOscillatorWave (slot, wave);
    if (! isSlot (slot))
        return;
    for (auto& osc : oscillatorModules[slot])
    {
        osc->setShapeOffset ((float) wave);
        osc->requestShapeUpdate();
    }
}

void EngineHost::setOscillatorSync (int, int, int) noexcept
{
    // The per-voice oscillators have no sync or retrigger setting; oscillator 2's sync input
    // holds oscillator 1's sync output from the default routes all the same.
}

void EngineHost::setKeyTracking (int keyOff) noexcept
{
    const double factor = keyOff != 0 ? std::pow (std::pow (2.0, 1.0 / 12.0), -3.0) : keyTrackedTune;
    engine->setOscillatorTune (1, factor);
    oscillatorTune[1] = factor;
    updateOscillatorFrequency (1);
    engine->setOscillatorKeyTracking (1, keyOff);

    if (keyOff != 0 && keyTrackingRoute != 0)
    {
        for (int v = 0; v < numVoices; ++v)
            disconnectRoute (vco2Pitch, keyPitch, 0, v);
        keyTrackingRoute = 0;
    }
    else if (keyOff == 0 && keyTrackingRoute == 0)
    {
        // The key pitch is still in use by oscillators 1 and 3 through the use the default
        // routes took, so the use taken here for the pointer is given back at once.
        for (int v = 0; v < numVoices; ++v)
        {
            connectRoute (vco2Pitch, keyPitch, 0, engine->getOutput (keyPitch, v), v, 2);
            engine->releaseOutput (keyPitch, v);
            setRouteAmountOnVoice (vco2Pitch, keyPitch, 0, pitchRouteSemitones, v);
        }
        keyTrackingRoute = 1;
    }
}

void EngineHost::setFmAmount (int mode, double amount) noexcept
{
    if (! isFinite (amount))
        return;
    engine->setFmRouting (mode, amount);
    if (mode != 0 && mode != 1)
        return;

    // Mode 1 into oscillator 1's FM input, mode 0 into its pitch; the other route goes.
    const Destination into = mode == 1 ? vco1Fm : vco1Pitch;
    const Destination other = mode == 1 ? vco1Pitch : vco1Fm;
    uint32_t& intoState = mode == 1 ? fmRouteLinear : fmRoutePitch;
    uint32_t& otherState = mode == 1 ? fmRoutePitch : fmRouteLinear;

    if (intoState == 0)
    {
        for (int v = 0; v < numVoices; ++v)
            connectRoute (into, fmStage, 0, engine->getOutput (fmStage, v), v, 2);
        intoState = 1;
    }
    for (int v = 0; v < numVoices; ++v)
        setRouteAmountOnVoice (into, fmStage, 0, pitchRouteSemitones, v);

    if (otherState != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            disconnectRoute (other, fmStage, 0, v);
            releaseRouteSource (fmStage, v); // one use was taken per voice when it was connected
        }
        otherState = 0;
    }
}

void EngineHost::setPitchBendRange (float semitones) noexcept
{
    if (! std::isfinite (semitones))
        return;
    for (int v = 0; v < numVoices; ++v)
        for (Destination d : pitchInputs)
            setRouteAmountOnVoice (d, pitchBend, 0, semitones, v);
}

void EngineHost::setVoiceMode (int mode, int voiceCount, double spread, double gainMultiplier) noexcept
{
    if (isFinite (gainMultiplier) && gainMultiplier >= 0.0)
        pendingGainMultiplier = gainMultiplier;
    engine->setVoiceMode (mode, voiceCount);

    const double s = isFinite (spread) ? spread : 0.0;
    for (int v = 0; v < numVoices; ++v)
    {
        // The engine's own oscillators take the master tune inside the voice ratio; the
        // modules already have it in their common frequency, so theirs leaves it out.
        const double ratio = std::pow (semitone, (double) voiceDetuneOffsets[v] * s / 100.0);
        engine->setVoiceTuning (v, ratio * masterTuneRatio);

        // The spread detunes the voices that sound one note together; voices that play
        // notes of their own stay in tune (the offsets reach a semitone).
        voiceDetune[v] = voiceCount > 1 ? ratio : 1.0;
    }
    for (int slot = 0; slot < 3; ++slot)
        updateOscillatorFrequency (slot);
}

//==============================================================================
void EngineHost::setFilter (int filter, int type, double cutoffHz, double resonance, double keyTrack,
                            double envAmount, double pan) noexcept
{
    if (! isFinite (cutoffHz) || ! isFinite (resonance) || ! isFinite (keyTrack) || ! isFinite (envAmount) || ! isFinite (pan))
        return;

    const int f = filter == 0 ? 0 : 1;
    (f == 0 ? vcf1BaseCutoff : vcf2BaseCutoff) = cutoffHz;
    engine->setFilter (filter, type, cutoffHz, resonance, keyTrack, envAmount, pan);

    const Destination cutoffInput = filterCutoff (f);
    const Source envelopeStage = filterEnvelopeStage (f);
    for (int v = 0; v < numVoices; ++v)
    {
        filterModules[f][v]->setParameters ((float) cutoffHz, (float) resonance, type, 1.0f);
        setRouteAmountOnVoice (cutoffInput, envelopeStage, 0, (float) envAmountScale, v);
        setRouteAmountOnVoice (cutoffInput, hostids::keyTracking, 0, (float) (keyTrack * keyTrackScale), v);
    }
    engine->setPan (f, pan);
}

void EngineHost::setFilterFollow (int on) noexcept
{
    const uint32_t wanted = on != 0 ? 1u : 0u;
    if (wanted != filterFollow)
    {
        if (wanted != 0)
            followBase = vcf1BaseCutoff;
        filterFollow = wanted;
        restingKnown = false; // the filters' following changes with it
    }
    engine->setFilterFollow (on);
}

//==============================================================================
void EngineHost::connectFilterToAmplifiers (int filter, int v) noexcept
{
    const Source s = filterOutput (filter);
    for (Destination d : amplifierInputs[filter])
    {
        connectRoute (d, s, 0, getRouteSource (s, v), v, 0);
        setRouteAmountOnVoice (d, s, 0, (float) routeAmount, v);
    }
    routingStates[filter == 0 ? filter1ToAmps : filter2ToAmps] = 1;
}

void EngineHost::removeFilterFromAmplifiers (int filter, int v) noexcept
{
    const Source s = filterOutput (filter);
    for (Destination d : amplifierInputs[filter])
    {
        disconnectRoute (d, s, 0, v);
        releaseRouteSource (s, v);
    }
    routingStates[filter == 0 ? filter1ToAmps : filter2ToAmps] = 0;
}

void EngineHost::setOscillatorIntoFilter (int routingSwitch, int on) noexcept
{
    uint32_t& state = routingStates[firstOscillatorRoute + routingSwitch];
    const auto& r = oscillatorRoutes[routingSwitch];

    if (on != 0 && state == 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            connectRoute (r.destination, r.source, 0, engine->getOutput (r.source, v), v, 0);
            setRouteAmountOnVoice (r.destination, r.source, 0, (float) routeAmount, v);
        }
        state = 1;
    }
    else if (on == 0 && state != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            disconnectRoute (r.destination, r.source, 0, v);
            releaseRouteSource (r.source, v);
        }
        state = 0;
    }
}

void EngineHost::setSerialFilters (int on) noexcept
{
    uint32_t& serial = routingStates[filter1IntoFilter2];

    if (on != 0)
    {
        if (routingStates[filter1ToAmps] != 0)
            for (int v = 0; v < numVoices; ++v)
                removeFilterFromAmplifiers (0, v);

        if (serial == 0)
        {
            for (int v = 0; v < numVoices; ++v)
            {
                connectRoute (vcf2Audio, filter1, 0, getRouteSource (filter1, v), v, 0);
                setRouteAmountOnVoice (vcf2Audio, filter1, 0, (float) routeAmount, v);
            }
            serial = 1;
        }
        return;
    }

    if (serial != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            disconnectRoute (vcf2Audio, filter1, 0, v);
            releaseRouteSource (filter1, v);
        }
        serial = 0;
    }
    if (routingStates[filter1ToAmps] == 0)
        for (int v = 0; v < numVoices; ++v)
            connectFilterToAmplifiers (0, v);
}

void EngineHost::updateFilterOutputs() noexcept
{
    auto isOn = [this] (int routingSwitch) { return routingStates[firstOscillatorRoute + routingSwitch] != 0; };
    const bool serial = routingStates[filter1IntoFilter2] != 0;

    // A filter without input is not heard; filter 1 in series is heard through filter 2 only.
    const bool filter2Fed = isOn (1) || isOn (3) || isOn (5) || serial;
    if (filter2Fed && routingStates[filter2ToAmps] == 0)
        for (int v = 0; v < numVoices; ++v)
            connectFilterToAmplifiers (1, v);
    else if (! filter2Fed && routingStates[filter2ToAmps] != 0)
        for (int v = 0; v < numVoices; ++v)
            removeFilterFromAmplifiers (1, v);

    const bool filter1Fed = isOn (0) || isOn (2) || isOn (4);
    if (filter1Fed && ! serial && routingStates[filter1ToAmps] == 0)
        for (int v = 0; v < numVoices; ++v)
            connectFilterToAmplifiers (0, v);
    else if (! filter1Fed && routingStates[filter1ToAmps] != 0)
        for (int v = 0; v < numVoices; ++v)
            removeFilterFromAmplifiers (0, v);
}

void EngineHost::setRouting (int routingSwitch, int on) noexcept
{
    if (routingSwitch >= 0 && routingSwitch <= 5)
        setOscillatorIntoFilter (routingSwitch, on);
    else if (routingSwitch == 6)
        setSerialFilters (on);

    updateFilterOutputs();
}
