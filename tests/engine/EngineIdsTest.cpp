// The named port and output ids land on the module inputs and outputs their names say.
#include "engine/EngineHost.h"
#include "engine/EngineIds.h"
#include "engine/HostIds.h"
#include "engine/SynthEngine.h"
#include "engine/SynthEngineImpl.h"
#include "engine/VoicePortMap.h"
#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/GainModule.h"
#include "engine/modules/LfoModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "engine/vco-vcf/VcfModule.h"
#include "engine/vco-vcf/VcoModule.h"

#include <gtest/gtest.h>

#include <type_traits>

using voiceports::Module;
namespace ids = engineids;

namespace
{
    // One table row: an id and the place in the voice modules it must resolve to. The id type is a
    // parameter, so a table of port ids cannot take an output id by mistake.
    template <typename Id>
    struct Named
    {
        // Printed on failure, as all rows share the same expectation lines.
        const char* name;
        Id id;
        Module module;
        // Counts from zero within the module kind, so VCO3 is instance 2.
        int instance;
        // The input or output number inside that module. It is an input for port ids and an output
        // for output ids, so the same number means different things in the two tables.
        int local;
    };

    // Compares the three parts of a resolved target separately. A failure does not end the test,
    // so a wrong row shows which of module, instance and input or output is off, and the remaining
    // rows still run.
    template <typename Id>
    void expectLandsOn (const voiceports::Target& t, const Named<Id>& c)
    {
        EXPECT_EQ (t.module, c.module) << c.name;
        EXPECT_EQ (t.instance, c.instance) << c.name;
        EXPECT_EQ (t.local, c.local) << c.name;
    }
}

// Resolves port ids through voiceports::input() and compares the result with the modules' own
// constants. Renumbering a module's inputs without adapting the port map therefore fails here, by
// name. The end of the test checks where the voice modules' ids stop.
TEST (EngineIds, PortIdsReachTheInputsTheyName)
{
    // The helpers count from zero. With two arguments the first picks the instance and the second
    // the path: amplifierAudio (1, 2) must give vca, instance 1, audioPath2. For a gain stage the
    // argument is the instance itself, so gainStage (6) must give gain, instance 6, with the audio
    // input as the local number.
    const Named<engineids::PortId> cases[] = {
        { "VCO1 pitch", ids::in::vcoPitch (0), Module::vco, 0, VcoModule::inPitch },
        { "VCO2 pitch", ids::in::vcoPitch (1), Module::vco, 1, VcoModule::inPitch },
        { "VCO3 pitch", ids::in::vcoPitch (2), Module::vco, 2, VcoModule::inPitch },
        { "VCO1 linear FM", ids::in::vco1LinearFm, Module::vco, 0, VcoModule::inFm },
        { "VCO2 sync", ids::in::vco2Sync, Module::vco, 1, VcoModule::inSync },
        { "stage 0 signal", ids::in::gainStage (0), Module::gain, 0, GainModule::audioInput },
        { "stage 6 signal", ids::in::gainStage (6), Module::gain, 6, GainModule::audioInput },
        { "left amp, VCF1 path", ids::in::amplifierAudio (0, 0), Module::vca, 0, OutputVcaModule::audioPath0 },
        { "right amp, VCF2 path", ids::in::amplifierAudio (1, 1), Module::vca, 1, OutputVcaModule::audioPath1 },
        { "right amp, noise path", ids::in::amplifierAudio (1, 2), Module::vca, 1, OutputVcaModule::audioPath2 },
        { "left amp level", ids::in::amplifierLevel (0), Module::vca, 0, OutputVcaModule::controlFinal },
        { "right amp level", ids::in::amplifierLevel (1), Module::vca, 1, OutputVcaModule::controlFinal },
        { "EG1 gate", ids::in::envelopeGate (0), Module::envelope, 0, EnvelopeModule::inGate },
        { "EG3 trigger", ids::in::envelopeTrigger (2), Module::envelope, 2, EnvelopeModule::inTrigger },
        { "LFO1 retrigger", ids::in::lfoRetrigger (0), Module::lfo, 0, LfoModule::inRetrigger },
        { "LFO2 delay gate", ids::in::lfoDelayGate (1), Module::lfo, 1, LfoModule::inDelayGate },
        { "VCF1 audio", ids::in::vcfAudio (0), Module::vcf, 0, VcfModule::inAudio },
        { "VCF2 cutoff", ids::in::vcfCutoff (1), Module::vcf, 1, VcfModule::inCutoff },
        { "VCF1 resonance", ids::in::vcfResonance (0), Module::vcf, 0, VcfModule::inResonance },
        { "VCF2 resonance", ids::in::vcfResonance (1), Module::vcf, 1, VcfModule::inResonance },
        { "VCO1 width", ids::in::vcoWidth (0), Module::vco, 0, VcoModule::inPwm },
        { "VCO2 width", ids::in::vcoWidth (1), Module::vco, 1, VcoModule::inPwm },
        { "VCO1 wave", ids::in::vcoWave (0), Module::vco, 0, VcoModule::inWave },
        { "VCO2 wave", ids::in::vcoWave (1), Module::vco, 1, VcoModule::inWave },
        { "VCO1 amplitude", ids::in::vcoAmplitude (0), Module::vco, 0, VcoModule::inAmplitude },
        { "VCO2 amplitude", ids::in::vcoAmplitude (1), Module::vco, 1, VcoModule::inAmplitude },
        { "VCO1 sync", ids::in::vcoSync (0), Module::vco, 0, VcoModule::inSync },
        { "VCO1 reset", ids::in::vcoReset (0), Module::vco, 0, VcoModule::inReset },
        { "VCO3 reset", ids::in::vcoReset (2), Module::vco, 2, VcoModule::inReset },
        { "stage 3 control", ids::in::gainControl (3), Module::gain, 3, GainModule::controlLevel0 },
        { "stage 5 control", ids::in::gainControl (5), Module::gain, 5, GainModule::controlLevel0 },
        { "left amp, VCF1 level", ids::in::amplifierControl (0, 0), Module::vca, 0, OutputVcaModule::controlPath0 },
        { "right amp, noise level", ids::in::amplifierControl (1, 2), Module::vca, 1, OutputVcaModule::controlPath2 },
        { "EG1 attack", ids::in::envelopeAttack (0), Module::envelope, 0, EnvelopeModule::inAttack },
        { "EG3 decay", ids::in::envelopeDecay (2), Module::envelope, 2, EnvelopeModule::inDecay },
        { "EG2 level", ids::in::envelopeLevel (1), Module::envelope, 1, EnvelopeModule::inLevel },
        { "LFO2 rate", ids::in::lfoRate (1), Module::lfo, 1, LfoModule::inRate },
        { "LFO1 depth", ids::in::lfoDepth (0), Module::lfo, 0, LfoModule::inDepth },
    };
    for (const auto& c : cases)
        expectLandsOn (voiceports::input (c.id), c);
    // The engine's own ports begin exactly where the voice modules' ids end. Adding a voice input
    // means moving both values together, or an id would fall into the wrong group.
    EXPECT_EQ (idIndex (ids::in::firstEnginePort), voiceports::kNumInputIds);
    // These ids must resolve to no voice module at all. The first and last kinds of engine port
    // are covered by noise and lastEnginePort; the message prints the number because these ids
    // have no name in a table.
    for (auto id : { ids::in::noiseLevel, ids::in::noiseRate, ids::in::noiseHighPassResonance, ids::in::allPitches,
                    ids::in::wholeOutput, ids::in::pan (0), ids::in::lastEnginePort })
        EXPECT_FALSE (voiceports::input (id).isValid()) << idIndex (id) << " is the engine's own";
}

// The counterpart for output ids, resolved through voiceports::output(). It uses the same row
// type, but here the local number counts a module's outputs.
TEST (EngineIds, OutputIdsComeFromTheOutputsTheyName)
{
    // Gain stages take their instance from the ids::stage constants, so these rows tie the stage
    // numbering to the output ids. Their local number is 0, as it is for the filters and
    // amplifiers, while an envelope tells its plain output from its scaled one.
    const Named<engineids::OutputId> cases[] = {
        { "VCO1 audio", ids::out::vcoAudio (0), Module::vco, 0, VcoModule::outMix },
        { "VCO3 audio", ids::out::vcoAudio (2), Module::vco, 2, VcoModule::outMix },
        { "VCO1 sync", ids::out::vcoSync (0), Module::vco, 0, VcoModule::outSync },
        { "VCO2 level stage", ids::out::vco2LevelStage, Module::gain, ids::stage::vco2Level, 0 },
        { "FM stage", ids::out::fmStage, Module::gain, ids::stage::fm, 0 },
        { "VCF2 envelope stage", ids::out::vcf2EnvelopeStage, Module::gain, ids::stage::vcf2Envelope, 0 },
        { "VCO3 level stage", ids::out::vco3LevelStage, Module::gain, ids::stage::vco3Level, 0 },
        { "EG1", ids::out::envelope (0), Module::envelope, 0, EnvelopeModule::outEnvelope },
        { "EG2 scaled", ids::out::envelopeScaled (1), Module::envelope, 1, EnvelopeModule::outScaled },
        { "VCF2", ids::out::vcf (1), Module::vcf, 1, 0 },
        { "left amplifier", ids::out::amplifier (0), Module::vca, 0, 0 },
        { "right amplifier", ids::out::amplifier (1), Module::vca, 1, 0 },
        { "LFO1", ids::out::lfo (0), Module::lfo, 0, LfoModule::outSum },
        { "LFO2", ids::out::lfo (1), Module::lfo, 1, LfoModule::outSum },
    };
    for (const auto& c : cases)
        expectLandsOn (voiceports::output (c.id), c);

    // The keyboard's outputs and the noise are the engine's own, not a voice module's.
    for (auto id : { ids::out::pitchBend, ids::out::voiceTrigger, ids::out::voiceGate, ids::out::keyPitch,
                    ids::out::keyTracking, ids::out::globalTrigger, ids::out::noise, ids::out::modWheel,
                    ids::out::expression, ids::out::channelPressure, ids::out::velocity, ids::out::arpeggiatorAccent })
        EXPECT_FALSE (voiceports::output (id).isValid()) << idIndex (id);
}

// Checks the step before the port map: a route end in the host's numbering becomes an engine id,
// which voiceports can then resolve to a module. The comparison is with named ids, so it states
// which signal is meant where a bare number would not.
TEST (EngineIds, HostRouteEndsTranslateToTheEnginesNamedIds)
{
    namespace h = hostids;
    // The envelope row must give the scaled output, envelopeScaled (1), and not the plain envelope
    // (1). VCO3 gives its audio output directly, whereas the level stage rows give the signal
    // behind the oscillator's gain stage.
    const struct { const char* name; h::Source source; engineids::OutputId outputId; } sources[] = {
        { "EG2", h::envelope2, ids::out::envelopeScaled (1) }, { "key pitch", h::keyPitch, ids::out::keyPitch },
        { "pitch bend", h::pitchBend, ids::out::pitchBend }, { "key tracking", h::keyTracking, ids::out::keyTracking },
        { "VCF1", h::filter1, ids::out::vcf (0) }, { "VCO1 level stage", h::vco1LevelStage, ids::out::vco1LevelStage },
        { "VCO2 level stage", h::vco2LevelStage, ids::out::vco2LevelStage }, { "FM stage", h::fmStage, ids::out::fmStage },
        { "noise", h::noise, ids::out::noise }, { "VCF2 envelope stage", h::vcf2EnvelopeStage, ids::out::vcf2EnvelopeStage },
        { "VCO3", h::oscillator3, ids::out::vcoAudio (2) },
    };
    // The name has to be streamed: a failed EXPECT_TRUE shows only the expression, which is the
    // same for each row.
    for (const auto& c : sources)
        EXPECT_TRUE (SynthEngine::outputIdForSource (c.source) == c.outputId) << c.name;

    // Audio destinations of the level stages go to the gain stage's signal input, not to its
    // control. For the amplifiers the side and the path are both translated: rightNoise must
    // become amplifierAudio (1, ids::path::noise).
    const struct { const char* name; h::Destination destination; engineids::PortId port; } destinations[] = {
        { "VCF1 audio", h::vcf1Audio, ids::in::vcfAudio (0) }, { "VCF2 cutoff", h::vcf2Cutoff, ids::in::vcfCutoff (1) },
        { "VCO1 pitch", h::vco1Pitch, ids::in::vcoPitch (0) }, { "VCO1 FM", h::vco1Fm, ids::in::vco1LinearFm },
        { "VCO2 pitch", h::vco2Pitch, ids::in::vcoPitch (1) }, { "VCO2 sync", h::vco2Sync, ids::in::vco2Sync },
        { "VCO3 pitch", h::vco3Pitch, ids::in::vcoPitch (2) },
        { "VCO1 level stage", h::vco1LevelAudio, ids::in::gainStage (ids::stage::vco1Level) },
        { "VCO2 level stage", h::vco2LevelAudio, ids::in::gainStage (ids::stage::vco2Level) },
        { "VCO3 level stage", h::vco3LevelAudio, ids::in::gainStage (ids::stage::vco3Level) },
        { "FM stage", h::fmStageAudio, ids::in::gainStage (ids::stage::fm) },
        { "left amp, VCF1", h::leftVcf1, ids::in::amplifierAudio (0, ids::path::vcf1) },
        { "right amp, VCF2", h::rightVcf2, ids::in::amplifierAudio (1, ids::path::vcf2) },
        { "right amp, noise", h::rightNoise, ids::in::amplifierAudio (1, ids::path::noise) },
        { "VCF2 envelope stage", h::vcf2EnvelopeAudio, ids::in::gainStage (ids::stage::vcf2Envelope) },
    };
    for (const auto& c : destinations)
        EXPECT_TRUE (SynthEngine::portForDestination (c.destination) == c.port) << c.name;
}

// The index spaces are distinct types: a bare number, or an id of another space, does not go
// where an id is meant (these lines are the test: they compile only while that holds).
namespace
{
    // True when F can be called with these argument types, implicit conversions included. For a
    // member function the first argument is the object. Default arguments do not count through a
    // member pointer, so each list must be complete, and overloading one of these functions would
    // make taking its address ambiguous.
    template <typename F, typename... Args>
    constexpr bool takes = std::is_invocable_v<F, Args...>;

    // Covers implicit conversion only; building an id explicitly from a number, as in
    // hostids::Source { 3 }, stays possible.
    static_assert (! std::is_convertible_v<int, matrixids::Source> && ! std::is_convertible_v<hostids::Source, matrixids::Source>);
    // The last part guards the way out as well: an id does not turn into a number by itself, so
    // code that needs one has to call idIndex().
    static_assert (! std::is_convertible_v<matrixids::Destination, hostids::Destination> && ! std::is_convertible_v<hostids::Destination, int>);

    // The accepted form comes first: it pins the argument count, so that the refusals after it can
    // only be due to the id types.
    static_assert (takes<decltype (&EngineHost::updateRoute), EngineHost&, matrixids::Source, matrixids::Destination, float, int>);
    // Same order of source and destination, but from the host's index space.
    static_assert (! takes<decltype (&EngineHost::updateRoute), EngineHost&, hostids::Source, hostids::Destination, float, int>);
    static_assert (! takes<decltype (&EngineHost::updateRoute), EngineHost&, int, int, float, int>);
    // Both ids are from the right space but swapped, which must not compile either.
    static_assert (! takes<decltype (&EngineHost::isRouteConnected), EngineHost&, matrixids::Destination, matrixids::Source>);

    // Here the destination comes before the source, the reverse of updateRoute, and the ids are
    // the host's. With plain integers a mix-up of the two orders would go unnoticed.
    static_assert (takes<decltype (&EngineHost::connectRoute), EngineHost&, hostids::Destination, hostids::Source, int, const OutputPort*, int, int>);
    // Right order, wrong space: matrix ids have to be translated before they reach connectRoute.
    static_assert (! takes<decltype (&EngineHost::connectRoute), EngineHost&, matrixids::Destination, matrixids::Source, int, const OutputPort*, int, int>);
    // Right space, wrong order.
    static_assert (! takes<decltype (&EngineHost::connectRoute), EngineHost&, hostids::Source, hostids::Destination, int, const OutputPort*, int, int>);
    // Outputs are looked up by a host source, so neither a bare number nor a matrix source is
    // accepted.
    static_assert (! takes<decltype (&SynthEngine::getOutput), SynthEngine&, int, int>);
    static_assert (! takes<decltype (&SynthEngine::getOutput), SynthEngine&, matrixids::Source, int>);

    // Ports and outputs are numbered separately, so the same number can stand for an input in one
    // and a signal in the other.
    static_assert (! std::is_convertible_v<engineids::PortId, engineids::OutputId> && ! std::is_convertible_v<int, engineids::PortId>);
    // The receiving port comes first and the output that feeds it second.
    static_assert (takes<decltype (&SynthEngineImpl::setAmount), SynthEngineImpl&, engineids::PortId, engineids::OutputId, int, float, int>);
    static_assert (! takes<decltype (&SynthEngineImpl::setAmount), SynthEngineImpl&, engineids::OutputId, engineids::PortId, int, float, int>);
    // Host ids in the matching positions are refused as well: they must first go through
    // portForDestination() and outputIdForSource().
    static_assert (! takes<decltype (&SynthEngineImpl::setAmount), SynthEngineImpl&, hostids::Destination, hostids::Source, int, float, int>);
    // The engine's own lookup takes output ids only; a port id or a host source in that place
    // would read an unrelated signal.
    static_assert (! takes<decltype (&SynthEngineImpl::getOutput), SynthEngineImpl&, engineids::PortId, int>);
    static_assert (! takes<decltype (&SynthEngineImpl::getOutput), SynthEngineImpl&, hostids::Source, int>);
}
