#include "engine/SynthEngineImpl.h"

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
        int source;       // output id; one use per step
        int targets[5];
        int numTargets;
        int mode;
        Amount amountKind;
        float amount;
        Word word;
    };

    constexpr PatchStep kDefaultPatch[] {
        { Guard::always, 107, { 217, 229, 241, 295, 300 }, 5, 0, Amount::none, 0.0f, Word::none },     // gate
        { Guard::always, 106, { 218, 230, 242 }, 3, 0, Amount::none, 0.0f, Word::none },               // trigger
        { Guard::always, 65, { 137, 144 }, 2, 1, Amount::fixed, 1.0f, Word::none },                          // EG1 into both amps
        { Guard::oscillators, 110, { 0, 11, 21 }, 3, 0, Amount::fixed, 48.0f, Word::vco2KeyPitch },          // key pitch
        { Guard::oscillators, 91, { 0, 11, 21 }, 3, 0, Amount::fixed, 12.0f, Word::none },                   // pitch bend
        { Guard::filters, 70, { 90 }, 1, 1, Amount::fixed, 1.0f, Word::none },                               // EG2 into stage 3
        { Guard::filters, 45, { 329 }, 1, 1, Amount::envelopeScale, 0.0f, Word::none },                   // stage 3 into VCF1 cutoff
        { Guard::filters, 70, { 93 }, 1, 1, Amount::fixed, 1.0f, Word::none },                               // EG2 into stage 4
        { Guard::filters, 46, { 333 }, 1, 1, Amount::envelopeScale, 0.0f, Word::none },                   // stage 4 into VCF2 cutoff
        { Guard::filters, 111, { 329, 333 }, 2, 0, Amount::keyTrackScale, 0.0f, Word::none },              // key tracking
        { Guard::oscillators, 0, { 96 }, 1, 0, Amount::fixed, 1.0f, Word::none },                            // VCO1 into stage 5
        { Guard::oscillators, 12, { 99 }, 1, 0, Amount::fixed, 1.0f, Word::none },                           // VCO3 into stage 6
        { Guard::oscillators, 5, { 17 }, 1, 0, Amount::none, 0.0f, Word::none },                       // VCO1 sync into VCO2
        { Guard::oscillators, 6, { 81 }, 1, 0, Amount::fixed, 1.0f, Word::none },                            // VCO2 into stage 0
        { Guard::oscillators, 6, { 87 }, 1, 0, Amount::fixed, 1.0f, Word::none },                            // VCO2 into the FM stage
        { Guard::filters, 47, { 328 }, 1, 0, Amount::fixed, 1.0f, Word::gain5Vcf1 },                         // stage 5 into VCF1
        { Guard::filters, 48, { 328 }, 1, 0, Amount::fixed, 1.0f, Word::gain6Vcf1 },                         // stage 6 into VCF1
        { Guard::filters, 42, { 328 }, 1, 0, Amount::fixed, 1.0f, Word::gain0Vcf1 },                         // stage 0 into VCF1
        { Guard::always, 167, { 84 }, 1, 0, Amount::fixed, 1.0f, Word::none },                               // noise into stage 1
        { Guard::filters, 156, { 132, 139 }, 2, 0, Amount::fixed, 1.0f, Word::vcf1IntoAmps },                // VCF1 into both amps
        { Guard::always, 43, { 136, 143 }, 2, 0, Amount::fixed, 1.0f, Word::none },                          // noise stage into both amps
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
            const int port = step.targets[i];
            connect (port, step.source, source, v, step.mode, 0);
            if (step.amountKind == Amount::none)
                continue;
            const float amount = step.amountKind == Amount::envelopeScale ? envAmountScale
                               : step.amountKind == Amount::keyTrackScale ? keyTrackScale
                                                                          : step.amount;
            // Straight to the voice: the engine's fan-out ports are not used here.
            if (port < 361)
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
