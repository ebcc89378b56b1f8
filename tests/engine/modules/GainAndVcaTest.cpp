/*
 * Renders blocks of known input through the gain stage and the output amplifier and checks the
 * samples on their output ports. A test owns its sources, connects their ports under a key, sets
 * amounts by that key and levels by index, switches the module on and calls render once per block.
 * Amounts and levels set before switch-on are in force from the first block, while later changes
 * glide. Some tests compare with numbers worked out by hand. Others feed two modules, or two sets
 * of them, the same sources by different routes and demand equal samples.
 */
#include "engine/modules/GainModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

using namespace moduletest;

namespace
{
    // The part of the remaining distance that a 10 ms glide covers in one step of a whole block. A
    // value going from 1 to 0 stands at 1 - kBlockK after one render, which is how the tests below
    // tell a per-block glide from a jump.
    const float kBlockK = portreading::coefficient ((float) kBlock, 10.0f, kRate / 1000.0f);
    // The same 10 ms glide stepped once per sample, as level 7 moves. kRate / 1000 is the number
    // of samples in a millisecond.
    const float k10ms = portreading::coefficient (1.0f, 10.0f, kRate / 1000.0f);

    // A prepared stage with a constant 0.5 source that is not yet connected. No level is set here,
    // so the tests start from the module's own defaults, which they expect to be 1.
    struct GainFixture : ::testing::Test
    {
        GainModule gain;
        Source audio { 0.5f, ports::ratePerSample, ports::polarityBipolar };
        const OutputPort* out = nullptr;

        void SetUp() override
        {
            gain.prepare (kRate, kBlock);
            gain.setCvModes (1, 1);
            // Asking for the output also marks it as used. After releaseOutput the stage reports
            // itself inactive until getOutput is called again, so this call is part of the setup
            // and not just a way to get the pointer.
            out = gain.getOutput();
        }

        // Switches on last, so that the amount is already in force in the first rendered block.
        // With setActive before setAmount the amount would glide up from silence and the first
        // samples would miss the expected values.
        void patchAudio (float amount = 1.0f)
        {
            // 167 is the key of this connection: setAmount and disconnect find it again by input
            // and key. A return of 0 means that the connection was taken; a full input returns 1.
            ASSERT_EQ (gain.connect (GainModule::audioInput, &audio.port, 167, 0, 0), 0);
            gain.setAmount (167, GainModule::audioInput, amount);
            gain.setActive (1);
        }
    };
}

TEST_F (GainFixture, PassesAudioWithLevelsAtOne)
{
    patchAudio();
    gain.render();
    EXPECT_EQ (out->rate, ports::ratePerSample);
    for (int s = 0; s < kBlock; ++s)
        EXPECT_FLOAT_EQ (out->data[s], 0.5f);
}

// A source with one value per block and levels at rest leave nothing that varies inside the block,
// so the output is marked as one value too and data[0] is the sample to read. Level 0.5 x source
// 0.8 x amount 0.5 gives 0.2.
TEST_F (GainFixture, OneValueSourcesGiveAOneValueOutput)
{
    Source oneValue (0.8f, ports::ratePerBlock);
    gain.connect (GainModule::audioInput, &oneValue.port, 5, 0, 0);
    gain.setAmount (5, GainModule::audioInput, 0.5f);
    gain.setParameter (0.5f, 0);
    gain.setActive (1);
    gain.render();
    EXPECT_EQ (out->rate, ports::ratePerBlock);
    EXPECT_FLOAT_EQ (out->data[0], 0.5f * 0.8f * 0.5f);
}

// Level 7 is stepped before the first sample is scaled, so data[0] is already one step away from 1
// and not still at it. The last sample must be lower again, which a glide stepped once per block
// could not give.
TEST_F (GainFixture, LevelSevenGlidesPerSampleAndSnapsBack)
{
    patchAudio();
    gain.render();
    gain.setParameter (0.5f, 7);
    gain.render();
    EXPECT_NEAR (out->data[0], 0.5f * (1.0f + (0.5f - 1.0f) * k10ms), 1e-6f);
    EXPECT_LT (out->data[kBlock - 1], out->data[0]);

    gain.setParameter (1.0f, 7);
    // The loop gives the glide time to end. The comparison afterwards has no tolerance, so the
    // level has to land on exactly 1.0 and not merely come close to it.
    for (int b = 0; b < 400; ++b)
        gain.render();
    for (int s = 0; s < kBlock; ++s)
        EXPECT_EQ (out->data[s], 0.5f) << "back at exactly 1.0: no scaling";
}

// A control at 0 separates the two rules. With multiply at 1 the control scales level 0, so 0 x 1
// silences the 0.5 source. With multiply at 0 it is added to the level, so 1 + 0 lets 0.5 through.
TEST_F (GainFixture, ControlZeroRulesForASilentUnipolarSource)
{
    Source control (0.0f);
    for (int multiply : { 1, 0 })
    {
        // Both passes share one fixture object, so the setup runs again to prepare the stage
        // before the other multiply mode is chosen.
        GainFixture::SetUp();
        gain.setCvModes (1, multiply);
        gain.connect (GainModule::controlLevel0, &control.port, 24, 1, 0);
        gain.setAmount (24, GainModule::controlLevel0, 1.0f);
        patchAudio();
        gain.render();
        // depth rule: c0 = 0 silences; offset sum: c0 = 0 leaves level 0 x audio
        EXPECT_FLOAT_EQ (out->data[10], multiply != 0 ? 0.0f : 0.5f) << "multiply " << multiply;
    }
}

// Full spread takes levels 0 and 6 down to 0.9 each, together 0.81. With level 7 at 0.5 and a
// source of 0.5 the output moves from 0.25 towards 0.2025. Switching on does not jump the spread
// to its end, unlike the levels, so the first block must lie strictly between the two.
TEST_F (GainFixture, SpreadLowersLevelsZeroAndSixOnly)
{
    gain.setSpread (1.0f);
    gain.setParameter (0.5f, 7);
    patchAudio();
    gain.render();
    EXPECT_LT (out->data[5], 0.5f * 0.5f) << "the spread settles in from the plain levels";
    EXPECT_GT (out->data[5], 0.5f * 0.81f * 0.5f);
    for (int b = 0; b < 400; ++b)
        gain.render();
    // 0.9 x 0.9 from levels 0 and 6; level 7 (0.5) is not spread
    EXPECT_NEAR (out->data[5], 0.5f * 0.81f * 0.5f, 1e-6f);
}

// The amount covers one block step from 1 towards 0 in the first render after the change. Going
// off and on again drops the rest of that glide, and the output is then exactly 0.
TEST_F (GainFixture, AmountsGlidePerBlockUnlessSwitchedOn)
{
    patchAudio (1.0f);
    gain.render();
    gain.setAmount (167, GainModule::audioInput, 0.0f);
    gain.render();
    EXPECT_NEAR (out->data[0], 0.5f * (1.0f - kBlockK), 1e-6f);

    gain.setActive (0);
    gain.setActive (1); // switching on jumps to the target
    gain.render();
    EXPECT_EQ (out->data[0], 0.0f);
}

// Taking away the last source is not a glide: the very next block is zero throughout, although
// setting the same amount to 0 would have faded over several blocks.
TEST_F (GainFixture, LosingTheLastSourceZeroesAtOnce)
{
    patchAudio();
    gain.render();
    gain.disconnect (GainModule::audioInput, 167);
    gain.render();
    for (int s = 0; s < kBlock; ++s)
        EXPECT_EQ (out->data[s], 0.0f);
}

TEST_F (GainFixture, OffOrUnusedStageClearsOnceAndStops)
{
    patchAudio();
    gain.render();
    gain.releaseOutput();
    EXPECT_EQ (gain.isActive(), 0);
    gain.render();
    EXPECT_EQ (out->data[0], 0.0f);
    // A NaN that got into level 0 would stay in every later product, so it must be refused and the
    // old level of 1 kept.
    gain.setParameter (std::nanf (""), 0);
    gain.setParameter (3.0f, 5); // not a level: nothing changes
    gain.getOutput();
    gain.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.5f);
}

// ----------------------------------------------------------------------------------------------

namespace
{
    // Path 0 is connected with a 0.8 source and its amount is set, but the amplifier is left off.
    // Each test switches it on itself and so decides which settings are in force at once and which
    // ones glide.
    struct VcaFixture : ::testing::Test
    {
        OutputVcaModule vca;
        Source audio { 0.8f, ports::ratePerSample, ports::polarityBipolar };
        Source envelope { 0.5f };
        const OutputPort* out = nullptr;

        void SetUp() override
        {
            vca.prepare (kRate, kBlock);
            vca.setCvModes (1, 1);
            out = vca.getOutput();
            vca.connect (OutputVcaModule::audioPath0, &audio.port, 156, 0, 0);
            vca.setAmount (156, OutputVcaModule::audioPath0, 1.0f);
        }

        // Connects the envelope as the final control, which scales the sum of the paths. It can be
        // called before or after switch-on: a per-sample control acts in full from the first
        // sample of the next block.
        void patchEnvelope()
        {
            vca.connect (OutputVcaModule::controlFinal, &envelope.port, 65, 1, 0);
            vca.setAmount (65, OutputVcaModule::controlFinal, 1.0f);
        }
    };
}

TEST_F (VcaFixture, EnvelopeAtHalfHalvesThePath)
{
    patchEnvelope();
    vca.setActive (1);
    vca.render();
    for (int s = 0; s < kBlock; ++s)
        EXPECT_FLOAT_EQ (out->data[s], 0.4f);
}

// The level is set after switch-on and so glides in block steps: the first render gives 0.8 x (1 -
// kBlockK). After 2000 blocks the check is for exactly 0, so the glide has to end on its target
// and not creep towards it.
TEST_F (VcaFixture, PanLevelMovesByOneBlockStep)
{
    vca.setActive (1);
    vca.setParameter (0.0f, 0); // pan fully right on the left amplifier
    vca.render();
    EXPECT_NEAR (out->data[0], 0.8f * (1.0f - kBlockK), 1e-6f);
    for (int b = 0; b < 2000; ++b)
        vca.render();
    EXPECT_EQ (out->data[0], 0.0f);
}

TEST_F (VcaFixture, FinalLevelsActOnlyWithAFinalControl)
{
    vca.setParameter (0.25f, 6);
    vca.setParameter (0.5f, 7);
    vca.setActive (1);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.8f) << "no control 3 source: levels 6 and 7 do not act";
    patchEnvelope();
    vca.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.8f * 0.5f * 0.25f * 0.5f);
}

// In this mode the path is scaled by control + 1, held at 0 from below. A control of -3 would give
// -2 and turn the signal over, so it must give 0; a control of -0.5 gives 0.5 and an output of
// 0.4.
TEST_F (VcaFixture, SumModeSilencesBelowMinusOne)
{
    vca.setCvModes (2, 0);
    Source control (-3.0f, ports::ratePerSample, ports::polarityBipolar);
    vca.connect (OutputVcaModule::controlPath0, &control.port, 9, 0, 0);
    vca.setAmount (9, OutputVcaModule::controlPath0, 1.0f);
    vca.setActive (1);
    vca.render();
    EXPECT_EQ (out->data[0], 0.0f);
    control.set (-0.5f);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.8f * 0.5f);
}

// A connection made while the amplifier runs starts with an amount of 0, so the first block still
// holds path 0 alone. The amount then takes one block step towards 1. Off and on again skips the
// rest and gives the full 0.8 + 0.1.
TEST_F (VcaFixture, NewConnectionIsSilentThenGlidesUnlessSwitchedOn)
{
    Source second (0.1f, ports::ratePerSample, ports::polarityBipolar);
    vca.setActive (1);
    vca.connect (OutputVcaModule::audioPath2, &second.port, 47, 0, 0);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.8f);
    vca.setAmount (47, OutputVcaModule::audioPath2, 1.0f);
    vca.render();
    EXPECT_NEAR (out->data[0], 0.8f + 0.1f * kBlockK, 1e-6f);
    vca.setActive (0);
    // No render comes between setActive and this check, so switching off has to clear the output
    // itself.
    EXPECT_EQ (out->data[0], 0.0f) << "switching off zeroes the output";
    vca.setActive (1);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.9f);
}

// Plants 100 in sample 5 of a source that is valid in sample 0 alone, then looks at output sample
// 5. Reading the source per sample would show the 100; holding its first value gives 0.3.
TEST_F (VcaFixture, OneValueAudioSourceIsHeldOverTheBlock)
{
    Source oneValue (0.3f, ports::ratePerBlock);
    oneValue.block[5] = 100.0f; // only the first sample of a one-value output is valid
    // Path 0 is taken out so that the output holds nothing but the one-value source on path 1.
    vca.disconnect (OutputVcaModule::audioPath0, 156);
    vca.connect (OutputVcaModule::audioPath1, &oneValue.port, 3, 0, 0);
    vca.setAmount (3, OutputVcaModule::audioPath1, 1.0f);
    vca.setActive (1);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[5], 0.3f);
}

// An audio input takes 15 connections. Fifteen sources of 0.01 add up to 0.15; the refused one
// carries 1.0, so hearing it would give 1.15 and could not be missed.
TEST_F (GainFixture, SixteenthAudioConnectionIsFullAndUnheard)
{
    // The stage keeps pointers to the ports, so a source may not move when the vector grows.
    // Holding each one through a unique_ptr keeps its address fixed.
    std::vector<std::unique_ptr<Source>> sources;
    for (int i = 0; i < 16; ++i)
    {
        sources.push_back (std::make_unique<Source> (i < 15 ? 0.01f : 1.0f, ports::ratePerSample, ports::polarityBipolar));
        EXPECT_EQ (gain.connect (GainModule::audioInput, &sources.back()->port, (uint32_t) i, 0, 0), i < 15 ? 0 : 1);
        // Also runs for the key that was refused. Setting an amount for it must neither create a
        // connection nor disturb the other fifteen.
        gain.setAmount ((uint32_t) i, GainModule::audioInput, 1.0f);
    }
    gain.setActive (1);
    gain.render();
    EXPECT_NEAR (out->data[0], 0.15f, 1e-6f);
}

// ----------------------------------------------------------------------------------------------
// A lone audio source is read inside the scaling loop; a mix is summed first. Both must give
// the same samples: the lone source against itself plus a silent second connection.

namespace
{
    // control0 and control6 say whether levels 0 and 6 get a control source, and gliding whether
    // level 7 is kept on the move, which makes the scale change from sample to sample.
    struct ScalingCase
    {
        int multiply, control0, control6;
        bool gliding;
    };

    // The eight rows hold each combination of multiply, control0 and control6 once, with level 7
    // gliding in four of them.
    const ScalingCase kScalingCases[] = {
        { 0, 0, 0, false }, { 1, 0, 0, true }, { 1, 1, 0, false }, { 0, 1, 1, true },
        { 1, 1, 1, false }, { 0, 0, 1, true }, { 0, 1, 0, false }, { 1, 0, 1, true },
    };
}

namespace
{
    // Block lengths around the eight-sample vectors (shorter, whole, and a remainder of each size).
    constexpr int kBlockLengths[] { kBlock, 1, 5, 7, 8, 9, 12, 15, 16, 21, 31, 37 };

    /** Two stages hearing one audio source, the second also a silent connection summed after
        it: the lone source's loop and the summed mix must give the same samples. */
    struct LoneAndMixed
    {
        // The stages point at the ports of these sources and the array below points at the stages,
        // all inside the same object. It has to stay where it was built: a copy would still refer
        // to the members of the original.
        Source audio { 0.0f, ports::ratePerSample, ports::polarityBipolar };
        Source silent { 0.0f, ports::ratePerSample, ports::polarityBipolar };
        GainModule lone, mixed;
        GainModule* both[2] = { &lone, &mixed };
        const OutputPort* out[2] = {};

        // Leaves both stages switched off, so that a test can add controls and levels that are in
        // force from the first block. n is the block length they render, which may be shorter than
        // the blocks the sources hold.
        LoneAndMixed (int n, int multiply)
        {
            for (int g = 0; g < 2; ++g)
            {
                GainModule& m = *both[g];
                m.prepare (kRate, n);
                m.setCvModes (1, multiply);
                out[g] = m.getOutput();
                m.connect (GainModule::audioInput, &audio.port, 1, 0, 0);
                m.setAmount (1, GainModule::audioInput, 0.7f);
            }
            connectSilent();
        }

        // Kept apart from the constructor so that a test can connect the silent source again after
        // another one and so change the order of summing. Its amount does not matter to the sum,
        // as 0.3 x 0 adds nothing, but it makes the input a mix of two.
        void connectSilent()
        {
            mixed.connect (GainModule::audioInput, &silent.port, 2, 0, 0);
            mixed.setAmount (2, GainModule::audioInput, 0.3f);
        }
    };
}

TEST (GainScaling, LoneSourceMatchesTheSummedMix)
{
    for (const int n : kBlockLengths)
    for (const auto& c : kScalingCases)
    {
        LoneAndMixed stages (n, c.multiply);
        // Binds names to the members by reference, so writing to audio below changes the very
        // block that both stages read.
        auto& [audio, silent, lone, mixed, both, out] = stages;
        Source control (0.0f), unipolar (0.0f);
        for (int g = 0; g < 2; ++g)
        {
            GainModule& m = *both[g];
            if (c.control0 != 0)
            {
                m.connect (GainModule::controlLevel0, &control.port, 3, 1, 0);
                m.setAmount (3, GainModule::controlLevel0, 0.6f);
            }
            if (c.control6 != 0)
            {
                m.connect (GainModule::controlLevel6, &unipolar.port, 4, 2, 0);
                m.setAmount (4, GainModule::controlLevel6, -0.4f);
            }
            m.setParameter (0.8f, 0);
            m.setParameter (1.3f, 6);
            m.setActive (1);
        }
        for (int b = 0; b < 60; ++b)
        {
            // Fills the whole source block whatever n is. For a short n the wave jumps from one
            // block to the next, which is harmless here because both stages hear the same jump.
            for (int s = 0; s < kBlock; ++s)
            {
                audio.block[(size_t) s] = std::sin (0.05f * (float) (b * kBlock + s));
                control.block[(size_t) s] = 0.5f + 0.4f * std::cos (0.01f * (float) (b * kBlock + s));
                unipolar.block[(size_t) s] = 0.001f * (float) s;
            }
            // Blocks 10, 30 and 50 send level 7 to 0.5, 0.7 and 0.9 in the gliding cases, a new
            // target each time. In the other cases it is set to the 1.0 it already has, which must
            // not start a glide.
            if (b % 20 == 10)
                for (auto* m : both)
                    m->setParameter (c.gliding ? 0.4f + 0.01f * (float) b : 1.0f, 7);
            for (auto* m : both)
                m->render();
            // Equality without tolerance: the two loops must round alike, not just agree closely.
            // The loop variable is a reference into the table, so subtracting the table's start
            // gives the row number.
            ASSERT_EQ (copyBlock (out[0], n), copyBlock (out[1], n))
                << "length " << n << ", case " << (&c - kScalingCases) << ", block " << b;
        }
    }
}

// A stage whose one source is its own output scales its last block again, sample by sample as
// it overwrites it; with a level 7 settled away from 1 (set before switch-on) the lone source
// must still match the summed mix at every block length.
TEST (GainScaling, LoneOwnOutputAndSettledLevelSevenMatchTheSummedMix)
{
    for (const int n : kBlockLengths)
    for (const bool ownOutput : { false, true })
    {
        LoneAndMixed stages (n, 1);
        auto& [audio, silent, lone, mixed, both, out] = stages;
        Source control (0.0f);
        for (int g = 0; g < 2; ++g)
        {
            GainModule& m = *both[g];
            m.connect (GainModule::controlLevel0, &control.port, 3, 1, 0);
            m.setAmount (3, GainModule::controlLevel0, 0.6f);
            m.setParameter (0.8f, 0);
            m.setParameter (1.3f, 6);
            // Set before switch-on, so level 7 rests at 0.6 from the first block. The scaling then
            // has a constant factor other than 1, a case of its own beside a resting 1 and a
            // glide.
            m.setParameter (0.6f, 7);
            m.setActive (1);
        }
        for (int b = 0; b < 12; ++b)
        {
            for (int s = 0; s < kBlock; ++s)
            {
                audio.block[(size_t) s] = std::sin (0.05f * (float) (b * kBlock + s));
                control.block[(size_t) s] = 0.5f + 0.4f * std::cos (0.01f * (float) (b * kBlock + s));
            }
            // The first four blocks come from the ordinary source, so there is a signal in the
            // output block to feed back. After the change the stage reads and writes the same
            // memory, and each sample must be read before it is overwritten.
            if (b == 4 && ownOutput)
                for (int g = 0; g < 2; ++g)
                {
                    both[g]->disconnect (GainModule::audioInput, 1);
                    both[g]->connect (GainModule::audioInput, out[g], 4, 0, 0);
                    both[g]->setAmount (4, GainModule::audioInput, 0.9f);
                    if (g == 1)
                    {
                        // The silent source summed after the output it reads, not written over it.
                        mixed.disconnect (GainModule::audioInput, 2);
                        stages.connectSilent();
                    }
                }
            for (auto* m : both)
                m->render();
            ASSERT_EQ (copyBlock (out[0], n), copyBlock (out[1], n))
                << "length " << n << (ownOutput ? ", own output" : "") << ", block " << b;
        }
    }
}

// Runs all three control modes under both multiply settings. The second amplifier has a silent
// partner on each path, so its paths are summed from two sources while the first one's are read
// directly.
TEST (VcaScaling, LoneSourcesMatchSummedPaths)
{
    for (int mode = 0; mode < 3; ++mode)
        for (int multiply = 0; multiply < 2; ++multiply)
        {
            Source audio (0.0f, ports::ratePerSample, ports::polarityBipolar), silent (0.0f, ports::ratePerSample, ports::polarityBipolar);
            // Path 1 gets a partner that has one value per block as well. Its mix is then made of
            // one-value sources alone, and the test compares like with like.
            Source held (0.25f, ports::ratePerBlock, ports::polarityBipolar), heldSilent (0.0f, ports::ratePerBlock, ports::polarityBipolar);
            Source control (0.0f), envelope (0.0f);
            OutputVcaModule lone, mixed;
            OutputVcaModule* both[2] = { &lone, &mixed };
            const OutputPort* out[2] = {};
            for (int g = 0; g < 2; ++g)
            {
                OutputVcaModule& m = *both[g];
                m.prepare (kRate, kBlock);
                m.setCvModes (mode, multiply);
                // Path 0 per-sample, path 1 one value, path 2 per-sample with a control.
                m.connect (OutputVcaModule::audioPath0, &audio.port, 1, 0, 0);
                m.setAmount (1, OutputVcaModule::audioPath0, 0.9f);
                m.connect (OutputVcaModule::audioPath1, &held.port, 2, 0, 0);
                m.setAmount (2, OutputVcaModule::audioPath1, 0.5f);
                m.connect (OutputVcaModule::audioPath2, &audio.port, 3, 0, 0);
                m.setAmount (3, OutputVcaModule::audioPath2, -0.6f);
                if (g == 1)
                {
                    m.connect (OutputVcaModule::audioPath0, &silent.port, 4, 0, 0);
                    m.setAmount (4, OutputVcaModule::audioPath0, 0.2f);
                    m.connect (OutputVcaModule::audioPath1, &heldSilent.port, 5, 0, 0);
                    m.setAmount (5, OutputVcaModule::audioPath1, 0.2f);
                    m.connect (OutputVcaModule::audioPath2, &silent.port, 6, 0, 0);
                    m.setAmount (6, OutputVcaModule::audioPath2, 0.2f);
                }
                m.connect (OutputVcaModule::controlPath2, &control.port, 7, 1, 0);
                m.setAmount (7, OutputVcaModule::controlPath2, 0.8f);
                m.connect (OutputVcaModule::controlFinal, &envelope.port, 8, 1, 0);
                m.setAmount (8, OutputVcaModule::controlFinal, 1.0f);
                m.setParameter (0.7f, 0);
                m.setParameter (0.4f, 2);
                out[g] = m.getOutput();
                m.setActive (1);
            }
            for (int b = 0; b < 40; ++b)
            {
                for (int s = 0; s < kBlock; ++s)
                {
                    audio.block[(size_t) s] = std::sin (0.07f * (float) (b * kBlock + s));
                    // Starts each block at -1.5 and passes -1 between samples 7 and 8 (-1.01, then
                    // -0.94). One block therefore holds controls on both sides of the point where
                    // control + 1 changes its sign.
                    control.block[(size_t) s] = -1.5f + 0.07f * (float) s;
                    // Constant within a block and 0 in block 0, then 0.02 higher with each block,
                    // so the final gain moves in steps at the block borders.
                    envelope.block[(size_t) s] = 0.02f * (float) (b % 50);
                }
                for (auto* m : both)
                    m->render();
                ASSERT_EQ (copyBlock (out[0]), copyBlock (out[1])) << "mode " << mode << " multiply " << multiply << " block " << b;
            }
        }
}

// Paths of one per-sample source and no control of their own are mixed and scaled in one
// pass; the mix must be the one the path loop gives (a silent second source on every path
// sends the other amplifier through that loop), for every number of paths and final gain.
// The one pass also reads a final control of one source by the depth rule itself: for either
// sign of its amount and either source mode it must give what reading it into a block gives.
TEST (VcaScaling, OnePassMatchesThePathLoop)
{
    // paths says which of the three audio paths are connected. Rows that stop after multiply get
    // an amount of 0.9 and source mode 1 for the final control; the last rows override these to
    // test a negative amount and the other source mode.
    struct Case { bool paths[3]; bool finalControl; int mode, multiply; float finalAmount = 0.9f; uint32_t finalSourceMode = 1; };
    constexpr Case kCases[] {
        { { true, false, false }, false, 0, 1 }, { { false, true, false }, true, 0, 1 },
        { { true, false, true }, true, 2, 0 },   { { true, true, true }, true, 0, 1 },
        { { true, true, true }, true, 1, 0 },    { { true, true, true }, false, 2, 0 },
        { { false, true, true }, true, 2, 0 },
        { { true, true, true }, true, 1, 1, -0.6f, 1 }, { { true, false, true }, true, 0, 1, 0.9f, 0 },
        { { false, false, true }, true, 1, 1, -0.3f, 0 },
    };
    for (const int n : kBlockLengths)
    for (const auto& c : kCases)
    {
        Source audio[3] = { Source (0.0f, ports::ratePerSample, ports::polarityBipolar),
                            Source (0.0f, ports::ratePerSample, ports::polarityBipolar),
                            Source (0.0f, ports::ratePerSample, ports::polarityBipolar) };
        Source silent (0.0f, ports::ratePerSample, ports::polarityBipolar), envelope (0.0f);
        Source oneValue (0.6f, ports::ratePerBlock);
        OutputVcaModule onePass, pathLoop;
        OutputVcaModule* both[2] = { &onePass, &pathLoop };
        const OutputPort* out[2] = {};
        // Three different sizes, one of them negative, so that a path scaled with another path's
        // amount, or a lost sign, changes the mix.
        const float amounts[3] = { 0.9f, -0.45f, 0.6f };
        for (int g = 0; g < 2; ++g)
        {
            OutputVcaModule& m = *both[g];
            m.prepare (kRate, n);
            m.setCvModes (c.mode, c.multiply);
            for (int p = 0; p < 3; ++p)
            {
                if (! c.paths[p])
                    continue;
                // Counts on the three audio path inputs being numbered in a row. Keys 1 to 3 are
                // the audible sources and 4 to 6 their silent partners, so no two connections
                // share a key.
                m.connect (OutputVcaModule::audioPath0 + p, &audio[p].port, (uint32_t) (1 + p), 0, 0);
                m.setAmount ((uint32_t) (1 + p), OutputVcaModule::audioPath0 + p, amounts[p]);
                if (g == 1)
                {
                    m.connect (OutputVcaModule::audioPath0 + p, &silent.port, (uint32_t) (4 + p), 0, 0);
                    m.setAmount ((uint32_t) (4 + p), OutputVcaModule::audioPath0 + p, 0.2f);
                }
            }
            if (c.finalControl)
            {
                m.connect (OutputVcaModule::controlFinal, &envelope.port, 8, c.finalSourceMode, 0);
                m.setAmount (8, OutputVcaModule::controlFinal, c.finalAmount);
            }
            m.setParameter (0.7f, 0);
            m.setParameter (0.4f, 2);
            m.setParameter (0.8f, 6);
            m.setParameter (1.2f, 7);
            out[g] = m.getOutput();
            m.setActive (1);
        }
        for (int b = 0; b < 30; ++b)
        {
            for (int s = 0; s < kBlock; ++s)
                for (int p = 0; p < 3; ++p)
                {
                    // Each path carries its own multiple of the base frequency, so paths that were
                    // swapped or counted twice would not cancel out in the comparison.
                    audio[p].block[(size_t) s] = std::sin (0.07f * (float) ((p + 1) * (b * kBlock + s)));
                    // Begins at -0.1 and rises with the block number and within the block. The
                    // first blocks hold values below 0 and the later ones values above it, so the
                    // final control is read on both sides of zero.
                    envelope.block[(size_t) s] = 0.03f * (float) (b % 40) - 0.1f + 0.002f * (float) s;
                }
            if (b == 12)
                for (auto* m : both)
                {
                    m->setParameter (0.3f, 1);   // the path levels glide per block
                    m->setParameter (0.5f, 6);
                }
            // From here to block 25 the final control has two sources, the envelope and the one
            // value. It can then no longer be read as a single source inside the one pass, and the
            // change of route must not show in the output.
            if (b == 20 && c.finalControl)
                for (auto* m : both)
                {
                    // A one-value source glides in from where the final control's reading left it.
                    m->connect (OutputVcaModule::controlFinal, &oneValue.port, 9, 1, 0);
                    m->setAmount (9, OutputVcaModule::controlFinal, 0.5f);
                }
            if (b == 25)
                for (auto* m : both)
                {
                    // A path control of its own: no more one pass; the final control still reads.
                    m->connect (OutputVcaModule::controlPath0, &envelope.port, 10, 1, 0);
                    m->setAmount (10, OutputVcaModule::controlPath0, 0.7f);
                    // Also reached in the rows without a final control, where key 9 was never
                    // connected. Disconnecting an unknown key must therefore do nothing.
                    m->disconnect (OutputVcaModule::controlFinal, 9);
                }
            for (auto* m : both)
                m->render();
            ASSERT_EQ (copyBlock (out[0], n), copyBlock (out[1], n))
                << "length " << n << ", case " << (&c - kCases) << ", block " << b;
        }
    }
}

// A voice renders its stages in one call; that must be the stages' own renders one by one
// in their order, skipping a stage whose output nobody uses: a stage reading the one before
// gets this block's output, one reading the one after gets the last block's, and a stage
// switched off or given up clears its output once.
TEST (GainStages, RenderInUseMatchesRenderingOneByOne)
{
    constexpr int kStages = 4;
    Source audio (0.0f, ports::ratePerSample, ports::polarityBipolar), control (0.0f);
    GainModule together[kStages], oneByOne[kStages];
    GainModule* sets[2] = { together, oneByOne };
    const OutputPort* outs[2][kStages] = {};
    for (int g = 0; g < 2; ++g)
    {
        GainModule* stages = sets[g];
        for (int i = 0; i < kStages; ++i)
        {
            stages[i].prepare (kRate, kBlock);
            stages[i].setCvModes (0, i % 2);
            stages[i].setParameter (0.5f + 0.2f * (float) i, GainModule::levelIndex0);
            // The outputs are fetched before the connecting starts because the stages listen to
            // each other. Each set is wired to its own outputs, so an error in one set cannot leak
            // into the other and hide itself.
            outs[g][i] = stages[i].getOutput();
        }
        // 0 <- audio, 1 <- 0 (this block), 2 <- 3 (the last block) + audio, 3 <- 1, controlled.
        stages[0].connect (GainModule::audioInput, &audio.port, 1, 0, 0);
        stages[1].connect (GainModule::audioInput, outs[g][0], 2, 0, 0);
        // Stage 3 comes after stage 2 in the order, so what stage 2 reads here is still the
        // previous block. Rendering in another order, or several stages in step, would change
        // these samples.
        stages[2].connect (GainModule::audioInput, outs[g][3], 3, 0, 0);
        stages[2].connect (GainModule::audioInput, &audio.port, 1, 0, 0);
        stages[3].connect (GainModule::audioInput, outs[g][1], 4, 0, 0);
        stages[3].connect (GainModule::controlLevel0, &control.port, 5, 0, 0);
        // Goes through all keys and inputs instead of naming the connections one by one. Pairs
        // that do not exist are passed too and must have no effect.
        for (uint32_t key = 1; key <= 5; ++key)
            for (int i = 0; i < kStages; ++i)
                for (int input = 0; input < GainModule::numInputs; ++input)
                    stages[i].setAmount (key, input, 0.9f);
        for (int i = 0; i < kStages; ++i)
            stages[i].setActive (1);
    }

    for (int b = 0; b < 24; ++b)
    {
        for (int s = 0; s < kBlock; ++s)
        {
            audio.block[(size_t) s] = std::sin (0.05f * (float) (b * kBlock + s));
            control.block[(size_t) s] = 0.02f * (float) (b % 30);
        }
        for (int g = 0; g < 2; ++g)
        {
            GainModule* stages = sets[g];
            // Stage 2 is the one to give up because no other stage reads it. Stage 1, switched off
            // at block 10, does have a reader: stage 3 goes on rendering and must find zeros
            // there, not the last block left standing.
            if (b == 6)
                stages[2].releaseOutput();  // given up: no longer rendered, cleared once
            if (b == 10)
                stages[1].setActive (0);    // off: its output zeroed
            // The two stages come back in different ways. Stage 1 was switched off and needs
            // setActive; stage 2 was never switched off but lost its user, so asking for its
            // output again is enough.
            if (b == 14)
            {
                stages[1].setActive (1);
                stages[2].getOutput();
            }
            // Stage 0 feeds stage 1, which feeds stage 3, which stage 2 reads a block later. A
            // glide that went wrong in the combined render would therefore show up in all four
            // outputs.
            if (b == 18)
                stages[0].setParameter (0.25f, GainModule::levelIndex7); // gliding per sample
        }
        GainModule::renderInUse (together, kStages);
        for (auto& stage : oneByOne)
            if (stage.isActive() != 0)
                stage.render();
        for (int i = 0; i < kStages; ++i)
            ASSERT_EQ (copyBlock (outs[0][i]), copyBlock (outs[1][i])) << "stage " << i << ", block " << b;
    }
}

// The second amplifier reads the first one's output within the same block, so the combined call
// must finish the first before the second needs it. When the first is given up at block 5 the
// connection stays, and both sets must agree on what the second hears from then on.
TEST (GainStages, AmplifiersRenderInUseMatchesRenderingOneByOne)
{
    Source audio (0.0f, ports::ratePerSample, ports::polarityBipolar), envelope (0.0f);
    OutputVcaModule together[2], oneByOne[2];
    OutputVcaModule* sets[2] = { together, oneByOne };
    const OutputPort* outs[2][2] = {};
    for (int g = 0; g < 2; ++g)
    {
        OutputVcaModule* amps = sets[g];
        for (int a = 0; a < 2; ++a)
        {
            amps[a].prepare (kRate, kBlock);
            amps[a].setCvModes (1, 1);
            amps[a].setParameter (a == 0 ? 0.3f : 0.7f, OutputVcaModule::pathLevel0);
            outs[g][a] = amps[a].getOutput();
            amps[a].connect (OutputVcaModule::controlFinal, &envelope.port, 65, 1, 0);
            amps[a].setAmount (65, OutputVcaModule::controlFinal, 1.0f);
        }
        // The second amplifier mixes the first one's output of this block in.
        amps[0].connect (OutputVcaModule::audioPath0, &audio.port, 156, 0, 0);
        amps[1].connect (OutputVcaModule::audioPath0, &audio.port, 156, 0, 0);
        amps[1].connect (OutputVcaModule::audioPath2, outs[g][0], 55, 0, 0);
        for (int a = 0; a < 2; ++a)
        {
            amps[a].setAmount (156, OutputVcaModule::audioPath0, 1.0f);
            amps[a].setAmount (55, OutputVcaModule::audioPath2, 0.5f);
            amps[a].setActive (1);
        }
    }

    for (int b = 0; b < 12; ++b)
    {
        for (int s = 0; s < kBlock; ++s)
        {
            audio.block[(size_t) s] = std::cos (0.03f * (float) (b * kBlock + s));
            // The envelope is 0 in block 0 and 0.05 higher in each block after it, so the
            // comparison starts from silence and then covers a new final gain every time.
            envelope.block[(size_t) s] = 0.05f * (float) b;
        }
        if (b == 5)
            for (auto* amps : sets)
                amps[0].releaseOutput();
        OutputVcaModule::renderInUse (together, 2);
        for (auto& amp : oneByOne)
            if (amp.isActive() != 0)
                amp.render();
        for (int a = 0; a < 2; ++a)
            ASSERT_EQ (copyBlock (outs[0][a]), copyBlock (outs[1][a])) << "amplifier " << a << ", block " << b;
    }
}

// ----------------------------------------------------------------------------------------------
// Settled levels skip their per-block update. A twin whose sample rate is set again before
// every block never counts as settled and always runs the update: after every change that can
// move a level (or the controls and sources around it) both must give the same samples.

namespace
{
    // change is applied to both twins at block 300, and later at block 600 unless it is null. The
    // functions are plain pointers, so the lambdas in the table may not capture anything and get
    // the stage and both sources as arguments.
    struct RestCase
    {
        const char* name;
        // Has to match what change does to the stage. The test puts this rate on the twin before
        // each render, so a change that sets 96000 with kRate given here would leave the two
        // gliding at different speeds.
        float rateAfter;                      // the sample rate once the change is made
        void (*change) (GainModule&, Source& control, Source& audio);
        void (*later) (GainModule&, Source& control, Source& audio);
    };

    constexpr int kControlKey = 21;

    // Copies the bits so that the comparison is stricter than ==. Minus zero and zero count as
    // different, and two NaNs with the same bits count as equal. memcpy is the well-defined way to
    // read a float's bits.
    uint32_t bitsOf (float v)
    {
        uint32_t u = 0;
        std::memcpy (&u, &v, sizeof u);
        return u;
    }

    // Covers moves of each level, of the spread and of the rate, and sources that come and go. The
    // last two rows are about values that are easy to take for a plain zero. 1e-38 lies below the
    // smallest normal float, about 1.18e-38, and -0.0 compares equal to 0.0 but carries a sign
    // into the product. A settled level has to give the same bits there as one that is updated in
    // every block.
    const RestCase kRestCases[] = {
        { "level 0 moves", kRate, [] (GainModule& g, Source&, Source&) { g.setParameter (0.5f, 0); }, nullptr },
        { "level 6 moves", kRate, [] (GainModule& g, Source&, Source&) { g.setParameter (0.25f, 6); }, nullptr },
        { "level 7 glides away and back", kRate, [] (GainModule& g, Source&, Source&) { g.setParameter (0.5f, 7); },
          [] (GainModule& g, Source&, Source&) { g.setParameter (1.0f, 7); } },
        { "spread on, then off", kRate, [] (GainModule& g, Source&, Source&) { g.setSpread (1.0f); },
          [] (GainModule& g, Source&, Source&) { g.setSpread (0.0f); } },
        { "switched off, retargeted, switched on", kRate,
          [] (GainModule& g, Source&, Source&) { g.setActive (0); g.setParameter (0.3f, 0); g.setParameter (0.7f, 6); g.setActive (1); },
          nullptr },
        { "new rate while moving", 96000.0f, [] (GainModule& g, Source&, Source&) { g.setParameter (0.2f, 0); g.setSampleRate (96000.0f); },
          nullptr },
        { "a control comes and goes", kRate,
          [] (GainModule& g, Source& c, Source&) { g.connect (GainModule::controlLevel0, &c.port, kControlKey, 1, 0);
                                          g.setAmount (kControlKey, GainModule::controlLevel0, 0.5f); },
          [] (GainModule& g, Source&, Source&) { g.disconnect (GainModule::controlLevel0, kControlKey); } },
        { "the source goes and comes back", kRate,
          [] (GainModule& g, Source&, Source&) { g.disconnect (GainModule::audioInput, 167); g.setParameter (0.6f, 0); },
          [] (GainModule& g, Source&, Source& a) { g.connect (GainModule::audioInput, &a.port, 167, 0, 0);
                                                 g.setAmount (167, GainModule::audioInput, 0.8f); } },
        { "level 0 flushed to zero", kRate, [] (GainModule& g, Source&, Source&) { g.setParameter (1e-38f, 0); }, nullptr },
        { "level 0 at minus zero", kRate, [] (GainModule& g, Source&, Source&) { g.setParameter (-0.0f, 0); },
          [] (GainModule& g, Source&, Source&) { g.setParameter (0.4f, 7); } },
    };
}

// Three stretches of 300 blocks give the levels time to come to rest at the start, after the
// change and after the later one. A skip that begins too early or is not ended by a change then
// shows as a difference in bits.
TEST (GainRest, SettledLevelsMatchTheUpdateEveryBlock)
{
    for (const auto& c : kRestCases)
    {
        SCOPED_TRACE (c.name);
        Source audio { 0.5f, ports::ratePerSample, ports::polarityBipolar };
        Source control { 0.5f, ports::ratePerSample };
        GainModule fast, always;
        const OutputPort* out[2] = {};
        GainModule* stages[2] = { &fast, &always };
        for (int i = 0; i < 2; ++i)
        {
            stages[i]->prepare (kRate, kBlock);
            stages[i]->setCvModes (1, 1);
            out[i] = stages[i]->getOutput();
            stages[i]->connect (GainModule::audioInput, &audio.port, 167, 0, 0);
            stages[i]->setAmount (167, GainModule::audioInput, 0.8f);
            stages[i]->setParameter (0.9f, 7);
            stages[i]->setActive (1);
        }

        float rate = kRate;
        for (int b = 0; b < 900; ++b)
        {
            // Steps through seven values so that the input differs from one block to the next.
            // Skipping the level update must not turn into repeating the last output.
            audio.set (0.5f + 0.001f * (float) (b % 7));
            for (auto* g : stages)
            {
                if (b == 300)
                    c.change (*g, control, audio);
                if (b == 600 && c.later != nullptr)
                    c.later (*g, control, audio);
            }
            // Comes after the change and before the rate is set below. Otherwise the twin would be
            // put back to the old rate in the very block where both should start on the new one.
            if (b == 300)
                rate = c.rateAfter;
            // This call is what keeps the twin from counting as settled, so it has to come before
            // every render. fast gets a new rate solely through the change itself.
            always.setSampleRate (rate);
            fast.render();
            always.render();
            ASSERT_EQ (out[0]->rate, out[1]->rate) << "block " << b;
            for (int s = 0; s < kBlock; ++s)
                ASSERT_EQ (bitsOf (out[0]->data[s]), bitsOf (out[1]->data[s]))
                    << "block " << b << ", sample " << s;
        }
    }
}

namespace
{
    // As RestCase, but the extra source is an audio one for a second path, and the two steps come
    // at blocks 500 and 1000.
    struct VcaRestCase
    {
        const char* name;
        float rateAfter;                      // the sample rate once the change is made
        void (*change) (OutputVcaModule&, Source& second);
        void (*later) (OutputVcaModule&, Source& second);
    };

    // The final levels and the spread are moved while the envelope is connected. In the last row a
    // path joins an amplifier at rest, settles, and has its own level moved 500 blocks later.
    const VcaRestCase kVcaRestCases[] = {
        { "path level moves", kRate, [] (OutputVcaModule& v, Source&) { v.setParameter (0.3f, 0); }, nullptr },
        { "final levels move", kRate, [] (OutputVcaModule& v, Source&) { v.setParameter (0.25f, 6); },
          [] (OutputVcaModule& v, Source&) { v.setParameter (0.5f, 7); } },
        { "spread on, then off", kRate, [] (OutputVcaModule& v, Source&) { v.setSpread (2.0f); },
          [] (OutputVcaModule& v, Source&) { v.setSpread (0.0f); } },
        { "switched off, retargeted, switched on", kRate,
          [] (OutputVcaModule& v, Source&) { v.setActive (0); v.setParameter (0.6f, 0); v.setParameter (0.4f, 7); v.setActive (1); },
          nullptr },
        { "new rate while moving", 96000.0f,
          [] (OutputVcaModule& v, Source&) { v.setParameter (0.2f, 0); v.setSampleRate (96000.0f); }, nullptr },
        { "a second path joins, then moves", kRate,
          [] (OutputVcaModule& v, Source& s) { v.connect (OutputVcaModule::audioPath1, &s.port, 157, 0, 0);
                                               v.setAmount (157, OutputVcaModule::audioPath1, 0.7f); },
          [] (OutputVcaModule& v, Source&) { v.setParameter (0.1f, 1); } },
    };
}

TEST (VcaRest, SettledLevelsMatchTheUpdateEveryBlock)
{
    for (const auto& c : kVcaRestCases)
    {
        SCOPED_TRACE (c.name);
        Source audio { 0.8f, ports::ratePerSample, ports::polarityBipolar };
        Source second { -0.3f, ports::ratePerSample, ports::polarityBipolar };
        Source envelope { 0.5f };
        OutputVcaModule fast, always;
        OutputVcaModule* amps[2] = { &fast, &always };
        const OutputPort* out[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            amps[i]->prepare (kRate, kBlock);
            amps[i]->setCvModes (1, 1);
            out[i] = amps[i]->getOutput();
            amps[i]->connect (OutputVcaModule::audioPath0, &audio.port, 156, 0, 0);
            amps[i]->setAmount (156, OutputVcaModule::audioPath0, 1.0f);
            amps[i]->connect (OutputVcaModule::controlFinal, &envelope.port, 65, 1, 0);
            amps[i]->setAmount (65, OutputVcaModule::controlFinal, 1.0f);
            // Takes effect because the final control is connected just above. The final gain so
            // rests at a value other than 1, and forgetting it while the update is skipped would
            // be noticed.
            amps[i]->setParameter (0.9f, 6);
            amps[i]->setActive (1);
        }

        float rate = kRate;
        for (int b = 0; b < 1500; ++b)
        {
            // The audio repeats after five blocks and the envelope after three, so the pair
            // repeats after fifteen. The final control keeps moving while the levels rest, and it
            // must still be read in every block.
            audio.set (0.8f - 0.001f * (float) (b % 5));
            envelope.set (0.5f + 0.01f * (float) (b % 3));
            for (auto* v : amps)
            {
                if (b == 500)
                    c.change (*v, second);
                if (b == 1000 && c.later != nullptr)
                    c.later (*v, second);
            }
            if (b == 500)
                rate = c.rateAfter;
            always.setSampleRate (rate);
            fast.render();
            always.render();
            for (int s = 0; s < kBlock; ++s)
                ASSERT_EQ (bitsOf (out[0]->data[s]), bitsOf (out[1]->data[s])) << "block " << b << ", sample " << s;
        }
    }
}

// A path's own control, on any of the three paths: it scales that path, and a one-value source
// connected later glides in from the rule's rest value (1 for the product rule, else 0).
TEST (VcaPathControls, EachPathsControlActsAndGlidesInFromItsRestValue)
{
    // rule is the way the control's term is worked out under these modes, rest the value the
    // control starts from when a one-value source is connected, and factor how the finished term
    // and the path level make the gain.
    struct Case { int multiply, controlMode; portreading::Rule rule; float rest; float (*factor) (float level, float c); };
    // For a path level of 1 and a term c the rows give gains of c, 1 + c, c + 1 and max(0, c + 1).
    // The second and third agree at that level but differ in form: one adds the control to the
    // level, the other multiplies by it.
    const Case cases[] = {
        { 1, 0, portreading::Rule::depth, 0.0f, [] (float l, float c) { return l * c; } },
        { 0, 0, portreading::Rule::product, 1.0f, [] (float l, float c) { return l + c; } },
        { 0, 1, portreading::Rule::product, 1.0f, [] (float l, float c) { return (c + 1.0f) * l; } },
        { 0, 2, portreading::Rule::sum, 0.0f, [] (float l, float c) { return std::max (0.0f, c + 1.0f) * l; } },
    };
    // What is left of the distance after the first sample of a 2 ms glide. This is faster than the
    // 10 ms glide of the levels, and it is stepped per sample.
    const float decay0 = (float) (1.0 - (double) portreading::coefficient (1.0f, 2.0f, kRate / 1000.0f));
    for (const auto& c : cases)
        for (int path = 0; path < 3; ++path)
        {
            SCOPED_TRACE (testing::Message() << "multiply " << c.multiply << ", mode " << c.controlMode << ", path " << path);
            Source audio { 0.8f, ports::ratePerSample, ports::polarityBipolar };
            Source perSample { 0.5f };
            Source oneValue { 0.5f, ports::ratePerBlock };
            OutputVcaModule vca;
            vca.prepare (kRate, kBlock);
            vca.setCvModes (c.controlMode, c.multiply);
            const OutputPort* out = vca.getOutput();
            vca.connect (OutputVcaModule::audioPath0 + path, &audio.port, 156, 0, 0);
            vca.setAmount (156, OutputVcaModule::audioPath0 + path, 1.0f);
            // On before any control is connected, so the controls below arrive at a running
            // amplifier. Switching on later could hide the glide that the last check is about.
            vca.setActive (1);

            vca.connect (OutputVcaModule::controlPath0 + path, &perSample.port, 40, 0, 0);
            vca.setAmount (40, OutputVcaModule::controlPath0 + path, 1.0f);
            vca.render();
            // The expected term comes from the shared formula with the amount and the source value
            // used above. A per-sample source does not glide, so sample 3 already has the full
            // term.
            const float term = portreading::controlTerm (c.rule, 1.0f, 0, 0.5f, false);
            EXPECT_NEAR (out->data[3], 0.8f * c.factor (1.0f, term), 1e-6f);

            vca.disconnect (OutputVcaModule::controlPath0 + path, 40);
            vca.render();
            // Exact equality: once the control is gone nothing of its term may stay behind, and
            // 0.8 passes at a path level of 1.
            EXPECT_EQ (out->data[3], 0.8f) << "no control: the path level alone";

            vca.connect (OutputVcaModule::controlPath0 + path, &oneValue.port, 41, 0, 0);
            vca.setAmount (41, OutputVcaModule::controlPath0 + path, 1.0f);
            vca.render();
            // The last argument is true here because the source has one value per block, and false
            // in the per-sample check above.
            const float acc = portreading::controlTerm (c.rule, 1.0f, 0, 0.5f, true);
            // One sample on the way from the rest value to the term. With a rest of 0 and a term
            // of 0.5, for example, this is 0.5 x (1 - decay0). Starting from the wrong rest value,
            // or from the term of the control disconnected before, would give another first
            // sample.
            const float first = acc + (c.rest - acc) * decay0;
            EXPECT_NEAR (out->data[0], 0.8f * c.factor (1.0f, first), 1e-6f);
        }
}
