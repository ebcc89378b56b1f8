#pragma once

// Named ids in the engine's two index spaces: the output ids connections come from and the
// port ids they go to (each voice's layout is in VoicePortMap; the keyboard's outputs and
// the noise source are the engine's own).
namespace engineids
{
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
        constexpr int vcoAudio (int n) noexcept { return 6 * n; }
        constexpr int vcoSync (int n) noexcept { return 6 * n + 5; }
        constexpr int gainStage (int n) noexcept { return 42 + n; }
        /** An envelope's outputs in the order of EnvelopeModule's: plain, scaled, bipolar, bipolar scaled. */
        constexpr int envelope (int e) noexcept { return 65 + 4 * e; }
        constexpr int envelopeScaled (int e) noexcept { return 66 + 4 * e; }
        constexpr int vcf (int n) noexcept { return 156 + n; }

        constexpr int pitchBend = 91;
        constexpr int voiceTrigger = 106;
        constexpr int voiceGate = 107;
        constexpr int keyPitch = 110;
        constexpr int keyTracking = 111;
        constexpr int globalTrigger = 114;
        constexpr int noise = 167;

        constexpr int vco2LevelStage = gainStage (stage::vco2Level);
        constexpr int noiseStage = gainStage (stage::noise);
        constexpr int fmStage = gainStage (stage::fm);
        constexpr int vcf1EnvelopeStage = gainStage (stage::vcf1Envelope);
        constexpr int vcf2EnvelopeStage = gainStage (stage::vcf2Envelope);
        constexpr int vco1LevelStage = gainStage (stage::vco1Level);
        constexpr int vco3LevelStage = gainStage (stage::vco3Level);
    }

    /** Port ids. */
    namespace in
    {
        constexpr int vcoPitch (int n) noexcept { return n == 0 ? 0 : 11 + 10 * (n - 1); }
        constexpr int vco1LinearFm = 1;
        constexpr int vco2Sync = 17;
        /** A gain stage's signal input. */
        constexpr int gainStage (int n) noexcept { return 81 + 3 * n; }
        /** Output amplifier a (0 left, 1 right): its audio paths 0-2 and its final level. */
        constexpr int amplifierAudio (int a, int path) noexcept { return 132 + 7 * a + 2 * path; }
        constexpr int amplifierLevel (int a) noexcept { return 137 + 7 * a; }
        constexpr int envelopeGate (int e) noexcept { return 217 + 12 * e; }
        constexpr int envelopeTrigger (int e) noexcept { return 218 + 12 * e; }
        constexpr int lfoRetrigger (int l) noexcept { return 296 + 5 * l; }
        constexpr int lfoDelayGate (int l) noexcept { return 295 + 5 * l; }
        constexpr int vcfAudio (int n) noexcept { return 328 + 4 * n; }
        constexpr int vcfCutoff (int n) noexcept { return 329 + 4 * n; }
        /** Ports from here up are the engine's fan-out ports, not a voice's. */
        constexpr int firstEnginePort = 361;
    }
}
