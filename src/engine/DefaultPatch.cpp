#include "engine/SynthEngineImpl.h"

#include "engine/EngineIds.h"

// The fixed signal graph every voice gets at prepare: keyboard gate and trigger into the
// envelopes and LFO gates, key pitch and bend into the oscillators, the oscillators through
// their level stages into filter 1, the envelopes into the amplifiers and (through two gain
// stages) the cutoffs, filter 1 and the noise into the amplifier pair.

namespace
{
    enum class Guard { always, oscillators, filters };

    // Which routing word a step leaves set.
    enum class Word { none, vco2KeyPitch, gain5Vcf1, gain6Vcf1, gain0Vcf1, vcf1IntoAmps };

    // Gate and single-source inputs take no amount; two amounts are the engine's scales.
    enum class Amount { none, fixed, envelopeScale, keyTrackScale };

    struct PatchStep
    {
        Guard guard;
        engineids::OutputId source;   // one use per step
        engineids::PortId targets[5];
        int numTargets;
        int mode;
        Amount amountKind;
        float amount;
        Word word;
    };

    using namespace engineids;

    // The key pitch's and the pitch bend's reach, in semitones.
    constexpr float keyPitchSemitones = 48.0f;
    constexpr float pitchBendSemitones = 12.0f;

    constexpr PatchStep kDefaultPatch[] {
        // gate
        { Guard::always, out::voiceGate, { in::envelopeGate (0), in::envelopeGate (1), in::envelopeGate (2), in::lfoDelayGate (0), in::lfoDelayGate (1) }, 5, 0, Amount::none, 0.0f, Word::none },
        // trigger
        { Guard::always, out::voiceTrigger, { in::envelopeTrigger (0), in::envelopeTrigger (1), in::envelopeTrigger (2) }, 3, 0, Amount::none, 0.0f, Word::none },
        // EG1 into both amps
        { Guard::always, out::envelope (0), { in::amplifierLevel (0), in::amplifierLevel (1) }, 2, 1, Amount::fixed, 1.0f, Word::none },
        // key pitch
        { Guard::oscillators, out::keyPitch, { in::vcoPitch (0), in::vcoPitch (1), in::vcoPitch (2) }, 3, 0, Amount::fixed, keyPitchSemitones, Word::vco2KeyPitch },
        // pitch bend
        { Guard::oscillators, out::pitchBend, { in::vcoPitch (0), in::vcoPitch (1), in::vcoPitch (2) }, 3, 0, Amount::fixed, pitchBendSemitones, Word::none },
        // EG2 into stage 3
        { Guard::filters, out::envelopeScaled (1), { in::gainStage (3) }, 1, 1, Amount::fixed, 1.0f, Word::none },
        // stage 3 into VCF1 cutoff
        { Guard::filters, out::vcf1EnvelopeStage, { in::vcfCutoff (0) }, 1, 1, Amount::envelopeScale, 0.0f, Word::none },
        // EG2 into stage 4
        { Guard::filters, out::envelopeScaled (1), { in::gainStage (4) }, 1, 1, Amount::fixed, 1.0f, Word::none },
        // stage 4 into VCF2 cutoff
        { Guard::filters, out::vcf2EnvelopeStage, { in::vcfCutoff (1) }, 1, 1, Amount::envelopeScale, 0.0f, Word::none },
        // key tracking
        { Guard::filters, out::keyTracking, { in::vcfCutoff (0), in::vcfCutoff (1) }, 2, 0, Amount::keyTrackScale, 0.0f, Word::none },
        // VCO1 into stage 5
        { Guard::oscillators, out::vcoAudio (0), { in::gainStage (5) }, 1, 0, Amount::fixed, 1.0f, Word::none },
        // VCO3 into stage 6
        { Guard::oscillators, out::vcoAudio (2), { in::gainStage (6) }, 1, 0, Amount::fixed, 1.0f, Word::none },
        // VCO1 sync into VCO2
        { Guard::oscillators, out::vcoSync (0), { in::vco2Sync }, 1, 0, Amount::none, 0.0f, Word::none },
        // VCO2 into stage 0
        { Guard::oscillators, out::vcoAudio (1), { in::gainStage (0) }, 1, 0, Amount::fixed, 1.0f, Word::none },
        // VCO2 into the FM stage
        { Guard::oscillators, out::vcoAudio (1), { in::gainStage (2) }, 1, 0, Amount::fixed, 1.0f, Word::none },
        // stage 5 into VCF1
        { Guard::filters, out::vco1LevelStage, { in::vcfAudio (0) }, 1, 0, Amount::fixed, 1.0f, Word::gain5Vcf1 },
        // stage 6 into VCF1
        { Guard::filters, out::vco3LevelStage, { in::vcfAudio (0) }, 1, 0, Amount::fixed, 1.0f, Word::gain6Vcf1 },
        // stage 0 into VCF1
        { Guard::filters, out::vco2LevelStage, { in::vcfAudio (0) }, 1, 0, Amount::fixed, 1.0f, Word::gain0Vcf1 },
        // noise into stage 1
        { Guard::always, out::noise, { in::gainStage (1) }, 1, 0, Amount::fixed, 1.0f, Word::none },
        // VCF1 into both amps
        { Guard::filters, out::vcf (0), { in::amplifierAudio (0, 0), in::amplifierAudio (1, 0) }, 2, 0, Amount::fixed, 1.0f, Word::vcf1IntoAmps },
        // noise stage into both amps
        { Guard::always, out::noiseStage, { in::amplifierAudio (0, 2), in::amplifierAudio (1, 2) }, 2, 0, Amount::fixed, 1.0f, Word::none },
    };
}

void SynthEngineImpl::applyDefaultPatch (int v) noexcept
{
    for (const auto& step : kDefaultPatch)
    {
        if ((step.guard == Guard::oscillators && oscillatorSetFlag != 0)
            || (step.guard == Guard::filters && filterSetFlag != 0))
            continue;

        const auto* source = getOutput (step.source, v);
        for (int i = 0; i < step.numTargets; ++i)
        {
            const auto port = step.targets[i];
            connect (port, idIndex (step.source), source, v, step.mode, 0);
            if (step.amountKind == Amount::none)
                continue;
            const float amount = step.amountKind == Amount::envelopeScale ? envAmountScale
                               : step.amountKind == Amount::keyTrackScale ? keyTrackScale
                                                                          : step.amount;
            // Straight to the voice: the engine's fan-out ports are not used here.
            if (port < in::firstEnginePort)
                voices[v].setAmount (port, step.source, 0, amount);
        }

        switch (step.word)
        {
            case Word::vco2KeyPitch: routing.vco2KeyPitch = 1; break;
            case Word::gain5Vcf1: routing.oscIntoFilter[0] = 1; break;
            case Word::gain0Vcf1: routing.oscIntoFilter[2] = 1; break;
            case Word::gain6Vcf1: routing.oscIntoFilter[4] = 1; break;
            case Word::vcf1IntoAmps: routing.vcf1IntoAmps = 1; break;
            case Word::none: break;
        }
    }
}
