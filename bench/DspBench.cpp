#include "BenchRegistry.h"
#include "dsp/DspChain.h"
#include "dsp/EffectPart.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    volatile double sink = 0.0;

    double nanosecondsPer (double seconds, double count) { return seconds * 1.0e9 / count; }
}

KOLVO_BENCH (benchOscillatorPart, "DSP: oscillator part, ns per sample (target <= 30)")
{
    DspChain chain (DspChain::oscillatorPart);
    chain.prepare ({ rate, 44, 1 });
    chain.setWidth (0.3f);

    constexpr int samples = 4000000;
    double s, t, n, p, acc = 0.0;

    const double steady = bench::secondsFor ([&]
    {
        for (int i = 0; i < samples; ++i)
        {
            chain.processOscillator (440.0f, s, t, n, p);
            acc += s + t + n + p;
        }
    });

    // A new frequency every sample (a pitch glide): the table choice is made afresh.
    const double gliding = bench::secondsFor ([&]
    {
        for (int i = 0; i < samples; ++i)
        {
            chain.processOscillator (110.0f + (float) (i & 4095), s, t, n, p);
            acc += s + t + n + p;
        }
    });

    sink = acc;
    std::printf ("oscillator part: %.1f ns/sample steady, %.1f ns/sample gliding\n",
                 nanosecondsPer (steady, samples), nanosecondsPer (gliding, samples));
}

KOLVO_BENCH (benchFilterModels, "DSP: filter models, ns per sample (target <= 40)")
{
    const char* names[] = { "transistor ladder", "diode ladder", "OTA cascade", "state-variable", "Sallen-Key" };
    constexpr int samples = 2000000;

    for (int model = 0; model < 5; ++model)
    {
        DspChain chain (DspChain::filterPart);
        chain.prepare ({ rate, 44, 1 });
        chain.setFilterModel (model);
        chain.setFilterResonance (0.6f);
        chain.setFilterCutoff (1200.0f);

        std::vector<double> input (4096);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.3 * std::sin ((double) i * 0.031);

        double acc = 0.0;
        const auto run = [&] (int count)
        {
            for (int i = 0; i < count; ++i)
            {
                double x = input[(size_t) (i & 4095)];
                chain.processFilterSample (x);
                acc += x;
            }
        };

        run ((int) (2 * rate)); // the 10 Hz smoothers settle on the cutoff
        const double steady = bench::secondsFor ([&] { run (samples); });

        // A cutoff that moves every sample: the coefficients are recomputed each time.
        const double moving = bench::secondsFor ([&]
        {
            for (int i = 0; i < samples; ++i)
            {
                chain.setFilterCutoff (800.0f + (float) (i & 1023));
                double x = input[(size_t) (i & 4095)];
                chain.processFilterSample (x);
                acc += x;
            }
        });

        sink = acc;
        std::printf ("%-18s: %.1f ns/sample steady cutoff, %.1f ns/sample moving cutoff\n", names[model],
                     nanosecondsPer (steady, samples), nanosecondsPer (moving, samples));
    }
}

KOLVO_BENCH (benchPlate, "DSP: plate reverb, ns per stereo frame (target <= 250)")
{
    DSPContext context;
    PlateUnit plate (&context);
    plate.prepare ({ rate, 512, 2 });
    plate.setTone (0.64f);
    plate.setDiffusion (70.0f, 65.0f);
    plate.setDamping (6000.0f);
    plate.setSize (0);
    plate.setDecay (60.0f);

    juce::AudioBuffer<double> buffer (2, 512);
    const auto fill = [&] (int block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.2 * std::sin ((block * 512 + i) * (0.02 + 0.01 * c)));
    };

    for (int block = 0; block < 200; ++block) // the delay and cutoff smoothers settle
    {
        fill (block);
        plate.process (buffer);
    }

    constexpr int blocks = 4000;
    double acc = 0.0;
    double seconds = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        fill (block);
        seconds += bench::secondsFor ([&] { plate.process (buffer); });
        acc += buffer.getSample (0, 0);
    }

    sink = acc;
    std::printf ("plate: %.1f ns per stereo frame\n", nanosecondsPer (seconds, blocks * 512.0));
}

KOLVO_BENCH (benchChainMemory, "DSP: memory of one chain of each kind (per-voice target <= 2 MB)")
{
    for (double r : { 44100.0, 96000.0 })
    {
        DspChain oscillator (DspChain::oscillatorPart), filter (DspChain::filterPart), effect (DspChain::effectPart);
        for (auto* chain : { &oscillator, &filter, &effect })
            chain->prepare ({ r, 512, 2 });

        // The wavetables are shared by every oscillator part: each chain counts its share.
        std::printf ("at %.0f Hz: oscillator chain %.2f MB (tables shared by all parts: %.2f MB), filter chain %.1f kB, "
                     "output-stage chain %.2f MB\n",
                     r, (double) oscillator.memoryBytes() / 1048576.0,
                     (double) oscillator.getOscillatorPart()->getBank().memoryBytes() / 1048576.0,
                     (double) filter.memoryBytes() / 1024.0, (double) effect.memoryBytes() / 1048576.0);
    }
}
