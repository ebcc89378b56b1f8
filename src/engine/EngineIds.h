#pragma once

#include "engine/IndexSpaces.h"

// Named ids in the engine's two index spaces: the output ids connections come from and the
// port ids they go to (each voice's layout is in VoicePortMap; the keyboard's outputs and
// the noise source are the engine's own).
namespace engineids
{
    /** An id naming no output or port. */
    constexpr OutputId noOutput { -1 };
    constexpr PortId noPort { -1 };

    /** A voice's gain stages by their use. */
    namespace stage
    {
        constexpr int vco2Level = 0, noise = 1, fm = 2, vcf1Envelope = 3, vcf2Envelope = 4, vco1Level = 5, vco3Level = 6;
    }

    /** The output amplifiers' audio paths. */
    namespace path
    {
        constexpr int vcf1 = 0, vcf2 = 1, noise = 2;
    }

    /** Output ids. */
    namespace out
    {
        constexpr OutputId vcoAudio (int n) noexcept { return OutputId { 6 * n }; }
        constexpr OutputId vcoSync (int n) noexcept { return OutputId { 6 * n + 5 }; }
        constexpr OutputId gainStage (int n) noexcept { return OutputId { 42 + n }; }
        /** An envelope's outputs in the order of EnvelopeModule's: plain, scaled, bipolar, bipolar scaled. */
        constexpr OutputId envelope (int e) noexcept { return OutputId { 65 + 4 * e }; }
        constexpr OutputId envelopeScaled (int e) noexcept { return OutputId { 66 + 4 * e }; }
        constexpr OutputId vcf (int n) noexcept { return OutputId { 156 + n }; }
        /** The voice's output amplifiers: 0 left, 1 right. */
        constexpr OutputId amplifier (int a) noexcept { return OutputId { 55 + a }; }
        /** An LFO's selected wave, summed with its modulation. */
        constexpr OutputId lfo (int l) noexcept { return OutputId { 125 + 5 * l }; }

        // The keyboard's outputs, from 89 to 119.
        constexpr OutputId modWheel { 89 };
        constexpr OutputId modWheelBipolar { 90 };
        constexpr OutputId pitchBend { 91 };
        constexpr OutputId expression { 92 };
        constexpr OutputId sustain { 94 };
        constexpr OutputId voicePressure { 101 };
        constexpr OutputId channelPressure { 105 };
        constexpr OutputId voiceTrigger { 106 };
        constexpr OutputId voiceGate { 107 };
        constexpr OutputId velocity { 108 };
        /** A voice's key pitches 0-3: 0 glides, 1 is the key pitch without glide. */
        constexpr OutputId keyPitches (int k) noexcept { return OutputId { 110 + k }; }
        constexpr OutputId keyPitch = keyPitches (0);
        constexpr OutputId keyTracking = keyPitches (1);
        constexpr OutputId globalTrigger { 114 };
        constexpr OutputId lastKeyPitch { 115 };
        constexpr OutputId lastVelocity { 116 };
        constexpr OutputId globalGate { 117 };
        constexpr OutputId arpeggiatorAccent { 118 };
        constexpr OutputId arpeggiatorAccent2 { 119 };

        constexpr OutputId noise { 167 };

        constexpr OutputId vco2LevelStage = gainStage (stage::vco2Level);
        constexpr OutputId noiseStage = gainStage (stage::noise);
        constexpr OutputId fmStage = gainStage (stage::fm);
        constexpr OutputId vcf1EnvelopeStage = gainStage (stage::vcf1Envelope);
        constexpr OutputId vcf2EnvelopeStage = gainStage (stage::vcf2Envelope);
        constexpr OutputId vco1LevelStage = gainStage (stage::vco1Level);
        constexpr OutputId vco3LevelStage = gainStage (stage::vco3Level);
    }

    /** Port ids. */
    namespace in
    {
        // VCO1 has 11 ids from 0, VCO2 and VCO3 10 each from 11 (only VCO1 takes linear FM).
        constexpr int vcoFirst (int n) noexcept { return n == 0 ? 0 : 11 + 10 * (n - 1); }
        constexpr int vcoSkip (int n) noexcept { return n == 0 ? 1 : 0; }
        constexpr PortId vcoPitch (int n) noexcept { return PortId { vcoFirst (n) }; }
        constexpr PortId vco1LinearFm { 1 };
        constexpr PortId vcoWidth (int n) noexcept { return PortId { vcoFirst (n) + 1 + vcoSkip (n) }; }
        constexpr PortId vcoSync (int n) noexcept { return PortId { vcoFirst (n) + 6 + vcoSkip (n) }; }
        constexpr PortId vcoReset (int n) noexcept { return PortId { vcoFirst (n) + 7 + vcoSkip (n) }; }
        constexpr PortId vcoWave (int n) noexcept { return PortId { vcoFirst (n) + 8 + vcoSkip (n) }; }
        constexpr PortId vcoAmplitude (int n) noexcept { return PortId { vcoFirst (n) + 9 + vcoSkip (n) }; }
        constexpr PortId vco2Sync = vcoSync (1);
        /** A gain stage's signal input, and the control of its level 0. */
        constexpr PortId gainStage (int n) noexcept { return PortId { 81 + 3 * n }; }
        constexpr PortId gainControl (int n) noexcept { return PortId { 80 + 3 * n }; }
        /** Output amplifier a (0 left, 1 right): its audio paths 0-2, their level controls and
            its final level. */
        constexpr PortId amplifierAudio (int a, int path) noexcept { return PortId { 132 + 7 * a + 2 * path }; }
        constexpr PortId amplifierControl (int a, int path) noexcept { return PortId { 131 + 7 * a + 2 * path }; }
        constexpr PortId amplifierLevel (int a) noexcept { return PortId { 137 + 7 * a }; }
        constexpr PortId envelopeGate (int e) noexcept { return PortId { 217 + 12 * e }; }
        constexpr PortId envelopeTrigger (int e) noexcept { return PortId { 218 + 12 * e }; }
        constexpr PortId envelopeAttack (int e) noexcept { return PortId { 222 + 12 * e }; }
        constexpr PortId envelopeDecay (int e) noexcept { return PortId { 223 + 12 * e }; }
        constexpr PortId envelopeLevel (int e) noexcept { return PortId { 228 + 12 * e }; }
        constexpr PortId lfoRate (int l) noexcept { return PortId { 292 + 5 * l }; }
        constexpr PortId lfoDepth (int l) noexcept { return PortId { 293 + 5 * l }; }
        constexpr PortId lfoDelayGate (int l) noexcept { return PortId { 295 + 5 * l }; }
        constexpr PortId lfoRetrigger (int l) noexcept { return PortId { 296 + 5 * l }; }
        constexpr PortId vcfAudio (int n) noexcept { return PortId { 328 + 4 * n }; }
        constexpr PortId vcfCutoff (int n) noexcept { return PortId { 329 + 4 * n }; }
        constexpr PortId vcfResonance (int n) noexcept { return PortId { 330 + 4 * n }; }

        /** Ports from here up are the engine's own, not a voice's. */
        constexpr PortId firstEnginePort { 361 };
        // The noise source's inputs (shared by all voices).
        constexpr PortId noiseLevel { 361 };
        constexpr PortId noiseRate { 362 };
        constexpr PortId noiseLowPassCutoff { 364 };
        constexpr PortId noiseHighPassCutoff { 365 };
        constexpr PortId noiseLowPassResonance { 366 };
        constexpr PortId noiseHighPassResonance { 367 };
        // Fan-out ports, each reaching several voice ports at once.
        constexpr PortId allPitches { 368 };     // the three oscillators' pitch
        constexpr PortId pitches12 { 369 };      // VCO1's and VCO2's pitch
        constexpr PortId wholeOutput { 370 };    // both amplifiers' final level
        constexpr PortId pan (int path) noexcept { return PortId { 371 + path }; } // a path's levels, opposite amounts
        constexpr PortId lastEnginePort = pan (2);
    }
}
