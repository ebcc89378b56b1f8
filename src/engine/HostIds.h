#pragma once

// The engine host's route ends: the sources and destinations its setters and the modulation
// matrix connect (SynthEngine translates them into the engine's output and port ids; the
// host's own oscillator and filter modules serve some of them itself).
namespace hostids
{
    enum Source : int
    {
        voiceLeft = 0, voiceRight = 1,
        envelope1 = 2, envelope2 = 3, envelope3 = 4,
        oscillator1 = 5, oscillator2 = 6, oscillator3 = 7,
        oscillator1Sync = 8, oscillator2Sync = 9,
        filter1 = 10, filter2 = 11,
        keyPitch = 12, velocity = 13, pressure = 14, modWheel = 15, expression = 16, pitchBend = 17,
        vco1LevelStage = 19, vco2LevelStage = 20, vco3LevelStage = 21, fmStage = 22,
        noise = 23, accent = 24, lfo1 = 25, lfo2 = 26,
        keyTracking = 27, // the key pitch without glide
        vcf1EnvelopeStage = 28, vcf2EnvelopeStage = 29
    };

    enum Destination : int
    {
        vcf1Audio = 0, vcf1Cutoff = 1, vcf1Resonance = 2, vcf1EnvelopeControl = 3,
        vcf2Audio = 4, vcf2Cutoff = 5, vcf2Resonance = 6, vcf2EnvelopeControl = 7,
        vco1Pitch = 8, vco1Fm = 9, vco1Width = 10, vco1Wave = 11, vco1Amplitude = 12, vco1Sync = 13, vco1Reset = 14,
        vco2Pitch = 15, vco2Width = 16, vco2Wave = 17, vco2Amplitude = 18, vco2Sync = 19, vco2Reset = 20,
        vco3Pitch = 21, vco3Reset = 22,
        vco1LevelAudio = 23, vco3LevelAudio = 24, vco2LevelAudio = 25, fmStageAudio = 26,
        leftVcf1 = 27, leftVcf2 = 28, leftNoise = 29, rightVcf1 = 30, rightVcf2 = 31, rightNoise = 32,
        vcf1EnvelopeAudio = 37, vcf2EnvelopeAudio = 38
    };

    /** The filters' ends by filter number. */
    constexpr Source filterOutput (int f) noexcept { return f == 0 ? filter1 : filter2; }
    constexpr Destination filterAudio (int f) noexcept { return f == 0 ? vcf1Audio : vcf2Audio; }
    constexpr Destination filterCutoff (int f) noexcept { return f == 0 ? vcf1Cutoff : vcf2Cutoff; }
    constexpr Source filterEnvelopeStage (int f) noexcept { return f == 0 ? vcf1EnvelopeStage : vcf2EnvelopeStage; }
}
