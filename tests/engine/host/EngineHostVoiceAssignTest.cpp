// Voice assignment driven by MIDI bytes through the engine host: how many voices sound,
// which pitch a mono voice plays, the sustain pedal and the messages that must release
// everything (no stuck note), measured on the voices' state and the rendered output.
#include "EngineHostSoundFixture.h"

#include "engine/SynthEngineImpl.h"

#include <cmath>
#include <set>

namespace
{
    constexpr double semitone = 1.059463094;

    double keyHz (int key) { return 440.0 * std::pow (semitone, key - 69); }

    struct AssignFixture : EngineHostSoundFixture
    {
        int activeVoices()
        {
            int n = 0;
            for (int v = 0; v < 16; ++v)
                n += host.getEngine().isVoiceActive (v) != 0 ? 1 : 0;
            return n;
        }

        /** A short release, so a voice stays active only while its key, the pedal or a
            latch holds it: the active count is then the held count. */
        void SetUp() override
        {
            EngineHostSoundFixture::SetUp();
            host.getEngine().setEnvelope (0, -1, 1.0, 10.0, 1.0, 20.0, 0);
        }

        /** Notes of the voices that sound. */
        std::multiset<int> activeNotes()
        {
            std::multiset<int> notes;
            const auto& keyboard = host.getEngine().getImpl().keyboardCore();
            for (int v = 0; v < 16; ++v)
                if (host.getEngine().isVoiceActive (v) != 0)
                    notes.insert (keyboard.getVoiceNote (v));
            return notes;
        }

        void pedal (bool down) { midi (0xB0, 64, down ? 127 : 0); }

        /** Renders until every release has run out; the output must then be silent. The
            mono modes keep their stack of voices switched on, silent. */
        void expectAllSilent (const char* what, int monoStack = 0)
        {
            render (0.5);
            EXPECT_EQ (activeVoices(), monoStack) << what;
            EXPECT_LT (measure::peak (render (0.1)), 1.0e-4) << what << ": a note is stuck";
        }
    };

    struct CountCase
    {
        const char* name;
        int mode;       // 0-2 mono (lowest, highest, last), 3 poly
        int voiceCount; // voices per note
        int notes;      // distinct keys held, from 40 up
        int expectedActive;
    };

    const CountCase countCases[] = {
        { "PolyThreeNotes", 3, 1, 3, 3 },
        { "PolySixteenNotes", 3, 1, 16, 16 },
        { "PolySeventeenNotesStealOne", 3, 1, 17, 16 },
        { "UnisonTwoThreeNotes", 3, 2, 3, 6 },
        { "UnisonTwoNineNotes", 3, 2, 9, 16 },
        { "MonoThreeNotes", 2, 1, 3, 1 },
        { "MonoUnisonTwo", 2, 2, 3, 2 },
    };

    class EngineHostVoiceCount : public AssignFixture, public ::testing::WithParamInterface<CountCase> {};
}

TEST_P (EngineHostVoiceCount, HeldNotesSoundOnTheExpectedNumberOfVoices)
{
    const auto& c = GetParam();
    host.setVoiceMode (c.mode, c.voiceCount, 0.0, 1.0);
    for (int k = 0; k < c.notes; ++k)
    {
        noteOn (40 + k);
        render (0.01);
    }
    render (0.1);
    EXPECT_EQ (activeVoices(), c.expectedActive) << c.name;

    // The newest key always sounds, on as many voices as one note takes.
    const int newest = 40 + c.notes - 1;
    EXPECT_EQ ((int) activeNotes().count (newest), c.voiceCount) << c.name;
    EXPECT_GT (measure::peak (left), 0.05) << c.name;

    for (int k = 0; k < c.notes; ++k)
        noteOff (40 + k);
    expectAllSilent (c.name, c.mode < 3 ? c.voiceCount : 0);
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineHostVoiceCount, ::testing::ValuesIn (countCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (AssignFixture, SeventeenthNoteStealsTheOldestKey)
{
    for (int k = 0; k < 17; ++k)
    {
        noteOn (40 + k);
        render (0.01);
    }
    const auto notes = activeNotes();
    EXPECT_EQ (notes.count (40), 0u) << "the oldest key gave up its voice";
    for (int k = 1; k < 17; ++k)
        EXPECT_EQ (notes.count (40 + k), 1u) << 40 + k;
}

TEST_F (AssignFixture, MonoLastNotePriorityHandsBackToTheOldestHeldKey)
{
    host.setVoiceMode (2, 1, 0.0, 1.0);
    for (int key : { 60, 64, 67 })
    {
        noteOn (key);
        render (0.05);
    }
    EXPECT_NEAR (noteFrequency(), keyHz (67), keyHz (67) * jitterTolerance) << "the last key sounds";

    noteOff (67);
    EXPECT_NEAR (noteFrequency(), keyHz (60), keyHz (60) * jitterTolerance) << "released: back to the oldest held key";
    EXPECT_EQ (activeVoices(), 1);

    noteOff (60);
    noteOff (64);
    expectAllSilent ("mono release", 1);
}

TEST_F (AssignFixture, NotesBelowTwelveAreIgnored)
{
    for (int key : { 0, 5, 11 })
        noteOn (key);
    render (0.2);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_LT (measure::peak (left), 1.0e-4);

    noteOn (12);
    render (0.2);
    EXPECT_EQ (activeVoices(), 1) << "key 12 is the lowest one played";
    EXPECT_GT (measure::peak (left), 0.05);
}

TEST_F (AssignFixture, SustainPedalHoldsReleasedNotesUntilLifted)
{
    pedal (true);
    noteOn (60);
    noteOn (64);
    render (0.2);
    const double heldLevel = rms (render (0.3));
    noteOff (60);
    noteOff (64);
    render (0.5);
    EXPECT_EQ (activeVoices(), 2) << "the pedal keeps both notes";
    EXPECT_NEAR (rms (render (0.3)), heldLevel, heldLevel * 0.2) << "and they sound on at their level";

    pedal (false);
    expectAllSilent ("pedal lifted");
}

namespace
{
    struct ReleaseCase
    {
        const char* name;
        uint8_t status;
        uint8_t controller;
    };

    // All notes off and the channel-mode messages, on the first and on another channel.
    const ReleaseCase releaseCases[] = {
        { "AllNotesOff", 0xB0, 123 },
        { "AllNotesOffChannel10", 0xB9, 123 },
        { "OmniOff", 0xB0, 124 },
        { "OmniOn", 0xB0, 125 },
        { "MonoOn", 0xB3, 126 },
        { "PolyOn", 0xB0, 127 },
    };

    class EngineHostAllOff : public AssignFixture, public ::testing::WithParamInterface<ReleaseCase> {};
}

TEST_P (EngineHostAllOff, ReleasesHeldAndPedalHeldNotes)
{
    const auto& c = GetParam();
    pedal (true);
    noteOn (60);
    noteOn (64);
    noteOn (67);
    render (0.1);
    noteOff (60); // held only by the pedal now
    render (0.1);
    ASSERT_EQ (activeVoices(), 3);

    midi (c.status, c.controller, 0);
    expectAllSilent (c.name);

    // The pedal is still down: a key pressed now sounds, lifting the pedal keeps it while
    // held, and its note-off ends it.
    noteOn (60);
    render (0.1);
    pedal (false);
    render (0.2);
    EXPECT_EQ (activeVoices(), 1) << c.name;
    EXPECT_GT (measure::peak (left), 0.05) << c.name;
    noteOff (60);
    expectAllSilent (c.name);
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineHostAllOff, ::testing::ValuesIn (releaseCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (AssignFixture, BendRangeChangeRetunesAHeldBend)
{
    // A bend held while the range changes: the sounding note follows the new range.
    host.setPitchBendRange (2.0f);
    bend (0);
    render (0.8);
    noteOn (69);
    const double narrow = noteFrequency();
    EXPECT_NEAR (narrow, 440.0 / std::pow (semitone, 2.0), 0.5);

    host.setPitchBendRange (7.0f);
    render (0.2);
    const double wide = noteFrequency();
    EXPECT_NEAR (wide, 440.0 / std::pow (semitone, 7.0), 0.5);

    bend (8192);
    render (0.8);
    EXPECT_NEAR (noteFrequency(), 440.0, 440.0 * jitterTolerance) << "centre bend is the plain note";
}
