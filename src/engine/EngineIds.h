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

        constexpr OutputId pitchBend { 91 };
        constexpr OutputId voiceTrigger { 106 };
        constexpr OutputId voiceGate { 107 };
        constexpr OutputId keyPitch { 110 };
        constexpr OutputId keyTracking { 111 };
        constexpr OutputId globalTrigger { 114 };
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
        constexpr PortId vcoPitch (int n) noexcept { return PortId { n == 0 ? 0 : 11 + 10 * (n - 1) }; }
        constexpr PortId vco1LinearFm { 1 };
        constexpr PortId vco2Sync { 17 };
        /** A gain stage's signal input. */
        constexpr PortId gainStage (int n) noexcept { return PortId { 81 + 3 * n }; }
        /** Output amplifier a (0 left, 1 right): its audio paths 0-2 and its final level. */
        constexpr PortId amplifierAudio (int a, int path) noexcept { return PortId { 132 + 7 * a + 2 * path }; }
        constexpr PortId amplifierLevel (int a) noexcept { return PortId { 137 + 7 * a }; }
        constexpr PortId envelopeGate (int e) noexcept { return PortId { 217 + 12 * e }; }
        constexpr PortId envelopeTrigger (int e) noexcept { return PortId { 218 + 12 * e }; }
        constexpr PortId lfoRetrigger (int l) noexcept { return PortId { 296 + 5 * l }; }
        constexpr PortId lfoDelayGate (int l) noexcept { return PortId { 295 + 5 * l }; }
        constexpr PortId vcfAudio (int n) noexcept { return PortId { 328 + 4 * n }; }
        constexpr PortId vcfCutoff (int n) noexcept { return PortId { 329 + 4 * n }; }
        /** Ports from here up are the engine's fan-out ports, not a voice's. */
        constexpr PortId firstEnginePort { 361 };
    }
}
