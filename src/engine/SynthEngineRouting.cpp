/*
 * Adds and removes the audio, pitch and retrigger connections of the voices as the routing
 * settings change. Each setter compares the wanted state with a word in the shared routing record,
 * changes the connections only where they differ, and then updates the word. The words therefore
 * have to match the real connections: changing one without the other makes a later call skip work
 * or repeat it. Setting an oscillator path or the filter link also re-derives which filters reach
 * the amplifiers, so those links follow from the other words.
 */
#include "engine/SynthEngineImpl.h"

#include "engine/EngineIds.h"

#include <cmath>

// Connections that the routing setters add and remove, each kept by its routing word so a
// repeated call never adds a connection twice.

namespace
{
    using namespace engineids;
    constexpr OutputId kGlobalTrigger = out::globalTrigger;
    constexpr OutputId kVoiceTrigger = out::voiceTrigger;
    constexpr PortId kLfo1Retrigger = in::lfoRetrigger (0);
    constexpr PortId kLfo2Retrigger = in::lfoRetrigger (1);
    constexpr OutputId kKeyPitch = out::keyPitch;
    constexpr PortId kVco1Pitch = in::vcoPitch (0);
    constexpr PortId kVco1LinearFm = in::vco1LinearFm;
    constexpr PortId kVco2Pitch = in::vcoPitch (1);
    constexpr OutputId kFmStage = out::fmStage;
    constexpr OutputId kVcf1 = out::vcf (0);
    constexpr OutputId kVcf2 = out::vcf (1);
    constexpr PortId kVcf1Audio = in::vcfAudio (0);
    constexpr PortId kVcf2Audio = in::vcfAudio (1);
    constexpr PortId kAmpLeftVcf1 = in::amplifierAudio (0, 0), kAmpRightVcf1 = in::amplifierAudio (1, 0);
    constexpr PortId kAmpLeftVcf2 = in::amplifierAudio (0, 1), kAmpRightVcf2 = in::amplifierAudio (1, 1);

    struct OscillatorPath { OutputId stage; PortId port; };
    // setRouting cases 0-5: the level stages of VCO1, VCO2 and VCO3 into filter 1 or 2.
    constexpr OscillatorPath kOscillatorPaths[] {
        { out::vco1LevelStage, kVcf1Audio }, { out::vco1LevelStage, kVcf2Audio }, { out::vco2LevelStage, kVcf1Audio },
        { out::vco2LevelStage, kVcf2Audio }, { out::vco3LevelStage, kVcf1Audio }, { out::vco3LevelStage, kVcf2Audio }
    };
}

// The first argument of setRoute picks the step: 1 adds the connection, 2 sets its amount and 0,
// in removeFromAll, takes it away. The amount comes second because it belongs to a connection that
// must already exist.
void SynthEngineImpl::connectOnAll (OutputId outputId, PortId port, float amount) noexcept
{
    setRoute (1, outputId, port, 0.0f, 0, -1, 0, 0);
    setRoute (2, outputId, port, amount, 0, -1, 0, 0);
}

void SynthEngineImpl::removeFromAll (OutputId outputId, PortId port) noexcept
{
    setRoute (0, outputId, port, 0.0f, 0, -1, 0, 0);
}

void SynthEngineImpl::updateLfoRetrigger (int n, bool on, bool mono) noexcept
{
    // Acts only where the wish and the word disagree, so both sources of LFO 2 can be passed
    // through it on every call.
    auto set = [this] (uint32_t& word, OutputId source, PortId port, bool want) {
        if (want && word == 0)
        {
            setRoute (1, source, port, 0.0f, 0, -1, 0, 0);
            word = 1;
        }
        else if (! want && word != 0)
        {
            removeFromAll (source, port);
            word = 0;
        }
    };

    if (n == 0)
    {
        set (routing.lfo1RetrigGlobal, kGlobalTrigger, kLfo1Retrigger, on);
        return;
    }
    // Mono: one shared retrigger from the global trigger; poly: each voice's own trigger.
    set (routing.lfo2RetrigVoice, kVoiceTrigger, kLfo2Retrigger, on && ! mono);
    // With the retrigger on, going from poly to mono clears the voice word in the call above and
    // sets the global one here; with it off, both end at 0.
    set (routing.lfo2RetrigGlobal, kGlobalTrigger, kLfo2Retrigger, on && mono);
}

void SynthEngineImpl::setOscillatorKeyTracking (int, int off) noexcept
{
    if (oscillatorSetFlag != 0)
        return;
    if (off != 0 && routing.vco2KeyPitch != 0)
    {
        for (int v = 0; v < kNumVoices; ++v)
            disconnectOutput (kVco2Pitch, kKeyPitch, 0, v);
        routing.vco2KeyPitch = 0;
    }
    else if (off == 0 && routing.vco2KeyPitch == 0)
    {
        for (int v = 0; v < kNumVoices; ++v)
        {
            connectOutput (kVco2Pitch, kKeyPitch, 0, v, 0, 0);
            // The amount is set voice by voice, right after that voice's connection is made.
            setAmount (kVco2Pitch, kKeyPitch, 0, 48.0f, v);
        }
        routing.vco2KeyPitch = 1;
    }
}

void SynthEngineImpl::setFmRouting (int mode, float amount) noexcept
{
    if (! std::isfinite (amount))
        return;
    // The depth goes to the gain stage before the checks below, so it still changes when the
    // connections themselves are locked or the mode is unknown.
    for (auto& v : voices)
        v.gainStage (2)->setParameter (amount, 0);

    if (oscillatorSetFlag != 0 || (mode != 0 && mode != 1))
        return;

    // Mode 0 leads the FM stage into VCO1's pitch, mode 1 into its linear input. The references
    // let one piece of code serve both directions.
    uint32_t& wanted = mode == 0 ? routing.fmIntoPitch : routing.fmIntoLinear;
    uint32_t& other = mode == 0 ? routing.fmIntoLinear : routing.fmIntoPitch;
    const PortId port = mode == 0 ? kVco1Pitch : kVco1LinearFm;
    const PortId otherPort = mode == 0 ? kVco1LinearFm : kVco1Pitch;

    if (wanted == 0)
    {
        setRoute (1, kFmStage, port, 0.0f, 0, -1, 0, 0);
        wanted = 1;
    }
    setRoute (2, kFmStage, port, 48.0f, 0, -1, 0, 0);
    // The old path goes only after the new one is in place, and only if its word says it exists.
    if (other != 0)
    {
        removeFromAll (kFmStage, otherPort);
        other = 0;
    }
}

void SynthEngineImpl::setRouting (int routeCase, int on) noexcept
{
    const uint32_t flag = on != 0 ? 1u : 0u;

    if (routeCase >= 0 && routeCase <= 5 && routing.oscIntoFilter[routeCase] != flag)
    {
        const auto& path = kOscillatorPaths[routeCase];
        if (flag != 0)
            connectOnAll (path.stage, path.port, routeAmount);
        else
            removeFromAll (path.stage, path.port);
        routing.oscIntoFilter[routeCase] = flag;
    }
    else if (routeCase == 6 && routing.vcf1IntoVcf2 != flag)
    {
        if (flag != 0)
        {
            // In series, filter 1 is heard through filter 2 alone, so its direct links to both
            // amplifiers are taken away first.
            if (routing.vcf1IntoAmps != 0)
            {
                removeFromAll (kVcf1, kAmpLeftVcf1);
                removeFromAll (kVcf1, kAmpRightVcf1);
                routing.vcf1IntoAmps = 0;
            }
            connectOnAll (kVcf1, kVcf2Audio, routeAmount);
        }
        else
        {
            removeFromAll (kVcf1, kVcf2Audio);
            // Leaving series mode gives filter 1 its direct links back; the check at the end
            // removes them again if no oscillator feeds it.
            if (routing.vcf1IntoAmps == 0)
            {
                connectOnAll (kVcf1, kAmpLeftVcf1, 1.0f);
                connectOnAll (kVcf1, kAmpRightVcf1, 1.0f);
                routing.vcf1IntoAmps = 1;
            }
        }
        routing.vcf1IntoVcf2 = flag;
    }

    const auto& w = routing.oscIntoFilter;
    // Odd cases lead into filter 2 and even ones into filter 1. With only case 3 on, filter 2
    // counts as fed and filter 1 does not. The series link counts as a feed even when filter 1 has
    // no oscillator.
    const bool vcf2Fed = w[1] != 0 || w[3] != 0 || w[5] != 0 || routing.vcf1IntoVcf2 != 0;
    if (vcf2Fed && routing.vcf2IntoAmps == 0)
    {
        for (int v = 0; v < kNumVoices; ++v)
            if (const auto* out = voices[v].getOutput (kVcf2))
            {
                voices[v].connect (kAmpLeftVcf2, (uint32_t) idIndex (kVcf2), out, 0, 0);
                voices[v].setAmount (kAmpLeftVcf2, kVcf2, 0, routeAmount);
            }
        connectOnAll (kVcf2, kAmpRightVcf2, routeAmount);
        routing.vcf2IntoAmps = 1;
    }
    else if (! vcf2Fed && routing.vcf2IntoAmps != 0)
    {
        removeFromAll (kVcf2, kAmpLeftVcf2);
        removeFromAll (kVcf2, kAmpRightVcf2);
        routing.vcf2IntoAmps = 0;
    }

    const bool vcf1Fed = w[0] != 0 || w[2] != 0 || w[4] != 0;
    if (! vcf1Fed)
    {
        if (routing.vcf1IntoAmps != 0)
        {
            removeFromAll (kVcf1, kAmpLeftVcf1);
            removeFromAll (kVcf1, kAmpRightVcf1);
            routing.vcf1IntoAmps = 0;
        }
    }
    else if (routing.vcf1IntoVcf2 == 0 && routing.vcf1IntoAmps == 0)
    {
        connectOnAll (kVcf1, kAmpLeftVcf1, 1.0f);
        connectOnAll (kVcf1, kAmpRightVcf1, 1.0f);
        routing.vcf1IntoAmps = 1;
    }
}
