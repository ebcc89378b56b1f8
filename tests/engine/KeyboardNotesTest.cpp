#include "KeyboardFixture.h"

#include <limits>
#include <ostream>
#include <string>
#include <vector>

using KeyboardNotes = KeyboardFixture;

TEST_F (KeyboardNotes, NotesBelowTwelveAreIgnored)
{
    playingMode (3, 1);
    on (11);
    block();
    EXPECT_EQ (gatedCount(), 0);
    EXPECT_FALSE (kb.core().isKeyDown (11));
    on (12);
    block();
    EXPECT_EQ (soundingVoicesOf (12).size(), 1u);
}

TEST_F (KeyboardNotes, WindowedRoundRobinOrderAndStealingTheOldestKey)
{
    playingMode (3, 1); // voice mode 1
    const int expected[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15 };
    for (int i = 0; i < 16; ++i)
    {
        on (40 + i);
        block();
        auto vs = soundingVoicesOf (40 + i);
        ASSERT_EQ (vs.size(), 1u) << "key " << i;
        EXPECT_EQ (vs[0], expected[i]) << "key " << i;
    }
    EXPECT_EQ (gatedCount(), 16);

    on (70); // the 17th takes the voice of the oldest held key
    auto started = block();
    EXPECT_EQ (started, std::vector<int> { 70 });
    EXPECT_EQ (gatedCount(), 16);
    EXPECT_EQ (soundingVoicesOf (40).size(), 0u);
    EXPECT_EQ (soundingVoicesOf (70), std::vector<int> { 1 });
}

TEST_F (KeyboardNotes, ReleaseHandsTheVoiceToAHeldSilentKey)
{
    // Mode 0 as after prepare: 17 keys, the 17th steals key 1's voice.
    for (int i = 0; i < 17; ++i)
        on (40 + i);
    block();
    EXPECT_EQ (gatedCount(), 16);
    ASSERT_TRUE (soundingVoicesOf (40).empty());

    off (44); // the 5th key: its voice goes to the lowest silent key, without a new gate
    auto started = block();
    EXPECT_TRUE (started.empty());
    EXPECT_EQ (soundingVoicesOf (40).size(), 1u);
    EXPECT_EQ (gatedCount(), 16);

    off (40);
    block();
    EXPECT_EQ (gatedCount(), 15);
}

TEST_F (KeyboardNotes, UnisonStacksVoicesPerNote)
{
    playingMode (3, 2);
    for (int i = 0; i < 8; ++i)
        on (50 + i);
    block();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (soundingVoicesOf (50 + i).size(), 2u) << i;
    EXPECT_EQ (gatedCount(), 16);

    on (70);
    block();
    EXPECT_EQ (soundingVoicesOf (70).size(), 2u);
    EXPECT_EQ (gatedCount(), 16);
}

struct MonoCase
{
    int playingMode;
    std::vector<int> press;
    int release;
    int soundsBefore;
    int soundsAfter;
};

class KeyboardMono : public KeyboardFixture, public ::testing::WithParamInterface<MonoCase> {};

TEST_P (KeyboardMono, PriorityAndHandBack)
{
    const auto& c = GetParam();
    playingMode (c.playingMode, 2);
    for (int n : c.press)
    {
        on (n);
        block();
    }
    EXPECT_EQ (note (0), c.soundsBefore);
    EXPECT_EQ (note (1), c.soundsBefore) << "unison: list positions 0 and 1 play together";
    EXPECT_EQ (gatedCount(), 2);

    off (c.release);
    auto started = block();
    EXPECT_EQ (note (0), c.soundsAfter);
    EXPECT_EQ (gatedCount(), 2);
    EXPECT_TRUE (started.empty()) << "a hand-back changes the note without a new gate";
    EXPECT_TRUE (held[0] && held[1] && ! held[2]);
}

INSTANTIATE_TEST_SUITE_P (Modes, KeyboardMono,
                          ::testing::Values (
                              // last-note priority hands back to the oldest key, not the previous one
                              MonoCase { 2, { 60, 64, 67 }, 67, 67, 60 },
                              MonoCase { 0, { 60, 64 }, 60, 60, 64 }, // lowest
                              MonoCase { 0, { 64, 60 }, 60, 60, 64 },
                              MonoCase { 1, { 60, 64 }, 64, 64, 60 })); // highest

TEST_F (KeyboardNotes, MonoLegatoFirstNoteDoesNotGlideNextNoteDoesNotRetrigger)
{
    playingMode (2, 1);
    kb.setGlide (-1, 120.0f, 1, 1, 0);
    on (60);
    auto s1 = block();
    EXPECT_EQ (s1, std::vector<int> { 60 });
    EXPECT_FLOAT_EQ (keyPitch (0, 0), 0.0f);
    on (72);
    auto s2 = block();
    EXPECT_TRUE (s2.empty());
    EXPECT_NEAR (keyPitch (0, 0), 0.1f / 48.0f, 1e-6f) << "glides from 60 toward 72";
}

TEST_F (KeyboardNotes, SustainLatchesAndHoldModes)
{
    playingMode (3, 1);
    for (int holdMode : { 1, 0 })
    {
        SCOPED_TRACE (holdMode);
        kb.setArpHoldMode (holdMode);
        kb.setSustain (1, -1);
        on (60);
        on (64);
        block();
        off (60);
        off (64);
        block();
        EXPECT_EQ (gatedCount(), 2) << "the pedal holds released keys";

        on (67);
        block();
        EXPECT_EQ (gatedCount(), holdMode != 0 ? 1 : 3) << "hold mode on: a new key lets go of the latched ones";

        off (67);
        kb.setSustain (0, -1);
        block();
        EXPECT_EQ (gatedCount(), 0);
        EXPECT_EQ (kb.core().getHeldCount(), 0);
    }
}

TEST_F (KeyboardNotes, RepressingALatchedKeyRetriggersItsVoice)
{
    playingMode (3, 1);
    kb.setArpHoldMode (0);
    kb.setSustain (1, -1);
    on (60, 50);
    block();
    const auto v = soundingVoicesOf (60);
    ASSERT_EQ (v.size(), 1u);
    off (60);
    block();
    on (60, 90);
    auto started = block();
    EXPECT_EQ (started, std::vector<int> { 60 });
    EXPECT_EQ (soundingVoicesOf (60), v);
    EXPECT_EQ (kb.core().getSustainCount(), 0);
    EXPECT_EQ (kb.core().getVoiceVelocity (v[0]), 90);
}

TEST_F (KeyboardNotes, AllNotesOffClearsPedalHeldNotesInBothHoldModes)
{
    playingMode (3, 1);
    for (int holdMode : { 1, 0 })
    {
        SCOPED_TRACE (holdMode);
        kb.setArpHoldMode (holdMode);
        kb.setSustain (1, -1);
        on (60);
        on (64);
        block();
        off (60);
        block();
        allOff();
        block();
        EXPECT_EQ (gatedCount(), 0);
        EXPECT_EQ (kb.core().getSustainCount(), 0);

        // Key 60 pressed again and held: lifting the pedal must not cut it,
        // and releasing it later must silence it.
        on (60);
        block();
        kb.setSustain (0, -1);
        block();
        EXPECT_EQ (soundingVoicesOf (60).size(), 1u);
        off (60);
        block();
        EXPECT_EQ (gatedCount(), 0) << "no stuck note";
        EXPECT_EQ (kb.core().getHeldCount(), 0);
    }
}

TEST_F (KeyboardNotes, ChannelModeAllNotesOffArrivesOnAChannel)
{
    playingMode (3, 1);
    on (60);
    on (61);
    block();
    pending.push_back ({ -1, 0, 0, 5 });
    block();
    EXPECT_EQ (gatedCount(), 0);
    EXPECT_FALSE (kb.core().isKeyDown (60));
}

TEST_F (KeyboardNotes, PedalAndArpKeyHoldAreSeparateInputs)
{
    playingMode (3, 1);
    kb.setSustain (1, -1);
    on (60);
    block();
    off (60);
    block();
    // A re-sent "ARP Key Hold" of 0 (tempo change, prepareToPlay) must not drop the pedal.
    kb.setArpKeyHold (0);
    kb.setSampleRate (48000.0f);
    block();
    EXPECT_EQ (soundingVoicesOf (60).size(), 1u);
    kb.setSustain (0, -1);
    block();
    EXPECT_EQ (gatedCount(), 0);
}

TEST_F (KeyboardNotes, VoiceModeChangeReleasesEveryVoice)
{
    playingMode (3, 1);
    on (60);
    on (62);
    block();
    playingMode (2, 1);
    block();
    EXPECT_EQ (gatedCount(), 0);
    EXPECT_TRUE (kb.core().isKeyDown (60)) << "the key table is kept";
}

TEST_F (KeyboardNotes, PitchBendSmoothsToTargetAndRejectsBadValues)
{
    auto* bend = kb.getOutput (12, 0, 0);
    ASSERT_NE (bend, nullptr);
    kb.setPitchBend (1.0f, -1);
    block();
    EXPECT_GT (bend->data[kBlock - 1], 0.0f);
    EXPECT_LT (bend->data[kBlock - 1], 1.0f);
    for (int i = 0; i < 1000; ++i)
        block();
    EXPECT_FLOAT_EQ (bend->data[0], 1.0f);

    kb.setPitchBend (std::numeric_limits<float>::quiet_NaN(), -1);
    kb.setPitchBend (7.0f, -1); // clamped to the signal's range
    for (int i = 0; i < 10; ++i)
        block();
    EXPECT_FLOAT_EQ (bend->data[0], 1.0f);

    kb.setPitchBend (-1.0f, -1);
    for (int i = 0; i < 1000; ++i)
        block();
    EXPECT_FLOAT_EQ (bend->data[0], -1.0f);
    kb.releaseOutput (12, 0, 0);
    block();
    EXPECT_FLOAT_EQ (bend->data[0], 0.0f) << "cleared once its last reader leaves";
}

TEST_F (KeyboardNotes, OutOfRangeIndicesChangeNothing)
{
    EXPECT_EQ (kb.getOutput (4, 0, 16), nullptr);
    EXPECT_EQ (kb.getOutput (4, 0, -1), nullptr);
    EXPECT_EQ (kb.getOutput (4, 1, 0), nullptr);
    EXPECT_EQ (kb.getOutput (14, 0, 0), nullptr);
    EXPECT_EQ (kb.getOutput (25, 0, 0), nullptr);
    kb.handleNoteEvent ({ 128, 1, 100, 0 });
    kb.handleNoteEvent ({ -5, 1, 100, 0 });
    kb.handleNoteEvent ({ -1, 1, 100, 0 });
    kb.setGlide (16, 10.0f, 1, 0, 0);
    kb.setGlide (-2, 10.0f, 1, 0, 0);
    kb.addVoice (16);
    block();
    EXPECT_EQ (gatedCount(), 0);
}

TEST_F (KeyboardNotes, PolySchemesPickTheirVoice)
{
    // Mode 0 (after prepare): round robin continues after the last voice given out.
    on (60);
    on (61);
    on (62);
    block();
    ASSERT_EQ (soundingVoicesOf (62), std::vector<int> { 3 });
    off (62);
    block();
    on (63);
    block();
    EXPECT_EQ (soundingVoicesOf (63), std::vector<int> { 4 });

    // Mode 2 (playing mode 4): always the lowest free voice.
    allOff();
    block();
    playingMode (4, 1);
    on (70);
    on (71);
    block();
    off (70);
    block();
    on (72);
    block();
    EXPECT_EQ (soundingVoicesOf (72), std::vector<int> { 0 });

    // Mode 3 (playing mode 5): a repeated key goes back to the voice that played it.
    allOff();
    block();
    playingMode (5, 1);
    for (int n : { 50, 51, 52 })
        on (n);
    block();
    const auto v51 = soundingVoicesOf (51);
    off (51);
    block();
    on (51);
    block();
    EXPECT_EQ (soundingVoicesOf (51), v51);
}

TEST_F (KeyboardNotes, OrderStampsRenormaliseAfterManyKeys)
{
    playingMode (3, 1);
    on (30); // held throughout: the oldest key
    block();
    for (int i = 0; i < 128; ++i)
    {
        on (40 + i % 60);
        block();
        off (40 + i % 60);
        block();
    }
    // The oldest key keeps its place: the 17th of new keys steals from it first.
    for (int i = 0; i < 16; ++i)
        on (100 + i);
    block();
    EXPECT_TRUE (soundingVoicesOf (30).empty());
    EXPECT_EQ (gatedCount(), 16);
}

// A voice's trigger holds a start for the block it starts in, and reads 0 after the block's
// end however the voices were started: by a chord, by stealing, by a retrigger, by stacks.
struct TriggerCase
{
    const char* name;
    int playingMode, voicesPerNote;
    std::vector<std::vector<int>> blocks; // per block the keys: > 0 pressed, < 0 released, 0 all off
};

inline void PrintTo (const TriggerCase& c, std::ostream* os) { *os << c.name; }

class KeyboardTriggers : public KeyboardFixture, public ::testing::WithParamInterface<TriggerCase>
{
protected:
    /** One block's script: k > 0 presses key k, k < 0 lets key -k go, 0 lets every key go. */
    void play (const std::vector<int>& keys)
    {
        for (int k : keys)
        {
            if (k > 0)
                on (k);
            else if (k < 0)
                off (-k);
            else
                allOff();
        }
    }
};

TEST_P (KeyboardTriggers, EveryStartEndsWithItsBlock)
{
    const auto& c = GetParam();
    playingMode (c.playingMode, c.voicesPerNote);
    block();
    int starts = 0;
    for (size_t b = 0; b < c.blocks.size(); ++b)
    {
        play (c.blocks[b]);
        starts += (int) block().size();
        for (int v = 0; v < 16; ++v)
            EXPECT_EQ (trigger (v), 0.0f) << "voice " << v << " after block " << b;
    }
    EXPECT_GT (starts, 0);
}

// Where the envelopes read the voices' triggers and gates (after the block's notes and the
// arpeggiator's tick), a clear bit of voiceStartsSet says that port's block is all 0.
TEST_P (KeyboardTriggers, ClearStartBitsOnlyWhereTheBlockReads0)
{
    const auto& c = GetParam();
    playingMode (c.playingMode, c.voicesPerNote);
    block();
    const OutputPort* const* ports = kb.voiceStartPorts();
    for (int round = 0; round < 2; ++round)
        for (size_t b = 0; b < c.blocks.size() + 2; ++b)
        {
            if (b < c.blocks.size())
                play (c.blocks[b]);
            for (const auto& e : pending)
                kb.handleNoteEvent (e);
            pending.clear();
            kb.tickArpeggiator();
            const uint32_t set = kb.voiceStartsSet();
            for (int i = 0; i < KeyboardModule::kStartPorts; ++i)
            {
                if ((set & (1u << i)) != 0)
                    continue;
                for (int s = 0; s < kBlock; ++s)
                    ASSERT_EQ (ports[i]->data[s], 0.0f) << "port " << i << ", block " << b << ", sample " << s;
            }
            kb.clearVoiceEvents();
            if (round == 1 && b == 0)
                kb.reset();
        }
}

INSTANTIATE_TEST_SUITE_P (
    Starts, KeyboardTriggers,
    ::testing::Values (
        TriggerCase { "Chord", 3, 1, { { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 }, {}, {} } },
        TriggerCase { "Stealing", 3, 1, { { 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74 },
                                          { 76, 77 }, { -76, 76 }, { 79 } } },
        TriggerCase { "Retrigger", 3, 1, { { 60 }, { -60 }, { 60 }, { -60, 60 }, { 60 } } },
        TriggerCase { "AllOffAndAgain", 3, 1, { { 60, 64, 67 }, { 0 }, { 60, 64, 67 }, {} } },
        TriggerCase { "Unison", 3, 4, { { 60, 64 }, { 67, 71 }, { -60, 72 } } },
        TriggerCase { "Mono", 2, 2, { { 60 }, { 64 }, { -64 }, { -60 }, { 62 } } },
        TriggerCase { "MonoLegato", 0, 1, { { 60 }, { 64 }, { -60, -64 }, { 67 } } }),
    [] (const ::testing::TestParamInfo<TriggerCase>& param) { return std::string (param.param.name); });

// A controller's block follows every new target, reader and pedal, however long it has
// rested at the last one: a rested controller is not frozen by its rest.
struct ControllerCase
{
    const char* name;
    int signal;
    void (*move) (KeyboardModule&, float);
    float first, second;             // the two targets it is moved to
    float readsFirst, readsSecond;   // what its block then holds
};

inline void PrintTo (const ControllerCase& c, std::ostream* os) { *os << c.name; }

class KeyboardControllers : public KeyboardFixture, public ::testing::WithParamInterface<ControllerCase>
{
protected:
    /** Enough blocks for every smoothing to reach its target and rest there. */
    void rest()
    {
        for (int b = 0; b < 1500; ++b)
            block();
    }

    static void expectBlock (const OutputPort* port, float value, const char* when)
    {
        for (int s = 0; s < kBlock; ++s)
            ASSERT_EQ (port->data[s], value) << when << ", sample " << s;
    }
};

TEST_P (KeyboardControllers, RestingControllersFollowEveryChange)
{
    const auto& c = GetParam();
    const OutputPort* port = kb.getOutput (c.signal, 0, 0);
    ASSERT_NE (port, nullptr);
    c.move (kb, c.first);
    rest();
    expectBlock (port, c.readsFirst, "at the first target");
    c.move (kb, c.second);
    rest();
    expectBlock (port, c.readsSecond, "at the second target");

    kb.releaseOutput (c.signal, 0, 0);
    block();
    expectBlock (port, 0.0f, "unread");
    c.move (kb, c.first);
    rest();
    expectBlock (port, 0.0f, "moved while unread");
    ASSERT_EQ (kb.getOutput (c.signal, 0, 0), port);
    rest();
    expectBlock (port, c.readsFirst, "read again");
}

INSTANTIATE_TEST_SUITE_P (
    Signals, KeyboardControllers,
    ::testing::Values (
        ControllerCase { "PitchBend", KeyboardCore::sigPitchBend, [] (KeyboardModule& k, float v) { k.setPitchBend (v, -1); }, 0.75f, -0.25f, 0.75f, -0.25f },
        ControllerCase { "ModWheel", KeyboardCore::sigModWheel, [] (KeyboardModule& k, float v) { k.setModWheel (v, -1); }, 0.5f, 0.125f, 0.5f, 0.125f },
        ControllerCase { "ModWheelBipolar", KeyboardCore::sigModWheelBipolar, [] (KeyboardModule& k, float v) { k.setModWheel (v, -1); }, 0.75f, 0.25f, 0.5f, -0.5f },
        ControllerCase { "Expression", KeyboardCore::sigExpression, [] (KeyboardModule& k, float v) { k.setExpression (v, -1); }, 1.0f, 0.375f, 1.0f, 0.375f },
        ControllerCase { "ChannelPressure", KeyboardCore::sigChannelPressure, [] (KeyboardModule& k, float v) { k.setChannelPressure (v, -1); }, 0.25f, 0.875f, 0.25f, 0.875f },
        ControllerCase { "Sustain", KeyboardCore::sigSustain, [] (KeyboardModule& k, float v) { k.setSustain (v > 0.5f ? 1 : 0, 0); }, 1.0f, 0.0f, 1.0f, 0.0f }),
    [] (const ::testing::TestParamInfo<ControllerCase>& param) { return std::string (param.param.name); });

// The keyboard's own trigger holds a start for the block of the note and reads 0 after its
// end, block after block (however long it has read 0 before).
TEST_F (KeyboardNotes, KeyboardTriggerEndsWithItsBlock)
{
    const OutputPort* trigger = kb.getOutput (KeyboardCore::sigTrigger, 0, 0);
    ASSERT_NE (trigger, nullptr);
    playingMode (3, 1);
    for (int round = 0; round < 3; ++round)
    {
        for (int b = 0; b < 5; ++b)
            block();
        EXPECT_EQ (trigger->data[0], 0.0f) << "round " << round;
        on (60 + round);
        for (const auto& e : pending)
            kb.handleNoteEvent (e);
        pending.clear();
        kb.tickArpeggiator();
        EXPECT_EQ (trigger->data[0], 1.0f) << "round " << round;
        kb.clearVoiceEvents();
        EXPECT_EQ (trigger->data[0], 0.0f) << "round " << round;
        off (60 + round);
        block();
    }
}
