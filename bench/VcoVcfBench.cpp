/*
 * Measures what one sample costs in the engine's oscillator and filter, for several settings of
 * each. Every case sets up a new module, connects or requests what it needs, activates it and
 * renders 20,000 blocks inside one measurement. The shared tables are built at the top of each
 * bench and outlive the modules that were prepared with them. One output sample per block goes
 * into a volatile sink.
 */
#include "BenchRegistry.h"

#include "engine/SharedLookupTables.h"
#include "engine/ports/SoundLimits.h"
#include "engine/vco-vcf/VcfModule.h"
#include "engine/vco-vcf/VcoModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Cost per sample of the engine's own oscillator and filter when they are connected (the
// shipped module selection leaves them unconnected, so these costs are what the engine's own
// module set would pay per voice).

namespace
{
    constexpr int kBlock = soundlimits::kEngineBlock;
    constexpr float kRate = 44100.0f;

    // Spreads the measured time over all rendered samples: 0.088 s for 20,000 blocks of 44 samples
    // is 100 ns per sample.
    double nanosecondsPerSample (double seconds, int blocks) { return seconds * 1e9 / ((double) blocks * kBlock); }
}

KOLVO_BENCH (benchVcoConnected, "engine oscillator: connected mix output")
{
    SharedLookupTables tables;
    struct Case { const char* name; float hz; int morph; float offset; };
    const Case kCases[] {
        { "saw+pwm+tri+sine, 110 Hz", 110.0f, 0, 0.0f },
        { "saw+pwm+tri+sine, 1760 Hz", 1760.0f, 0, 0.0f },
        { "saw+pwm+tri+sine, 7040 Hz", 7040.0f, 0, 0.0f },
        { "morph halfway saw/pwm, 440 Hz", 440.0f, 1, 0.1667f },
    };
    for (const auto& c : kCases)
    {
        VcoModule vco;
        vco.prepare (kRate, 1, SharedLookupTables::getTable (0));
        vco.configure (1, 1, 0, 1, 1, 0, 0, 0, c.morph);
        vco.setWaveOffset (c.offset);
        vco.setWidth (0.3f, 0, 0);
        vco.setDrift (0.01f, 0.01f * 0.0001f);
        vco.setFrequency (c.hz);
        const OutputPort* mix = vco.getOutput (0);
        vco.setActive (1, 0.0);
        constexpr int blocks = 20000;
        // Volatile, so the compiler has to carry out the read of the output and the addition in
        // every block.
        volatile float sink = 0.0f;
        const double s = bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
            {
                vco.render();
                sink = sink + mix->data[0];
            }
        });
        std::printf ("  %-32s %7.1f ns/sample\n", c.name, nanosecondsPerSample (s, blocks));
    }
}

KOLVO_BENCH (benchVcfConnected, "engine filter: connected audio input, per model")
{
    // Declared outside the loop: every filter below is prepared with two of these tables, so they
    // must last through all cases.
    SharedLookupTables tables;
    struct Case { const char* name; int type; int driveBefore; };
    const Case kCases[] {
        { "low-pass 24 (9)", VcfModule::lowPass24, 0 }, { "low-pass 12 (10)", VcfModule::lowPass12, 0 },
        { "high-pass (11)", VcfModule::highPass, 0 }, { "band-pass (12)", VcfModule::bandPass, 0 },
        { "variable-Q band-pass (13)", VcfModule::variableQBandPass, 0 },
        { "low-pass 24, drive before", VcfModule::lowPass24, 1 },
        { "no audio input (cutoff record)", -1, 0 },
    };
    for (const auto& c : kCases)
    {
        VcfModule vcf;
        vcf.prepare (kRate, kBlock, SharedLookupTables::getTable (1), SharedLookupTables::getTable (4));
        // The ports point at these arrays, and the loop below refills them in place before each
        // render, so the connections are made only once.
        float audio[kBlock], cutoff[kBlock];
        OutputPort src, ctl;
        src.data = src.buffer = audio;
        ctl.data = ctl.buffer = cutoff;
        // A type of -1 stands for the case without audio: the audio input stays unconnected, while
        // the cutoff input is connected in all cases.
        if (c.type >= 0)
        {
            vcf.connect (VcfModule::inAudio, &src, 1, 0, 0);
            vcf.setAmount (1, VcfModule::inAudio, 1.0f);
        }
        vcf.connect (VcfModule::inCutoff, &ctl, 2, 0, 0);
        vcf.setAmount (2, VcfModule::inCutoff, 1.0f);
        // The -1 is only a marker of this bench and must not reach the filter, so that case runs
        // with the 24 dB low-pass type instead.
        vcf.setParameters (1200.0f, 3.0f, c.type >= 0 ? c.type : VcfModule::lowPass24, 1.0f, 0.3f, c.driveBefore);
        const OutputPort* out = vcf.getOutput (0);
        vcf.setActive (1);
        // The test signal is made beforehand: a tone and a slow cutoff sweep, one block apart.
        constexpr int blocks = 20000, patterns = 256;
        // Static keeps about 90 kB off the stack. Every case writes the same values again, so no
        // case depends on the one before.
        static float tone[patterns][kBlock], sweep[patterns][kBlock];
        for (int b = 0; b < patterns; ++b)
            for (int i = 0; i < kBlock; ++i)
            {
                // The sample index runs on across blocks, so neighbouring patterns join without a
                // step. Over 11,264 samples the sweep's phase reaches only 5.63, short of a full
                // 6.28 cycle, so both signals jump when b wraps round to pattern 0.
                const double phase = 0.05 * (b * kBlock + i);
                tone[b][i] = (float) (0.3 * std::sin (phase));
                sweep[b][i] = (float) (12.0 * std::sin (phase * 0.01));
            }
        volatile float sink = 0.0f;
        const double s = bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
            {
                // Copied within the measured time: the two block copies are part of the printed
                // cost, but the sines are not.
                std::copy (tone[b % patterns], tone[b % patterns] + kBlock, audio);
                std::copy (sweep[b % patterns], sweep[b % patterns] + kBlock, cutoff);
                vcf.render();
                sink = sink + out->data[0];
            }
        });
        std::printf ("  %-32s %7.1f ns/sample\n", c.name, nanosecondsPerSample (s, blocks));
    }
}
