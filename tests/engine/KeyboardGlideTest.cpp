/*
 * Checks how key pitches move when one note follows another: how many blocks a glide takes under
 * each curve, when the pitch jumps instead, and that a glide goes on after its keys are let go.
 * Pitches read as (note - 60) / 48, so key 60 gives 0 and key 72 gives 0.25. Notes queued with
 * on() and off() take effect in the following block(), which is why the tests alternate the two.
 * The last test does without the fixture: it runs two keyboards through one script, with work
 * skipping on for one and off for the other, and wants equal pitches.
 */
#include "KeyboardFixture.h"
#include "engine/ports/SilentWork.h"

#include <cmath>
#include <limits>
#include <vector>

struct GlideCase
{
    int curve;
    int from, to;
    int blocks; // blocks until the key pitch reaches the target
};

// The TEST_F cases below share this fixture for its helper but have no parameter, so they must not
// call GetParam().
class KeyboardGlide : public KeyboardFixture, public ::testing::WithParamInterface<GlideCase>
{
protected:
    /** Mono, glide always: holds `from`, then presses `to`; counts blocks until key pitch 0 arrives. */
    int blocksToArrive (int from, int to, int limit = 2000)
    {
        on (from);
        // At 0.1 semitone a block, 400 blocks cover 40 semitones, so the count below starts from a
        // voice resting on `from`.
        for (int b = 0; b < 400; ++b) // the first note arrives from wherever the voice was
            block();
        on (to);
        const float target = (float) (to - 60) / 48.0f;
        for (int b = 1; b <= limit; ++b)
        {
            block();
            // A glide step of 0.1 semitone is about 0.002 here, far above the tolerance, so a
            // pitch one step short does not count as arrived.
            if (std::fabs (keyPitch (0, 0) - target) < 1e-6f)
                return b;
        }
        // No arrival within the limit: -1 lies outside the tolerance of each expected count, so
        // the caller's check fails.
        return -1;
    }
};

TEST_P (KeyboardGlide, TimeAndCurveInBlocks)
{
    const auto& c = GetParam();
    playingMode (2, 1);
    kb.setGlide (-1, 120.0f, 1, 0, 0);
    kb.setGlideType (-1, c.curve);
    EXPECT_NEAR (blocksToArrive (c.from, c.to), c.blocks, 1); // float steps may need one more block
}

// Going from 12 to 24 semitones doubles the count for curve 0 (24 / 0.1 = 240). Curve 1 keeps 120
// blocks, so its step grows to 0.2 semitone. The last row checks the way down.
INSTANTIATE_TEST_SUITE_P (Curves, KeyboardGlide,
                          ::testing::Values (GlideCase { 0, 60, 72, 120 },  // constant rate: 0.1 semitone a block
                                             GlideCase { 0, 60, 84, 240 },
                                             GlideCase { 1, 60, 72, 120 },  // constant time
                                             GlideCase { 1, 60, 84, 120 },
                                             GlideCase { 1, 72, 60, 120 }));

// Key pitch 0 glides while key pitch 1 shows the target at once: after one block toward 72 they
// read 0.1 / 48 and 12 / 48 = 0.25.
TEST_F (KeyboardGlide, RisesOneStepPerBlockWhileTargetOutputJumps)
{
    playingMode (2, 1);
    kb.setGlide (-1, 120.0f, 1, 0, 0);
    on (60);
    block();
    on (72);
    block();
    EXPECT_NEAR (keyPitch (0, 0), 0.1f / 48.0f, 1e-6f);
    EXPECT_FLOAT_EQ (keyPitch (0, 1), 0.25f) << "outputs 1-3 follow the target";
    block();
    EXPECT_NEAR (keyPitch (0, 0), 0.2f / 48.0f, 1e-6f);
}

TEST_F (KeyboardGlide, CountedInBlocksAtAnyRate)
{
    // The glide time is re-sent after a rate change; it stays a count of blocks.
    kb.setSampleRate (96000.0f);
    playingMode (2, 1);
    kb.setGlide (-1, 120.0f, 1, 0, 0);
    EXPECT_NEAR (blocksToArrive (60, 72), 120, 1);
}

TEST_F (KeyboardGlide, OffOrZeroTimeJumps)
{
    // The first pair has a time but glide switched off, the second has glide on with a time of 0.
    // Either way key 64 must read 4 / 48 in its first block.
    for (auto [time, mode] : { std::pair { 120.0f, 0 }, std::pair { 0.0f, 2 } })
    {
        kb.setGlide (-1, time, mode != 0, mode == 1, 0);
        on (64);
        block();
        // No playing mode is set here, so the voice is looked up by its note instead of being
        // taken as voice 0.
        auto vs = soundingVoicesOf (64);
        ASSERT_EQ (vs.size(), 1u);
        EXPECT_NEAR (keyPitch (vs[0], 0), 4.0f / 48.0f, 1e-7f);
        // Let the key go before the next pass, which expects exactly one voice sounding 64.
        off (64);
        block();
    }
}

// One block after each new key the pitch must already be the target: 7 / 48 for key 67 with a NaN
// time, -5 / 48 for key 55 with a negative one. Playing mode 2 gives the voice to the newest key,
// so 55 sounds although 60 and 67 are still held.
TEST_F (KeyboardGlide, BadTimeGivesNoGlideAndFinitePitch)
{
    playingMode (2, 1);
    kb.setGlide (-1, std::numeric_limits<float>::quiet_NaN(), 1, 0, 0);
    on (60);
    block();
    on (67);
    block();
    EXPECT_FLOAT_EQ (keyPitch (0, 0), 7.0f / 48.0f);
    kb.setGlide (-1, -50.0f, 1, 0, 0);
    on (55);
    block();
    EXPECT_FLOAT_EQ (keyPitch (0, 0), -5.0f / 48.0f);
}

TEST_F (KeyboardGlide, ReleasedVoiceGlidesOnToItsNote)
{
    playingMode (2, 1);
    kb.setGlide (-1, 120.0f, 1, 0, 0);
    on (60);
    block();
    on (72);
    block();
    // Key 60 has to go first. Were 72 released while 60 is held, the voice would be handed back to
    // 60 and the glide would turn round.
    off (60);
    block();
    off (72);
    block();
    // Three blocks into the glide the pitch is only about 0.3 of 12 semitones up, so there is
    // plenty of way left to see it rise.
    const float before = keyPitch (0, 0);
    block();
    EXPECT_GT (keyPitch (0, 0), before) << "keeps gliding while its envelope releases";
}

// The key pitches of a voice whose pitch and target stay are not worked out again: through
// notes, glides (on, off, quantised, by the octave), mono modes and changes of which key
// pitches follow the glide, every voice's four key pitches and the last key pitch must be
// what a keyboard working them out every block gives.
TEST (KeyboardPitches, KeptPitchesEqualThoseWorkedOutEveryBlock)
{
    using Step = void (*) (KeyboardModule&);
    // Steps are plain function pointers, so their lambdas capture nothing and do the same to
    // whichever keyboard they are given.
    struct Event { int block; Step step; };
    struct Case { const char* name; std::vector<Event> events; };
    // Events of one block run in list order, and those at block 0 come after the common setup
    // below, so a case can replace the voice mode or glide sources set there. An event's block
    // must be below kBlocks or it never runs.
    const Case cases[] = {
        { "a chord held, released, played again", {
              { 1, [] (KeyboardModule& k) { for (int n : { 48, 52, 55, 60 }) k.handleNoteEvent ({ n, 1, 100, 0 }); } },
              { 30, [] (KeyboardModule& k) { for (int n : { 48, 52, 55, 60 }) k.handleNoteEvent ({ n, 0, 0, 0 }); } },
              { 40, [] (KeyboardModule& k) { for (int n : { 50, 62 }) k.handleNoteEvent ({ n, 1, 100, 0 }); } } } },
        { "glides on, quantised, and off again", {
              { 0, [] (KeyboardModule& k) { k.setGlide (-1, 30.0f, 1, 0, 0); } },
              { 1, [] (KeyboardModule& k) { k.handleNoteEvent ({ 40, 1, 100, 0 }); } },
              { 10, [] (KeyboardModule& k) { k.handleNoteEvent ({ 70, 1, 100, 0 }); } },
              { 20, [] (KeyboardModule& k) { k.setGlide (-1, 30.0f, 1, 0, 1); } },
              { 40, [] (KeyboardModule& k) { k.handleNoteEvent ({ 40, 0, 0, 0 }); } },
              { 50, [] (KeyboardModule& k) { k.setGlide (-1, 0.0f, 0, 0, 0); } } } },
        { "a mono glide by the octave, its notes handed back", {
              { 0, [] (KeyboardModule& k) { k.setVoiceMode (4, 1); k.setGlide (-1, 20.0f, 1, 1, 0); k.setGlideType (-1, 1); } },
              { 1, [] (KeyboardModule& k) { k.handleNoteEvent ({ 36, 1, 100, 0 }); } },
              { 8, [] (KeyboardModule& k) { k.handleNoteEvent ({ 72, 1, 100, 0 }); } },
              { 30, [] (KeyboardModule& k) { k.handleNoteEvent ({ 72, 0, 0, 0 }); } } } },
        // (a slow quantised glide shows the same pitch for many blocks while its target moves)
        { "a slow quantised mono glide whose notes change under it", {
              { 0, [] (KeyboardModule& k) { k.setVoiceMode (4, 1); k.setGlide (-1, 200.0f, 1, 1, 1); } },
              { 1, [] (KeyboardModule& k) { k.handleNoteEvent ({ 50, 1, 100, 0 }); } },
              { 9, [] (KeyboardModule& k) { k.handleNoteEvent ({ 53, 1, 100, 0 }); } },
              { 15, [] (KeyboardModule& k) { k.handleNoteEvent ({ 47, 1, 100, 0 }); } },
              { 21, [] (KeyboardModule& k) { k.handleNoteEvent ({ 47, 0, 0, 0 }); } } } },
        { "the key pitches that follow the glide changed while notes sound", {
              { 0, [] (KeyboardModule& k) { k.setGlide (-1, 200.0f, 1, 0, 1); } },
              { 1, [] (KeyboardModule& k) { k.handleNoteEvent ({ 45, 1, 100, 0 }); k.handleNoteEvent ({ 57, 1, 100, 0 }); } },
              { 5, [] (KeyboardModule& k) { k.handleNoteEvent ({ 45, 0, 0, 0 }); k.handleNoteEvent ({ 81, 1, 100, 0 }); } },
              { 12, [] (KeyboardModule& k) { k.setKeyPitchGlideSource (-1, 0, 1, 1, 0); } },
              { 20, [] (KeyboardModule& k) { k.setKeyPitchGlideSource (3, 1, 1, 1, 1); } },
              { 60, [] (KeyboardModule& k) { k.setKeyPitchGlideSource (-1, 1, 0, 0, 0); } } } },
        { "all notes off and a reset while notes glide", {
              { 0, [] (KeyboardModule& k) { k.setGlide (-1, 25.0f, 1, 0, 0); } },
              { 1, [] (KeyboardModule& k) { for (int n : { 30, 90 }) k.handleNoteEvent ({ n, 1, 100, 0 }); } },
              { 6, [] (KeyboardModule& k) { k.handleNoteEvent ({ -1, 0, 0, 0 }); } },
              { 9, [] (KeyboardModule& k) { k.reset(); } },
              { 12, [] (KeyboardModule& k) { k.handleNoteEvent ({ 64, 1, 100, 0 }); } } } },
    };
    // The latest event is at block 60, which leaves 30 blocks to compare after it.
    constexpr int kBlocks = 90;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        KeyboardModule keyboards[2]; // [0] keeps what it can, [1] works every block out
        for (auto& kb : keyboards)
        {
            // Both keyboards get the same setup, so a difference in their pitches can only come
            // from the skipping switch.
            kb.prepare (44100.0f, soundlimits::kEngineBlock, VoiceHoldTarget {});
            for (int v = 0; v < 16; ++v)
                kb.addVoice (v);
            kb.setNoteRange (12, 127, -1);
            kb.setVoiceMode (0, 1);
            kb.setKeyPitchGlideSource (-1, 1, 0, 0, 0);
        }
        for (int b = 0; b < kBlocks; ++b)
        {
            for (int k = 0; k < 2; ++k)
            {
                // Events go in before the tick, so the pitches compared for this block already
                // include them.
                for (const auto& e : c.events)
                    if (e.block == b)
                        e.step (keyboards[k]);
                // The switch is shared by the whole program, not held per keyboard, so it is set
                // anew right before each tick.
                silentwork::setSkipping (k == 0);
                keyboards[k].tickArpeggiator();
            }
            // Turned back on before the comparisons, because a failing ASSERT returns from the
            // test at once and would otherwise leave skipping off for later tests.
            silentwork::setSkipping (true);
            for (int v = 0; v < 16; ++v)
                for (int p = 0; p < 4; ++p)
                {
                    const float kept = keyboards[0].getOutput (KeyboardModule::sigKeyPitch0 + p, 0, v)->data[0];
                    // Compared exactly, without a tolerance: a kept pitch has to be the very float
                    // that working it out again gives.
                    ASSERT_EQ (kept, keyboards[1].getOutput (KeyboardModule::sigKeyPitch0 + p, 0, v)->data[0])
                        << "block " << b << ", voice " << v << ", key pitch " << p;
                }
            ASSERT_EQ (keyboards[0].getOutput (KeyboardCore::sigLastKeyPitch, 0, 0)->data[0],
                       keyboards[1].getOutput (KeyboardCore::sigLastKeyPitch, 0, 0)->data[0]) << "block " << b;
            // Ends the block on both keyboards, so that voice starts do not carry over into the
            // next one.
            for (auto& kb : keyboards)
                kb.clearVoiceEvents();
        }
    }
}
