/*
 * Fixes the numbers of two id spaces as compile-time constants: route ends in hostids and matrix
 * connections in matrixids. The same name usually has a different number in each, for example
 * keyPitch is 12 as a host source and 6 as a matrix source, so going from one to the other takes a
 * lookup by name, not a cast or an offset. Each namespace has its own Source and Destination enum
 * types, so an id of one space passed where the other's is expected does not compile.
 */
#pragma once

#include "engine/IndexSpaces.h"

// The engine host's route ends: the sources and destinations its setters and the modulation
// matrix connect (SynthEngine translates them into the engine's output and port ids; the
// host's own oscillator and filter modules serve some of them itself).
namespace hostids
{
    // Each count is the highest id plus one, so a table of this size can be indexed with any id
    // below. A new id at the end must raise its count.
    constexpr int numSources = 30;
    constexpr int numDestinations = 61;

    // Number 18 has no name here, yet it still lies inside the range that numSources covers, so a
    // table over the sources has an entry for it.
    constexpr Source voiceLeft { 0 }, voiceRight { 1 },
        envelope1 { 2 }, envelope2 { 3 }, envelope3 { 4 },
        oscillator1 { 5 }, oscillator2 { 6 }, oscillator3 { 7 },
        oscillator1Sync { 8 }, oscillator2Sync { 9 },
        filter1 { 10 }, filter2 { 11 },
        keyPitch { 12 }, velocity { 13 }, pressure { 14 }, modWheel { 15 }, expression { 16 }, pitchBend { 17 },
        vco1LevelStage { 19 }, vco2LevelStage { 20 }, vco3LevelStage { 21 }, fmStage { 22 },
        noise { 23 }, accent { 24 }, lfo1 { 25 }, lfo2 { 26 },
        keyTracking { 27 }, // the key pitch without glide
        vcf1EnvelopeStage { 28 }, vcf2EnvelopeStage { 29 };

    // The order within a group is not uniform, so derive no id by adding an oscillator number: the
    // level audio inputs run VCO1, VCO3, VCO2 (23, 24, 25), while their controls run 1, 2, 3 (33
    // to 35). VCO2 has no FM input and VCO3 only pitch and reset.
    constexpr Destination vcf1Audio { 0 }, vcf1Cutoff { 1 }, vcf1Resonance { 2 }, vcf1EnvelopeControl { 3 },
        vcf2Audio { 4 }, vcf2Cutoff { 5 }, vcf2Resonance { 6 }, vcf2EnvelopeControl { 7 },
        vco1Pitch { 8 }, vco1Fm { 9 }, vco1Width { 10 }, vco1Wave { 11 }, vco1Amplitude { 12 }, vco1Sync { 13 }, vco1Reset { 14 },
        vco2Pitch { 15 }, vco2Width { 16 }, vco2Wave { 17 }, vco2Amplitude { 18 }, vco2Sync { 19 }, vco2Reset { 20 },
        vco3Pitch { 21 }, vco3Reset { 22 },
        vco1LevelAudio { 23 }, vco3LevelAudio { 24 }, vco2LevelAudio { 25 }, fmStageAudio { 26 },
        leftVcf1 { 27 }, leftVcf2 { 28 }, leftNoise { 29 }, rightVcf1 { 30 }, rightVcf2 { 31 }, rightNoise { 32 },
        vco1LevelControl { 33 }, vco2LevelControl { 34 }, vco3LevelControl { 35 }, noiseLevelControl { 36 },
        vcf1EnvelopeAudio { 37 }, vcf2EnvelopeAudio { 38 },
        vcf1Pan { 39 }, vcf2Pan { 40 }, noisePan { 41 }, outputLevel { 42 },
        lfo1Amplitude { 43 }, lfo2Amplitude { 44 }, noiseLowPass { 45 }, noiseHighPass { 46 }, fmStageControl { 47 },
        envelope1Amplitude { 48 }, envelope2Amplitude { 49 }, envelope3Amplitude { 50 },
        lfo1Rate { 51 }, lfo2Rate { 52 }, noiseLowPassResonance { 53 }, noiseHighPassResonance { 54 },
        envelope1Attack { 55 }, envelope2Attack { 56 }, envelope3Attack { 57 },
        envelope1Decay { 58 }, envelope2Decay { 59 }, envelope3Decay { 60 };

    /** The filters' ends by filter number. */
    constexpr Source filterOutput (int f) noexcept { return f == 0 ? filter1 : filter2; }
    // Filters count from 0 here, and any number other than 0 selects filter 2.
    constexpr Destination filterAudio (int f) noexcept { return f == 0 ? vcf1Audio : vcf2Audio; }
    constexpr Destination filterCutoff (int f) noexcept { return f == 0 ? vcf1Cutoff : vcf2Cutoff; }
    constexpr Source filterEnvelopeStage (int f) noexcept { return f == 0 ? vcf1EnvelopeStage : vcf2EnvelopeStage; }
}

// The modulation matrix's connections: what a matrix source reads and a matrix destination
// moves (EngineHost turns them into route ends; the processor's modulation names map onto
// them).
namespace matrixids
{
    // Both counts include entry 0, which stands for no connection.
    constexpr int numSources = 18;
    constexpr int numDestinations = 44;

    constexpr Source none { 0 }, envelope1 { 1 }, envelope2 { 2 }, envelope3 { 3 }, velocity { 4 }, pressure { 5 },
        keyPitch { 6 }, modWheel { 7 }, expression { 8 }, pitchBend { 9 },
        oscillator1 { 10 }, oscillator2 { 11 }, oscillator3 { 12 }, noise { 13 }, lfo1 { 14 }, accent { 15 },
        lfo2 { 16 }, keyTracking { 17 };

    // Resonance shows why numbers cannot be carried over by offset: the noise high-pass comes
    // before the low-pass here (34, 35) but after it in hostids (54, 53).
    constexpr Destination noDestination { 0 },
        vco1Pitch { 1 }, vco1Width { 2 }, vco1Wave { 3 }, vco1Level { 4 },
        vco2Pitch { 5 }, vco2Width { 6 }, vco2Wave { 7 }, vco2Level { 8 }, vco3Level { 9 }, noiseLevel { 10 },
        vcf1Cutoff { 11 }, vcf1Resonance { 12 }, vcf2Cutoff { 13 }, vcf2Resonance { 14 }, vco1Fm { 15 },
        vcf1Pan { 16 }, vcf2Pan { 17 }, noisePan { 18 }, outputLevel { 19 }, vco1Amplitude { 20 }, vco2Amplitude { 21 },
        lfo1Amplitude { 22 }, lfo2Amplitude { 23 }, noiseLowPass { 24 }, noiseHighPass { 25 }, fmAmount { 26 },
        envelope1Amplitude { 27 }, envelope2Amplitude { 28 }, envelope3Amplitude { 29 },
        vcf1EnvelopeAmount { 30 }, vcf2EnvelopeAmount { 31 }, lfo1Rate { 32 }, lfo2Rate { 33 },
        noiseHighPassResonance { 34 }, noiseLowPassResonance { 35 },
        envelope1Attack { 36 }, envelope2Attack { 37 }, envelope3Attack { 38 }, vco3Pitch { 39 },
        envelope1Decay { 40 }, envelope2Decay { 41 }, envelope3Decay { 42 }, vcf1Audio { 43 };
}
