#include "engine/modules/GainModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace moduletest;

namespace
{
    const float kBlockK = portreading::coefficient ((float) kBlock, 10.0f, kRate / 1000.0f);
    const float k10ms = portreading::coefficient (1.0f, 10.0f, kRate / 1000.0f);

    struct GainFixture : ::testing::Test
    {
        GainModule gain;
        Source audio { 0.5f, ports::ratePerSample, ports::polarityBipolar };
        const OutputPort* out = nullptr;

        void SetUp() override
        {
            gain.prepare (kRate, kBlock);
            gain.setCvModes (1, 1);
            out = gain.getOutput();
        }

        void patchAudio (float amount = 1.0f)
        {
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

TEST_F (GainFixture, LevelSevenGlidesPerSampleAndSnapsBack)
{
    patchAudio();
    gain.render();
    gain.setParameter (0.5f, 7);
    gain.render();
    EXPECT_NEAR (out->data[0], 0.5f * (1.0f + (0.5f - 1.0f) * k10ms), 1e-6f);
    EXPECT_LT (out->data[kBlock - 1], out->data[0]);

    gain.setParameter (1.0f, 7);
    for (int b = 0; b < 400; ++b)
        gain.render();
    for (int s = 0; s < kBlock; ++s)
        EXPECT_EQ (out->data[s], 0.5f) << "back at exactly 1.0: no scaling";
}

TEST_F (GainFixture, ControlZeroRulesForASilentUnipolarSource)
{
    Source control (0.0f);
    for (int multiply : { 1, 0 })
    {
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
    gain.setParameter (std::nanf (""), 0);
    gain.setParameter (3.0f, 5); // not a level: nothing changes
    gain.getOutput();
    gain.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.5f);
}

// ----------------------------------------------------------------------------------------------

namespace
{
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
    EXPECT_EQ (out->data[0], 0.0f) << "switching off zeroes the output";
    vca.setActive (1);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[0], 0.9f);
}

TEST_F (VcaFixture, OneValueAudioSourceIsHeldOverTheBlock)
{
    Source oneValue (0.3f, ports::ratePerBlock);
    oneValue.block[5] = 100.0f; // only the first sample of a one-value output is valid
    vca.disconnect (OutputVcaModule::audioPath0, 156);
    vca.connect (OutputVcaModule::audioPath1, &oneValue.port, 3, 0, 0);
    vca.setAmount (3, OutputVcaModule::audioPath1, 1.0f);
    vca.setActive (1);
    vca.render();
    EXPECT_FLOAT_EQ (out->data[5], 0.3f);
}

TEST_F (GainFixture, SixteenthAudioConnectionIsFullAndUnheard)
{
    std::vector<std::unique_ptr<Source>> sources;
    for (int i = 0; i < 16; ++i)
    {
        sources.push_back (std::make_unique<Source> (i < 15 ? 0.01f : 1.0f, ports::ratePerSample, ports::polarityBipolar));
        EXPECT_EQ (gain.connect (GainModule::audioInput, &sources.back()->port, (uint32_t) i, 0, 0), i < 15 ? 0 : 1);
        gain.setAmount ((uint32_t) i, GainModule::audioInput, 1.0f);
    }
    gain.setActive (1);
    gain.render();
    EXPECT_NEAR (out->data[0], 0.15f, 1e-6f);
}
