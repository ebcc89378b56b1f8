/*
 * Runs the keyboard block by block with the arpeggiator on and checks which notes start, in which
 * block, and how long their gates last. The fixture sets config and timing, and its run method
 * collects the started notes with their block numbers. Many tests use a rate of 44100 / 44 / 2,
 * which puts a step in every second block, so note order can be checked without rounding of the
 * step times. Changes of keys or switches are judged on the blocks run after them.
 */
#include "KeyboardFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace
{
    // "ARP Rate" 5.5 selects the multiplier 1.5 of the tempo's beat.
    constexpr double kDivisionOneAndAHalf = 1.5;
}

struct ArpFixture : KeyboardFixture
{
    /** The engine's arpeggiator switch: on releases every key, then config and timing. */
    void arp (int direction, int range, double rate, int sync = 0, double division = 1.0, double tempo = 120.0)
    {
        // The request comes first, then the event that releases the keys, so tests press their
        // keys after calling this. Range counts from 0 here, while the config takes the number of
        // octaves.
        kb.setArpRequested (1);
        kb.handleNoteEvent ({ -1, 0, 0, -1 });
        kb.setArpConfig (direction, range + 1, 0);
        kb.setArpTiming (rate, division, tempo, sync, 0.0f, 1.0f, 1);
    }

    struct Step
    {
        int block;
        int note;
    };

    std::vector<Step> run (int blocks)
    {
        std::vector<Step> steps;
        // A block that starts several notes yields one Step for each, all with the same block
        // number.
        for (int b = 0; b < blocks; ++b)
            for (int n : block())
                steps.push_back ({ blockCount + b, n });
        blockCount += blocks;
        return steps;
    }

    static std::vector<int> notesOf (const std::vector<Step>& steps)
    {
        std::vector<int> n;
        for (auto& s : steps)
            n.push_back (s.note);
        return n;
    }

    // Lets block numbers continue across calls of run. Blocks that a test runs directly are not
    // counted.
    int blockCount = 0;
};

using Arpeggiator = ArpFixture;

TEST_F (Arpeggiator, StepsEveryPeriodFirstInTheFirstBlock)
{
    arp (0, 0, 4.0); // 4 steps a second: 250 ms = 11025 samples
    on (60);
    auto steps = run (2300);
    ASSERT_GE (steps.size(), 9u);
    EXPECT_EQ (steps[0].block, 0);
    // A step can only start with a block, so each may be off by up to one block, but the error
    // must not add up: every step is compared with its ideal time from the start, not with the
    // step before.
    for (size_t k = 0; k < steps.size(); ++k)
        EXPECT_NEAR (steps[k].block * kBlock, (double) k * 11025.0, kBlock) << "step " << k;
    EXPECT_EQ (kb.core().getGateBlocks(), 243); // 0.97 of the period, in blocks
}

TEST_F (Arpeggiator, GateEndsInThe244thBlockAfterItsStep)
{
    arp (0, 0, 4.0);
    on (60);
    block();
    const auto v = soundingVoicesOf (60);
    ASSERT_EQ (v.size(), 1u);
    // The step's own block has already run; these are the 243 blocks after it, through which the
    // gate must stay open. The next block closes it.
    for (int b = 1; b < 244; ++b)
        block();
    EXPECT_EQ (gate (v[0]), 1.0f);
    block();
    EXPECT_EQ (gate (v[0]), 0.0f);
}

TEST_F (Arpeggiator, FollowsTheTempoAndATempoChange)
{
    arp (0, 0, 5.5, 1, kDivisionOneAndAHalf, 120.0); // 3 steps a second at 120 BPM
    on (60);
    on (64);
    auto steps = run (1100);
    ASSERT_GE (steps.size(), 4u);
    // Both ends of a gap are rounded to blocks, so the tolerance applies to each gap on its own.
    for (size_t k = 1; k < steps.size(); ++k)
        EXPECT_NEAR ((steps[k].block - steps[k - 1].block) * kBlock, 14700.0, kBlock + 1);

    // The processor re-sends the arpeggiator settings when the tempo changes.
    kb.setArpTiming (5.5, kDivisionOneAndAHalf, 60.0, 1, 0.0f, 1.0f, 1);
    auto slower = run (3000);
    ASSERT_GE (slower.size(), 3u);
    // Starts at the second step, because the gap across the tempo change belongs to neither tempo.
    // 60 BPM times 1.5 is 1.5 steps a second, or 29400 samples.
    for (size_t k = 1; k < slower.size(); ++k)
        EXPECT_NEAR ((slower[k].block - slower[k - 1].block) * kBlock, 29400.0, kBlock + 1);
}

// One row of the note-order table: the keys in the order they are pressed, and the notes expected
// from the first step on.
struct PatternCase
{
    int direction;
    int range;
    std::vector<int> keys;
    std::vector<int> expected;
};

class ArpPattern : public ArpFixture, public ::testing::WithParamInterface<PatternCase> {};

TEST_P (ArpPattern, NoteOrder)
{
    const auto& c = GetParam();
    arp (c.direction, c.range, 44100.0 / 44.0 / 2.0); // a step every other block
    for (int k : c.keys)
        on (k);
    // Two blocks per expected note give exactly that many steps, so a missing or extra note fails
    // as well.
    auto steps = run ((int) c.expected.size() * 2);
    EXPECT_EQ (notesOf (steps), c.expected);
}

// Keys play sorted by pitch, whatever the order of pressing. Direction 1 falls within each octave
// while the octaves still rise: 67, 64, 60, then 79, 76, 72. Direction 2 turns round without
// repeating the top or bottom key, so 60, 64, 67, 64 is one octave's round and a single key plays
// just once per octave.
INSTANTIATE_TEST_SUITE_P (Modes, ArpPattern,
                          ::testing::Values (
                              PatternCase { 0, 0, { 60, 64, 67 }, { 60, 64, 67, 60, 64, 67 } },
                              PatternCase { 0, 1, { 67, 60, 64 }, { 60, 64, 67, 72, 76, 79, 60 } },
                              PatternCase { 1, 1, { 60, 64, 67 }, { 67, 64, 60, 79, 76, 72, 67, 64, 60 } },
                              PatternCase { 2, 1, { 60, 64, 67 }, { 60, 64, 67, 64, 72, 76, 79, 76, 60, 64 } },
                              PatternCase { 2, 1, { 60 }, { 60, 72, 60, 72 } }));

TEST_F (Arpeggiator, LastStepDrivesTheAccentAndTheDisplay)
{
    auto* accent = kb.getOutput (KeyboardCore::sigAccent, 0, 0);
    ASSERT_NE (accent, nullptr);
    kb.setArpSteps (3);
    // Five levels against three steps: if the pattern ran past the step count, the trailing zeros
    // would appear before the return to 1.0.
    const float levels[] { 1.0f, 0.0f, 0.5f, 0.0f, 0.0f };
    kb.setArpStepLevels (levels, 5, 0);
    arp (0, 0, 44100.0 / 44.0 / 2.0);
    on (60);
    on (64);
    std::vector<float> seen;
    std::vector<int> shown;
    for (int b = 0; b < 12; ++b)
        if (! block().empty())
        {
            // Read right after the block that started the note, so the accent and the displayed
            // step belong to that note.
            seen.push_back (accent->data[0]);
            shown.push_back (kb.getArpStep());
        }
    EXPECT_EQ (seen, (std::vector<float> { 1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f }));
    EXPECT_EQ (shown, (std::vector<int> { 0, 1, 2, 0, 1, 2 }));
}

TEST_F (Arpeggiator, KeyHoldKeepsThePatternAndANewChordReplacesIt)
{
    arp (0, 0, 44100.0 / 44.0 / 2.0);
    kb.setArpHoldMode (1);
    kb.setArpKeyHold (1);
    on (60);
    on (64);
    run (2);
    off (60);
    off (64);
    // The keys are up by now, so these notes come from the latched pattern alone.
    const auto afterRelease = notesOf (run (8));
    EXPECT_GE (afterRelease.size(), 3u);
    EXPECT_EQ (std::set<int> (afterRelease.begin(), afterRelease.end()), (std::set<int> { 60, 64 }));
    on (70);
    on (72);
    auto later = notesOf (run (8));
    // The first step after the new chord is left out of the check; from the second on, no old note
    // may remain.
    EXPECT_TRUE (std::none_of (later.begin() + 1, later.end(), [] (int n) { return n == 60 || n == 64; }));

    // Hold mode off: a new key joins the latched ones.
    kb.setArpHoldMode (0);
    off (70);
    off (72);
    run (2);
    on (67);
    std::set<int> notes;
    // Twelve blocks hold six steps, enough for two rounds of the three keys. 70 and 72 are
    // released but latched, and 67 is still down.
    for (int n : notesOf (run (12)))
        notes.insert (n);
    EXPECT_EQ (notes, (std::set<int> { 67, 70, 72 }));

    kb.setArpKeyHold (0); // hold ends with latched keys: the pattern stops
    run (2);
    off (67);
    EXPECT_TRUE (run (20).empty());
    EXPECT_EQ (gatedCount(), 0);
}

TEST_F (Arpeggiator, NeverPlaysAKeyNoLongerHeld)
{
    for (int direction : { 0, 1, 2 })
    {
        SCOPED_TRACE (direction);
        arp (direction, 0, 44100.0 / 44.0);
        // Mirrors the keys held at each moment; each started note is looked up in it.
        std::set<int> down;
        // Press five keys, then take them away from the top and bottom mid-pattern.
        const int keys[] { 48, 52, 55, 59, 62 };
        for (int k : keys)
        {
            on (k);
            down.insert (k);
        }
        const int releases[] { 62, 59, 48, 55 };
        for (int r = 0; r < 4; ++r)
        {
            // The wait grows by one block per release, so the keys vanish at different points of
            // the pattern.
            for (int b = 0; b < 3 + r; ++b)
                for (int n : block())
                    EXPECT_TRUE (down.count (n)) << n;
            off (releases[r]);
            down.erase (releases[r]);
            for (int n : block())
                EXPECT_TRUE (down.count (n)) << n;
        }
        for (int b = 0; b < 10; ++b)
            for (int n : block())
                EXPECT_EQ (n, 52);
        // Lets go of the last key and switches off, with a block after each, so the next direction
        // starts with nothing held over.
        off (52);
        block();
        kb.setArpRequested (0);
        block();
    }
}

TEST_F (Arpeggiator, ReleasingAllKeysStopsAndRestartsAtTheFirstStep)
{
    arp (0, 1, 44100.0 / 44.0 / 2.0);
    on (60);
    on (64);
    // Five blocks play 60, 64 and 72, which leaves the pattern in its second octave. A restart
    // that kept this position would play 74 instead of 62.
    run (5);
    off (60);
    off (64);
    EXPECT_TRUE (run (10).empty());
    EXPECT_EQ (gatedCount(), 0);
    on (62);
    auto steps = run (1);
    EXPECT_EQ (notesOf (steps), std::vector<int> { 62 });
}

TEST_F (Arpeggiator, ZeroRateOrBadTempoMakeNoRunawayGate)
{
    arp (0, 0, 0.0);
    on (60);
    EXPECT_TRUE (run (50).empty()) << "a rate of 0 steps never";
    EXPECT_GE (kb.core().getGateBlocks(), 0);
    EXPECT_TRUE (std::isfinite (kb.core().getArpPeriodMs()));

    for (double tempo : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        kb.setArpTiming (4.0, 1.5, tempo, 1, 0.0f, 1.0f, 1); // no usable tempo: the free rate stays
        // The free rate of 4 steps a second gives 1000 / 4 = 250 ms, and the gate stays 0.97 of
        // that.
        EXPECT_DOUBLE_EQ (kb.core().getArpPeriodMs(), 250.0);
        EXPECT_EQ (kb.core().getGateBlocks(), 243);
    }
    // Now the rate itself and one of the float settings are NaN; period and gate must still be
    // usable numbers.
    kb.setArpTiming (std::numeric_limits<double>::quiet_NaN(), 1.0, 120.0, 0, 0.0f, std::numeric_limits<float>::quiet_NaN(), 1);
    EXPECT_GE (kb.core().getGateBlocks(), 0);
    EXPECT_TRUE (std::isfinite (kb.core().getArpPeriodMs()));
}

TEST_F (Arpeggiator, SwitchingOffGivesTheKeysStillDownToVoices)
{
    arp (0, 0, 44100.0 / 44.0 / 2.0);
    on (60);
    on (64);
    run (3);
    // Released before the switch-off, so only 60 may go on to a voice.
    off (64);
    kb.setArpRequested (0);
    block();
    EXPECT_EQ (soundingVoicesOf (60).size(), 1u);
    EXPECT_TRUE (soundingVoicesOf (64).empty());
    EXPECT_EQ (gatedCount(), 1);
}
