#include "VcfFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The filter as a patched module: cutoff record, following, ports, switching, bad input.

namespace
{
    struct ConstantSource
    {
        float block[PatchedVcf::kBlock];
        OutputPort port;

        ConstantSource (float value, int rate)
        {
            std::fill (std::begin (block), std::end (block), value);
            port.rate = rate;
            port.data = port.buffer = block;
        }
    };

    bool allFinite (const OutputPort* out)
    {
        for (int i = 0; i < PatchedVcf::kBlock; ++i)
            if (! std::isfinite (out->data[i]))
                return false;
        return true;
    }
}

// Without an audio input the module is silent and records cutoff x the semitone ratio of its
// cutoff input, held to 20..20000 Hz; a following module reports 500 Hz.
TEST (VcfModule, WithoutAudioItRecordsTheCutoffOfEverySample)
{
    struct Case { float semitones; double expected; };
    constexpr Case kCases[] { { 0.0f, 1000.0 }, { 12.0f, 2000.0 }, { -24.0f, 250.0 }, { 200.0f, 20000.0 }, { -200.0f, 20.0 } };
    for (const auto& c : kCases)
    {
        PatchedVcf p (44100.0f, false);
        for (int i = 0; i < PatchedVcf::kBlock; ++i)
            EXPECT_EQ (p.vcf.cutoffAt (i), 500.0);   // nothing rendered yet
        ConstantSource ctl (c.semitones, ports::ratePerSample);
        p.vcf.connect (VcfModule::inCutoff, &ctl.port, 2, 0, 0);
        p.vcf.setAmount (2, VcfModule::inCutoff, 1.0f);
        p.set (1000.0f, 1.0f, VcfModule::lowPass24);
        p.vcf.setActive (1);
        p.vcf.render();
        for (int i = 0; i < PatchedVcf::kBlock; ++i)
        {
            EXPECT_NEAR (p.vcf.cutoffAt (i), c.expected, c.expected * 0.001) << c.semitones;
            EXPECT_EQ (p.out->data[i], 0.0f);
        }
        p.vcf.setFollowing (1);
        EXPECT_EQ (p.vcf.cutoffAt (3), 500.0);
    }
}

// An unconnected cutoff input reads as 0 semitones again once its source is removed, however
// often it is connected and removed.
TEST (VcfModule, CutoffInputReadsZeroAgainAfterItsSourceIsRemoved)
{
    PatchedVcf p (44100.0f, false);
    ConstantSource ctl (12.0f, ports::ratePerSample);
    p.set (1000.0f, 1.0f, VcfModule::lowPass24);
    p.vcf.setActive (1);
    for (int round = 0; round < 2; ++round)
    {
        p.vcf.connect (VcfModule::inCutoff, &ctl.port, 2, 0, 0);
        p.vcf.setAmount (2, VcfModule::inCutoff, 1.0f);
        p.vcf.render();
        EXPECT_NEAR (p.vcf.cutoffAt (PatchedVcf::kBlock - 1), 2000.0, 2.0);
        p.vcf.disconnect (VcfModule::inCutoff, 2);
        for (int b = 0; b < 2; ++b)
        {
            p.vcf.render();
            for (int i = 0; i < PatchedVcf::kBlock; ++i)
                EXPECT_NEAR (p.vcf.cutoffAt (i), 1000.0, 1.0) << "round " << round << ", block " << b << ", sample " << i;
        }
    }
}

// A cutoff input that changes within the block, in runs of repeated values, is recorded
// sample by sample.
TEST (VcfModule, RecordFollowsCutoffModulationThatChangesWithinTheBlock)
{
    PatchedVcf p (44100.0f, false);
    ConstantSource ctl (0.0f, ports::ratePerSample);
    for (int i = 0; i < PatchedVcf::kBlock; ++i)
        ctl.block[i] = (float) ((i / 3) % 5) * 7.0f - 12.0f; // runs of three, down and up
    p.vcf.connect (VcfModule::inCutoff, &ctl.port, 2, 0, 0);
    p.vcf.setAmount (2, VcfModule::inCutoff, 1.0f);
    p.set (1000.0f, 1.0f, VcfModule::lowPass24);
    p.vcf.setActive (1);
    p.vcf.render();
    for (int i = 0; i < PatchedVcf::kBlock; ++i)
    {
        const double expected = 1000.0 * std::pow (1.059463094, (double) ctl.block[i]);
        EXPECT_NEAR (p.vcf.cutoffAt (i), expected, expected * 0.001) << i;
    }
}

// The semitone curve is read between points; the top of its range must not read past its last
// point. The curve here has a poisoned value behind its end.
TEST (VcfModule, SemitoneLookupStaysInsideItsTable)
{
    SharedLookupTables tables;
    const LookupTable& shared = *SharedLookupTables::getTable (4);
    std::vector<double> data (shared.data, shared.data + shared.count);
    data.push_back (std::numeric_limits<double>::quiet_NaN());
    LookupTable poisoned = shared;
    poisoned.data = data.data();

    for (float semitones : { 192.0f, 191.99998f, std::nextafter (192.0f, 0.0f), -192.0f, 0.0f })
    {
        VcfModule vcf;
        ASSERT_EQ (vcf.prepare (44100.0f, 44, SharedLookupTables::getTable (1), &poisoned), 0);
        ConstantSource ctl (semitones, ports::ratePerSample);
        vcf.connect (VcfModule::inCutoff, &ctl.port, 2, 0, 0);
        vcf.setAmount (2, VcfModule::inCutoff, 1.0f);
        vcf.setParameters (0.1f, 1.0f, VcfModule::lowPass24, 1.0f, 0.0f, 0);   // 0.1 Hz x 1.06^192 stays unclamped
        vcf.setActive (1);
        vcf.render();
        const double expected = std::clamp (0.1 * std::pow (1.059463094, (double) semitones), 20.0, 20000.0);
        EXPECT_TRUE (std::isfinite (vcf.cutoffAt (0))) << semitones;
        EXPECT_NEAR (vcf.cutoffAt (0), expected, expected * 0.002) << semitones;
    }
}

// A following module filters at the cutoffs the voice writes, not at its own.
TEST (VcfModule, FollowingTakesTheWrittenCutoffs)
{
    PatchedVcf own, follower;
    own.set (200.0f, 0.1f, VcfModule::lowPass24);
    follower.set (200.0f, 0.1f, VcfModule::lowPass24);
    follower.vcf.setFollowing (1);
    for (int i = 0; i < PatchedVcf::kBlock; ++i)
        follower.vcf.setFollowCutoff (i, 8000.0);
    EXPECT_LT (own.gainDb (2000.0), -40.0);
    EXPECT_GT (follower.gainDb (2000.0), 3.0);

    // Written values are ignored while not following.
    PatchedVcf notFollowing;
    notFollowing.vcf.setFollowCutoff (0, 1234.0);
    notFollowing.vcf.render();
    EXPECT_EQ (notFollowing.vcf.cutoffAt (0), 500.0);
}

// The block copy of a leader's record gives what the per-sample accessors give, sample by
// sample: clamped at both ends, a NaN leaving the old value, a following leader read as
// 500 Hz, a record of one value (no cutoff modulation), odd and oversized counts.
TEST (VcfModule, BlockFollowMatchesThePerSampleAccessors)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    enum Leader { modulated, unmodulated, following };
    struct Case { double leaderBase, ownBase; int count; Leader leader; };
    constexpr Case kCases[] {
        { 1000.0, 1000.0, PatchedVcf::kBlock, modulated }, { 1000.0, 30.0, 43, modulated },
        { 100.0, 19000.0, PatchedVcf::kBlock, modulated }, { 1000.0, nan, PatchedVcf::kBlock, modulated },
        { -inf, 0.0, 7, modulated }, { inf, 0.0, 1, modulated }, { 0.0, 0.0, 0, modulated },
        { 500.0, 2000.0, PatchedVcf::kBlock + 9, modulated }, { 500.0, 2000.0, 31, following },
        { 500.0, 2000.0, PatchedVcf::kBlock, following }, { 900.0, 100.0, PatchedVcf::kBlock, unmodulated },
        { 900.0, 100.0, 5, unmodulated }, { 900.0, nan, PatchedVcf::kBlock, unmodulated },
        { 100.0, 30000.0, PatchedVcf::kBlock + 1, unmodulated },
    };
    for (const auto& c : kCases)
    {
        PatchedVcf leader (44100.0f, false), viaBlock, viaSamples;
        ConstantSource ctl (0.0f, ports::ratePerSample);
        for (int i = 0; i < PatchedVcf::kBlock; ++i)
            ctl.block[i] = (float) (i % 9) * 11.0f - 40.0f;   // cutoffs from under 20 Hz to over 20 kHz
        if (c.leader != unmodulated)
        {
            leader.vcf.connect (VcfModule::inCutoff, &ctl.port, 2, 0, 0);
            leader.vcf.setAmount (2, VcfModule::inCutoff, 1.0f);
        }
        leader.set (1000.0f, 1.0f, VcfModule::lowPass24);
        leader.vcf.setActive (1);
        leader.vcf.render();
        leader.vcf.setFollowing (c.leader == following ? 1 : 0);

        for (auto* f : { &viaBlock, &viaSamples })
        {
            f->vcf.setFollowing (1);
            for (int i = 0; i < PatchedVcf::kBlock; ++i)
                f->vcf.setFollowCutoff (i, 3000.0 + i);   // what a NaN must leave in place
        }
        viaBlock.vcf.followCutoffsOf (leader.vcf, c.leaderBase, c.ownBase, c.count);
        for (int i = 0; i < c.count; ++i)
        {
            double hz = leader.vcf.cutoffAt (i) - c.leaderBase + c.ownBase;
            hz = hz < 20.0 ? 20.0 : (hz > 20000.0 ? 20000.0 : hz);
            viaSamples.vcf.setFollowCutoff (i, (float) hz);
        }

        viaBlock.vcf.setFollowing (0);
        viaSamples.vcf.setFollowing (0);
        for (int i = 0; i < PatchedVcf::kBlock; ++i)
            EXPECT_EQ (viaBlock.vcf.cutoffAt (i), viaSamples.vcf.cutoffAt (i)) << c.ownBase << " count " << c.count << " at " << i;
    }
}

// The drive normaliser divides by sat(drive): a drive target of exactly 0 (or below, from a
// stray setting) must not divide by zero, before or after the filter.
TEST (VcfModule, ZeroDriveNeverDividesByZero)
{
    float zeroDrive = -0.1f / 8.9f;
    for (int k = 0; k < 64 && zeroDrive * 8.9f + 0.1f != 0.0f; ++k)
        zeroDrive = std::nextafter (zeroDrive, zeroDrive * 8.9f + 0.1f > 0.0f ? -1.0f : 1.0f);
    ASSERT_EQ (zeroDrive * 8.9f + 0.1f, 0.0f);

    for (float drive : { zeroDrive, -1.0f, -100.0f })
        for (int before : { 0, 1 })
        {
            PatchedVcf p;
            p.set (1000.0f, 1.0f, VcfModule::lowPass24, drive, before);
            const double g = p.gainDb (100.0);
            EXPECT_TRUE (std::isfinite (g)) << drive << " " << before;
            EXPECT_NEAR (g, 2.5, 1.5) << drive << " " << before;   // as with the engine's drive
        }
}

// Non-finite input or settings never reach the output, and the filter recovers at once.
TEST (VcfModule, RecoversFromNonFiniteInput)
{
    PatchedVcf p;
    p.set (1000.0f, 3.5f, VcfModule::lowPass24);
    p.vcf.setActive (1);
    std::fill (std::begin (p.audio), std::end (p.audio), std::numeric_limits<float>::quiet_NaN());
    p.vcf.render();
    EXPECT_TRUE (allFinite (p.out));
    p.vcf.setParameters (std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                         VcfModule::lowPass24, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0);
    p.vcf.setCutoffScale (std::numeric_limits<float>::quiet_NaN());
    for (int b = 0; b < 50; ++b)
    {
        for (int i = 0; i < PatchedVcf::kBlock; ++i)
            p.audio[i] = (i % 2 == 0) ? 1e30f : -std::numeric_limits<float>::infinity();
        p.vcf.render();
        ASSERT_TRUE (allFinite (p.out));
    }
    EXPECT_GT (p.gainDb (200.0), -3.0);   // ordinary input is filtered normally again
}

// A port counts 15 connections; the sixteenth is stored but not heard. Amounts jump at
// switch-on and glide while on.
TEST (VcfModule, PortsCountFifteenAndAmountsJumpAtSwitchOn)
{
    SharedLookupTables tables;
    VcfModule vcf;
    vcf.prepare (44100.0f, 44, SharedLookupTables::getTable (1), SharedLookupTables::getTable (4));
    ConstantSource one (0.01f, ports::ratePerBlock), loud (1.0f, ports::ratePerBlock);
    for (uint32_t k = 0; k < 15; ++k)
    {
        EXPECT_EQ (vcf.connect (VcfModule::inAudio, &one.port, k, 0, 0), 0);
        vcf.setAmount (k, VcfModule::inAudio, 1.0f);
    }
    EXPECT_EQ (vcf.connect (VcfModule::inAudio, &loud.port, 15, 0, 0), 1);
    vcf.setAmount (15, VcfModule::inAudio, 1.0f);
    EXPECT_EQ (vcf.connect (9, &loud.port, 15, 0, 0), 0);

    vcf.setParameters (1000.0f, 1.0f, 5, 1.0f, 0.0f, 0);   // no model: the mix passes (DC-blocked)
    const OutputPort* out = vcf.getOutput (0);
    EXPECT_EQ (vcf.getOutput (1), nullptr);
    vcf.setActive (1);
    vcf.render();
    EXPECT_NEAR (out->data[0], 0.15f, 1e-3f);   // 15 x 0.01 at full amount from the first block

    for (uint32_t k = 0; k < 15; ++k)
        vcf.setAmount (k, VcfModule::inAudio, 0.0f);
    vcf.render();
    EXPECT_GT (out->data[0], 0.05f);   // the 10 ms glide takes more than one block
    EXPECT_LT (out->data[0], 0.14f);
}

TEST (VcfModule, CountsItsInstances)
{
    const int before = VcfModule::getInstanceCount();
    {
        VcfModule a, b;
        EXPECT_EQ (VcfModule::getInstanceCount(), before + 2);
    }
    EXPECT_EQ (VcfModule::getInstanceCount(), before);
}
