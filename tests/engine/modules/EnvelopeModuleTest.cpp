#include "engine/modules/EnvelopeModule.h"
#include "ModuleTestSupport.h"
#include "dsp/VectorWidth.h"
#include "engine/ports/SilentWork.h"

#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace moduletest;

namespace
{
    // An envelope patched like a voice's: key trigger into 20, key gate into 21, with the
    // start-up configuration (one-pole stages, overshoot 1.8, undershoots 0.02, threshold 1e-4).
    struct EnvelopeFixture : ::testing::Test
    {
        EnvelopeModule env;
        Source trigger, gate, forced;
        const OutputPort* out = nullptr;

        void SetUp() override
        {
            env.prepare (kRate, kBlock);
            env.configure (0, 0, 0, 0, 0, 1.8f, 0.02f, 0.02f, 0.0001f);
            env.setCurveMode (1);
            env.setAttack (1.0f);
            env.setDecay (20.0f);
            env.setSustain (0.5f);
            env.setRelease (10.0f);
            env.connectGateInput (EnvelopeModule::inTrigger, &trigger.port, 110);
            env.connectGateInput (EnvelopeModule::inGate, &gate.port, 111);
            out = env.getOutput (EnvelopeModule::outEnvelope);
        }

        int noteOn (bool holdGate = true)
        {
            trigger.set (1.0f);
            gate.set (holdGate ? 1.0f : 0.0f);
            const int s = env.render();
            trigger.set (0.0f);
            return s;
        }

        /** Renders until the state is `wanted` (or the limit); returns the number of blocks. */
        int renderUntil (int wanted, int limit = 2000)
        {
            for (int b = 1; b <= limit; ++b)
                if (env.render() == wanted)
                    return b;
            return -1;
        }
    };

    double coefficient (double ms) { return 1.0 - std::exp (-1.0 / (ms * 44.1)); }
}

TEST_F (EnvelopeFixture, TriggerFromIdleOutputsRestThenAttacksFromTheNextBlock)
{
    EXPECT_EQ (noteOn(), EnvelopeModule::delayed);
    EXPECT_EQ (env.takeTriggered(), 1);
    EXPECT_EQ (env.takeTriggered(), 0);
    for (int s = 0; s < kBlock; ++s)
        EXPECT_EQ (out->data[s], 0.0f);

    env.render(); // a 1 ms attack is over within this block
    const double k = coefficient (1.0);
    EXPECT_EQ (out->data[0], 0.0f) << "the attack starts after the first sample";
    // Stage 1 jumps to 1.8, stage 2 follows with the attack coefficient.
    EXPECT_NEAR (out->data[1], 1.8 * k, 1e-6);
    EXPECT_NEAR (out->data[2], 1.8 * (1.0 - (1.0 - k) * (1.0 - k)), 1e-6);
}

TEST_F (EnvelopeFixture, DecayBeginsOnTheFirstSampleAbovePeakMinusThreshold)
{
    noteOn();
    std::vector<float> samples;
    for (int b = 0; b < 4; ++b)
    {
        env.render();
        samples.insert (samples.end(), out->data, out->data + kBlock);
    }
    size_t crossing = 0;
    while (crossing < samples.size() && samples[crossing] <= 0.9999f)
        ++crossing;
    ASSERT_LT (crossing, samples.size());
    // From there the decay runs from the peak toward sustain - undershoot.
    EXPECT_LT (samples[crossing + 1], 1.0f);
    EXPECT_LT (samples[crossing + 2], samples[crossing + 1]);
    EXPECT_GT (samples[crossing + 1], 0.99f);
}

TEST_F (EnvelopeFixture, FullSustainHoldsExactlyOne)
{
    env.setSustain (1.0f);
    noteOn();
    for (int b = 0; b < 20; ++b)
        env.render();
    EXPECT_EQ (env.getState(), EnvelopeModule::sustain);
    for (int s = 0; s < kBlock; ++s)
        EXPECT_EQ (out->data[s], 1.0f);
}

TEST_F (EnvelopeFixture, ReleaseTimeFollowsItsFloor)
{
    // Release from sustain 0.5 toward -0.02 ends when it is within 1e-4 of 0.
    const double k = coefficient (10.0);
    const double samples = std::ceil (std::log (0.0201 / 0.52) / std::log (1.0 - k));
    const int expectedBlocks = (int) std::ceil (samples / kBlock);

    for (float setting : { 10.0f, 2.0f, 0.0f })
    {
        EnvelopeFixture::SetUp();
        env.setRelease (setting); // anything under 10 ms is 10 ms
        noteOn();
        ASSERT_GT (renderUntil (EnvelopeModule::sustain), 0);
        for (int b = 0; b < 10; ++b)
            env.render();
        ASSERT_FLOAT_EQ (out->data[kBlock - 1], 0.5f);
        gate.set (0.0f);
        const int blocks = renderUntil (EnvelopeModule::finished);
        EXPECT_NEAR (blocks, expectedBlocks, 1) << "release setting " << setting;
    }
}

TEST_F (EnvelopeFixture, AttackAndDecayFloors)
{
    env.setAttack (0.0f); // 0.001 ms: the attack is over in one sample
    env.setSustain (0.0f);
    env.setDecay (0.0f);  // 0.1 ms
    noteOn();
    env.render();
    EXPECT_GT (out->data[1], 1.0f);
    // A 0.1 ms decay toward -0.02 reaches 0 within a few samples.
    EXPECT_LT (out->data[20], 0.001f);
}

TEST_F (EnvelopeFixture, TriggerWithGateLowRunsAsOneShot)
{
    env.setDecay (5.0f);
    noteOn (false);
    float peak = 0.0f;
    int blocks = 0;
    while (env.render() != EnvelopeModule::finished && blocks < 500)
    {
        ++blocks;
        for (int s = 0; s < kBlock; ++s)
            peak = std::max (peak, out->data[s]);
    }
    EXPECT_GE (peak, 0.9999f) << "the attack runs to the peak";
    EXPECT_LT (blocks, 60) << "the sustain hands over to the release at once";
}

TEST_F (EnvelopeFixture, FinishedEnvelopeRestsItsBipolarOutputs)
{
    const auto* bipolar = env.getOutput (EnvelopeModule::outBipolar);
    const auto* bipolarScaled = env.getOutput (EnvelopeModule::outBipolarScaled);
    noteOn();
    renderUntil (EnvelopeModule::sustain);
    gate.set (0.0f);
    ASSERT_GT (renderUntil (EnvelopeModule::finished), 0);
    env.render(); // the resting block
    for (int s = 0; s < kBlock; ++s)
    {
        EXPECT_EQ (bipolar->data[s], -1.0f);
        EXPECT_EQ (bipolarScaled->data[s], -1.0f);
    }
    env.forceIdle (1);
    EXPECT_EQ (env.render(), EnvelopeModule::idle);
}

TEST_F (EnvelopeFixture, ForcedReleaseLatchesUntilTheNextTrigger)
{
    env.connectGateInput (EnvelopeModule::inForcedRelease, &forced.port, 112);
    noteOn();
    renderUntil (EnvelopeModule::sustain);
    forced.set (0.5f);
    EXPECT_EQ (env.render(), EnvelopeModule::forcedRelease);
    const int blocks = renderUntil (EnvelopeModule::finished);
    EXPECT_GT (blocks, 0);
    EXPECT_LT (blocks, 60) << "the forced release takes about 10 ms";
}

TEST (EnvelopeModule, AtRestOnlyTheStartingInputStartsIt)
{
    // At rest, a trigger input starts the envelope (the gate alone does not); without one the
    // gate does. Sources on one input add, a non-finite sum counts as none, and a forced
    // release held through the rest releases the note it starts at once (from the rest level
    // the release is over within that block).
    struct Case { const char* name; bool byTrigger; float triggers[2]; float gates[2]; float forced; int state; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr int resting = EnvelopeModule::idle, started = EnvelopeModule::delayed;
    const Case cases[] {
        { "trigger wired, the gate alone", true, { 0.0f, 0.0f }, { 1.0f, 1.0f }, 0.0f, resting },
        { "trigger wired, a trigger", true, { 1.0f, 0.0f }, { 0.0f, 0.0f }, 0.0f, started },
        { "trigger sources adding past the threshold", true, { 0.25f, 0.25f }, { 1.0f, 0.0f }, 0.0f, started },
        { "trigger sources adding to below it", true, { 0.2f, 0.2f }, { 1.0f, 0.0f }, 0.0f, resting },
        { "a non-finite trigger", true, { nan, 1.0f }, { 1.0f, 1.0f }, 0.0f, resting },
        { "a trigger under a held forced release", true, { 1.0f, 0.0f }, { 1.0f, 0.0f }, 1.0f, EnvelopeModule::finished },
        { "gate only, sources adding past the threshold", false, {}, { 0.25f, 0.25f }, 0.0f, started },
        { "gate only, adding to below it", false, {}, { 0.2f, 0.2f }, 0.0f, resting },
        { "gate only, non-finite", false, {}, { nan, 1.0f }, 0.0f, resting },
        { "gate only, under a held forced release", false, {}, { 1.0f, 0.0f }, 1.0f, EnvelopeModule::finished },
    };
    for (const Case& c : cases)
    {
        EnvelopeModule env;
        env.prepare (kRate, kBlock);
        Source triggers[2], gates[2], forced;
        if (c.byTrigger)
            for (uint32_t i = 0; i < 2; ++i)
                env.connectGateInput (EnvelopeModule::inTrigger, &triggers[i].port, 110 + i);
        for (uint32_t i = 0; i < 2; ++i)
            env.connectGateInput (EnvelopeModule::inGate, &gates[i].port, 112 + i);
        env.connectGateInput (EnvelopeModule::inForcedRelease, &forced.port, 114);
        env.getOutput (EnvelopeModule::outEnvelope);

        // Some blocks at rest, the forced release (if any) held from the second on.
        for (int b = 0; b < 4; ++b)
        {
            forced.set (b > 0 ? c.forced : 0.0f);
            ASSERT_EQ (env.render(), resting) << c.name;
        }
        for (int i = 0; i < 2; ++i)
        {
            triggers[i].set (c.triggers[i]);
            gates[i].set (c.gates[i]);
        }
        EXPECT_EQ (env.render(), c.state) << c.name;
    }
}

TEST (EnvelopeModule, TheGateInputsFollowEveryChangeOfTheirLists)
{
    // Connections made and removed while the envelope rests or holds a note: the next block
    // reads the lists as they stand then (which list starts it, how many sources it sums, the
    // forced release).
    constexpr int trigger = EnvelopeModule::inTrigger, gate = EnvelopeModule::inGate, forced = EnvelopeModule::inForcedRelease;
    struct Link { bool connect; int input; int source; };
    struct Case
    {
        const char* name;
        std::vector<Link> before, change;
        std::vector<float> values;   // of sources 0, 1, ... after the change (where held, before it too)
        int state;
        bool held = false;           // a note starts with the first block and is held into the change
        bool prepareAgain = false;
        bool retriggered = false;    // where held: the change starts the note again
    };
    constexpr int resting = EnvelopeModule::idle, started = EnvelopeModule::delayed;
    std::vector<Link> fourteen, twoMore;
    std::vector<float> small (16, 0.027f);
    for (int i = 0; i < 14; ++i)
        fourteen.push_back ({ true, gate, i });
    twoMore = { { true, gate, 14 }, { true, gate, 15 } };
    const Case cases[] {
        { "a gate source removed", { { true, gate, 0 }, { true, gate, 1 } }, { { false, gate, 1 } }, { 0.3f, 0.3f }, resting },
        { "a gate source added", { { true, gate, 0 } }, { { true, gate, 1 } }, { 0.3f, 0.3f }, started },
        { "the trigger removed: the gate starts it", { { true, trigger, 0 }, { true, gate, 1 } }, { { false, trigger, 0 } }, { 0.0f, 1.0f }, started },
        { "a trigger added: the gate no longer does", { { true, gate, 1 } }, { { true, trigger, 0 } }, { 0.0f, 1.0f }, resting },
        { "a trigger and a forced release added", { { true, gate, 0 } }, { { true, forced, 1 }, { true, trigger, 2 } }, { 0.0f, 0.0f, 1.0f }, started },
        { "the forced release removed", { { true, trigger, 0 }, { true, forced, 1 } }, { { false, forced, 1 } }, { 1.0f, 1.0f }, started },
        { "the forced release kept", { { true, trigger, 0 }, { true, forced, 1 } }, {}, { 1.0f, 1.0f }, EnvelopeModule::finished },
        { "fourteen small gates", fourteen, {}, small, resting },
        { "two more, one of them unread", fourteen, twoMore, small, started },
        { "prepared again: the lists are empty", { { true, gate, 0 }, { true, trigger, 1 } }, {}, { 1.0f, 1.0f }, resting, false, true },
        { "held: a forced release added", { { true, gate, 0 } }, { { true, forced, 1 } }, { 1.0f, 1.0f }, EnvelopeModule::forcedRelease, true },
        { "held: a gate source pulling the sum down", { { true, gate, 0 } }, { { true, gate, 1 } }, { 1.0f, -0.95f }, EnvelopeModule::release, true },
        { "held: a second trigger source", { { true, trigger, 0 }, { true, gate, 1 } }, { { true, trigger, 2 } }, { 0.0f, 1.0f, 1.0f }, EnvelopeModule::decay, true, false, true },
        { "held: a trigger added to a gate", { { true, gate, 0 } }, { { true, trigger, 1 } }, { 1.0f, 0.0f }, EnvelopeModule::decay, true },
    };
    for (const Case& c : cases)
    {
        EnvelopeModule env;
        env.prepare (kRate, kBlock);
        env.setAttack (20.0f);
        env.setDecay (5000.0f);
        env.setSustain (0.5f);
        env.getOutput (EnvelopeModule::outEnvelope);
        Source sources[16];
        auto apply = [&] (const std::vector<Link>& links) {
            for (const Link& l : links)
            {
                if (l.connect)
                    env.connectGateInput (l.input, &sources[l.source].port, 200 + (uint32_t) l.source);
                else
                    env.disconnectGateInput (l.input, 200 + (uint32_t) l.source);
            }
        };
        auto setValues = [&] {
            for (std::size_t i = 0; i < c.values.size(); ++i)
                sources[i].set (c.values[i]);
        };
        apply (c.before);
        if (c.held)
        {
            // The sources wired before hold their values, a trigger among them starting the
            // note in the first block; the ones the change wires take theirs with it.
            for (const Link& l : c.before)
                sources[l.source].set (l.input == trigger ? 1.0f : c.values[(std::size_t) l.source]);
            ASSERT_EQ (env.render(), started) << c.name;
            for (const Link& l : c.before)
                sources[l.source].set (c.values[(std::size_t) l.source]);
            int held = 0;
            for (int b = 0; b < 200 && held != EnvelopeModule::decay; ++b)
                held = env.render();
            ASSERT_EQ (held, EnvelopeModule::decay) << c.name;
            ASSERT_EQ (env.render(), EnvelopeModule::decay) << c.name;
            env.takeTriggered();
            apply (c.change);
            setValues();
            EXPECT_EQ (env.render(), c.state) << c.name;
            EXPECT_EQ (env.takeTriggered(), c.retriggered ? 1 : 0) << c.name;
            continue;
        }
        for (int b = 0; b < 3; ++b)
            ASSERT_EQ (env.render(), resting) << c.name;
        apply (c.change);
        if (c.prepareAgain)
        {
            env.releaseBuffers();
            env.prepare (kRate, kBlock);
        }
        ASSERT_EQ (env.render(), resting) << c.name;
        setValues();
        EXPECT_EQ (env.render(), c.state) << c.name;
    }
}

TEST (EnvelopeModule, EveryModulationListIsReadWhileItHasAConnection)
{
    // A note through an envelope whose list has a source (it moves the states or the output),
    // and through one whose list had it and lost it again (those of the unmodulated envelope).
    const int inputs[] { EnvelopeModule::inSustain, EnvelopeModule::inAttack, EnvelopeModule::inDecay, EnvelopeModule::inRelease,
                         EnvelopeModule::inPeak, EnvelopeModule::inHold, EnvelopeModule::inPause, EnvelopeModule::inLevel };
    auto play = [] (int input, int wiring) { // 0: never wired, 1: wired, 2: wired and unwired
        EnvelopeModule env;
        env.prepare (kRate, kBlock);
        const int cycling = input == EnvelopeModule::inPause ? 1 : 0; // the pause comes between repeats
        env.configure (0, 0, 0, cycling, cycling, 1.4f, 0.1f, 0.2f, 0.0001f);
        env.setAttack (5.0f);
        env.setDecay (20.0f);
        env.setSustain (0.5f);
        env.setRelease (15.0f);
        Source trigger, gate, mod (0.4f, ports::ratePerBlock, ports::polarityUnipolar);
        env.connectGateInput (EnvelopeModule::inTrigger, &trigger.port, 110);
        env.connectGateInput (EnvelopeModule::inGate, &gate.port, 111);
        if (wiring > 0)
        {
            env.connect (input, &mod.port, 7, 0, 0);
            env.setAmount (7, input, 0.5f);
        }
        if (wiring == 2)
            env.disconnect (input, 7);
        const OutputPort* out = env.getOutput (EnvelopeModule::outScaled);
        std::vector<float> samples;
        for (int b = 0; b < 200; ++b) // long enough for the pause after the second note's release
        {
            trigger.set (b == 0 || b == 40 ? 1.0f : 0.0f);
            gate.set (b < 25 || (b >= 40 && b < 60) ? 1.0f : 0.0f);
            samples.push_back ((float) env.render());
            samples.insert (samples.end(), out->data, out->data + kBlock);
        }
        return samples;
    };
    for (int input : inputs)
    {
        const auto plain = play (input, 0);
        EXPECT_NE (play (input, 1), plain) << "input " << input << " wired";
        EXPECT_EQ (play (input, 2), plain) << "input " << input << " wired and unwired";
    }
}

TEST_F (EnvelopeFixture, DisconnectingAGateStartsTheRelease)
{
    noteOn();
    renderUntil (EnvelopeModule::sustain);
    env.disconnectGateInput (EnvelopeModule::inGateSpare, 999);
    EXPECT_EQ (env.getState(), EnvelopeModule::release);
}

TEST_F (EnvelopeFixture, UnusedModuleDoesNotRunAndFinishesOnce)
{
    noteOn();
    env.render();
    env.releaseOutput (EnvelopeModule::outEnvelope);
    EXPECT_EQ (env.render(), EnvelopeModule::idle);
    EXPECT_EQ (out->data[0], 0.0f);
    trigger.set (1.0f);
    EXPECT_EQ (env.render(), EnvelopeModule::idle) << "no output in use: the trigger is not seen";
}

TEST_F (EnvelopeFixture, ScaledOutputFollowsTheLevelInput)
{
    const auto* scaled = env.getOutput (EnvelopeModule::outScaled);
    Source level (-0.5f, ports::ratePerBlock, ports::polarityBipolar);
    env.connect (EnvelopeModule::inLevel, &level.port, 77, 2, 0);
    env.setAmount (77, EnvelopeModule::inLevel, 1.0f);
    env.setSustain (1.0f);
    noteOn();
    renderUntil (EnvelopeModule::sustain);
    env.render();
    EXPECT_FLOAT_EQ (scaled->data[0], 0.5f * out->data[0]);
}

TEST_F (EnvelopeFixture, SustainInputAddsAroundOneInCurveMode)
{
    Source mod (0.25f, ports::ratePerBlock, ports::polarityBipolar);
    env.connect (EnvelopeModule::inSustain, &mod.port, 78, 2, 0);
    env.setAmount (78, EnvelopeModule::inSustain, -1.0f);
    noteOn();
    renderUntil (EnvelopeModule::sustain);
    for (int b = 0; b < 40; ++b)
        env.render();
    EXPECT_NEAR (out->data[kBlock - 1], (1.0f - 0.25f) * 0.5f, 1e-4f);
}

TEST (EnvelopeModule, BadValuesChangeNothing)
{
    EnvelopeModule env;
    env.prepare (kRate, kBlock);
    env.setAttack (std::nanf (""));
    env.setSustain (std::nanf (""));
    EXPECT_EQ (env.getOutput (23), nullptr);
    EXPECT_EQ (env.getOutput (28), nullptr);
    Source s;
    EXPECT_EQ (env.connect (11, &s.port, 1, 0, 0), 0);
    EXPECT_EQ (env.connect (20, &s.port, 1, 0, 0), 0) << "gate inputs connect through connectGateInput";
    env.releaseBuffers();
}

TEST_F (EnvelopeFixture, TwoPoleAttackCascadesBothStages)
{
    env.configure (1, 1, 1, 0, 0, 1.4f, 0.8f, 0.8f, 0.001f);
    env.setAttack (10.0f);
    noteOn();
    env.render();
    const double k = (double) (float) coefficient (10.0);
    const double s1 = 1.4 * k;                  // stage 1 toward 1.4 with k
    const double s2 = s1 * (double) (0.75f * (float) k); // stage 2 follows with 0.75 k
    EXPECT_EQ (out->data[0], 0.0f);
    EXPECT_NEAR (out->data[1], s2, 1e-7);
    EXPECT_LT (out->data[2] - out->data[1], 0.01f) << "a soft start, not a jump";
    EXPECT_GT (out->data[3] - out->data[2], out->data[2] - out->data[1]) << "the cascade accelerates at first";
}

TEST (EnvelopeGroup, RenderingTogetherEqualsRenderingOneAfterTheOther)
{
    // Envelopes of every kind of stage (one and two poles, held, pausing, repeating, forced
    // to release, sustains of 0 whose release comes down to the flush level), their notes
    // starting and ending in different blocks so that their stages reach their marks
    // anywhere in a block: rendered together and one by one, at every vector width. Every
    // state and sample must agree bit for bit.
    struct Kind
    {
        int poles, pause, repeat;
        float attack, decay, sustain, release, threshold;
        int on, off, forcedAt; // blocks of the note and of a forced release (-1: none)
    };
    const Kind kinds[] = {
        { 0, 0, 0, 3.0f, 40.0f, 0.5f, 30.0f, 0.0001f, 0, 60, -1 },
        { 1, 0, 0, 7.0f, 25.0f, 0.3f, 12.0f, 0.0001f, 3, 45, -1 },
        { 1, 0, 0, 0.5f, 2.0f, 0.0f, 10.0f, 1e-9f, 1, 20, -1 },
        { 0, 0, 0, 40.0f, 90.0f, 0.8f, 200.0f, 0.001f, 5, 30, -1 },
        { 1, 1, 1, 4.0f, 8.0f, 0.4f, 15.0f, 0.0001f, 2, 90, -1 },
        { 0, 0, 1, 2.0f, 5.0f, 0.2f, 11.0f, 0.0001f, 0, 70, -1 },
        { 1, 0, 0, 12.0f, 30.0f, 0.6f, 80.0f, 0.0001f, 4, 100, 40 },
        { 0, 0, 0, 1.0f, 0.1f, 0.0f, 10.0f, 0.0f, 6, 7, -1 },
        { 1, 0, 0, 25.0f, 60.0f, 1.0f, 500.0f, 0.01f, 2, 75, -1 },
    };
    constexpr int kKinds = (int) (sizeof (kinds) / sizeof (kinds[0]));
    constexpr int kBlocks = 160;

    testwidths::atEveryWidth ([&] (vectorwidth::Width width) {
        EnvelopeModule together[kKinds], single[kKinds];
        Source trigger[kKinds], gate[kKinds], forced[kKinds];
        const OutputPort* out[2][kKinds][2] = {};
        for (int set = 0; set < 2; ++set)
            for (int i = 0; i < kKinds; ++i)
            {
                const Kind& k = kinds[i];
                EnvelopeModule& e = (set == 0 ? together : single)[i];
                e.prepare (kRate, kBlock);
                e.configure (k.poles, k.poles, k.poles, k.pause, k.repeat, 1.4f, 0.1f, 0.2f, k.threshold);
                e.setAttack (k.attack);
                e.setDecay (k.decay);
                e.setSustain (k.sustain);
                e.setRelease (k.release);
                e.setCurveMode (i % 2);
                e.connectGateInput (EnvelopeModule::inTrigger, &trigger[i].port, 110);
                e.connectGateInput (EnvelopeModule::inGate, &gate[i].port, 111);
                e.connectGateInput (EnvelopeModule::inForcedRelease, &forced[i].port, 112);
                out[set][i][0] = e.getOutput (EnvelopeModule::outEnvelope);
                out[set][i][1] = e.getOutput (EnvelopeModule::outBipolarScaled);
            }

        EnvelopeModule* list[kKinds];
        for (int i = 0; i < kKinds; ++i)
            list[i] = &together[i];
        for (int b = 0; b < kBlocks; ++b)
        {
            for (int i = 0; i < kKinds; ++i)
            {
                const Kind& k = kinds[i];
                const int cycle = b % 120; // every envelope plays its note twice
                trigger[i].set (cycle == k.on ? 1.0f : 0.0f);
                gate[i].set (cycle >= k.on && cycle < k.off ? 1.0f : 0.0f);
                forced[i].set (cycle == k.forcedAt ? 1.0f : 0.0f);
            }
            int states[kKinds] = {};
            EnvelopeModule::renderTogether (list, kKinds, states);
            for (int i = 0; i < kKinds; ++i)
            {
                ASSERT_EQ (states[i], single[i].render()) << vectorwidth::nameOf (width) << ", block " << b << ", envelope " << i;
                for (int o = 0; o < 2; ++o)
                    ASSERT_EQ (copyBlock (out[0][i][o]), copyBlock (out[1][i][o]))
                        << vectorwidth::nameOf (width) << ", block " << b << ", envelope " << i << ", output " << o;
            }
        }
    });
}

TEST (EnvelopeGroup, QuietSourcesSkipOnlyWhatTheRestingPassWouldNotChange)
{
    // Envelopes wired in every way a gate list can be (a quiet table's trigger or gate port,
    // two of them, a source outside the table, nothing), with trigger-less gates, forced
    // releases latching at rest, and a rewiring halfway: rendered with the quiet table and
    // without it. The table's bits are set only where a port may read anything but 0, and
    // now and then where it reads 0 too. Every state and sample must agree bit for bit.
    enum Wire { none, tableTrigger, tableGate, bothTable, other };
    struct Case
    {
        const char* name;
        Wire trigger, gate, forced;     // the wiring of the first half
        Wire trigger2, gate2, forced2;  // and of the second
        int on, off, forcedAt, otherAt; // blocks (of a cycle of 120) where they fire
    };
    const Case cases[] = {
        { "KeyTriggerAndGate", tableTrigger, tableGate, none, tableTrigger, tableGate, none, 3, 12, -1, -1 },
        { "GateOnly", none, tableGate, none, none, tableGate, none, 5, 9, -1, -1 },
        { "GateOnlyForcedByTrigger", none, tableGate, tableTrigger, none, tableGate, tableTrigger, 2, 20, 25, -1 },
        { "ForcedByKeyGate", tableTrigger, tableGate, tableGate, tableTrigger, tableGate, tableGate, 4, 15, -1, -1 },
        { "ForcedByOther", tableTrigger, tableGate, other, tableTrigger, tableGate, other, 6, 14, -1, 100 },
        { "ForcedByOtherWhileReleasing", tableTrigger, tableGate, other, tableTrigger, tableGate, other, 6, 14, -1, 30 },
        { "TriggerFromOther", other, tableGate, none, other, tableGate, none, 1, 8, -1, 22 },
        { "TwoSourcesOnAList", bothTable, tableGate, bothTable, bothTable, tableGate, bothTable, 7, 18, 28, -1 },
        { "NoGateLists", none, none, tableGate, none, none, tableGate, 3, 9, -1, -1 },
        { "GateOnlyRewiredToTrigger", none, tableGate, none, tableTrigger, tableGate, none, 10, 30, 90, -1 },
        { "RewiredToOther", tableTrigger, tableGate, none, other, other, other, 5, 11, -1, 33 },
        { "RewiredToTable", other, none, other, tableTrigger, tableGate, tableTrigger, 2, 16, 35, 21 },
        { "GateRewiredToForced", none, tableGate, none, none, none, tableGate, 4, 13, -1, -1 },
    };
    constexpr int kCases = (int) (sizeof (cases) / sizeof (cases[0]));
    constexpr int kBlocks = 480, kCycle = 120; // a release of 10 ms rests within a cycle

    EnvelopeModule quietOnes[kCases], plainOnes[kCases];
    Source keyTrigger[kCases], keyGate[kCases], otherSource[kCases];
    const OutputPort* table[2 * kCases] = {};
    for (int i = 0; i < kCases; ++i)
    {
        table[2 * i] = &keyTrigger[i].port;
        table[2 * i + 1] = &keyGate[i].port;
    }
    auto wire = [&] (EnvelopeModule& e, int input, Wire w, int i, uint32_t key) {
        if (w == tableTrigger || w == bothTable)
            e.connectGateInput (input, &keyTrigger[i].port, key);
        if (w == tableGate || w == bothTable)
            e.connectGateInput (input, &keyGate[i].port, key + 1);
        if (w == other)
            e.connectGateInput (input, &otherSource[i].port, key + 2);
    };
    auto unwire = [&] (EnvelopeModule& e, int input, uint32_t key) {
        for (uint32_t k = key; k < key + 3; ++k)
            e.disconnectGateInput (input, k);
    };
    const OutputPort* out[2][kCases][2] = {};
    for (int set = 0; set < 2; ++set)
        for (int i = 0; i < kCases; ++i)
        {
            EnvelopeModule& e = (set == 0 ? quietOnes : plainOnes)[i];
            e.prepare (kRate, kBlock);
            e.configure (i % 2, 0, i % 2, 0, i % 3 == 2 ? 1 : 0, 1.4f, 0.1f, 0.2f, 0.001f);
            e.setAttack (2.0f);
            e.setDecay (5.0f);
            e.setSustain (0.4f);
            e.setRelease (10.0f);
            wire (e, EnvelopeModule::inTrigger, cases[i].trigger, i, 100);
            wire (e, EnvelopeModule::inGate, cases[i].gate, i, 200);
            wire (e, EnvelopeModule::inForcedRelease, cases[i].forced, i, 300);
            out[set][i][0] = e.getOutput (EnvelopeModule::outEnvelope);
            out[set][i][1] = e.getOutput (EnvelopeModule::outBipolar);
        }

    EnvelopeModule* quietList[kCases];
    EnvelopeModule* plainList[kCases];
    for (int i = 0; i < kCases; ++i)
    {
        quietList[i] = &quietOnes[i];
        plainList[i] = &plainOnes[i];
    }
    for (int b = 0; b < kBlocks; ++b)
    {
        if (b == kBlocks / 2)
            for (EnvelopeModule* list : { quietOnes, plainOnes })
                for (int i = 0; i < kCases; ++i)
                {
                    unwire (list[i], EnvelopeModule::inTrigger, 100);
                    unwire (list[i], EnvelopeModule::inGate, 200);
                    unwire (list[i], EnvelopeModule::inForcedRelease, 300);
                    wire (list[i], EnvelopeModule::inTrigger, cases[i].trigger2, i, 100);
                    wire (list[i], EnvelopeModule::inGate, cases[i].gate2, i, 200);
                    wire (list[i], EnvelopeModule::inForcedRelease, cases[i].forced2, i, 300);
                }
        EnvelopeModule::QuietSources quiet;
        quiet.ports = table;
        quiet.count = 2 * kCases;
        quiet.set = 0;
        for (int i = 0; i < kCases; ++i)
        {
            const Case& c = cases[i];
            const int cycle = b % kCycle;
            keyTrigger[i].set (cycle == c.on || cycle == c.forcedAt ? 1.0f : 0.0f);
            keyGate[i].set (cycle >= c.on && cycle < c.off ? 1.0f : 0.0f);
            otherSource[i].set (cycle == c.otherAt || cycle == c.otherAt + 1 ? 1.0f : 0.0f);
            const bool spare = (b * 7 + i) % 11 == 0; // a bit set where the port reads 0
            if (keyTrigger[i].block[0] != 0.0f || spare)
                quiet.set |= 1u << (2 * i);
            if (keyGate[i].block[0] != 0.0f || spare)
                quiet.set |= 1u << (2 * i + 1);
        }
        int quietStates[kCases] = {}, plainStates[kCases] = {};
        EnvelopeModule::renderTogether (quietList, kCases, quietStates, &quiet);
        EnvelopeModule::renderTogether (plainList, kCases, plainStates);
        for (int i = 0; i < kCases; ++i)
        {
            ASSERT_EQ (quietStates[i], plainStates[i]) << cases[i].name << ", block " << b;
            ASSERT_EQ (quietOnes[i].getState(), plainOnes[i].getState()) << cases[i].name << ", block " << b;
            for (int o = 0; o < 2; ++o)
                ASSERT_EQ (copyBlock (out[0][i][o]), copyBlock (out[1][i][o])) << cases[i].name << ", block " << b << ", output " << o;
        }
    }
}

TEST (EnvelopeModule, UnmodulatedAndHeldBlocksEqualTheFullPath)
{
    // Each kind three times: [0] as it is, [1] the same with the silent work done, and [2]
    // with every modulation list connected to a source that changes nothing (which takes the
    // lists' full path), the silent work done too. Notes with sustains held over many blocks,
    // sustains changed while held, the derived outputs taken and given back while held, in
    // both curve modes, rendered alone and together: every state and output must agree.
    struct Kind
    {
        int curveMode;
        float attack, decay, sustain, release;
        int on, off;          // the note's blocks
        int sustainAt;        // the block that sets the sustain to `later` while held (-1: none)
        float later;
        int takeAt, giveAt;   // the blocks that take and give back the scaled and bipolar outputs
    };
    const Kind kinds[] = {
        { 0, 2.0f, 10.0f, 0.6f, 30.0f, 1, 90, -1, 0.0f, -1, -1 },
        { 1, 2.0f, 10.0f, 0.6f, 30.0f, 1, 90, 50, 0.25f, -1, -1 },
        { 1, 1.0f, 5.0f, 1.5f, 20.0f, 2, 80, 40, 1.2f, 30, 60 },   // curve mode caps the sustain at 1
        { 0, 1.0f, 5.0f, 1.5f, 20.0f, 2, 80, 40, 0.0f, 30, 60 },
        { 0, 0.5f, 0.1f, 0.0f, 10.0f, 0, 100, 45, 0.8f, 20, 70 },
        { 1, 3.0f, 40.0f, 1.0f, 15.0f, 3, 70, -1, 0.0f, 10, 35 },
    };
    constexpr int kKinds = (int) (sizeof (kinds) / sizeof (kinds[0]));
    constexpr int kBlocks = 140;
    const int derived[] = { EnvelopeModule::outScaled, EnvelopeModule::outBipolar, EnvelopeModule::outBipolarScaled };

    for (bool together : { false, true })
        testwidths::atEveryWidth ([&] (vectorwidth::Width width) {
            EnvelopeModule envs[3][kKinds];
            Source trigger[kKinds], gate[kKinds];
            Source one (1.0f);
            const OutputPort* out[3][kKinds][4] = {};
            for (int set = 0; set < 3; ++set)
                for (int i = 0; i < kKinds; ++i)
                {
                    const Kind& k = kinds[i];
                    EnvelopeModule& e = envs[set][i];
                    e.prepare (kRate, kBlock);
                    e.configure (0, 1, 1, 0, 0, 1.4f, 0.1f, 0.2f, 0.001f);
                    e.setAttack (k.attack);
                    e.setDecay (k.decay);
                    e.setSustain (k.sustain);
                    e.setRelease (k.release);
                    e.setCurveMode (k.curveMode);
                    e.connectGateInput (EnvelopeModule::inTrigger, &trigger[i].port, 110);
                    e.connectGateInput (EnvelopeModule::inGate, &gate[i].port, 111);
                    if (set == 2)
                        for (int input = EnvelopeModule::inSustain; input <= EnvelopeModule::inLevel; ++input)
                        {
                            // Levels: a product of 1, or (in curve mode) a sum of 0; times and lengths a sum of 0.
                            const bool level = input == EnvelopeModule::inSustain || input == EnvelopeModule::inPeak
                                               || input == EnvelopeModule::inLevel;
                            e.connect (input, &one.port, 200, 0, 0);
                            e.setAmount (200, input, level && k.curveMode == 0 ? 1.0f : 0.0f);
                        }
                    out[set][i][0] = e.getOutput (EnvelopeModule::outEnvelope);
                    if (k.takeAt < 0)
                        for (int o = 0; o < 3; ++o)
                            out[set][i][o + 1] = e.getOutput (derived[o]);
                }

            for (int b = 0; b < kBlocks; ++b)
            {
                for (int i = 0; i < kKinds; ++i)
                {
                    const Kind& k = kinds[i];
                    trigger[i].set (b == k.on ? 1.0f : 0.0f);
                    gate[i].set (b >= k.on && b < k.off ? 1.0f : 0.0f);
                    for (int set = 0; set < 3; ++set)
                    {
                        EnvelopeModule& e = envs[set][i];
                        if (b == k.sustainAt)
                            e.setSustain (k.later);
                        if (b == k.takeAt)
                            for (int o = 0; o < 3; ++o)
                                out[set][i][o + 1] = e.getOutput (derived[o]);
                        if (b == k.giveAt)
                            e.releaseOutput (derived[1]); // the bipolar one no longer made
                    }
                }
                int states[3][kKinds] = {};
                for (int set = 0; set < 3; ++set)
                {
                    silentwork::setSkipping (set == 0);
                    if (together)
                    {
                        EnvelopeModule* list[kKinds];
                        for (int i = 0; i < kKinds; ++i)
                            list[i] = &envs[set][i];
                        EnvelopeModule::renderTogether (list, kKinds, states[set]);
                    }
                    else
                        for (int i = 0; i < kKinds; ++i)
                            states[set][i] = envs[set][i].render();
                }
                silentwork::setSkipping (true);
                for (int i = 0; i < kKinds; ++i)
                    for (int set = 0; set < 2; ++set)
                    {
                        const std::string where = std::string (vectorwidth::nameOf (width)) + (together ? ", together" : ", alone")
                                                  + ", block " + std::to_string (b) + ", kind " + std::to_string (i)
                                                  + ", set " + std::to_string (set);
                        ASSERT_EQ (states[set][i], states[2][i]) << where;
                        for (int o = 0; o < 4; ++o)
                        {
                            const bool made = o == 0 || (b >= kinds[i].takeAt && (o != 2 || kinds[i].giveAt < 0 || b < kinds[i].giveAt));
                            if (made && out[2][i][o] != nullptr)
                            {
                                ASSERT_EQ (copyBlock (out[set][i][o]), copyBlock (out[2][i][o])) << where << ", output " << o;
                            }
                        }
                    }
            }
        });
}
