#include "engine/BlockStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <random>
#include <tuple>
#include <vector>

namespace
{
    constexpr int engineBlock = 44;

    /** A test engine: records which engine block each event reached, and renders a
        known signal (a function of the stream position) so the FIFO can be checked. */
    struct RecordingEngine : BlockStream::Client
    {
        struct Delivered { int block; NoteEvent event; };

        int blocks = 0;
        std::vector<Delivered> notes;
        std::vector<std::pair<int, int>> sustains; // (blocks rendered so far, on)
        std::vector<bool> monoBlocks;
        bool nanNextBlock = false;

        static double signalAt (long n) { return 0.25 + 0.5 * std::sin ((double) n * 0.031); }

        void releaseSustain (int on) noexcept override { sustains.push_back ({ blocks, on }); }
        void handleNoteEvent (const NoteEvent& e) noexcept override { notes.push_back ({ blocks, e }); }

        void renderEngineBlock (double* left, double* right) noexcept override
        {
            monoBlocks.push_back (right == nullptr);
            for (int i = 0; i < engineBlock; ++i)
            {
                const double x = nanNextBlock ? std::nan ("") : signalAt ((long) blocks * engineBlock + i);
                left[i] = x;
                if (right != nullptr)
                    right[i] = -x;
            }
            nanNextBlock = false;
            ++blocks;
        }
    };

    TimedMidiEvent noteOn (int note, int offset, int channel = 0, int velocity = 100)
    {
        return { note, velocity, offset, channel, -1 };
    }

    /** The engine block in which an event at offset k of a host block of n samples, starting
        at stream position start, takes effect: released before the first chunk that starts
        at or after k (or before the last chunk), drained by the next block the FIFO renders. */
    int expectedBlock (long start, int n, int k)
    {
        const int lastChunk = engineBlock * ((n - 1) / engineBlock);
        const int chunkStart = std::min (lastChunk, engineBlock * ((k + engineBlock - 1) / engineBlock));
        return (int) ((start + chunkStart + engineBlock - 1) / engineBlock);
    }

    struct Host
    {
        BlockStream stream;
        RecordingEngine engine;
        std::vector<double> left, right;
        long position = 0;

        explicit Host (double rate) { stream.prepare (rate, engineBlock); }

        void run (int n, bool stereo = true, bool playing = false)
        {
            left.assign ((size_t) std::max (n, 1), 0.0);
            right.assign ((size_t) std::max (n, 1), 0.0);
            stream.process (engine, left.data(), stereo ? right.data() : nullptr, playing, n);
            position += std::max (n, 0);
        }
    };

    std::vector<int> blockSizePattern (int kind, std::mt19937& rng)
    {
        if (kind >= 0)
            return std::vector<int> (40, kind);
        std::uniform_int_distribution<int> size (1, 700);
        std::vector<int> sizes;
        for (int i = 0; i < 60; ++i)
            sizes.push_back (size (rng));
        return sizes;
    }
}

//==============================================================================
class BlockStreamTiming : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P (BlockStreamTiming, EventsLandAtTheirEngineBlockInOrder)
{
    const auto [sizeKind, rate] = GetParam();
    std::mt19937 rng (1234u + (unsigned) sizeKind);
    Host host (rate);

    std::vector<int> expectedBlocks;
    std::vector<NoteEvent> expectedEvents;
    int serial = 0;

    for (int n : blockSizePattern (sizeKind, rng))
    {
        // Up to five events per block at sorted random offsets, each one identifiable.
        // Host blocks shorter than an engine block add up between drains: keep within the
        // 63 entries the note queue holds.
        std::uniform_int_distribution<int> count (0, n < engineBlock ? 1 : 5), offset (0, n - 1);
        std::vector<int> offsets ((size_t) count (rng));
        for (auto& o : offsets)
            o = offset (rng);
        std::sort (offsets.begin(), offsets.end());

        for (int k : offsets)
        {
            const int note = 12 + serial % 100, channel = (serial / 100) % 16, velocity = 1 + serial % 127;
            ++serial;
            host.stream.addEvent (noteOn (note, k, channel, velocity));
            expectedBlocks.push_back (expectedBlock (host.position, n, k));
            expectedEvents.push_back ({ note, 1, velocity, channel });
        }
        host.run (n);
    }
    host.run (engineBlock); // drains whatever the last host block released

    ASSERT_EQ (host.engine.notes.size(), expectedEvents.size()) << "events lost";
    for (size_t i = 0; i < expectedEvents.size(); ++i)
    {
        EXPECT_EQ (host.engine.notes[i].event, expectedEvents[i]) << "event " << i << " out of order";
        EXPECT_EQ (host.engine.notes[i].block, expectedBlocks[i]) << "event " << i;
    }
    EXPECT_EQ (host.stream.getNoteQueue().getDroppedCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P (BlockSizesAndRates, BlockStreamTiming,
    ::testing::Combine (::testing::Values (1, 43, 44, 45, 100, 512, 4096, -1),
                        ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0)));

//==============================================================================
TEST (BlockStream, OutputIsTheEngineStreamSampleForSample)
{
    // Whatever the host block sizes, the output is the engine's block stream through the
    // DC blocker (the gain stays exactly 1).
    std::mt19937 rng (99);
    std::uniform_int_distribution<int> size (1, 300);
    Host host (44100.0);

    const double c1 = std::pow (10.0, -32.0 / 44100.0), c2 = 1.0 - c1;
    double s = 0.0;
    long n = 0;
    for (int b = 0; b < 200; ++b)
    {
        const int len = size (rng);
        host.run (len);
        for (int i = 0; i < len; ++i, ++n)
        {
            const double x = RecordingEngine::signalAt (n);
            s = c1 * s + c2 * x;
            ASSERT_NEAR (host.left[(size_t) i], x - s, 1e-12) << "sample " << n;
            ASSERT_NEAR (host.right[(size_t) i], -(x - s), 1e-12) << "sample " << n;
        }
    }
}

TEST (BlockStream, FifoRendersOnlyWhenShort)
{
    {
        Host host (44100.0);
        for (int i = 0; i < 5; ++i)
        {
            host.run (44);
            EXPECT_EQ (host.engine.blocks, i + 1);
            EXPECT_EQ (host.stream.getBufferedSamples(), 0);
        }
    }
    {
        Host host (44100.0);
        host.run (1);
        EXPECT_EQ (host.engine.blocks, 1);
        for (int i = 0; i < 43; ++i)
            host.run (1);
        EXPECT_EQ (host.engine.blocks, 1) << "43 more one-sample blocks render nothing new";
        host.run (1);
        EXPECT_EQ (host.engine.blocks, 2);
    }
    {
        Host host (44100.0);
        const int expected[] = { 12, 24, 36, 4, 16 };
        for (int left : expected)
        {
            host.run (32);
            EXPECT_EQ (host.stream.getBufferedSamples(), left);
        }
    }
}

TEST (BlockStream, HundredSampleBlockReleasesAtChunkBoundaries)
{
    Host host (44100.0);
    host.stream.addEvent (noteOn (60, 0));
    host.stream.addEvent (noteOn (61, 10));
    host.stream.addEvent (noteOn (62, 60));
    host.run (100);
    ASSERT_EQ (host.engine.notes.size(), 3u);
    EXPECT_EQ (host.engine.notes[0].block, 0);
    EXPECT_EQ (host.engine.notes[1].block, 1);
    EXPECT_EQ (host.engine.notes[2].block, 2);
    EXPECT_EQ (host.engine.blocks, 3);
}

TEST (BlockStream, UnsortedEventsAreReleasedInBufferOrder)
{
    Host host (44100.0);
    host.stream.addEvent (noteOn (70, 50));
    host.stream.addEvent (noteOn (71, 5));
    host.run (200);
    ASSERT_EQ (host.engine.notes.size(), 2u);
    EXPECT_EQ (host.engine.notes[0].event.note, 70);
    EXPECT_EQ (host.engine.notes[0].block, 2);
    EXPECT_EQ (host.engine.notes[1].block, 2) << "the earlier offset waits behind the later one";
}

TEST (BlockStream, ZeroLengthBlockKeepsItsEvents)
{
    Host host (44100.0);
    host.run (44);
    host.stream.addEvent (noteOn (60, 0));
    host.stream.addEvent ({ -1, 0, 3, 0, 1 }); // sustain down
    host.stream.addEvent (noteOn (62, 7));
    host.run (0);
    EXPECT_EQ (host.stream.getTimedEvents().size(), 3);
    EXPECT_EQ (host.engine.blocks, 1);

    host.stream.addEvent (noteOn (64, 0));
    host.run (44);
    ASSERT_EQ (host.engine.notes.size(), 3u);
    EXPECT_EQ (host.engine.notes[0].event.note, 60);
    EXPECT_EQ (host.engine.notes[1].event.note, 62);
    EXPECT_EQ (host.engine.notes[2].event.note, 64);
    for (const auto& d : host.engine.notes)
        EXPECT_EQ (d.block, 1) << "kept events take effect at the start of the next block";
    ASSERT_EQ (host.engine.sustains.size(), 1u);
    EXPECT_EQ (host.engine.sustains[0].second, 1);
}

TEST (BlockStream, SustainIsReleasedAtOnceAndQueuesNoNote)
{
    Host host (44100.0);
    host.stream.addEvent ({ -1, 0, 0, 0, 0 });
    host.stream.addEvent ({ -1, 0, 50, 0, 1 });
    host.run (100);
    ASSERT_EQ (host.engine.sustains.size(), 2u);
    EXPECT_EQ (host.engine.sustains[0], std::make_pair (0, 0));
    EXPECT_EQ (host.engine.sustains[1], std::make_pair (2, 1)) << "released before the third chunk";
    EXPECT_TRUE (host.engine.notes.empty());
}

TEST (BlockStream, VelocityZeroAndAllNotesOff)
{
    Host host (44100.0);
    host.stream.addEvent ({ 60, 0, 0, 2, -1 });   // note-on with velocity 0
    host.stream.addEvent ({ -1, 0, 0, 9, -1 });   // controller 123 on channel 9
    host.run (44);
    ASSERT_EQ (host.engine.notes.size(), 2u);
    EXPECT_EQ (host.engine.notes[0].event, (NoteEvent { 60, 0, 0, 2 }));
    EXPECT_EQ (host.engine.notes[1].event, (NoteEvent { -1, 0, 0, 9 }));
}

TEST (BlockStream, CrowdedHostBlockReleasesItsFirst127Events)
{
    Host host (44100.0);
    for (int i = 0; i < 130; ++i)
        host.stream.addEvent (noteOn (i % 128, 0, i / 128));
    EXPECT_EQ (host.stream.getTimedEvents().getOverflowCount(), 3u);

    // The queue holds 63: one-sample blocks drain it once per engine block, so the
    // rest is dropped and counted rather than wrapping into an empty-looking ring.
    host.run (1);
    EXPECT_EQ (host.engine.notes.size(), 63u);
    EXPECT_EQ (host.stream.getNoteQueue().getDroppedCount(), 127u - 63u);
}

TEST (BlockStream, ShortBlocksNeverWrapTheNoteQueue)
{
    // One-sample host blocks with a note on and off each: 88 events wait between two
    // engine blocks. The queue fills, drops the newest, and never loses the older ones.
    Host host (44100.0);
    host.run (1);
    for (int i = 0; i < 43; ++i)
    {
        host.stream.addEvent (noteOn (40 + i, 0));
        host.stream.addEvent ({ 40 + i, 0, 0, 0, -1 });
        host.run (1);
    }
    host.stream.addEvent (noteOn (100, 0));
    host.run (1);
    EXPECT_EQ (host.engine.notes.size(), 63u);
    for (size_t i = 0; i < host.engine.notes.size(); ++i)
        EXPECT_EQ (host.engine.notes[i].event.note, 40 + (int) i / 2);
    EXPECT_EQ (host.stream.getNoteQueue().getDroppedCount(), 87u - 63u);
}

TEST (BlockStream, TransportStopQueuesOneAllNotesOff)
{
    struct Step { bool playing; int expectedNotes; };
    const Step steps[] = { { false, 0 }, { true, 0 }, { true, 0 }, { false, 1 }, { false, 1 }, { true, 1 }, { false, 2 } };
    Host host (44100.0);
    for (const auto& s : steps)
    {
        host.run (44, true, s.playing);
        EXPECT_EQ ((int) host.engine.notes.size(), s.expectedNotes);
    }
    EXPECT_EQ (host.engine.notes.back().event, (NoteEvent { -1, 0, 0, -1 }));
}

TEST (BlockStream, BypassedBlocksDeliverTheirMidiAndPileNothingUp)
{
    Host host (44100.0);
    for (int i = 0; i < 500; ++i)
    {
        host.stream.addEvent (noteOn (60, 3));
        host.stream.addEvent ({ 60, 0, 17, 0, -1 });
        host.stream.releaseWithoutRendering (host.engine, false);
        EXPECT_EQ (host.stream.getTimedEvents().size(), 0);
        EXPECT_TRUE (host.stream.getNoteQueue().isEmpty());
    }
    EXPECT_EQ (host.engine.notes.size(), 1000u);
    EXPECT_EQ (host.engine.notes.back().event, (NoteEvent { 60, 0, 0, 0 })) << "the last note-off arrived";
    EXPECT_EQ (host.engine.blocks, 0) << "nothing rendered while bypassed";
    EXPECT_EQ (host.stream.getNoteQueue().getDroppedCount(), 0u);
}

TEST (BlockStream, MonoWritesOnlyTheLeftChannel)
{
    Host host (44100.0);
    host.run (100, false);
    for (bool mono : host.engine.monoBlocks)
        EXPECT_TRUE (mono);
    for (double r : host.right)
        EXPECT_EQ (r, 0.0);
    EXPECT_NE (host.left[5], 0.0);
}

TEST (BlockStream, DcBlockerDecaysAConstantByItsPole)
{
    struct Constant : BlockStream::Client
    {
        void releaseSustain (int) noexcept override {}
        void handleNoteEvent (const NoteEvent&) noexcept override {}
        void renderEngineBlock (double* l, double* r) noexcept override
        {
            for (int i = 0; i < engineBlock; ++i)
                l[i] = r[i] = 1.0;
        }
    };

    for (double rate : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        BlockStream stream;
        stream.prepare (rate, engineBlock);
        Constant engine;
        std::vector<double> l (440), r (440);
        stream.process (engine, l.data(), r.data(), false, 440);

        const double c1 = std::pow (10.0, -32.0 / rate);
        EXPECT_NEAR (stream.getDcPole(), c1, 1e-15);
        for (int i = 0; i < 440; i += 37)
            EXPECT_NEAR (l[(size_t) i], std::pow (c1, i + 1), 1e-9) << rate << " Hz, sample " << i;

        // The corner sits near 11.73 Hz whatever the rate.
        EXPECT_NEAR (-std::log (c1) * rate / (2.0 * 3.14159265358979), 11.73, 0.01);
    }
}

TEST (BlockStream, SilenceDecaysToExactZero)
{
    Host host (44100.0);
    host.run (4096);
    struct Silent : BlockStream::Client
    {
        void releaseSustain (int) noexcept override {}
        void handleNoteEvent (const NoteEvent&) noexcept override {}
        void renderEngineBlock (double* l, double* r) noexcept override
        {
            for (int i = 0; i < engineBlock; ++i)
                l[i] = r[i] = 0.0;
        }
    } silent;

    std::vector<double> l (4096), r (4096);
    for (int i = 0; i < 400; ++i)
        host.stream.process (silent, l.data(), r.data(), false, 4096);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_EQ (l[i], 0.0) << i;
}

TEST (BlockStream, OutputGainGlidesWith70msSmoothing)
{
    for (double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        Host host (rate);
        EXPECT_FLOAT_EQ (host.stream.getOutputGain(), 1.0f);
        host.stream.setGainMultiplier (0.5);

        const int n70 = (int) std::lround (rate * 0.070);
        for (int done = 0; done < n70; done += 512)
            host.run (std::min (512, n70 - done));

        // One time constant: 63.2 % of the way from 1.0 to 0.5.
        EXPECT_NEAR (host.stream.getOutputGain(), 1.0 - 0.5 * (1.0 - std::exp (-1.0)), 2e-4) << rate;

        for (int i = 0; i < 40; ++i)
            host.run (n70 / 4 + 1);
        // Single-precision steps stall a hair short of the target at high rates (0.004 dB).
        EXPECT_NEAR (host.stream.getOutputGain(), 0.5f, 1e-3f) << rate;
    }
}

TEST (BlockStream, ASettledGainScalesEverySampleByItself)
{
    // At high rates the single-precision glide settles a hair short of its target: the
    // settled chunks take that gain, the one the glide stopped at, sample for sample.
    for (double rate : { 44100.0, 192000.0 })
    {
        Host scaled (rate), unity (rate);
        scaled.stream.setGainMultiplier (0.5);
        float last = -1.0f;
        while (scaled.stream.getOutputGain() != last)
        {
            last = scaled.stream.getOutputGain();
            scaled.run (97);
            unity.run (97);
        }
        for (int n : { 300, 1, 44, 130 })
        {
            scaled.run (n);
            unity.run (n);
            ASSERT_EQ (scaled.stream.getOutputGain(), last) << rate;
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (scaled.left[(size_t) i], unity.left[(size_t) i] * (double) last) << rate << " " << i;
                ASSERT_EQ (scaled.right[(size_t) i], unity.right[(size_t) i] * (double) last) << rate << " " << i;
            }
        }
    }
}

TEST (BlockStream, RecoversFromANonFiniteEngineBlock)
{
    Host host (44100.0);
    host.run (100);
    host.engine.nanNextBlock = true;
    for (int i = 0; i < 5; ++i)
    {
        host.run (100);
        for (double x : host.left)
            ASSERT_TRUE (std::isfinite (x));
        for (double x : host.right)
            ASSERT_TRUE (std::isfinite (x));
    }
}

namespace
{
    /** Blocks of sound, silence and negative zeros in turn (by phaseOf), reporting its silence
        when `reports`; when `leaves`, a silent block over zeros is left unwritten and the zeros
        the stream promises there are checked. */
    struct Patterned : BlockStream::Client
    {
        bool reports = false;
        bool leaves = false; // a silent block over zeros left unwritten
        bool silent = false;
        int blocks = 0;
        int overZeros = 0, notZero = 0;
        double rightScale = -1.0; // the right channel's sound against the left one's

        // Short turns, then (after the long host block) long ones, whose silences are long
        // enough for the FIFO to hold nothing but +0.0 again.
        static int turns (int block) noexcept { return (block < 1500 ? block / 7 : block / 250) % 4; }
        int (*phaseOf) (int block) noexcept = turns;

        void releaseSustain (int) noexcept override {}
        void handleNoteEvent (const NoteEvent&) noexcept override {}
        void renderEngineBlock (double* l, double* r) noexcept override
        {
            // Sound, then silence, then negative zeros, then silence again, in turn.
            const int phase = phaseOf (blocks);
            silent = phase == 1 || phase == 3;
            for (int i = 0; i < engineBlock; ++i)
            {
                const double x = phase == 0 ? 0.5 * std::sin (0.1 * (double) (blocks * engineBlock + i)) : phase == 2 ? -0.0 : 0.0;
                l[i] = x;
                if (r != nullptr)
                    r[i] = phase == 0 ? rightScale * x : x;
            }
            ++blocks;
        }
        void renderEngineBlockOverZeros (double* l, double* r) noexcept override
        {
            if (leaves)
            {
                ++overZeros;
                for (int i = 0; i < engineBlock; ++i)
                {
                    uint64_t b[2] {};
                    std::memcpy (&b[0], l + i, sizeof (double));
                    if (r != nullptr)
                        std::memcpy (&b[1], r + i, sizeof (double));
                    notZero += (b[0] | b[1]) != 0 ? 1 : 0;
                }
                const int phase = phaseOf (blocks);
                if (phase == 1 || phase == 3)
                {
                    silent = true;
                    ++blocks;
                    return;
                }
            }
            renderEngineBlock (l, r);
        }
        bool renderedSilence() const noexcept override { return reports && silent; }
    };
}

// A client that says its block was all +0.0 lets the stream pass the block on unread; the
// samples must be the ones reading it gives, bit for bit (the zeros' signs too): through a
// DC blocker still moving after sound, a gain gliding and settled, host blocks that cut
// engine blocks anywhere, mono reads between stereo ones, and blocks of negative zeros,
// which are not reported. A client that leaves its silent blocks unwritten where the stream
// says they hold +0.0 already must give the same samples, and find +0.0 wherever it is told so.
TEST (BlockStream, ReportedSilenceGivesTheSamplesReadingItGives)
{
    auto bits = [] (const std::vector<double>& v) {
        std::vector<uint64_t> b (v.size());
        std::memcpy (b.data(), v.data(), v.size() * sizeof (double));
        return b;
    };

    BlockStream streams[3];
    Patterned clients[3];
    clients[1].reports = true;
    clients[2].reports = clients[2].leaves = true;
    for (auto& s : streams)
        s.prepare (44100.0, engineBlock);

    constexpr int kSizes[] { 37, 44, 100, 1, 512, 13, 88, 45 };
    for (int round = 0; round < 1200; ++round)
    {
        const int n = round == 100 ? 48000 : kSizes[(size_t) round % std::size (kSizes)];
        const bool mono = round % 11 == 5;
        if (round == 50)
            for (auto& s : streams)
                s.setGainMultiplier (0.5); // glides, then (after a second at round 100) settles
        std::vector<double> l[3], r[3];
        for (int k = 0; k < 3; ++k)
        {
            l[k].assign ((size_t) n, 7.0);
            r[k].assign ((size_t) n, 7.0);
            streams[k].process (clients[k], l[k].data(), mono ? nullptr : r[k].data(), true, n);
        }
        for (int k = 1; k < 3; ++k)
        {
            ASSERT_EQ (bits (l[0]), bits (l[k])) << "round " << round << ", client " << k;
            ASSERT_EQ (bits (r[0]), bits (r[k])) << "round " << round << ", client " << k;
        }
    }
    EXPECT_NEAR (streams[1].getOutputGain(), 0.5f, 1e-3f) << "settled (a hair short of its target)";
    EXPECT_EQ (clients[2].notZero, 0) << "samples the stream said were +0.0";
    EXPECT_GT (clients[2].overZeros, 100) << "blocks over a FIFO of zeros";
}

// Where the stream says a block's samples hold +0.0 already, they must, in both channels:
// after sound, through silences read in mono (which leave the right channel as it was) and
// in stereo, at host block sizes that cut engine blocks anywhere; and the samples must be the
// ones of a client that writes every block, while each channel's DC blocker comes to rest in
// its own time (silence passes a blocker untouched only once it rests).
TEST (BlockStream, ZerosPromisedOverTheFifoAreThere)
{
    struct Case
    {
        const char* name;
        int hostBlock;
        int monoFrom, monoTo; // the rounds read in mono
        double rightScale;    // the right channel's sound: its DC blocker comes to rest later or sooner
    };
    const Case cases[] {
        { "stereo, engine blocks", 44, -1, -1, -1.0 },
        { "stereo, cut anywhere", 37, -1, -1, -1.0 },
        { "mono silence, then stereo", 100, 3, 40, -1.0 },
        { "mono through the sound, then stereo", 512, 0, 6, -1.0 },
        { "mono now and then", 13, 50, 400, -1.0 },
        { "the right channel louder", 64, -1, -1, -4.0 },
        { "the left channel louder", 64, -1, -1, 0.25 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BlockStream streams[2];
        Patterned clients[2];
        clients[1].reports = clients[1].leaves = true;
        for (auto& k : clients)
        {
            k.phaseOf = [] (int block) noexcept { return block < 10 ? 0 : block < 200 ? 1 : block < 215 ? 0 : 3; };
            k.rightScale = c.rightScale;
        }
        for (auto& s : streams)
            s.prepare (44100.0, engineBlock);
        for (int round = 0; round < 1000; ++round)
        {
            const bool mono = round >= c.monoFrom && round < c.monoTo && (c.hostBlock != 13 || round % 7 == 0);
            std::vector<double> l[2], r[2];
            for (int k = 0; k < 2; ++k)
            {
                l[k].assign ((size_t) c.hostBlock, 7.0);
                r[k].assign ((size_t) c.hostBlock, 7.0);
                streams[k].process (clients[k], l[k].data(), mono ? nullptr : r[k].data(), true, c.hostBlock);
            }
            ASSERT_EQ (0, std::memcmp (l[0].data(), l[1].data(), l[0].size() * sizeof (double))) << "round " << round;
            ASSERT_EQ (0, std::memcmp (r[0].data(), r[1].data(), r[0].size() * sizeof (double))) << "round " << round;
        }
        EXPECT_EQ (clients[1].notZero, 0) << "samples the stream said were +0.0";
        EXPECT_GT (clients[1].overZeros, 20) << "blocks over a FIFO of zeros";
    }
}
