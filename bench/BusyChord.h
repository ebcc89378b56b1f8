#pragma once

// Patches that keep every section of the engine busy, shared by the speed figures and the
// output fingerprint (which must not move when a change is meant to leave the sound alone).
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"

#include <cstdint>

namespace busychord
{
    /** Every section at work: three oscillators with moving shapes into both filters
        (filter 2 following filter 1), FM, all envelopes, both LFOs routed, noise on. */
    inline void sendBusyPatch (EngineHost& host)
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            host.setRange (slot, 3);
            host.setTune (slot, 1.0 + 0.003 * slot);
            host.setOscillatorWidth (slot, 0.3);
            host.setWave (slot, 0.2 + 0.3 * slot);
            host.setLevel (slot, -3.0);
            host.setOscillatorEnabled (slot, 1);
        }
        host.setMasterTune (0.0);
        host.setPitchBendRange (2.0f);
        host.setKeyTracking (0);
        host.setFmAmount (1, 0.1);
        for (int s = 0; s < 6; ++s)
            host.setRouting (s, 1);
        host.setFilter (0, 0, 1200.0, 0.4, 0.5, 0.5, -0.3);
        host.setFilter (1, 1, 2500.0, 0.3, 0.5, 0.5, 0.3);
        host.setFilterFollow (1);
        host.setVoiceMode (3, 1, 0.5, 1.0);

        SynthEngine& engine = host.getEngine();
        for (int e = 0; e < 3; ++e)
            for (int v = 0; v < EngineHost::numVoices; ++v)
                engine.setEnvelope (e, v, 20.0, 300.0, 0.6, 400.0, 0);
        engine.setLfo (0, 1, 6.0, 0.0, 0, 1.0, 0, 0);
        engine.setLfo (1, 0, 1.4, 0.0, 0, 1.0, 0, 0);
        engine.setLfoShape (0, 1.0);
        engine.setLfoShape (1, 1.0);
        engine.setNoise (1, 8000.0, 0.707, 200.0, 0.707, -18.0, 0.0);

        // Matrix routes: LFO 1 -> VCO1 Tune, LFO 2 -> VCF1 Freq, EG3 -> VCO2 Width, wheel -> VCF2 Freq.
        using namespace matrixids;
        host.updateRoute (lfo1, vco1Pitch, 0.05f, 1);
        host.updateRoute (lfo2, vcf1Cutoff, 0.2f, 1);
        host.updateRoute (envelope3, vco2Width, 0.3f, 1);
        host.updateRoute (modWheel, vcf2Cutoff, 0.2f, 1);
    }

    /** The other paths: pure waves, a deep per-sample pitch sweep, the other FM mode, high-pass
        and notch filters in series, a resonant cutoff swept by an envelope, pink noise. */
    inline void sendSweepPatch (EngineHost& host)
    {
        sendBusyPatch (host);
        const double waves[3] = { 0.0, 1.0 / 3.0, 1.0 };
        for (int slot = 0; slot < 3; ++slot)
        {
            host.setWave (slot, waves[slot]);
            host.setRange (slot, 2 + slot);
            host.setOscillatorWidth (slot, 0.05 + 0.4 * slot);
        }
        host.setFmAmount (2, 0.3);
        host.setFilterFollow (0);
        host.setRouting (6, 1);
        host.setFilter (0, 2, 400.0, 0.9, 1.0, 0.8, 0.0);
        host.setFilter (1, 3, 3000.0, 0.6, 0.0, -0.5, 0.0);
        SynthEngine& engine = host.getEngine();
        engine.setNoise (2, 3000.0, 1.2, 80.0, 0.5, -12.0, 0.2);
        engine.setLfo (0, 2, 9.0, 0.0, 0, 1.0, 0, 0);

        using namespace matrixids;
        host.updateRoute (lfo1, vco1Pitch, 0.9f, 1);         // a deep LFO 1 -> VCO1 Tune: followed sample by sample
        host.updateRoute (lfo2, vco1Wave, 0.6f, 1);          // LFO 2 -> VCO1 Wave
        host.updateRoute (envelope2, vcf1Cutoff, 0.7f, 1);   // EG2 -> VCF1 Freq
        host.updateRoute (accent, vcf1Resonance, 0.5f, 1);   // the arpeggiator's accent -> VCF1 resonance
    }

    inline void playChord (EngineHost& host)
    {
        for (int k = 0; k < EngineHost::numVoices; ++k)
        {
            const uint8_t on[4] = { 0x90, (uint8_t) (40 + 3 * k), 100, 0 };
            host.handleMidiMessage (on, 0);
        }
        const uint8_t wheel[4] = { 0xB0, 1, 64, 0 };
        host.handleMidiMessage (wheel, 0);
    }
}
