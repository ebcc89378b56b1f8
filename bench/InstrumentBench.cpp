// The whole instrument below the processor: an engine host with 16 voices holding a chord
// and every section busy, its construction time and its resident memory.
#include "BenchRegistry.h"
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr int hostBlock = 512;

    /** Every section at work: three oscillators with moving shapes into both filters
        (filter 2 following filter 1), FM, all envelopes, both LFOs routed, noise on. */
    void sendBusyPatch (EngineHost& host)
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
        host.updateRoute (14, 1, 0.05f, 1);
        host.updateRoute (16, 11, 0.2f, 1);
        host.updateRoute (3, 6, 0.3f, 1);
        host.updateRoute (7, 13, 0.2f, 1);
    }

    void playChord (EngineHost& host)
    {
        for (int k = 0; k < EngineHost::numVoices; ++k)
        {
            const uint8_t on[4] = { 0x90, (uint8_t) (40 + 3 * k), 100, 0 };
            host.handleMidiMessage (on, 0);
        }
        const uint8_t wheel[4] = { 0xB0, 1, 64, 0 };
        host.handleMidiMessage (wheel, 0);
    }

    double chordSeconds (double rate, double audioSeconds, bool withChord = true)
    {
        EngineHost host;
        host.initialise (44100.0);
        host.setSampleRate (rate);
        sendBusyPatch (host);
        if (withChord)
            playChord (host);

        std::vector<double> l (hostBlock), r (hostBlock);
        for (int b = 0; b < 20; ++b) // into the sustain of every voice
            host.processBlock (l.data(), r.data(), true, hostBlock);

        int active = 0;
        for (int v = 0; v < EngineHost::numVoices; ++v)
            active += host.getEngine().isVoiceActive (v) != 0 ? 1 : 0;
        if (withChord && active != EngineHost::numVoices)
            std::printf ("  (only %d voices sounding)\n", active);

        const int blocks = (int) (audioSeconds * rate / hostBlock);
        return bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
                host.processBlock (l.data(), r.data(), true, hostBlock);
        }) * audioSeconds / ((double) blocks * hostBlock / rate);
    }

    long residentKilobytes()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stol (line.substr (6));
        return -1;
    }
}

KOLVO_BENCH (benchInstrumentConstruction, "instrument: engine host construction and resident memory")
{
    // The first instance also builds the shared tables (wavetable bank, lookup tables), unless
    // an earlier bench of the same run has built them already: run "instrument" alone.
    const long before = residentKilobytes();
    std::unique_ptr<EngineHost> first;
    const double firstSeconds = bench::secondsFor ([&] { first = std::make_unique<EngineHost>(); first->initialise (44100.0); });
    const long afterFirst = residentKilobytes();

    constexpr int more = 4;
    std::vector<std::unique_ptr<EngineHost>> others;
    double slowest = 0.0;
    for (int i = 0; i < more; ++i)
    {
        slowest = std::max (slowest, bench::secondsFor ([&] {
            others.push_back (std::make_unique<EngineHost>());
            others.back()->initialise (44100.0);
        }));
    }
    const long afterMore = residentKilobytes();

    std::printf ("  first instance: %.1f ms to construct and initialise, %.1f MB resident (shared tables included)\n",
                 firstSeconds * 1000.0, (double) (afterFirst - before) / 1024.0);
    std::printf ("  further instances: at most %.1f ms each, %.1f MB resident each (targets <= 200 ms, <= 64 MB)\n",
                 slowest * 1000.0, (double) (afterMore - afterFirst) / 1024.0 / more);
}

KOLVO_BENCH (benchInstrumentChord, "instrument: 16 voices holding a chord, every section active")
{
    for (double rate : { 44100.0, 96000.0 })
    {
        double best = 1.0e9;
        for (int run = 0; run < 3; ++run) // fastest of three: the machine is shared
            best = std::min (best, chordSeconds (rate, 5.0));
        const double share = best / 5.0;
        std::printf ("  %6.0f Hz: %.1f %% of one core, real-time factor %.1f (target >= 10)\n",
                     rate, share * 100.0, 1.0 / share);
    }

    // No note: what is left is voice 0's modules (always on), the noise and the output.
    const double idle = std::min (chordSeconds (44100.0, 5.0, false), chordSeconds (44100.0, 5.0, false)) / 5.0;
    std::printf ("  idle at 44100 Hz: %.2f %% of one core\n", idle * 100.0);
}
