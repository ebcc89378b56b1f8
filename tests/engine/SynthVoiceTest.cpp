/*
 * Exercises a single voice without the engine: tuning, index checks, switching on and off, port
 * lookup and the instance counter. The fixture prepares the voice at 44100 Hz with three shared
 * tables, and the tests then drive it through setters and read back frequencies or flags. In the
 * life cycle tests a block is stepEnvelopes followed by render: the first decides whether the
 * voice stays active, the second completes the block.
 */
#include "engine/SynthVoice.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

struct SynthVoiceFixture : ::testing::Test
{
    // Declared before the voice, so it is built first and destroyed last, and it already exists
    // when SetUp calls the static getTable.
    SharedLookupTables tables;
    SynthVoice voice;

    void SetUp() override
    {
        voice.prepare (44100.0f, SharedLookupTables::getTable (0), SharedLookupTables::getTable (1), SharedLookupTables::getTable (4));
    }
};

using SynthVoiceTuning = SynthVoiceFixture;

TEST_F (SynthVoiceTuning, FrequencyModes)
{
    struct Case { int mode; float tune; float hz; };
    // In mode 0 the tune is the frequency itself; with tune 1.0, modes 7 and 15 lie two octaves
    // below and above mode 11. Mode 99 gives the same as 11. The case before it left 1046.48 Hz,
    // so 99 is not simply ignored.
    for (auto c : { Case { 11, 1.0f, 261.62f }, Case { 7, 1.0f, 65.405f }, Case { 0, 440.0f, 440.0f }, Case { 15, 1.0f, 1046.48f }, Case { 99, 1.0f, 261.62f } })
    {
        voice.setFrequencyMode (0, c.mode);
        voice.setTune (0, c.tune);
        EXPECT_NEAR (voice.getOscillatorFrequency (0), c.hz, c.hz * 1e-6f) << c.mode;
    }
}

TEST_F (SynthVoiceTuning, MasterTuneScalesEveryOscillator)
{
    voice.setFrequencyMode (1, 11);
    voice.setTune (1, 1.0f);
    voice.setMasterTune (2.0f, 0.0);
    EXPECT_NEAR (voice.getOscillatorFrequency (1), 523.24f, 1e-3f);
    voice.setMasterTune (std::numeric_limits<float>::quiet_NaN(), 0.0);
    EXPECT_NEAR (voice.getOscillatorFrequency (1), 523.24f, 1e-3f) << "a bad ratio changes nothing";
}

TEST_F (SynthVoiceTuning, RandomSpreadStaysSmall)
{
    for (int i = 0; i < 50; ++i)
    {
        // Applied fifty times to one voice, so the spread must not build up from call to call. The
        // lower bound 0.9996 is about 0.7 cents flat, and no sharpening is allowed.
        voice.applyRandomSpread (0.2f);
        EXPECT_GE (voice.getSpreadTuning(), 0.9996f);
        EXPECT_LE (voice.getSpreadTuning(), 1.0f);
    }
}

TEST_F (SynthVoiceTuning, IndicesOutsideEitherBoundChangeNothing)
{
    for (int n : { -1, 3 })
    {
        voice.setFrequencyMode (n, 0);
        voice.setTune (n, 2.0f);
        EXPECT_EQ (voice.getOscillatorFrequency (n), 0.0f);
        EXPECT_EQ (voice.envelope (n), nullptr);
    }
    EXPECT_EQ (voice.filter (2), nullptr);
    EXPECT_EQ (voice.gainStage (7), nullptr);
    EXPECT_EQ (voice.lfo (-1), nullptr);
    // The last two calls have no result to compare; they only have to return when given an index
    // past the end.
    voice.renderLfo (2);
    voice.setFilterParameters (2, 100.0f, 1.0f, 9, 1.0f, 0.0f, 0);
}

using SynthVoiceLife = SynthVoiceFixture;

TEST_F (SynthVoiceLife, HeldVoiceStaysOnThroughEnvelopeEndAndReset)
{
    voice.setHold (1);
    EXPECT_TRUE (voice.isActive());
    for (int b = 0; b < 5; ++b)
    {
        // Without the hold, this step would switch the idle voice off, as the next test shows.
        voice.stepEnvelopes(); // EG1 idle: no gate
        voice.render();
    }
    EXPECT_TRUE (voice.isActive());
    voice.reset();
    EXPECT_TRUE (voice.isActive());
    voice.setHold (0);
    EXPECT_FALSE (voice.isActive());
}

TEST_F (SynthVoiceLife, IdleVoiceSwitchesOffAfterOneMoreBlock)
{
    voice.setActive (1);
    voice.stepEnvelopes(); // EG1 idle: switched off, still rendering this block
    EXPECT_FALSE (voice.isActive());
    EXPECT_TRUE (voice.isRendering());
    voice.render();
    EXPECT_FALSE (voice.isRendering());
}

TEST (SynthVoicePorts, ReservedIdsAndGateInputs)
{
    SharedLookupTables tables;
    SynthVoice voice;
    voice.prepare (44100.0f, SharedLookupTables::getTable (0), SharedLookupTables::getTable (1), SharedLookupTables::getTable (4));
    OutputPort src;
    EXPECT_EQ (voice.connect (engineids::PortId { 3 }, 1, &src, 0, 0), 0);
    EXPECT_EQ (voice.connect (engineids::PortId { 61 }, 1, &src, 0, 0), 0);
    EXPECT_EQ (voice.connect (engineids::PortId { 361 }, 1, &src, 0, 0), 0);
    for (int id : { 18, 36, 100, 140, 166, 167, -1 })
        EXPECT_EQ (voice.getOutput (engineids::OutputId { id }), nullptr) << id;
    EXPECT_NE (voice.getOutput (engineids::OutputId { 49 }), nullptr);
    EXPECT_NE (voice.getOutput (engineids::OutputId { 65 }), nullptr);
    voice.releaseOutput (engineids::OutputId { 65 });
    voice.releaseOutput (engineids::OutputId { 49 });
    voice.setAmount (engineids::PortId { 217 }, engineids::OutputId { 107 }, 0, 1.0f); // a gate input takes no amount
}

TEST (SynthVoiceCount, FollowsConstruction)
{
    // The count is compared with this starting value because voices that already exist are
    // included in it.
    const int before = SynthVoice::instanceCount();
    {
        auto a = std::make_unique<SynthVoice>();
        auto b = std::make_unique<SynthVoice>();
        EXPECT_EQ (SynthVoice::instanceCount(), before + 2);
    }
    EXPECT_EQ (SynthVoice::instanceCount(), before);
}
