/*
 * Times how long each group of voice modules takes to render one engine block and prints the
 * worst, steady worst and mean as shares of the time that block lasts. For each sample rate the
 * bench hands measure a factory; measure makes a new Drive and a new group per run, moves the
 * inputs on with atBlock and then times render alone. Groups wired to the Drive hold pointers to
 * its ports, so a Drive must outlive the group built on it. The groups differ only in how they set
 * up and connect their modules; the timing and the figures are shared.
 */
#include "BenchRegistry.h"
#include "engine/SharedLookupTables.h"
#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/GainModule.h"
#include "engine/modules/LfoModule.h"
#include "engine/modules/NoiseModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "engine/ports/SoundLimits.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// Worst engine-block time of each voice module with all 16 voices sounding, against the time
// one 44-sample block lasts. Target: every module under 10 % of the budget at 192 kHz.
//
// The modules are deterministic, so every run renders the same blocks. Each block's cost is
// taken as its fastest time over several runs: that keeps what the block itself costs (a new
// noise segment, a stage change) and drops what other processes on the machine cost it.

namespace
{
    constexpr int kBlock = soundlimits::kEngineBlock;
    constexpr int kVoices = soundlimits::kVoices;
    constexpr int kRuns = 5;
    constexpr double kSeconds = 3.0; // the first noise segment and one full segment swap included

    // A constant input behind an output port, in the form the modules' connect takes. The port
    // points at the vector's own samples and set overwrites them in place, so modules connected
    // earlier see the new values. A copy of a Signal would still point at the original's samples.
    struct Signal
    {
        // The buffer holds kBlock samples at either rate; port.rate alone marks the signal as one
        // value per block.
        explicit Signal (float v, int rate = ports::ratePerSample) : block ((size_t) kBlock, v)
        {
            port.rate = rate;
            port.polarity = ports::polarityBipolar;
            port.data = block.data();
        }
        void set (float v) { std::fill (block.begin(), block.end(), v); }
        std::vector<float> block;
        OutputPort port;
    };

    /** The inputs every module group is fed from, driven the same way in every run. */
    struct Drive
    {
        Signal gate { 1.0f }, trigger { 0.0f }, audio { 0.3f }, control { 0.5f }, oneValue { 0.2f, ports::ratePerBlock };

        // The pattern repeats every 500 blocks: the trigger is up for block 0 only, the gate for
        // blocks 0 to 399, which leaves the envelopes 100 blocks of release. oneValue climbs from
        // 0.2 to 0.299 and starts over every 100 blocks, so the modulation differs from one block
        // to the next.
        void atBlock (int b)
        {
            trigger.set (b % 500 == 0 ? 1.0f : 0.0f);
            gate.set (b % 500 < 400 ? 1.0f : 0.0f);
            oneValue.set (0.2f + 0.001f * (float) (b % 100));
        }
    };

    /** A group of module instances: built fresh for every run, rendered block by block. */
    struct Group
    {
        // Virtual because measure destroys the groups through std::unique_ptr<Group>; without it
        // the derived destructors, which release the module buffers, would not run.
        virtual ~Group() = default;
        virtual void render() = 0;
    };

    struct Envelopes : Group
    {
        EnvelopeModule env[3 * kVoices];
        Envelopes (float sr, Drive& d)
        {
            for (auto& e : env)
            {
                e.prepare (sr, kBlock);
                e.configure (0, 0, 0, 0, 0, 1.8f, 0.02f, 0.02f, 0.0001f);
                e.setCurveMode (1);
                e.setAttack (5.0f);
                e.setDecay (200.0f);
                e.setSustain (0.6f);
                e.setRelease (300.0f);
                e.connectGateInput (EnvelopeModule::inTrigger, &d.trigger.port, 110);
                e.connectGateInput (EnvelopeModule::inGate, &d.gate.port, 111);
                // The number in connect's third argument comes back as the first argument of
                // setAmount together with the same input: that pair ties the amount to this
                // connection, so change both calls together.
                e.connect (EnvelopeModule::inAttack, &d.oneValue.port, 3, 2, 0);
                e.setAmount (3, EnvelopeModule::inAttack, 0.1f);
                // The returned ports are dropped, so only the act of requesting these four outputs
                // matters here.
                for (int o = 24; o <= 27; ++o)
                    e.getOutput (o);
            }
        }
        ~Envelopes() override { for (auto& e : env) e.releaseBuffers(); }
        void render() override { for (auto& e : env) e.render(); }
    };

    struct Gains : Group
    {
        GainModule gain[7 * kVoices];
        Gains (float sr, Drive& d)
        {
            int i = 0;
            for (auto& g : gain)
            {
                g.prepare (sr, kBlock);
                // i counts through the array, so the second mode alternates 0, 1, 0, 1 and 56 of
                // the 112 modules run in each.
                g.setCvModes (1, (i++) % 2);
                g.connect (GainModule::audioInput, &d.audio.port, 1, 0, 0);
                g.setAmount (1, GainModule::audioInput, 1.0f);
                g.connect (GainModule::controlLevel0, &d.control.port, 2, 1, 0);
                g.setAmount (2, GainModule::controlLevel0, 0.5f);
                g.connect (GainModule::controlLevel6, &d.oneValue.port, 3, 2, 0);
                g.setAmount (3, GainModule::controlLevel6, 0.5f);
                g.setParameter (0.7f, 7);
                g.getOutput();
                g.setActive (1);
            }
        }
        ~Gains() override { for (auto& g : gain) g.releaseBuffers(); }
        void render() override { for (auto& g : gain) g.render(); }
    };

    struct Vcas : Group
    {
        OutputVcaModule vca[2 * kVoices];
        Vcas (float sr, Drive& d)
        {
            for (auto& v : vca)
            {
                v.prepare (sr, kBlock);
                v.setCvModes (1, 1);
                // Each path's inputs are addressed as the first path's index plus p, which relies
                // on the three indices being consecutive.
                for (int p = 0; p < 3; ++p)
                {
                    v.connect (OutputVcaModule::audioPath0 + p, &d.audio.port, 1, 0, 0);
                    v.setAmount (1, OutputVcaModule::audioPath0 + p, 1.0f);
                    v.connect (OutputVcaModule::controlPath0 + p, &d.oneValue.port, 2, 2, 0);
                    v.setAmount (2, OutputVcaModule::controlPath0 + p, 0.3f);
                }
                v.connect (OutputVcaModule::controlFinal, &d.control.port, 3, 1, 0);
                v.setAmount (3, OutputVcaModule::controlFinal, 1.0f);
                v.getOutput();
                v.setActive (1);
            }
        }
        ~Vcas() override { for (auto& v : vca) v.releaseBuffers(); }
        void render() override { for (auto& v : vca) v.render(); }
    };

    struct Lfos : Group
    {
        // Declared before lfo so that the tables are built first and destroyed last; the modules
        // are prepared with a table fetched from here.
        SharedLookupTables tables;
        LfoModule lfo[2 * kVoices];
        Lfos (float sr, Drive& d)
        {
            for (auto& l : lfo)
            {
                l.prepare (sr, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
                l.setRate (5.0f, 1.0);
                l.setDelay (0.0f, 200.0f);
                l.connectGateInput (LfoModule::inDelayGate, &d.gate.port, 111);
                l.connect (LfoModule::inRate, &d.oneValue.port, 3, 2, 0);
                l.setAmount (3, LfoModule::inRate, 1.0f);
                l.connect (LfoModule::inDepth, &d.control.port, 4, 1, 0);
                l.setAmount (4, LfoModule::inDepth, 0.5f);
                for (int o = 5; o <= 15; ++o)
                    l.getOutput (o);
                l.setWaveFlags (1, 1, 1, 0, 1, 1);
            }
        }
        ~Lfos() override { for (auto& l : lfo) l.releaseBuffers(); }
        void render() override { for (auto& l : lfo) l.render(); }
    };

    struct Noise : Group
    {
        // One module serves all the voices, so the voice index goes into each call instead of
        // picking an array element. Nothing is connected to its inputs, hence no Drive in the
        // constructor.
        NoiseModule noise;
        Noise (float sr, int type)
        {
            noise.prepare (sr, kBlock);
            noise.setOutputGain (1.5f);
            for (int v = 0; v < kVoices; ++v)
            {
                noise.getOutput (0, v);
                noise.setVoiceActive (v, 1);
                noise.setNoiseType (type, v);
            }
        }
        ~Noise() override { noise.releaseBuffers(); }
        void render() override { noise.render(); }
    };

    // Calls make once per run, so each run starts from newly prepared modules and block b stands
    // for the same work every time. Taking the minimum per block index across the runs is only
    // meaningful because of that.
    void measure (const char* name, float sampleRate, const std::function<std::unique_ptr<Group> (Drive&)>& make)
    {
        // For 44 samples at 192 kHz this is 1e9 * 44 / 192000, about 229,167 ns, and blocks is
        // 13,090 once the fraction is cut off; at 44.1 kHz blocks is 3,006.
        const double budgetNs = 1e9 * kBlock / sampleRate;
        const int blocks = (int) (kSeconds * sampleRate / kBlock);
        // Starts far above a real block time, so the first run's figure always replaces it.
        std::vector<double> fastest ((size_t) blocks, 1e30);
        double total = 0.0;

        for (int run = 0; run < kRuns; ++run)
        {
            // Declared before group and so destroyed after it: the connected modules are gone
            // before the ports they point at.
            Drive drive;
            auto group = make (drive);
            for (int b = 0; b < blocks; ++b)
            {
                // Done before the clock is read, so writing the test signals is not charged to the
                // module.
                drive.atBlock (b);
                const auto t0 = std::chrono::steady_clock::now();
                group->render();
                const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - t0).count();
                fastest[(size_t) b] = std::min (fastest[(size_t) b], ns);
                total += ns;
            }
        }

        // Kept as an iterator so the printed line can name the block. Reading through it needs at
        // least one block, which three seconds give at each rate used here.
        const auto worstAt = std::max_element (fastest.begin(), fastest.end());
        const double worst = *worstAt;
        // The first block after prepare may make everything the module needs at once (the
        // gradient noises' first segments); what follows is the steady cost.
        const double steadyWorst = blocks > 1 ? *std::max_element (fastest.begin() + 1, fastest.end()) : worst;
        // Averages every run's times rather than the fastest ones, so unlike the two worst figures
        // it includes what other processes cost.
        const double mean = total / ((double) blocks * kRuns);
        // The mark looks at the steady worst alone: at 192 kHz it appears above about 22.9 us, and
        // a costly first block does not set it.
        std::printf ("  %-27s worst %7.2f us %5.1f %% (block %d)   after the first block %7.2f us %5.1f %%   mean %6.2f us %5.1f %%%s\n",
                     name, worst / 1000.0, 100.0 * worst / budgetNs, (int) (worstAt - fastest.begin()),
                     steadyWorst / 1000.0, 100.0 * steadyWorst / budgetNs, mean / 1000.0, 100.0 * mean / budgetNs,
                     steadyWorst > 0.1 * budgetNs ? "  OVER 10 %" : "");
    }
}

KOLVO_BENCH (benchVoiceModules, "voice modules: worst block time with 16 voices")
{
    for (float sr : { 44100.0f, 96000.0f, 192000.0f })
    {
        std::printf ("%.1f kHz: block budget %.1f us\n", sr / 1000.0, 1e6 * kBlock / sr);
        measure ("envelopes (3 x 16)", sr, [sr] (Drive& d) { return std::make_unique<Envelopes> (sr, d); });
        measure ("LFOs (2 x 16)", sr, [sr] (Drive& d) { return std::make_unique<Lfos> (sr, d); });
        measure ("gain stages (7 x 16)", sr, [sr] (Drive& d) { return std::make_unique<Gains> (sr, d); });
        measure ("output VCAs (2 x 16)", sr, [sr] (Drive& d) { return std::make_unique<Vcas> (sr, d); });
        // Each type gets a group of its own with all voices set to it, so the costs of the types
        // are not mixed.
        const struct { int code; const char* name; } types[] = {
            { NoiseModule::typeWhite, "noise white (16 voices)" },
            { NoiseModule::typePink, "noise pink (16 voices)" },
            { NoiseModule::typeGradient, "noise Perlin (16 voices)" },
            { NoiseModule::typeFractal, "noise fractal (16 voices)" },
        };
        for (const auto& t : types)
            measure (t.name, sr, [sr, code = t.code] (Drive&) { return std::make_unique<Noise> (sr, code); });
    }
}
