#include "KeyboardFixture.h"

#include <cmath>
#include <limits>

struct GlideCase
{
    int curve;
    int from, to;
    int blocks; // blocks until the key pitch reaches the target
};

class KeyboardGlide : public KeyboardFixture, public ::testing::WithParamInterface<GlideCase>
{
protected:
    /** Mono, glide always: holds `from`, then presses `to`; counts blocks until key pitch 0 arrives. */
    int blocksToArrive (int from, int to, int limit = 2000)
    {
        on (from);
        for (int b = 0; b < 400; ++b) // the first note arrives from wherever the voice was
            block();
        on (to);
        const float target = (float) (to - 60) / 48.0f;
        for (int b = 1; b <= limit; ++b)
        {
            block();
            if (std::fabs (keyPitch (0, 0) - target) < 1e-6f)
                return b;
        }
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

INSTANTIATE_TEST_SUITE_P (Curves, KeyboardGlide,
                          ::testing::Values (GlideCase { 0, 60, 72, 120 },  // constant rate: 0.1 semitone a block
                                             GlideCase { 0, 60, 84, 240 },
                                             GlideCase { 1, 60, 72, 120 },  // constant time
                                             GlideCase { 1, 60, 84, 120 },
                                             GlideCase { 1, 72, 60, 120 }));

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
    for (auto [time, mode] : { std::pair { 120.0f, 0 }, std::pair { 0.0f, 2 } })
    {
        kb.setGlide (-1, time, mode != 0, mode == 1, 0);
        on (64);
        block();
        auto vs = soundingVoicesOf (64);
        ASSERT_EQ (vs.size(), 1u);
        EXPECT_NEAR (keyPitch (vs[0], 0), 4.0f / 48.0f, 1e-7f);
        off (64);
        block();
    }
}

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
    off (60);
    block();
    off (72);
    block();
    const float before = keyPitch (0, 0);
    block();
    EXPECT_GT (keyPitch (0, 0), before) << "keeps gliding while its envelope releases";
}
