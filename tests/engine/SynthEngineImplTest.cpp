#include "EngineFixture.h"
#include "engine/EngineIds.h"
#include "dsp/AllocationCounter.h"
#include "engine/ports/SilentWork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using SynthEngineVoices = EngineFixture;

TEST_F (SynthEngineVoices, RendersFortyFourSampleBlocksOverOneHundredSixtyNineIds)
{
    EXPECT_EQ (engine->getBlockSize(), 44);
    EXPECT_EQ (engine->getSourceIdCount(), 169);
    for (int v = 0; v < kVoices; ++v)
        ASSERT_NE (left[v], nullptr);
}

TEST_F (SynthEngineVoices, TheFirstEnvelopeDecidesWhenAVoiceEnds)
{
    engine->setEnvelope (0, -1, 1.0f, 0.0f, 1.0f, 10.0f, 0);
    engine->setEnvelope (1, -1, 1.0f, 0.0f, 1.0f, 3000.0f, 0); // EG2 would still be releasing
    on (60);
    auto startedVoices = block();
    ASSERT_EQ (startedVoices.size(), 1u);
    const int v = startedVoices[0];
    EXPECT_TRUE (engine->isVoiceActive (v));
    EXPECT_TRUE (engine->isVoiceRendering (v));
    for (int b = 0; b < 20; ++b)
        block();
    EXPECT_TRUE (engine->isVoiceActive (v));

    off (60);
    int endBlock = -1;
    for (int b = 0; b < 200 && endBlock < 0; ++b)
    {
        block();
        if (! engine->isVoiceActive (v))
            endBlock = b;
    }
    ASSERT_GE (endBlock, 0) << "EG1's 10 ms release ends the voice";
    EXPECT_LT (endBlock, 100);
    EXPECT_TRUE (renderingAfterStep[v]) << "renders the block in which it is switched off";
    block();
    EXPECT_FALSE (renderingAfterStep[v]);
    EXPECT_EQ (activeVoices(), 0);
}

TEST_F (SynthEngineVoices, SeventeenHeldNotesLeaveSixteenSounding)
{
    engine->setVoiceMode (3, 1); // poly, as the processor sends it
    for (int i = 0; i < 17; ++i)
    {
        on (40 + i);
        block();
    }
    EXPECT_EQ (gated(), 16);
    EXPECT_EQ (activeVoices(), 16);
    EXPECT_TRUE (voicesPlaying (40).empty()) << "the oldest key's voice was taken";
    EXPECT_EQ (voicesPlaying (56).size(), 1u);
}

TEST_F (SynthEngineVoices, UnisonGivesEachNoteTwoVoices)
{
    engine->setVoiceMode (3, 2);
    on (60);
    on (67);
    block();
    EXPECT_EQ (voicesPlaying (60).size(), 2u);
    EXPECT_EQ (voicesPlaying (67).size(), 2u);
}

TEST_F (SynthEngineVoices, MonoLastNoteHandsBackToTheOldestKey)
{
    engine->setVoiceMode (2, 1);
    for (int n : { 60, 64, 67 })
    {
        on (n);
        block();
    }
    EXPECT_EQ (voicesPlaying (67), std::vector<int> { 0 });
    off (67);
    block();
    EXPECT_EQ (voicesPlaying (60), std::vector<int> { 0 }) << "the oldest held key, not the last one before";
    EXPECT_TRUE (engine->voice (0)->isHeld());
}

TEST_F (SynthEngineVoices, NotesBelowTwelveAreIgnored)
{
    on (11);
    block();
    EXPECT_EQ (gated(), 0);
    on (12);
    block();
    EXPECT_EQ (gated(), 1);
}

TEST_F (SynthEngineVoices, SustainPedalAndAllNotesOff)
{
    engine->setVoiceMode (3, 1);
    engine->setSustain (1);
    on (60);
    on (64);
    block();
    off (60);
    off (64);
    block();
    EXPECT_EQ (gated(), 2);
    allOff (3); // controllers 123-127 arrive as all-notes-off on their channel
    block();
    EXPECT_EQ (gated(), 0);
    engine->setSustain (0);
    on (60);
    block();
    off (60);
    block();
    EXPECT_EQ (gated(), 0) << "no stuck note after the pedal went up";
}

TEST_F (SynthEngineVoices, PitchBendSignalSpansMinusOneToOne)
{
    const auto* bend = engine->getOutput (engineids::OutputId { 91 }, 0);
    ASSERT_NE (bend, nullptr);
    for (float target : { 1.0f, -1.0f, 0.0f })
    {
        engine->setPitchBend (target, -1);
        for (int b = 0; b < 1200; ++b)
            block();
        EXPECT_FLOAT_EQ (bend->data[0], target);
    }
    engine->setPitchBend (std::numeric_limits<float>::quiet_NaN(), -1);
    block();
    EXPECT_FLOAT_EQ (bend->data[0], 0.0f);
}

TEST_F (SynthEngineVoices, ArpeggiatorFollowsTheHostTempo)
{
    engine->setTempo (120.0);
    engine->setArpeggiator (1, 0, 0, 5.5, 1, 1.5); // 3 steps a second at 120 BPM
    on (60);
    on (64);
    std::vector<int> stepBlocks;
    for (int b = 0; b < 1200; ++b)
        if (! block().empty())
            stepBlocks.push_back (b);
    ASSERT_GE (stepBlocks.size(), 4u);
    for (size_t k = 1; k < stepBlocks.size(); ++k)
        EXPECT_NEAR ((stepBlocks[k] - stepBlocks[k - 1]) * 44, 14700, 45);

    // A tempo change reaches the arpeggiator with the settings the processor re-sends.
    engine->setTempo (90.0);
    engine->setArpeggiator (1, 0, 0, 5.5, 1, 1.5);
    stepBlocks.clear();
    for (int b = 0; b < 1500; ++b)
        if (! block().empty())
            stepBlocks.push_back (b);
    ASSERT_GE (stepBlocks.size(), 3u);
    for (size_t k = 1; k < stepBlocks.size(); ++k)
        EXPECT_NEAR ((stepBlocks[k] - stepBlocks[k - 1]) * 44, 19600, 45);
}

TEST_F (SynthEngineVoices, SwitchingTheArpeggiatorOnTwiceReleasesOnce)
{
    engine->setVoiceMode (3, 1);
    engine->setArpeggiator (1, 0, 0, 4.0, 0, 1.0);
    on (60);
    block();
    EXPECT_TRUE (engine->keyboardCore().isKeyDown (60));
    engine->setArpeggiator (1, 0, 0, 4.0, 0, 1.0);
    EXPECT_TRUE (engine->keyboardCore().isKeyDown (60)) << "a second switch-on sends no release";
}

TEST_F (SynthEngineVoices, PedalSurvivesARepeatedKeyHoldAndTheArpSwitchingOff)
{
    engine->setVoiceMode (3, 1);
    engine->setSustain (1);
    on (60);
    block();
    off (60);
    block();
    // Re-sending the arpeggiator group (tempo change, prepareToPlay) sends key hold 0.
    engine->setArpeggiator (0, 0, 0, 4.0, 0, 1.0);
    engine->setArpKeyHold (0);
    engine->setSampleRate (48000.0);
    block();
    EXPECT_EQ (voicesPlaying (60).size(), 1u);
    engine->setSustain (0);
    block();
    EXPECT_EQ (gated(), 0);
}

TEST_F (SynthEngineVoices, GlideTimeIsCountedInBlocks)
{
    engine->setVoiceMode (2, 1);
    engine->setGlide (120.0, 2, 0);
    on (60);
    for (int b = 0; b < 300; ++b)
        block();
    on (72);
    const auto* pitch = engine->getOutput (engineids::OutputId { 110 }, 0);
    int arrived = -1;
    for (int b = 1; b < 300 && arrived < 0; ++b)
    {
        block();
        if (pitch->data[0] >= 0.25f - 1e-6f)
            arrived = b;
    }
    EXPECT_NEAR (arrived, 120, 1);
}

TEST_F (SynthEngineVoices, ResetSilencesEveryVoiceButHeldOnes)
{
    engine->setVoiceMode (3, 1);
    on (60);
    on (64);
    block();
    engine->resetVoices();
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_FALSE (engine->keyboardCore().isKeyDown (60));
}

TEST_F (SynthEngineVoices, GainStageOutputReachesTheAmplifiersOneBlockLater)
{
    engine->setNoise (4, 18000.0f, 0.707f, 10.0f, 0.707f, 0.0f, 0.0f); // no generator: the stage hears only our source
    on (60);
    const auto startedVoices = block();
    ASSERT_EQ (startedVoices.size(), 1u);
    const int v = startedVoices[0];
    for (int b = 0; b < 10; ++b)
        block();

    // A constant source into the noise level stage (gain stage 1), which feeds both amplifiers.
    std::vector<float> level (44, 0.0f);
    OutputPort source;
    source.data = level.data();
    engine->connect (engineids::PortId { 84 }, 900, &source, v, 0, 0);
    engine->setAmount (engineids::PortId { 84 }, engineids::OutputId { 900 }, 0, 1.0f, v);
    block();
    EXPECT_EQ (left[v]->data[43], 0.0f);

    std::fill (level.begin(), level.end(), 1.0f);
    block();
    EXPECT_EQ (left[v]->data[43], 0.0f) << "the stage renders after the amplifiers";
    block();
    EXPECT_GT (std::fabs (left[v]->data[43]), 0.0f);
}

TEST_F (SynthEngineVoices, ANoteSoundsUntilItsFirstEnvelopeEnds)
{
    engine->setNoise (0, 18000.0f, 0.707f, 10.0f, 0.707f, 0.0f, 0.0f); // white noise at 0 dB
    EXPECT_EQ (mixPeak, 0.0f);
    on (60);
    float loudest = 0.0f;
    for (int b = 0; b < 40; ++b)
    {
        block();
        loudest = std::max (loudest, mixPeak);
    }
    EXPECT_GT (loudest, 0.01f);
    off (60);
    for (int b = 0; b < 200; ++b)
        block();
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_EQ (mixPeak, 0.0f);
}

TEST_F (SynthEngineVoices, ResendingTheVoiceModeLeavesSoundingVoicesOn)
{
    for (int mode : { 3, 2 })
    {
        SCOPED_TRACE (mode);
        engine->setVoiceMode (mode, 1);
        on (60);
        for (int b = 0; b < 20; ++b)
            block();
        const auto vs = voicesPlaying (60);
        ASSERT_EQ (vs.size(), 1u);
        engine->setVoiceMode (mode, 1); // the processor re-sends every parameter after prepareToPlay
        EXPECT_TRUE (engine->isVoiceActive (vs[0]));
        EXPECT_EQ (voicesPlaying (60), vs);
        off (60);
        for (int b = 0; b < 200; ++b)
            block();
    }
}

TEST_F (SynthEngineVoices, BlocksNotesAndSettersAllocateNothing)
{
    engine->setVoiceMode (3, 2);
    engine->setArpeggiator (1, 2, 2, 8.0, 0, 1.0);
    engine->setGlide (50.0, 2, 1);
    block();
    const allocations::Scope scope;
    for (int b = 0; b < 400; ++b)
    {
        if (b % 7 == 0)
            on (40 + b % 50);
        if (b % 11 == 0)
            off (40 + (b + 20) % 50);
        if (b == 200)
            engine->setArpeggiator (0, 0, 0, 8.0, 0, 1.0);
        engine->setPitchBend ((float) (b % 3) - 1.0f, -1);
        engine->setSustain (b % 50 < 25 ? 1 : 0);
        block();
    }
    allOff();
    block();
    EXPECT_EQ (scope.count(), 0u);
}

TEST_F (SynthEngineVoices, ArpStepsDriveTheAccentAndTheDisplay)
{
    const auto* accent = engine->getOutput (engineids::OutputId { 118 }, 0);
    ASSERT_NE (accent, nullptr);
    engine->setArpSteps (2, 2, 0, 1, 0, 0); // "ARP LastStep" 3
    engine->setArpeggiator (1, 0, 0, 44100.0 / 44.0 / 2.0, 0, 1.0);
    on (60);
    std::vector<float> levels;
    std::vector<int> shown;
    for (int b = 0; b < 12; ++b)
        if (! block().empty())
        {
            levels.push_back (accent->data[0]);
            shown.push_back (engine->getArpStep());
        }
    EXPECT_EQ (levels, (std::vector<float> { 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f }));
    EXPECT_EQ (shown, (std::vector<int> { 0, 1, 2, 0, 1, 2 }));
}

TEST_F (SynthEngineVoices, NonFiniteSettingsChangeNothingAndTheOutputStaysFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    engine->setNoise (0, 18000.0f, 0.707f, 10.0f, 0.707f, 0.0f, 0.0f);
    for (float bad : { nan, inf, -inf })
    {
        engine->setEnvelope (0, -1, bad, bad, bad, bad, 0);
        engine->configureEnvelope (0, -1, 1, 1, 1, bad, bad, bad, bad);
        engine->setFilter (0, 0, bad, bad, bad, bad, bad);
        engine->setLfo (0, 0, bad, bad, 1, bad, 1, 0);
        engine->setLfoShape (1, bad);
        engine->setNoise (0, bad, bad, bad, bad, bad, bad);
        engine->setMasterTune (bad);
        engine->setOscillatorLevel (0, bad);
        engine->setOscillatorWave (0, bad);
        engine->setOscillatorTune (0, bad);
        engine->setVoiceTuning (0, bad);
        engine->setOscillatorWidth (0, bad);
        engine->setFmRouting (0, bad);
        engine->setPan (2, bad);
        engine->setTempo (bad);
        engine->setGlide (bad, 2, 1);
        engine->setArpeggiator (0, 0, 0, bad, 1, bad);
        engine->setPitchBend (bad, -1);
        engine->setModWheel (bad, -1);
        engine->setPolyPressure (bad, 60, -1);
        engine->setAmount (engineids::PortId { 84 }, engineids::OutputId { 167 }, 0, bad, 0);
    }
    EXPECT_DOUBLE_EQ (engine->getTempo(), 120.0);
    on (60);
    on (64);
    float loudest = 0.0f;
    for (int b = 0; b < 100; ++b)
    {
        block();
        ASSERT_TRUE (std::isfinite (mixPeak)) << b;
        loudest = std::max (loudest, mixPeak);
    }
    EXPECT_GT (loudest, 0.0f);
    EXPECT_TRUE (std::isfinite (engine->keyboardCore().getCurrentPitch (1)));
}

TEST_F (SynthEngineVoices, BlocksAfterReleaseDoNothing)
{
    on (60);
    block();
    engine->releaseResources();
    engine->handleNoteEvent ({ 62, 1, 100, 0 });
    engine->tickArpeggiator();
    for (int v = 0; v < kVoices; ++v)
        engine->stepEnvelopes (v);
    engine->renderNoise();
    for (int v = 0; v < kVoices; ++v)
        engine->renderVoice (v);
    engine->clearVoiceEvents();
    ASSERT_EQ (engine->prepare (44100.0), 0); // and a new prepare brings it back
    on (64);
    EXPECT_EQ (block().size(), 1u);
}

// The host reads every voice's state as one word of bits; each bit must be its voice's own
// answer while notes start and end at different times, both after the envelopes' step and
// after the renders (a voice switched off by its step still renders that block).
TEST_F (SynthEngineVoices, VoiceBitsAreEachVoicesOwnState)
{
    engine->setEnvelope (0, -1, 1.0f, 0.0f, 1.0f, 20.0f, 0);
    int renderingSilent = 0;
    auto expectBitsMatch = [&] (int b) {
        uint32_t active = 0, rendering = 0;
        for (int v = 0; v < kVoices; ++v)
        {
            active |= engine->isVoiceActive (v) != 0 ? 1u << v : 0u;
            rendering |= engine->isVoiceRendering (v) != 0 ? 1u << v : 0u;
        }
        EXPECT_EQ (engine->getActiveVoices(), active) << "block " << b;
        EXPECT_EQ (engine->getRenderingVoices(), rendering) << "block " << b;
        renderingSilent += (rendering & ~active) != 0 ? 1 : 0;
    };
    for (int b = 0; b < 120; ++b)
    {
        if (b < 40 && b % 5 == 0)
            on (40 + b);
        if (b >= 20 && b < 60 && b % 5 == 0)
            off (20 + b);
        for (const auto& e : pending)
            engine->handleNoteEvent (e);
        pending.clear();
        engine->tickArpeggiator();
        engine->stepAllEnvelopes();
        expectBitsMatch (b);
        engine->renderVoices (0, kVoices);
        engine->endVoiceRenders();
        expectBitsMatch (b);
        engine->clearVoiceEvents();
    }
    EXPECT_GT (renderingSilent, 0) << "blocks in which a voice renders without sounding";
    EXPECT_EQ (engine->getActiveVoices(), 0u);
}

// The renders leave out every voice that the words call neither active nor rendering, so the
// words must follow each way a voice switches: notes, a reset, the mono modes' held voice, the
// pedal, a voice switched from outside, setters between blocks. Checked after every change
// between blocks, after the envelopes' step and after the renders.
TEST_F (SynthEngineVoices, VoiceBitsFollowEveryWayAVoiceSwitches)
{
    struct Case
    {
        const char* name;
        void (*between) (EngineFixture&, int block); // what happens before the block
    };
    const Case cases[] {
        { "a chord released", [] (EngineFixture& f, int b) {
              if (b < 8) f.on (48 + 3 * b);
              if (b == 20) for (int k = 0; k < 8; ++k) f.off (48 + 3 * k); } },
        { "a reset while notes sound", [] (EngineFixture& f, int b) {
              if (b < 6) f.on (50 + b);
              if (b == 10 || b == 30) f.engine->resetVoices();
              if (b == 25) f.on (70); } },
        { "a mono mode and back", [] (EngineFixture& f, int b) {
              if (b == 0) f.engine->setVoiceMode (0, 1);
              if (b == 2) f.on (60);
              if (b == 12) f.off (60);
              if (b == 20) f.engine->setVoiceMode (3, 1);
              if (b == 22) f.on (62);
              if (b == 30) f.engine->setVoiceMode (1, 2);
              if (b == 40) f.engine->resetVoices(); } },
        { "the pedal and all notes off", [] (EngineFixture& f, int b) {
              if (b == 0) f.engine->setSustain (1);
              if (b < 4) f.on (55 + b);
              if (b == 5) for (int k = 0; k < 4; ++k) f.off (55 + k);
              if (b == 15) f.engine->setSustain (0);
              if (b == 18) { f.on (40); f.allOff(); } } },
        { "a voice switched from outside", [] (EngineFixture& f, int b) {
              if (b == 3) f.engine->voice (5)->setActive (1);
              if (b == 9) f.engine->voice (5)->setActive (0);
              if (b == 12) f.engine->voice (15)->setHold (1);
              if (b == 20) f.engine->voice (15)->setHold (0);
              if (b == 24) f.engine->voice (7)->reset(); } },
        { "envelope setters mid-note", [] (EngineFixture& f, int b) {
              if (b == 0) f.on (64);
              if (b == 6) f.engine->setEnvelope (0, -1, 1.0f, 0.0f, 0.0f, 1.0f, 0);
              if (b == 14) f.engine->setEnvelope (0, -1, 1.0f, 0.0f, 1.0f, 20.0f, 1); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        engine->setEnvelope (0, -1, 1.0f, 0.0f, 1.0f, 10.0f, 0);
        auto expectBitsMatch = [&] (int b, const char* where) {
            uint32_t active = 0, rendering = 0;
            for (int v = 0; v < kVoices; ++v)
            {
                active |= engine->isVoiceActive (v) != 0 ? 1u << v : 0u;
                rendering |= engine->isVoiceRendering (v) != 0 ? 1u << v : 0u;
            }
            EXPECT_EQ (engine->getActiveVoices(), active) << where << ", block " << b;
            EXPECT_EQ (engine->getRenderingVoices(), rendering) << where << ", block " << b;
        };
        uint32_t everActive = 0;
        for (int b = 0; b < 200; ++b)
        {
            c.between (*this, b);
            expectBitsMatch (b, "between blocks");
            for (const auto& e : pending)
                engine->handleNoteEvent (e);
            pending.clear();
            engine->tickArpeggiator();
            engine->stepAllEnvelopes();
            expectBitsMatch (b, "after the step");
            everActive |= engine->getActiveVoices();
            engine->renderVoices (0, kVoices);
            engine->endVoiceRenders();
            expectBitsMatch (b, "after the renders");
            engine->clearVoiceEvents();
        }
        EXPECT_NE (everActive, 0u) << "the case switches voices on";
    }
}

// The envelopes of the engine's step over all voices against each voice's own step, which
// renders every envelope every block: voices at rest, left alone while nothing can wake them,
// must wake for a change of their envelopes' wiring between blocks (here on one voice of a
// chord played and released to the end), or of a voice's switching, as for a note, and the
// next notes find them as the other engine's. (Once every voice sleeps the step skips them
// all at once: each of these changes must end that too.)
TEST (SynthEngineEnvelopes, RestingVoicesWakeForEveryChangeOfTheirEnvelopes)
{
    constexpr int kVoices = soundlimits::kVoices;
    constexpr int kChanged = 5;
    float ones[44];
    std::fill (std::begin (ones), std::end (ones), 1.0f);
    OutputPort held;
    held.data = ones;
    held.buffer = ones;

    // A change of envelope n of voice kChanged (or of the engine, for every n the same).
    using Change = void (*) (SynthEngineImpl&, int n, const OutputPort&);
    struct Case { const char* name; Change change; bool perEnvelope; bool startsAlone; };
    const Case cases[] = {
        { "a trigger that holds high", [] (SynthEngineImpl& engine, int n, const OutputPort& src) {
              engine.voice (kChanged)->envelope (n)->connectGateInput (EnvelopeModule::inTrigger, &src, 901); }, true, true },
        // (latched at rest, it no longer cuts the notes that follow)
        { "a forced release that holds high", [] (SynthEngineImpl& engine, int n, const OutputPort& src) {
              engine.voice (kChanged)->envelope (n)->connectGateInput (EnvelopeModule::inForcedRelease, &src, 902); }, true, false },
        { "a gate (without a trigger) that holds high", [] (SynthEngineImpl& engine, int n, const OutputPort& src) {
              auto* e = engine.voice (kChanged)->envelope (n);
              e->disconnectGateInput (EnvelopeModule::inTrigger, (uint32_t) idIndex (engineids::out::voiceTrigger));
              e->connectGateInput (EnvelopeModule::inGate, &src, 903); }, true, true },
        { "an envelope reset", [] (SynthEngineImpl& engine, int n, const OutputPort&) {
              engine.voice (kChanged)->envelope (n)->reset(); }, true, false },
        // (a voice switched on with nothing running is switched off again by its envelope step)
        { "a voice switched on from outside", [] (SynthEngineImpl& engine, int, const OutputPort&) {
              engine.voice (kChanged)->setActive (1); }, false, false },
        { "a mono mode, which holds voice 0 on", [] (SynthEngineImpl& engine, int, const OutputPort&) {
              engine.setVoiceMode (0, 1); }, false, false },
        { "every voice reset", [] (SynthEngineImpl& engine, int, const OutputPort&) {
              engine.resetVoices(); }, false, false },
    };
    // (A case's failed assertion ends that case only.)
    auto run = [&] (const Case& c, int n) {
        std::unique_ptr<SynthEngineImpl> engines[2];   // [0] voice by voice, [1] all at once
        for (auto& e : engines)
        {
            e = std::make_unique<SynthEngineImpl>();
            e->setSampleRate (44100.0);
            e->setModuleSet (1, 1);
            ASSERT_EQ (e->prepare (44100.0), 0);
            for (int env = 0; env < SynthVoice::kEnvelopes; ++env)
                e->setEnvelope (env, -1, 1.0f, 0.0f, 1.0f, 20.0f, 0);
            // The two engines drew different spreads: none on either.
            for (int v = 0; v < kVoices; ++v)
                for (int env = 0; env < SynthVoice::kEnvelopes; ++env)
                    e->voice (v)->envelope (env)->setSpread (0.0f);
        }
        // Taken once: reading the outputs takes them, which wakes the envelopes too.
        const OutputPort* outs[2][kVoices][SynthVoice::kEnvelopes] {};
        for (int e = 0; e < 2; ++e)
            for (int v = 0; v < kVoices; ++v)
                for (int env = 0; env < SynthVoice::kEnvelopes; ++env)
                    outs[e][v][env] = engines[e]->voice (v)->envelope (env)->getOutput (EnvelopeModule::outEnvelope);
        bool started = false;
        for (int b = 0; b < 160; ++b)
        {
            for (int e = 0; e < 2; ++e)
            {
                auto& engine = *engines[e];
                if (b == 1)
                    for (int k = 0; k < kVoices; ++k)
                        engine.handleNoteEvent ({ 40 + k, 1, 100, 0 });
                if (b == 20)
                    for (int k = 0; k < kVoices; ++k)
                        engine.handleNoteEvent ({ 40 + k, 0, 0, 0 });
                if (b == 100)
                    c.change (engine, n, held);
                if (b == 120)
                    for (int k = 0; k < kVoices; ++k)
                        engine.handleNoteEvent ({ 60 + k, 1, 100, 0 });
                engine.tickArpeggiator();
                if (e == 0)
                    for (int v = 0; v < kVoices; ++v)
                        engine.stepEnvelopes (v);
                else
                    engine.stepAllEnvelopes();
                engine.renderNoise();
                engine.renderVoices (0, kVoices);
                engine.endVoiceRenders();
                engine.clearVoiceEvents();
            }
            if (b == 99)
            {
                ASSERT_EQ (engines[1]->getActiveVoices(), 0u) << "every voice at rest before the change";
            }
            ASSERT_EQ (engines[1]->getActiveVoices(), engines[0]->getActiveVoices()) << "block " << b;
            ASSERT_EQ (engines[1]->getRenderingVoices(), engines[0]->getRenderingVoices()) << "block " << b;
            for (int v = 0; v < kVoices; ++v)
                for (int env = 0; env < SynthVoice::kEnvelopes; ++env)
                {
                    const int state = engines[0]->voice (v)->envelope (env)->getState();
                    ASSERT_EQ (engines[1]->voice (v)->envelope (env)->getState(), state)
                        << "block " << b << ", voice " << v << ", envelope " << env + 1;
                    for (int i = 0; i < 44; ++i)
                    {
                        ASSERT_EQ (outs[1][v][env]->data[i], outs[0][v][env]->data[i])
                            << "block " << b << ", voice " << v << ", envelope " << env + 1;
                    }
                }
            if (b >= 100 && b < 120)
                started = started || engines[0]->voice (kChanged)->envelope (n)->getState() == EnvelopeModule::attack;
        }
        EXPECT_EQ (started, c.startsAlone) << "the change alone starts the envelope";
    };
    for (const auto& c : cases)
        for (int n = 0; n < (c.perEnvelope ? SynthVoice::kEnvelopes : 1); ++n)
        {
            SCOPED_TRACE (std::string (c.name) + ", envelope " + std::to_string (n + 1));
            run (c, n);
        }
}

namespace
{
    constexpr int kWatchedLfoOutputs[] = { LfoModule::outSum, LfoModule::outSine, LfoModule::outTriangle };
    using WatchedLfoOutputs = const OutputPort* [soundlimits::kVoices][SynthVoice::kLfos][std::size (kWatchedLfoOutputs)];

    /** An engine for comparing two renders of the voices' LFOs: LFO 1 a fast sine that wraps
        often, LFO 2 as given. Two engines' LFOs draw different seeds, so neither has a spread
        and all start from one state; with `ownRates` each voice's LFO 2 has a rate of its own.
        Null where the engine does not prepare. */
    std::unique_ptr<SynthEngineImpl> lfoEngine (int lfo2Wave, int lfo2Mono, bool ownRates, WatchedLfoOutputs& outs)
    {
        auto e = std::make_unique<SynthEngineImpl>();
        e->setSampleRate (44100.0);
        e->setModuleSet (1, 1);
        if (e->prepare (44100.0) != 0)
            return nullptr;
        e->setEnvelope (0, -1, 1.0f, 0.0f, 1.0f, 20.0f, 0);
        e->setLfo (0, 0, 30.0f, 0.0f, 0, 1.0, 0, 0);
        e->setLfo (1, lfo2Wave, 17.0f, 0.0f, 0, 1.0, 0, lfo2Mono);
        for (int v = 0; v < soundlimits::kVoices; ++v)
            for (int n = 0; n < SynthVoice::kLfos; ++n)
            {
                auto& lfo = *e->voice (v)->lfo (n);
                lfo.setSpread (0.0f);
                if (ownRates && n == 1)
                    lfo.setRate (17.0f + (float) v, 1.0);
                lfo.setPhaseState (0.0f, 0.5f, 0, 1);
            }
        for (int v = 0; v < soundlimits::kVoices; ++v)
            for (int n = 0; n < SynthVoice::kLfos; ++n)
                for (size_t o = 0; o < std::size (kWatchedLfoOutputs); ++o)
                    if ((outs[v][n][o] = e->voice (v)->lfo (n)->getOutput (kWatchedLfoOutputs[o])) == nullptr)
                        return nullptr;
        return e;
    }

    /** Whether voice v's LFO n holds the same phase state in both engines (each number by its
        bits, so a lost phase compares too), with the two states where not. */
    ::testing::AssertionResult samePhaseState (SynthEngineImpl& a, int va, SynthEngineImpl& b, int vb, int n)
    {
        float phase[2], ramp[2];
        int direction[2], square[2];
        a.voice (va)->lfo (n)->getPhaseState (phase[0], ramp[0], direction[0], square[0]);
        b.voice (vb)->lfo (n)->getPhaseState (phase[1], ramp[1], direction[1], square[1]);
        const auto sameBits = [] (float x, float y) { return std::memcmp (&x, &y, sizeof x) == 0; };
        if (sameBits (phase[0], phase[1]) && sameBits (ramp[0], ramp[1]) && direction[0] == direction[1] && square[0] == square[1])
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "phase " << phase[0] << " / " << phase[1] << ", ramp " << ramp[0] << " / "
                                             << ramp[1] << ", direction " << direction[0] << " / " << direction[1]
                                             << ", square " << square[0] << " / " << square[1];
    }

    /** The voices rendered in groups of the sizes given, in turn. */
    void renderInGroups (SynthEngineImpl& engine, const std::vector<int>& groups)
    {
        for (int first = 0, g = 0; first < soundlimits::kVoices; first += groups[(size_t) g++])
            engine.renderVoices (first, groups[(size_t) g]);
    }
}

// Every voice's LFO 1 (and LFO 2 when mono) continues from voice 0's state, whichever groups
// of voices the host renders together: voices taken in groups must leave every voice's LFO
// states and outputs as voices rendered one at a time do, sounding voices among silent ones.
TEST (SynthEngineLfoPhase, VoiceGroupsLeaveTheSharedPhaseAsSingleVoicesDo)
{
    constexpr int kVoices = soundlimits::kVoices;
    struct Case { const char* name; std::vector<int> groups; int lfo2Mono; };
    const Case cases[] = {
        { "all at once", { 16 }, 1 },
        { "two of eight", { 8, 8 }, 1 },
        { "two of eight, LFO 2 free", { 8, 8 }, 0 },
        { "voice 0 alone first", { 1, 15 }, 1 },
        { "uneven groups", { 3, 5, 1, 7 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<SynthEngineImpl> engines[2];
        WatchedLfoOutputs outs[2] {};
        for (int e = 0; e < 2; ++e)
            ASSERT_NE (engines[e] = lfoEngine (1 /* a triangle */, c.lfo2Mono, false, outs[e]), nullptr);
        int mixed = 0;
        for (int b = 0; b < 400; ++b)
        {
            const uint32_t sounding = engines[1]->getRenderingVoices();
            mixed += sounding != 0 && sounding != (1u << kVoices) - 1 ? 1 : 0;
            for (int e = 0; e < 2; ++e)
            {
                auto& engine = *engines[e];
                if (b % 9 == 0 && b < 100)
                    engine.handleNoteEvent ({ 40 + b / 3, 1, 100, 0 });
                if (b % 9 == 4 && b < 130)
                    engine.handleNoteEvent ({ 40 + (b - 22) / 3, 0, 0, 0 });
                engine.tickArpeggiator();
                engine.stepAllEnvelopes();
                engine.renderNoise();
                if (e == 0)
                    for (int v = 0; v < kVoices; ++v)
                        engine.renderVoice (v);
                else
                    renderInGroups (engine, c.groups);
                engine.endVoiceRenders();
                engine.clearVoiceEvents();
            }
            for (int v = 0; v < kVoices; ++v)
                for (int n = 0; n < SynthVoice::kLfos; ++n)
                {
                    ASSERT_TRUE (samePhaseState (*engines[0], v, *engines[1], v, n)) << "block " << b << ", voice " << v << ", LFO " << n + 1;
                    // Between blocks every voice holds voice 0's state.
                    if (n == 0 || c.lfo2Mono != 0)
                    {
                        ASSERT_TRUE (samePhaseState (*engines[1], 0, *engines[1], v, n)) << "block " << b << ", voice " << v << ", LFO " << n + 1;
                    }
                    for (size_t o = 0; o < std::size (kWatchedLfoOutputs); ++o)
                    {
                        const OutputPort* single = outs[0][v][n][o];
                        const OutputPort* grouped = outs[1][v][n][o];
                        ASSERT_NE (single->data, nullptr);
                        ASSERT_NE (grouped->data, nullptr);
                        ASSERT_EQ (grouped->data[0], single->data[0])
                            << "block " << b << ", voice " << v << ", LFO " << n + 1 << ", output " << kWatchedLfoOutputs[o];
                    }
                }
        }
        EXPECT_GT (mixed, 20) << "blocks with sounding voices among silent ones";
        EXPECT_EQ (engines[1]->getRenderingVoices(), 0u) << "every note has ended";
    }
}

// Silent voices' LFOs render only their heads, many voices' in one loop: whichever groups the
// host renders, with voices waking and going quiet and the LFOs' settings changed mid-run,
// every voice's LFO states and first samples (and the whole blocks of the voices that render,
// and voice 0's whole sum) must be what full renders of every voice leave.
TEST (SynthEngineLfoPhase, QuietHeadsLeaveWhatFullRendersLeave)
{
    constexpr int kVoices = soundlimits::kVoices;
    struct SkippingKept
    {
        const bool was = silentwork::skipping();
        ~SkippingKept() { silentwork::setSkipping (was); }
    } kept;
    struct Case { const char* name; std::vector<int> groups; int lfo2Mono; int lfo2Wave; };
    const Case cases[] = {
        { "all at once", { 16 }, 1, 1 },
        { "one by one", std::vector<int> (16, 1), 1, 1 },
        { "two of eight, LFO 2 free", { 8, 8 }, 0, 1 },
        { "voice 0 alone first", { 1, 15 }, 1, 0 },
        { "uneven groups, LFO 2 free", { 3, 5, 1, 7 }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Engine 0 renders every voice in full (the reference), engine 1 skips silent work.
        std::unique_ptr<SynthEngineImpl> engines[2];
        WatchedLfoOutputs outs[2] {};
        for (int e = 0; e < 2; ++e)
            ASSERT_NE (engines[e] = lfoEngine (c.lfo2Wave, c.lfo2Mono, true, outs[e]), nullptr);
        int mixed = 0, allQuiet = 0;
        for (int b = 0; b < 400; ++b)
        {
            const uint32_t sounding = engines[1]->getRenderingVoices();
            mixed += sounding != 0 && sounding != (1u << kVoices) - 1 ? 1 : 0;
            allQuiet += sounding == 0 ? 1 : 0;
            uint32_t rendering = 0; // the voices whose renders read their LFOs' whole blocks
            for (int e = 0; e < 2; ++e)
            {
                silentwork::setSkipping (e == 1);
                auto& engine = *engines[e];
                if (b % 9 == 0 && b < 100)
                    engine.handleNoteEvent ({ 40 + b / 3, 1, 100, 0 });
                if (b % 9 == 4 && b < 130)
                    engine.handleNoteEvent ({ 40 + (b - 22) / 3, 0, 0, 0 });
                if (b == 60 || b == 250) // settings changed while voices sound, and while none does
                {
                    engine.setLfo (0, 0, b == 60 ? 11.0f : 41.0f, 0.0f, 0, 1.0, 0, 0);
                    engine.setLfoShape (1, b == 60 ? 0.3f : 0.8f);
                }
                if (b == 300) // voice 0's LFO 1 jumps: the followers take it up
                    engine.voice (0)->lfo (0)->setPhaseState (100.0f, -0.25f, 1, 0);
                engine.tickArpeggiator();
                engine.stepAllEnvelopes();
                if (e == 1)
                    rendering = engine.getRenderingVoices();
                engine.renderNoise();
                renderInGroups (engine, c.groups);
                engine.endVoiceRenders();
                engine.clearVoiceEvents();
            }
            for (int v = 0; v < kVoices; ++v)
                for (int n = 0; n < SynthVoice::kLfos; ++n)
                {
                    const auto where = [&] { return "block " + std::to_string (b) + ", voice " + std::to_string (v)
                                                    + ", LFO " + std::to_string (n + 1); };
                    float phase[2], ramp[2];
                    int direction[2], square[2];
                    for (int e = 0; e < 2; ++e)
                        engines[e]->voice (v)->lfo (n)->getPhaseState (phase[e], ramp[e], direction[e], square[e]);
                    ASSERT_EQ (phase[1], phase[0]) << where();
                    ASSERT_EQ (ramp[1], ramp[0]) << where();
                    ASSERT_EQ (direction[1], direction[0]) << where();
                    ASSERT_EQ (square[1], square[0]) << where();
                    for (size_t o = 0; o < std::size (kWatchedLfoOutputs); ++o)
                        ASSERT_EQ (outs[1][v][n][o]->data[0], outs[0][v][n][o]->data[0]) << where() << ", output " << kWatchedLfoOutputs[o];
                    // Whole blocks where they are read: a rendering voice's, and voice 0's sum.
                    const size_t whole = ((rendering >> v) & 1u) != 0 ? std::size (kWatchedLfoOutputs) : v == 0 ? 1 : 0;
                    for (size_t o = 0; o < whole; ++o)
                        for (int s = 0; s < soundlimits::kEngineBlock; ++s)
                        {
                            ASSERT_EQ (outs[1][v][n][o]->data[s], outs[0][v][n][o]->data[s])
                                << where() << ", output " << kWatchedLfoOutputs[o] << ", sample " << s;
                        }
                }
        }
        EXPECT_GT (mixed, 20) << "blocks with sounding voices among silent ones";
        EXPECT_GT (allQuiet, 100) << "blocks with every voice silent";
    }
}

// A render leaves the voices it moved owing a follow of voice 0's state, which the next
// block's render makes good or drops. Whatever happens between two blocks, an engine left alone
// must come out as one whose voices are taken (and so made to follow) after every block: with
// LFO 2 let go of voice 0's state, and with voice 0's phase lost (a follow that keeps the
// followers' own phase then).
TEST (SynthEngineLfoPhase, AFollowPutOffLeavesWhatTheFollowAtOnceLeaves)
{
    constexpr int kVoices = soundlimits::kVoices;
    enum class Change { none, lfo2LetGo, lfo1PhaseLost, lfo2PhaseLost };
    struct Case { const char* name; Change change; std::vector<int> groups; };
    const Case cases[] = {
        { "nothing changes", Change::none, { 16 } },
        { "LFO 2 let go", Change::lfo2LetGo, { 16 } },
        { "LFO 2 let go, in groups", Change::lfo2LetGo, { 3, 5, 1, 7 } },
        { "voice 0's LFO 1 phase lost", Change::lfo1PhaseLost, { 16 } },
        { "voice 0's LFO 1 phase lost, in groups", Change::lfo1PhaseLost, { 1, 15 } },
        { "voice 0's LFO 2 phase lost", Change::lfo2PhaseLost, { 16 } },
    };
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Engine 0's voices are taken after every block, engine 1's only at the end.
        std::unique_ptr<SynthEngineImpl> engines[2];
        WatchedLfoOutputs outs[2] {};
        LfoModule* voiceZero[2][SynthVoice::kLfos] {};
        for (int e = 0; e < 2; ++e)
        {
            ASSERT_NE (engines[e] = lfoEngine (0 /* a triangle */, 1, false, outs[e]), nullptr);
            for (int n = 0; n < SynthVoice::kLfos; ++n)
                voiceZero[e][n] = engines[e]->voice (0)->lfo (n);
        }
        for (int b = 0; b < 120; ++b)
        {
            for (int e = 0; e < 2; ++e)
            {
                auto& engine = *engines[e];
                if (b == 40 && c.change == Change::lfo2LetGo)
                    engine.setLfo (1, 0, 17.0f, 0.0f, 0, 1.0, 0, 0);
                if (b == 40 && (c.change == Change::lfo1PhaseLost || c.change == Change::lfo2PhaseLost))
                {
                    // Voice 0's clock alone runs at a rate past every float: its phase is lost
                    // (its LFO taken as it was at the start, so that the voices are not taken).
                    auto& lfo = *voiceZero[e][c.change == Change::lfo1PhaseLost ? 0 : 1];
                    lfo.setRate (30.0f, 1.0e300);
                    lfo.setSync (1, 120.0f);
                }
                if (b % 11 == 0 && b < 80)
                    engine.handleNoteEvent ({ 50 + b / 11, 1, 100, 0 });
                if (b % 11 == 5 && b < 80)
                    engine.handleNoteEvent ({ 50 + b / 11, 0, 0, 0 });
                engine.tickArpeggiator();
                engine.stepAllEnvelopes();
                engine.renderNoise();
                renderInGroups (engine, c.groups);
                engine.endVoiceRenders();
                engine.clearVoiceEvents();
                if (e == 0)
                    engine.voice (0);
            }
            for (int v = 0; v < kVoices; ++v)
                for (int n = 0; n < SynthVoice::kLfos; ++n)
                    for (size_t o = 0; o < std::size (kWatchedLfoOutputs); ++o)
                        ASSERT_TRUE (sameBits (outs[1][v][n][o]->data[0], outs[0][v][n][o]->data[0]))
                            << "block " << b << ", voice " << v << ", LFO " << n + 1 << ", output " << kWatchedLfoOutputs[o];
        }
        if (c.change == Change::lfo1PhaseLost || c.change == Change::lfo2PhaseLost)
        {
            float phase = 0.0f, ramp = 0.0f;
            int direction = 0, square = 0;
            engines[1]->voice (0)->lfo (c.change == Change::lfo1PhaseLost ? 0 : 1)->getPhaseState (phase, ramp, direction, square);
            EXPECT_FALSE (std::isfinite (phase)) << "voice 0's phase is lost";
        }
        for (int v = 0; v < kVoices; ++v)
            for (int n = 0; n < SynthVoice::kLfos; ++n)
                EXPECT_TRUE (samePhaseState (*engines[0], v, *engines[1], v, n)) << "voice " << v << ", LFO " << n + 1;
    }
}
