/*
 * Checks that engine modules give finite samples again after a modulation source has sent NaN or
 * infinity, and that three of them stay finite at unusual sample rates and block sizes. Factory
 * functions hide each module's own set-up calls behind one Patched value, so a single loop can
 * drive them all. Values go from a Source owned by the test, through the module's connections, to
 * the output port that is checked. Modules are given the address of a Source's port, so the
 * Sources must outlive the patched module.
 */
#include "engine/SharedLookupTables.h"
#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/GainModule.h"
#include "engine/modules/LfoModule.h"
#include "engine/modules/NoiseModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>

using namespace moduletest;

namespace
{
    // One module wired so that a single source feeds its modulation inputs. The source carries
    // NaN (or a huge value) for a few blocks and then an ordinary value; the output must be
    // finite again soon after.
    struct Patched
    {
        std::function<void()> render;
        const OutputPort* out = nullptr;
        // Holds the module alive for as long as `out` is read, whatever its type: a
        // shared_ptr<void> made from a typed shared_ptr still destroys the object with the right
        // destructor.
        std::shared_ptr<void> keep;
    };

    using Factory = std::function<Patched (Source&, Source&)>;

    Patched envelope (Source& mod, Source& gate)
    {
        auto e = std::make_shared<EnvelopeModule>();
        e->prepare (kRate, kBlock);
        e->configure (0, 0, 0, 0, 0, 1.8f, 0.02f, 0.02f, 0.0001f);
        e->setCurveMode (0);
        e->setSustain (0.5f);
        e->connectGateInput (EnvelopeModule::inGate, &gate.port, 1);
        // Counting from one input to the other relies on the input numbers between inSustain and
        // inLevel being consecutive.
        for (int in = EnvelopeModule::inSustain; in <= EnvelopeModule::inLevel; ++in)
        {
            e->connect (in, &mod.port, 2, 2, in == EnvelopeModule::inLevel ? 1 : 0);
            e->setAmount (2, in, 1.0f);
        }
        e->getOutput (EnvelopeModule::outEnvelope);
        const auto* out = e->getOutput (EnvelopeModule::outBipolarScaled);
        return { [e] { e->render(); }, out, e };
    }

    // The gain stage and the output amplifier are patched alike: one audio path, the
    // controls multiplying by the depth rule.
    template <typename Stage>
    Patched gainStage (Source& mod, Source& audio, int audioInput, std::initializer_list<int> controls)
    {
        auto g = std::make_shared<Stage>();
        g->prepare (kRate, kBlock);
        g->setCvModes (1, 1);
        // Connection id 1 is the audio path and id 2 the control path. setAmount has to name the
        // same id and input as connect, or the amount would not belong to that path.
        g->connect (audioInput, &audio.port, 1, 0, 0);
        g->setAmount (1, audioInput, 1.0f);
        for (int in : controls)
        {
            g->connect (in, &mod.port, 2, 2, 0);
            g->setAmount (2, in, 1.0f);
        }
        const auto* out = g->getOutput();
        g->setActive (1);
        return { [g] { g->render(); }, out, g };
    }

    Patched gain (Source& mod, Source& audio)
    {
        return gainStage<GainModule> (mod, audio, GainModule::audioInput, { 0, 1 });
    }

    Patched vca (Source& mod, Source& audio)
    {
        return gainStage<OutputVcaModule> (mod, audio, OutputVcaModule::audioPath0, { 0, 3 });
    }

    Patched lfo (Source& mod, Source&)
    {
        // Members are destroyed in reverse order, so the tables outlive the LFO that was prepared
        // with one of them. Both live in one allocation that the returned Patched owns.
        struct Held { SharedLookupTables tables; LfoModule lfo; };
        auto h = std::make_shared<Held>();
        h->lfo.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        h->lfo.setRate (4.0f, 1.0);
        h->lfo.setWaveFlags (1, 1, 0, 0, 0, 0);
        for (int in : { 0, 1, 2 })
        {
            h->lfo.connect (in, &mod.port, 2, 2, 0);
            h->lfo.setAmount (2, in, 1.0f);
        }
        const auto* out = h->lfo.getOutput (LfoModule::outSum);
        return { [h] { h->lfo.render(); }, out, h };
    }

    Patched noise (Source& mod, Source&)
    {
        auto n = std::make_shared<NoiseModule>();
        n->prepare (kRate, kBlock);
        // Only voice 0 is switched on, patched and read, which is why each voice argument below is
        // 0.
        n->setVoiceActive (0, 1);
        n->connect (NoiseModule::inRate, &mod.port, 2, 2, 0, 0);
        n->setAmount (2, NoiseModule::inRate, 1.0f, 0);
        for (int in = NoiseModule::inLevel; in <= NoiseModule::inHighpassQ; ++in)
        {
            n->connect (in, &mod.port, 2, 2, 0, 0);
            n->setAmount (2, in, 1.0f, 0);
        }
        const auto* out = n->getOutput (0, 0);
        return { [n] { n->render(); }, out, n };
    }
}

TEST (ModuleRecovery, BadSourceValuesDoNotStickInAnyModule)
{
    const struct { const char* name; Factory make; } modules[] = {
        { "envelope", envelope }, { "gain", gain }, { "output VCA", vca }, { "LFO", lfo }, { "noise", noise },
    };
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        for (const auto& m : modules)
        {
            // Declared before `p`, so both Sources are destroyed after the module that has their
            // ports. New ones for each pass keep one module's bad value from reaching the next.
            Source mod (0.2f, ports::ratePerBlock, ports::polarityBipolar);
            Source driver (1.0f, ports::ratePerSample, ports::polarityBipolar);
            auto p = m.make (mod, driver);
            for (int b = 0; b < 5; ++b)
                p.render();
            mod.set (bad);
            for (int b = 0; b < 3; ++b)
                p.render();
            mod.set (0.2f);
            // Output during the three bad blocks is not looked at. Only the last of these twenty
            // blocks is checked, which catches a bad value kept in a filter, phase or envelope
            // state.
            for (int b = 0; b < 20; ++b)
                p.render();
            EXPECT_TRUE (allFinite (p.out->data, kBlock)) << m.name << " after " << bad;
        }
}

TEST (ModuleRecovery, OddRatesAndBlockSizesStayFinite)
{
    for (float rate : { 8000.0f, 22050.0f, 384000.0f })
        for (int block : { 1, 44, 256 })
        {
            NoiseModule n;
            n.prepare (rate, block);
            n.setOutputGain (1.5f);
            for (int v = 0; v < NoiseModule::kVoices; ++v)
            {
                n.setNoiseType (v % 2 == 0 ? NoiseModule::typeFractal : NoiseModule::typePink, v);
                n.setVoiceActive (v, 1);
            }
            // The resonance of 11 and the 20 kHz cutoff strain the filters: at a rate of 8000 Hz
            // that cutoff lies far above the 4000 Hz that half the rate allows.
            n.setFilters (20000.0f, 11.0f, 20.0f, 0.1f);
            const auto* even = n.getOutput (0, 0);
            const auto* odd = n.getOutput (0, 1);

            EnvelopeModule e;
            e.prepare (rate, block);
            Source gate (1.0f);
            e.connectGateInput (EnvelopeModule::inGate, &gate.port, 1);
            const auto* env = e.getOutput (EnvelopeModule::outEnvelope);

            SharedLookupTables tables;
            LfoModule l;
            l.prepare (rate, SharedLookupTables::getTable (0), block, 1, 1, 1, 1);
            l.setRate (100.0f, 1.0);
            l.setWaveFlags (1, 1, 1, 0, 1, 1);
            const auto* sum = l.getOutput (LfoModule::outSum);

            // About a quarter of a second, plus two blocks so that long blocks still get several
            // renders: 8000 / 256 gives 31, and 31 / 4 + 2 = 9 blocks, while 384000 at one sample
            // a block gives 96002.
            const int blocks = (int) (rate / (float) block) / 4 + 2;
            for (int b = 0; b < blocks; ++b)
            {
                n.render();
                e.render();
                l.render();
                ASSERT_TRUE (allFinite (even->data, block) && allFinite (odd->data, block)) << rate << " / " << block;
                ASSERT_TRUE (allFinite (env->data, block)) << rate << " / " << block;
                ASSERT_TRUE (allFinite (sum->data, block)) << rate << " / " << block;
            }
            // Finite is not enough, since a filter can grow without yet overflowing. One sample of
            // the last block stands for the level reached.
            ASSERT_LT (std::fabs (even->data[0]), 100.0f);
            n.releaseBuffers();
            e.releaseBuffers();
            l.releaseBuffers();
        }
}
