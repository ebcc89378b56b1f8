/*
 * Measures the DSP parts on their own: the oscillator part, the filter models, the plate reverb,
 * and the memory held by one chain of each kind. Each timed path prepares its objects outside the
 * timed region, feeds them computed signals, and divides the elapsed time by the samples or frames
 * processed. The block measurements of oscillators and filters keep the fastest of three runs,
 * while the loops with one sample per call and the plate are timed in a single pass.
 */
#include "BenchRegistry.h"
#include "dsp/DspChain.h"
#include "dsp/EffectPart.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    // A write to a volatile must really happen, so storing the summed outputs here obliges the
    // compiler to compute them; otherwise it could drop a measured loop whose results nobody
    // reads.
    volatile double sink = 0.0;

    double nanosecondsPer (double seconds, double count) { return seconds * 1.0e9 / count; }
}

KOLVO_BENCH (benchOscillatorPart, "DSP: oscillator part, ns per sample (target <= 30)")
{
    constexpr int block = 44; // the engine block the oscillator module hands on
    constexpr int blocks = 100000;
    double saw[block], triangle[block], sine[block], pwm[block];
    float steadyHz[block], widths[block];
    for (int i = 0; i < block; ++i)
    {
        steadyHz[i] = 440.0f;
        widths[i] = 0.3f;
    }

    // The fastest of three runs of `blocks` blocks: the machine is shared.
    const auto nsPerSample = [&] (unsigned needed, bool gliding)
    {
        // Set-up stays outside the timed region. The three runs share this chain, so the second
        // and third carry on from the state the one before left.
        DspChain chain (DspChain::oscillatorPart);
        chain.prepare ({ rate, block, 1 });
        float hz[block];
        double best = 1.0e9, acc = 0.0;
        for (int run = 0; run < 3; ++run)
        {
            // When gliding, b * block + i is the running sample number, and its low twelve bits
            // sweep the pitch from 110 Hz to 4205 Hz, 1 Hz per sample, before it drops back.
            // Filling hz happens inside the timed region, so the gliding figure includes it.
            const double seconds = bench::secondsFor ([&]
            {
                for (int b = 0; b < blocks; ++b)
                {
                    // A glide sets a new frequency every sample: the table choice is made afresh.
                    if (gliding)
                        for (int i = 0; i < block; ++i)
                            hz[i] = 110.0f + (float) ((b * block + i) & 4095);
                    chain.processOscillatorBlock (gliding ? hz : steadyHz, widths, block, saw, triangle, sine, pwm, needed);
                    acc += saw[0] + triangle[0] + sine[0] + pwm[0];
                }
            });
            best = std::min (best, seconds);
        }
        sink = acc;
        return nanosecondsPer (best, (double) blocks * block);
    };

    std::printf ("oscillator part, blocks of %d: all waves %.1f ns/sample steady, %.1f gliding; "
                 "saw + PWM %.1f steady; sine alone %.1f steady; none %.1f\n",
                 block, nsPerSample (OscillatorPart::allWaves, false), nsPerSample (OscillatorPart::allWaves, true),
                 nsPerSample (OscillatorPart::sawMask | OscillatorPart::pwmMask, false),
                 nsPerSample (OscillatorPart::sineMask, false), nsPerSample (0, false));

    // At each vector width this processor has (the widest is the default).
    {
        using vectorwidth::Width;
        const Width widest = vectorwidth::widest();
        std::printf ("oscillator part, saw + PWM steady, by vector width:");
        // force returns false for a width the processor lacks, and that width is left out of the
        // printed line. nsPerSample builds its chain after the width has been set.
        for (Width width : { Width::plain, Width::two, Width::four, Width::eight })
            if (vectorwidth::force (width))
                std::printf (" %s %.1f ns/sample;", vectorwidth::nameOf (width),
                             nsPerSample (OscillatorPart::sawMask | OscillatorPart::pwmMask, false));
        std::printf ("\n");
        // The last width forced would otherwise stay in effect, so the widest is set for the
        // measurements below.
        vectorwidth::force (widest);
    }

    // 48 parts (16 voices of three oscillators) on a spread of pitches, two waves each, one
    // block in turn as the engine runs them: the tables compete for the caches.
    {
        constexpr int parts = 48;
        std::vector<std::unique_ptr<DspChain>> chains;
        std::vector<std::vector<float>> hz (parts, std::vector<float> (block));
        const unsigned masks[] = { OscillatorPart::sawMask | OscillatorPart::pwmMask,
                                   OscillatorPart::pwmMask | OscillatorPart::triangleMask,
                                   OscillatorPart::triangleMask | OscillatorPart::sineMask };
        // c % 16 picks the pitch in steps of five semitones from 55 Hz up to about 4186 Hz, and c
        // / 16 raises the second and third sets of sixteen by 12 and 24 cents. Part 17, for
        // example, gets 55 * 2^(5/12 + 0.01), about 73.9 Hz.
        for (int c = 0; c < parts; ++c)
        {
            chains.push_back (std::make_unique<DspChain> (DspChain::oscillatorPart));
            chains.back()->prepare ({ rate, block, 1 });
            for (auto& f : hz[(size_t) c])
                f = 55.0f * std::pow (2.0f, (float) (c % 16) * 5.0f / 12.0f + (float) (c / 16) * 0.01f);
        }
        double best = 1.0e9, acc = 0.0;
        constexpr int chordBlocks = 4000;
        for (int run = 0; run < 3; ++run)
        {
            best = std::min (best, bench::secondsFor ([&]
            {
                for (int b = 0; b < chordBlocks; ++b)
                    for (int c = 0; c < parts; ++c)
                    {
                        chains[(size_t) c]->processOscillatorBlock (hz[(size_t) c].data(), widths, block, saw, triangle, sine,
                                                                    pwm, masks[c % 3]);
                        acc += saw[0] + pwm[0];
                    }
            }));
        }
        sink = acc;
        std::printf ("oscillator part, 48 parts on a chord, two waves each: %.1f ns per part and sample\n",
                     nanosecondsPer (best, (double) chordBlocks * block * parts));

        // The same parts three at a time, as a voice runs its oscillators.
        double out[3][4][block];
        // best is reused, so it must start high again: the figure of the one-at-a-time loop, if
        // lower, would hide this one.
        best = 1.0e9;
        for (int run = 0; run < 3; ++run)
        {
            best = std::min (best, bench::secondsFor ([&]
            {
                for (int b = 0; b < chordBlocks; ++b)
                    for (int c = 0; c < parts; c += 3)
                    {
                        // c advances by three and 48 is a multiple of three, so c + 2 stays inside
                        // the array. It also means that job k gets masks[k], the same pair of
                        // waves these parts had in the loop above.
                        OscillatorPart* const three[3] = { chains[(size_t) c]->getOscillatorPart(),
                                                           chains[(size_t) c + 1]->getOscillatorPart(),
                                                           chains[(size_t) c + 2]->getOscillatorPart() };
                        OscillatorPart::BlockJob jobs[3];
                        // The three parts are processed in one call, so each job needs output
                        // arrays of its own.
                        for (int k = 0; k < 3; ++k)
                            jobs[k] = { hz[(size_t) (c + k)].data(), widths, block, out[k][0], out[k][1], out[k][2],
                                        out[k][3], masks[(c + k) % 3] };
                        OscillatorPart::processThree (three, jobs);
                        acc += out[0][0][0] + out[1][3][0] + out[2][3][0];
                    }
            }));
        }
        sink = acc;
        std::printf ("oscillator part, the same parts three at a time: %.1f ns per part and sample\n",
                     nanosecondsPer (best, (double) chordBlocks * block * parts));
    }

    // One sample per call, as a per-sample owner would use it.
    DspChain chain (DspChain::oscillatorPart);
    chain.prepare ({ rate, block, 1 });
    chain.setWidth (0.3f);
    constexpr int samples = 2000000;
    double s, t, n, p, acc = 0.0;
    const double single = bench::secondsFor ([&]
    {
        for (int i = 0; i < samples; ++i)
        {
            chain.processOscillator (440.0f, s, t, n, p);
            acc += s + t + n + p;
        }
    });
    sink = acc;
    std::printf ("oscillator part, one sample per call: %.1f ns/sample\n", nanosecondsPer (single, samples));
}

KOLVO_BENCH (benchFilterModels, "DSP: filter models, ns per sample (target <= 40)")
{
    // Indexed by the number passed to setFilterModel, so the order here must match the model
    // numbering.
    const char* names[] = { "transistor ladder", "diode ladder", "OTA cascade", "state-variable", "Sallen-Key" };
    constexpr int samples = 2000000;

    for (int model = 0; model < 5; ++model)
    {
        DspChain chain (DspChain::filterPart);
        chain.prepare ({ rate, 44, 1 });
        chain.setFilterModel (model);
        chain.setFilterResonance (0.6f);
        chain.setFilterCutoff (1200.0f);

        // 4096 is a power of two, so & 4095 wraps the index without a division. The step of 0.031
        // radians is a tone of about 218 Hz at this rate.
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
            // The target climbs from 800 to 1823 Hz in steps of 1 Hz and starts over every 1024
            // samples. The setter is called inside the timed loop, so its cost is part of the
            // moving figure.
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

    // The state-variable model through the block path the filter modules use, blocks of 44
    // with a cutoff target per sample; alone, and two filters side by side as a voice runs them.
    {
        // Integer division: 2000000 / 44 gives 45454 blocks, and the time is later divided by the
        // samples those blocks hold, not by 2000000.
        constexpr int block = 44, blocks = samples / block;
        DspChain chains[2] { DspChain (DspChain::filterPart), DspChain (DspChain::filterPart) };
        for (auto& chain : chains)
        {
            chain.prepare ({ rate, block, 1 });
            chain.setFilterModel (filterblocks::FilterBlock::svFilterModel);
        }
        std::vector<float> steadyCutoffs (4096, 1200.0f), movingCutoffs (4096), resonances (4096, 0.6f);
        std::vector<double> input (4096);
        for (size_t i = 0; i < input.size(); ++i)
        {
            input[i] = 0.3 * std::sin ((double) i * 0.031);
            movingCutoffs[i] = 800.0f + (float) (i & 1023);
        }
        double x[2][block];
        double acc = 0.0;

        // Both values of pair do the same work, two filters over every block, which is why the
        // divisor is 2 * blocks * block in either case.
        const auto time = [&] (bool moving, bool pair)
        {
            double best = 1.0e9;
            for (int run = 0; run < 3; ++run)
            {
                best = std::min (best, bench::secondsFor ([&] {
                    for (int b = 0; b < blocks; ++b)
                    {
                        // The start wraps at 4096 and is rounded down to a multiple of 64, so it
                        // is at most 4032 and the 44 samples read from there stay inside the
                        // tables. Block 3 would start at 132 and is rounded to 128; block 93 would
                        // start at 4092 and is rounded to 4032.
                        const size_t at = (size_t) ((b * block) & 4095) & ~(size_t) 63;
                        const float* cutoffs = (moving ? movingCutoffs.data() : steadyCutoffs.data()) + at;
                        const float* q = resonances.data() + at;
                        // Processing overwrites x, so both rows are refilled for each block; the
                        // copy is timed in every variant alike.
                        for (int i = 0; i < block; ++i)
                            x[0][i] = x[1][i] = input[at + (size_t) i];
                        if (pair)
                        {
                            // The side-by-side call takes the filter blocks themselves, not the
                            // chains. The two may share the const cutoff and resonance arrays, but
                            // each needs its own samples.
                            filterblocks::FilterBlock* const pairBlocks[2] = { &chains[0].getFilterPart()->block,
                                                                           &chains[1].getFilterPart()->block };
                            double* const pairSamples[2] = { x[0], x[1] };
                            const float* const cutoffsOf[2] = { cutoffs, cutoffs };
                            const float* const resonancesOf[2] = { q, q };
                            filterblocks::FilterBlock::processBlocks (pairBlocks, pairSamples, cutoffsOf, resonancesOf, 2, block);
                        }
                        else
                            for (int c = 0; c < 2; ++c)
                                chains[c].processFilterBlock (x[c], block, cutoffs, q, true);
                        acc += x[0][b % block] + x[1][b % block];
                    }
                }));
            }
            return nanosecondsPer (best, 2.0 * blocks * block);
        };
        const double steadyAlone = time (false, false), movingAlone = time (true, false);
        const double steadyPair = time (false, true), movingPair = time (true, true);
        sink = acc;
        std::printf ("state-variable, blocks of %d: %.1f ns/sample steady, %.1f moving; two side by side %.1f steady, %.1f moving\n",
                     block, steadyAlone, movingAlone, steadyPair, movingPair);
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
    // The plate processes the buffer in place, so it needs fresh input each time. The phase runs
    // on from one block to the next, and the channels get different tones, about 140 Hz and 211
    // Hz.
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
        // Only process is timed; generating the sines in fill stays out of the sum. The time adds
        // up over all 4000 blocks, 2048000 frames, and a frame counts once though it holds two
        // channels.
        seconds += bench::secondsFor ([&] { plate.process (buffer); });
        acc += buffer.getSample (0, 0);
    }

    sink = acc;
    std::printf ("plate: %.1f ns per stereo frame\n", nanosecondsPer (seconds, blocks * 512.0));
}

// Nothing is timed here: each kind of chain is prepared at two sample rates and asked for its
// size, which shows how far the memory depends on the rate.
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
