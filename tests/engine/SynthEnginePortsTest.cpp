/*
 * Tests how the engine makes, changes and refuses connections between modules, and how its setters
 * reach the routing words. The port tests go through setRoute, connect and disconnectOutput and
 * then look at the input slots of the voices. The patch tests build their own engine, choose the
 * module sets before prepare, and check the words that result. Where a test calls several setters,
 * it reads the words again through the same reference after each change.
 */
#include "EngineFixture.h"

#include <algorithm>
#include <limits>

using SynthEnginePorts = EngineFixture;

// The engine's ids as plain numbers, the way these tests name them.
using P = engineids::PortId;
using O = engineids::OutputId;

TEST_F (SynthEnginePorts, RouteSelectionOneAllOrTheFirstN)
{
    struct Case { int selection; std::vector<int> voices; };
    // -3 means the first three voices, but -1 means all sixteen, not just the first. -17 asks for
    // more voices than exist and stops at the last one, while 16 is one past the last index and
    // selects none.
    const Case cases[] { { -3, { 0, 1, 2 } }, { -1, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } }, { 5, { 5 } }, { 16, {} }, { -17, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selection);
        engine->setRoute (1, O { 65 }, P { 101 }, 0.0f, 0, c.selection, 0, 0); // EG1 into the five-input module
        for (int v = 0; v < kVoices; ++v)
        {
            const bool selected = std::find (c.voices.begin(), c.voices.end(), v) != c.voices.end();
            EXPECT_EQ (engine->voice (v)->fiveInputModule().connectionCount (0), selected ? 1 : 0) << v;
        }
        // Removing with the same selection must leave every voice empty, so the next case starts
        // from zero connections.
        engine->setRoute (0, O { 65 }, P { 101 }, 0.0f, 0, c.selection, 0, 0);
        for (int v = 0; v < kVoices; ++v)
            EXPECT_EQ (engine->voice (v)->fiveInputModule().connectionCount (0), 0);
    }
}

TEST_F (SynthEnginePorts, PatchKeysAndRouteKeysStayApart)
{
    engine->setRoute (1, O { 65 }, P { 101 }, 0.0f, 0, 0, 0, 0);
    // The same output and port with key offset 1183 takes a second slot, stored under 65 + 1183 =
    // 1248, instead of replacing the first.
    engine->setRoute (1, O { 65 }, P { 101 }, 0.0f, 1183, 0, 0, 0);
    // Action 2 changes the amount in the existing slot, so the count stays at two.
    engine->setRoute (2, O { 65 }, P { 101 }, 0.25f, 1183, 0, 0, 0);
    const auto* in = engine->voice (0)->fiveInputModule().input (0);
    ASSERT_EQ (in->count, 2);
    EXPECT_EQ (in->slots[0].targetAmount, 0.0f);
    EXPECT_EQ (in->slots[1].sourceId, 65u + 1183u);
    EXPECT_EQ (in->slots[1].targetAmount, 0.25f);
    engine->disconnectOutput (P { 101 }, O { 65 }, 1183, 0);
    EXPECT_EQ (in->count, 1);
    EXPECT_EQ (in->slots[0].sourceId, 65u);
}

TEST_F (SynthEnginePorts, IdsThatNameNothing)
{
    OutputPort src;
    // A result of 0 does not prove that a connection was made: an unknown port or voice gives 0
    // too, while a full input gives 1.
    EXPECT_EQ (engine->connect (P { 363 }, 5, &src, 0, 0, 0), 0);
    EXPECT_EQ (engine->connect (P { 374 }, 5, &src, 0, 0, 0), 0);
    EXPECT_EQ (engine->connect (P { -1 }, 5, &src, 0, 0, 0), 0);
    EXPECT_EQ (engine->connect (P { 101 }, 5, &src, 16, 0, 0), 0);
    EXPECT_EQ (engine->connect (P { 101 }, 5, &src, -1, 0, 0), 0);
    for (int id : { 18, 36, 93, 95, 100, 102, 104, 109, 120, 140, 168, 169, -1 })
        EXPECT_EQ (engine->getOutput (O { id }, 0), nullptr) << id;
    EXPECT_EQ (engine->getOutput (O { 65 }, 16), nullptr);
    EXPECT_EQ (engine->getOutput (O { 65 }, -1), nullptr);
    // From here on the calls must change nothing: voice 16 does not exist, output -1 names
    // nothing, and 7 is not a known route action.
    engine->releaseOutput (O { 65 }, 16);
    engine->setRoute (1, O { -1 }, P { 101 }, 0.0f, 0, -1, 0, 0);
    engine->setRoute (7, O { 65 }, P { 101 }, 0.0f, 0, -1, 0, 0);
    EXPECT_EQ (engine->voice (0)->fiveInputModule().connectionCount (0), 0);
}

TEST_F (SynthEnginePorts, SixteenthConnectReportsAFullInput)
{
    OutputPort src;
    int results = 0;
    for (int i = 0; i < 15; ++i)
        results += engine->connect (P { 101 }, 500 + i, &src, 0, 0, 0);
    EXPECT_EQ (results, 0);
    EXPECT_EQ (engine->connect (P { 101 }, 600, &src, 0, 0, 0), 1);
    EXPECT_EQ (engine->voice (0)->fiveInputModule().connectionCount (0), 15);
}

TEST (SynthEnginePatch, RoutingWordsFollowTheModuleSets)
{
    struct Case { int filterSet, oscillatorSet; uint32_t keyPitch, gain5, vcf1Amps; };
    // keyPitch is 1 exactly when oscillatorSet is 0, while gain5 and vcf1Amps depend on filterSet
    // alone. The two mixed cases would catch the flags being swapped.
    for (const auto& c : { Case { 1, 1, 0, 0, 0 }, Case { 0, 0, 1, 1, 1 }, Case { 1, 0, 1, 0, 0 }, Case { 0, 1, 0, 1, 1 } })
    {
        auto engine = std::make_unique<SynthEngineImpl>();
        engine->setModuleSet (c.filterSet, c.oscillatorSet);
        engine->prepare (44100.0);
        const auto& w = engine->getRoutingWords();
        EXPECT_EQ (w.vco2KeyPitch, c.keyPitch);
        EXPECT_EQ (w.oscIntoFilter[0], c.gain5);
        EXPECT_EQ (w.oscIntoFilter[2], c.gain5);
        EXPECT_EQ (w.oscIntoFilter[4], c.gain5);
        EXPECT_EQ (w.oscIntoFilter[1] + w.oscIntoFilter[3] + w.oscIntoFilter[5], 0u);
        EXPECT_EQ (w.vcf1IntoAmps, c.vcf1Amps);
        EXPECT_EQ (w.vcf2IntoAmps + w.vcf1IntoVcf2 + w.fmIntoPitch + w.fmIntoLinear, 0u);
    }
}

TEST (SynthEnginePatch, SerialPathMovesFilterOneAndBack)
{
    auto engine = std::make_unique<SynthEngineImpl>();
    engine->setModuleSet (0, 0);
    engine->prepare (44100.0);
    const auto& w = engine->getRoutingWords();
    engine->setRouting (6, 1);
    EXPECT_EQ (w.vcf1IntoVcf2, 1u);
    EXPECT_EQ (w.vcf1IntoAmps, 0u);
    EXPECT_EQ (w.vcf2IntoAmps, 1u);
    engine->setRouting (6, 1); // no change, nothing added twice
    // A single switch back must undo everything. Had the repeated call counted the serial path
    // twice, a word would still be nonzero after this.
    engine->setRouting (6, 0);
    EXPECT_EQ (w.vcf1IntoVcf2, 0u);
    EXPECT_EQ (w.vcf1IntoAmps, 1u);
    EXPECT_EQ (w.vcf2IntoAmps, 0u);
    for (int c : { 0, 2, 4 })
        engine->setRouting (c, 0);
    EXPECT_EQ (w.vcf1IntoAmps, 0u) << "filter 1 without input leaves the amplifiers";
}

TEST (SynthEnginePatch, FmRoutingOnlySetsTheLevelWithTheHostsModules)
{
    auto engine = std::make_unique<SynthEngineImpl>();
    engine->setModuleSet (1, 1);
    engine->prepare (44100.0);
    engine->setFmRouting (0, 0.3f);
    EXPECT_EQ (engine->getRoutingWords().fmIntoPitch, 0u);

    auto own = std::make_unique<SynthEngineImpl>();
    own->setModuleSet (0, 0);
    own->prepare (44100.0);
    own->setFmRouting (0, 0.3f);
    EXPECT_EQ (own->getRoutingWords().fmIntoPitch, 1u);
    // Mode 1 moves the FM from the pitch word to the linear word; the two paths are not added up.
    own->setFmRouting (1, 0.3f);
    EXPECT_EQ (own->getRoutingWords().fmIntoPitch, 0u);
    EXPECT_EQ (own->getRoutingWords().fmIntoLinear, 1u);
}

TEST_F (SynthEnginePorts, LfoTwoRetriggerFollowsMono)
{
    const auto& w = engine->getRoutingWords();
    // The last two arguments are the retrigger switch and mono: 1, 1 sets the global word, 1, 0
    // the per-voice word, and 0, 0 neither.
    engine->setLfo (1, 0, 1.0f, 0.0f, 0, 1.0, 1, 1);
    EXPECT_EQ (w.lfo2RetrigGlobal, 1u);
    EXPECT_EQ (w.lfo2RetrigVoice, 0u);
    engine->setLfo (1, 0, 1.0f, 0.0f, 0, 1.0, 1, 0);
    EXPECT_EQ (w.lfo2RetrigGlobal, 0u);
    EXPECT_EQ (w.lfo2RetrigVoice, 1u);
    engine->setLfo (1, 0, 1.0f, 0.0f, 0, 1.0, 0, 0);
    EXPECT_EQ (w.lfo2RetrigVoice, 0u);
    // LFO 1 sets its global word even with mono off.
    engine->setLfo (0, 0, 1.0f, 0.0f, 0, 1.0, 1, 0);
    EXPECT_EQ (w.lfo1RetrigGlobal, 1u);
}

TEST (SynthEngineSetters, FilterResonanceCurve)
{
    struct Case { float control, value; };
    // Controls outside 0 to 1 end at the limits 0.1 and 4.0. The curve between them is not a
    // straight line: 0.25 gives 0.5, where a line would give 1.075.
    for (auto c : { Case { 0.05f, 0.15f }, Case { 0.25f, 0.5f }, Case { 0.35f, 0.85f }, Case { 1.0f, 4.0f }, Case { -0.2f, 0.1f }, Case { 0.0f, 0.1f }, Case { 2.0f, 4.0f } })
        EXPECT_NEAR (SynthEngineImpl::filterResonance (c.control), c.value, 1e-5f) << c.control;
    // NaN compares false with every number, so an ordinary range check can let it through; here it
    // must land on the lower limit.
    EXPECT_FLOAT_EQ (SynthEngineImpl::filterResonance (std::numeric_limits<float>::quiet_NaN()), 0.1f);
}
