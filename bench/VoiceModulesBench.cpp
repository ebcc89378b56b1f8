/*
 * Measures the oscillator and filter modules one at a time and then works out from those figures
 * what 16 voices would cost. timeOscillator and timeFilter build a module with its sources, render
 * kBlocks blocks and return the seconds; fastestOf3 repeats them and report turns seconds into ns
 * per sample and a share of a core. The bench also times building and preparing a full set of
 * modules and adds up their memory.
 */
#include "BenchRegistry.h"
#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = OscillatorModule::kBlockSize;
    constexpr int kBlocks = 20000; // about 20 s of audio per measurement

    // A constant source with its own samples. The port points into the object itself, so a
    // BenchSource must stay where it is and outlive the rendering of the module it is connected
    // to.
    struct BenchSource
    {
        explicit BenchSource (int rate, float value)
        {
            port.rate = rate;
            port.data = block;
            for (auto& v : block)
                v = value;
        }
        // The loops below write kBlock samples into it, so 64 must not be smaller than kBlock.
        float block[64] {};
        OutputPort port;
    };

    /** Fastest of three runs: the machine may be busy with other work. */
    template <typename Fn>
    double fastestOf3 (Fn&& run)
    {
        double best = run();
        for (int i = 0; i < 2; ++i)
            best = std::fmin (best, run());
        return best;
    }

    // Expects the seconds for exactly kBlocks blocks, since it divides by that many samples. A sum
    // of several modules' times may be passed as well and then gives their joint cost per sample.
    void report (const char* what, double seconds)
    {
        const double samples = (double) kBlocks * kBlock;
        const double nsPerSample = seconds * 1.0e9 / samples;
        // 10 ns per sample at 44,100 samples a second is 441,000 ns of each second, or 0.044 %.
        // The 96 kHz share scales the same measured cost; nothing is rendered at 96 kHz.
        const double share44 = nsPerSample * 44100.0 / 1.0e9 * 100.0;
        const double share96 = nsPerSample * 96000.0 / 1.0e9 * 100.0;
        std::printf ("%-58s %6.1f ns/sample  %6.3f %% of a core at 44.1 kHz, %6.3f %% at 96 kHz\n",
                     what, nsPerSample, share44, share96);
    }

    /** An oscillator as the default patch runs it: key pitch and pitch bend on the pitch input. */
    double timeOscillator (float wave, bool perSamplePitch, bool fm)
    {
        OscillatorModule osc;
        osc.prepare (kRate, 512, 1);
        osc.acquireOutput (OscillatorModule::outputSignal);
        osc.setFrequency (261.62f);
        osc.setWidth (0.5f);
        osc.setShapeOffset (wave);
        osc.requestShapeUpdate();

        // The sources live as long as the render loop, because the module is connected to their
        // ports by pointer.
        BenchSource key (ports::ratePerBlock, 0.1875f), bend (ports::ratePerBlock, 0.0f);
        BenchSource lfo (ports::ratePerSample, 0.0f), fmSource (ports::ratePerSample, 0.0f);
        osc.connect (OscillatorModule::portPitch, &key.port, 12, 2, 0);
        osc.setConnectionAmount (12, OscillatorModule::portPitch, 48.0f);
        osc.connect (OscillatorModule::portPitch, &bend.port, 17, 2, 0);
        osc.setConnectionAmount (17, OscillatorModule::portPitch, 12.0f);
        // Adds a third source to the pitch input beside the two per-block ones, this one with a
        // value for every sample.
        if (perSamplePitch)
        {
            osc.connect (OscillatorModule::portPitch, &lfo.port, 25, 2, 0);
            osc.setConnectionAmount (25, OscillatorModule::portPitch, 1.0f);
        }
        if (fm)
        {
            osc.connect (OscillatorModule::portFm, &fmSource.port, 22, 2, 0);
            osc.setConnectionAmount (22, OscillatorModule::portFm, 0.1f);
        }

        float sink = 0.0f;
        // Counts samples across blocks, so the sweeps below carry on from one block to the next
        // instead of restarting.
        int step = 0;
        const double s = bench::secondsFor ([&] {
            for (int b = 0; b < kBlocks; ++b)
            {
                // The input signals are written within the measured time, so the busy cases
                // include that small cost. Both arrays are filled even when just one of them is
                // connected.
                if (perSamplePitch || fm)
                    for (int i = 0; i < kBlock; ++i, ++step)
                    {
                        // A widening sweep keeps the per-sample pitch path busy.
                        lfo.block[i] = (float) (step % 44100) * 0.001f;
                        // Runs from -1.0 up to 0.98 and starts over every 100 samples.
                        fmSource.block[i] = (float) ((step % 100) - 50) * 0.02f;
                    }
                osc.setActive (1);
                osc.render();
                // Adds up one sample per block, at a position that moves with b. The sum is tested
                // after the loop, which keeps the rendering from being optimised away and reveals
                // an infinite or NaN output.
                sink += osc.getSignal()[b % kBlock];
            }
        });
        if (! std::isfinite (sink))
            std::printf ("(non-finite output)\n");
        return s;
    }

    /** A filter fed by one oscillator-rate audio source, with key tracking and an envelope route. */
    double timeFilter (bool perSampleCutoff, bool withAudio = true)
    {
        FilterModule filter;
        filter.prepare (kRate, kBlock);
        filter.acquireOutput();
        filter.setParameters (1200.0f, 0.6f, FilterModule::lowPass, 1.0f);

        BenchSource audio (ports::ratePerSample, 0.0f), key (ports::ratePerBlock, 0.1f), env (ports::ratePerSample, 0.0f);
        // One fixed block of a sine, written once and heard again in every block, so the audio
        // costs no time in the loop.
        for (int i = 0; i < kBlock; ++i)
            audio.block[i] = (float) std::sin (i * 0.3);
        // Without this connection the filter has only its cutoff sources to work on, which is the
        // idle case reported at the end of the bench.
        if (withAudio)
        {
            filter.connect (FilterModule::portAudio, &audio.port, 19, 0, 0);
            filter.setConnectionAmount (19, FilterModule::portAudio, 1.0f);
        }
        filter.connect (FilterModule::portCutoff, &key.port, 27, 2, 0);
        filter.setConnectionAmount (27, FilterModule::portCutoff, 48.0f);
        if (perSampleCutoff)
        {
            filter.connect (FilterModule::portCutoff, &env.port, 28, 1, 0);
            filter.setConnectionAmount (28, FilterModule::portCutoff, 24.0f);
        }

        float sink = 0.0f;
        const double s = bench::secondsFor ([&] {
            for (int b = 0; b < kBlocks; ++b)
            {
                // A ramp from 0 to 0.995 in steps of 0.005; each block starts one step further on
                // than the last, so the cutoff input differs from block to block.
                if (perSampleCutoff)
                    for (int i = 0; i < kBlock; ++i)
                        env.block[i] = (float) ((b + i) % 200) * 0.005f;
                filter.setActive (1);
                filter.process();
                sink += filter.getSignal()[b % kBlock];
            }
        });
        if (! std::isfinite (sink))
            std::printf ("(non-finite output)\n");
        return s;
    }
}

KOLVO_BENCH (benchVoiceModules, "per-voice oscillator and filter modules")
{
    {
        // As the engine host builds them: 48 oscillator and 32 filter modules, then prepare.
        std::vector<std::unique_ptr<OscillatorModule>> oscillators;
        std::vector<std::unique_ptr<FilterModule>> filters;
        // Building and preparing are measured together. The vectors start empty, so their growth
        // is included.
        const double setUp = bench::secondsFor ([&] {
            for (int i = 0; i < 48; ++i)
                oscillators.push_back (std::make_unique<OscillatorModule>());
            for (int i = 0; i < 32; ++i)
                filters.push_back (std::make_unique<FilterModule>());
            // The last argument runs 1, 2, 3, 1 and so on, which gives each of the three numbers
            // to 16 of the 48 oscillators.
            for (int i = 0; i < 48; ++i)
                oscillators[(size_t) i]->prepare (kRate, 512, i % 3 + 1);
            for (auto& f : filters)
                f->prepare (kRate, kBlock);
        });
        size_t bytes = 0;
        for (auto& o : oscillators)
            bytes += o->memoryBytes();
        for (auto& f : filters)
            bytes += f->memoryBytes();
        // Megabytes here are millions of bytes, not 1,048,576.
        std::printf ("48 oscillator + 32 filter modules: %.1f ms to build and prepare, %.2f MB\n",
                     setUp * 1000.0, (double) bytes / 1.0e6);
    }

    // Kept in a variable because the 16-voice estimate below needs it as well as the report.
    const double oscSaw = fastestOf3 ([] { return timeOscillator (0.0f, false, false); });
    report ("oscillator, saw, key pitch + bend", oscSaw);
    report ("oscillator, wave 0.5 (PWM + triangle)", fastestOf3 ([] { return timeOscillator (0.5f, false, false); }));
    report ("oscillator, sine", fastestOf3 ([] { return timeOscillator (1.0f, false, false); }));
    const double oscBusy = fastestOf3 ([] { return timeOscillator (0.0f, true, true); });
    report ("oscillator, saw, per-sample pitch and FM", oscBusy);

    report ("filter, one-value cutoff modulation", fastestOf3 ([] { return timeFilter (false); }));
    const double filterEnvelope = fastestOf3 ([] { return timeFilter (true); });
    report ("filter, per-sample cutoff modulation (envelope)", filterEnvelope);
    // The cutoff still changes with every sample here; only the audio connection is left out.
    const double filterIdle = fastestOf3 ([] { return timeFilter (true, false); });
    report ("filter without audio input (cutoff record only)", filterIdle);

    // The modules' share of the instrument's budget, all 16 voices sounding.
    report ("16 voices, default patch (filter 2 without input)", 16.0 * (3.0 * oscSaw + filterEnvelope + filterIdle));
    // An estimate from single-module times, not a rendering of 80 modules at once. With 20 ns for
    // the oscillator and 10 ns for the filter it is 16 * (60 + 20) = 1,280 ns per sample, 5.64 %
    // of a core at 44.1 kHz.
    report ("16 voices, every module busy", 16.0 * (3.0 * oscBusy + 2.0 * filterEnvelope));
}
