/*
 * Tests the engine host from the outside: MIDI goes in with sample offsets, blocks of varying size
 * are processed, and the host's event stream, modules and output are inspected. A message first
 * waits among the timed events; processing a block moves it to the note queue, and the keyboard
 * takes it from there when an engine block is rendered. Several tests rely on those two stages
 * being separate. The last test leaves the host aside and checks how the synth engine translates
 * route indices.
 */
#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
    // A host initialised at the given rate, with output buffers of 4096 samples, which is
    // therefore the longest block run() may be asked for.
    struct Fixture
    {
        EngineHost host;
        std::vector<double> left = std::vector<double> (4096), right = std::vector<double> (4096);

        explicit Fixture (double rate = 44100.0) { host.initialise (rate); }

        void midi (uint8_t a, uint8_t b = 0, uint8_t c = 0, int offset = 0)
        {
            const uint8_t bytes[4] = { a, b, c, 0 };
            host.handleMidiMessage (bytes, offset);
        }

        void run (int n, bool playing = false) { host.processBlock (left.data(), right.data(), playing, n); }
    };
}

TEST (EngineHostMidi, TimedMessagesAreBufferedWithTheirOffsets)
{
    struct Case { uint8_t bytes[3]; int offset; bool stored; TimedMidiEvent event; };
    // Events list note, velocity, offset, channel and sustain. The status byte's low digit is the
    // channel, so 0x93 at offset 10 gives channel 3. Note -1 marks an event without a key; sustain
    // is -1 except for controller 64, where 63 gives 0 and 64 gives 1.
    const Case cases[] = {
        { { 0x93, 60, 100 }, 10, true, { 60, 100, 10, 3, -1 } },
        { { 0x90, 60, 0 }, 4, true, { 60, 0, 4, 0, -1 } },       // velocity 0 is stored as a note-on
        { { 0x85, 61, 90 }, 7, true, { 61, 0, 7, 5, -1 } },      // release velocity not kept
        { { 0x90, 0, 1 }, 0, true, { 0, 1, 0, 0, -1 } },
        { { 0xB0, 64, 63 }, 2, true, { -1, 0, 2, 0, 0 } },
        { { 0xB0, 64, 64 }, 2, true, { -1, 0, 2, 0, 1 } },
        { { 0xB1, 123, 0 }, 1, true, { -1, 0, 1, 1, -1 } },
        { { 0xB2, 124, 0 }, 1, true, { -1, 0, 1, 2, -1 } },
        { { 0xB2, 125, 0 }, 1, true, { -1, 0, 1, 2, -1 } },
        { { 0xB2, 126, 0 }, 1, true, { -1, 0, 1, 2, -1 } },
        { { 0xBF, 127, 0 }, 1, true, { -1, 0, 1, 15, -1 } },
        { { 0xB0, 122, 0 }, 1, false, {} },
        { { 0xB0, 1, 127 }, 0, false, {} },                      // mod wheel: at once, not timed
        { { 0xB0, 11, 64 }, 0, false, {} },
        { { 0xE0, 0x00, 0x40 }, 0, false, {} },
        { { 0xD0, 0x40, 0 }, 0, false, {} },
        { { 0xA0, 60, 0x40 }, 0, false, {} },
        { { 0xC0, 5, 0 }, 0, false, {} },
        { { 0xF8, 0, 0 }, 0, false, {} },
        { { 0xFA, 0, 0 }, 0, false, {} },
    };

    for (const auto& c : cases)
    {
        // A new host for each case, so that a stored event cannot be counted in the next one.
        Fixture f;
        f.midi (c.bytes[0], c.bytes[1], c.bytes[2], c.offset);
        const auto& timed = f.host.getStream().getTimedEvents();
        // Must stop the test on a mismatch, since timed[0] is read below.
        ASSERT_EQ (timed.size(), c.stored ? 1 : 0) << std::hex << (int) c.bytes[0] << " " << (int) c.bytes[1];
        if (! c.stored)
            continue;
        EXPECT_EQ (timed[0].note, c.event.note);
        EXPECT_EQ (timed[0].velocity, c.event.velocity);
        EXPECT_EQ (timed[0].offset, c.event.offset);
        EXPECT_EQ (timed[0].channel, c.event.channel);
        EXPECT_EQ (timed[0].sustain, c.event.sustain);
    }
}

TEST (EngineHost, RendersFiniteSilenceAtEveryBlockSize)
{
    for (double rate : { 22050.0, 44100.0, 192000.0 })
    {
        Fixture f (rate);
        // Sizes just below, at and above the 44-sample engine block, then the full buffer. The 7
        // after the 0 shows that an empty block leaves the host able to go on.
        for (int n : { 1, 43, 44, 45, 100, 512, 4096, 0, 7 })
        {
            std::fill (f.left.begin(), f.left.end(), 123.0);
            f.run (n);
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (std::isfinite (f.left[(size_t) i]) && std::isfinite (f.right[(size_t) i]));
        }
    }
}

// A block switches each voice's oscillators and filters on or off only when something it
// follows has changed; a new initialise prepares the modules afresh, and the first block after
// it must switch voice 0's on again, though no voice has started or stopped since.
TEST (EngineHost, InitialisingAgainSwitchesTheVoiceModulesAgain)
{
    Fixture f;
    // The repeated 44100 covers initialising again with nothing changed, where a comparison of
    // rates would find no difference.
    for (double rate : { 44100.0, 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        f.host.initialise (rate);
        f.run (512);
        for (int slot = 0; slot < 3; ++slot)
        {
            EXPECT_TRUE (f.host.getOscillatorModule (slot, 0).isActive()) << "voice 0's oscillator " << slot + 1;
            EXPECT_FALSE (f.host.getOscillatorModule (slot, 5).isActive()) << "a silent voice's oscillator " << slot + 1;
        }
        for (int filter = 0; filter < 2; ++filter)
        {
            EXPECT_TRUE (f.host.getFilterModule (filter, 0).isActive()) << "voice 0's filter " << filter + 1;
            EXPECT_FALSE (f.host.getFilterModule (filter, 5).isActive()) << "a silent voice's filter " << filter + 1;
        }
    }
}

TEST (EngineHost, ZeroLengthBlockKeepsItsEvents)
{
    Fixture f;
    f.midi (0x90, 60, 100, 0);
    f.midi (0x80, 60, 0, 0);
    // An empty block has no sample at which to place the events, so both must still be waiting for
    // the next block.
    f.run (0);
    EXPECT_EQ (f.host.getStream().getTimedEvents().size(), 2);
    f.run (44);
    EXPECT_EQ (f.host.getStream().getTimedEvents().size(), 0);
    EXPECT_TRUE (f.host.getStream().getNoteQueue().isEmpty()) << "both reached the keyboard";
}

TEST (EngineHost, BypassedBlocksLetNoMidiPileUp)
{
    Fixture f;
    // 600 events pass through in all, so even a few left behind per round would add up to an
    // overflow.
    for (int i = 0; i < 300; ++i)
    {
        f.midi (0x90, (uint8_t) (36 + i % 60), 100, 0);
        f.midi (0x80, (uint8_t) (36 + i % 60), 0, 10);
        f.host.processBypassed (false);
        ASSERT_EQ (f.host.getStream().getTimedEvents().size(), 0);
        ASSERT_TRUE (f.host.getStream().getNoteQueue().isEmpty());
    }
    EXPECT_EQ (f.host.getStream().getTimedEvents().getOverflowCount(), 0u);
    f.run (512);
}

TEST (EngineHost, PanicRequestIsServedByTheNextBlock)
{
    Fixture f;
    f.run (1); // the FIFO now holds 43 samples, so the next one-sample blocks render nothing
    f.midi (0x90, 60, 100, 0);
    f.midi (0x90, 64, 100, 0);
    // Uses one of the 43 stored samples. The notes leave the timed events but stay in the queue,
    // because no engine block is rendered to consume them.
    f.run (1);
    ASSERT_EQ (f.host.getStream().getNoteQueue().size(), 2);

    // Requested from another thread while nothing renders; taken up by the audio thread.
    std::thread ([&f] { f.host.resetVoices(); }).join();
    EXPECT_EQ (f.host.getStream().getNoteQueue().size(), 2) << "nothing changes outside a block";
    // The FIFO still holds enough samples, so the queue is emptied by the panic request and not by
    // the keyboard taking the notes.
    f.run (1);
    EXPECT_TRUE (f.host.getStream().getNoteQueue().isEmpty());
}

TEST (EngineHost, PanicFromAnotherThreadWhileRendering)
{
    Fixture f;
    std::atomic<bool> done { false };
    std::thread panic ([&] {
        while (! done.load())
        {
            f.host.resetVoices();
            std::this_thread::yield();
        }
    });

    // Block lengths cycle from 1 to 100, so a note-off at offset 20 lies past the end of any block
    // of 20 samples or fewer.
    for (int i = 0; i < 2000; ++i)
    {
        f.midi (0x90, (uint8_t) (40 + i % 40), 100, 0);
        f.midi (0x80, (uint8_t) (40 + i % 40), 0, 20);
        f.run (1 + i % 100);
    }
    done.store (true);
    panic.join();
    // The panic thread has ended, but its last request may still be open; this block takes it up.
    f.run (64);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (std::isfinite (f.left[(size_t) i]));
}

TEST (SynthEngine, IndexSpacesTranslateToEnginePortsAndOutputs)
{
    struct Pair { int index, expected; };
    // Spot checks across the destination range. 0 and 60 are its ends, and the indices just
    // outside, -1 and 61, give -1.
    const Pair destinations[] = { { 0, 328 }, { 3, 89 }, { 8, 0 }, { 14, 8 }, { 15, 11 }, { 22, 28 }, { 26, 87 },
                                  { 32, 143 }, { 37, 90 }, { 42, 370 }, { 47, 86 }, { 54, 367 }, { 60, 247 },
                                  { -1, -1 }, { 61, -1 } };
    for (const auto& p : destinations)
        EXPECT_EQ (idIndex (SynthEngine::portForDestination (hostids::Destination { p.index })), p.expected) << "destination " << p.index;

    // Sources 8, 9 and 18 lie inside the range but have no engine output, so they give -1 just as
    // the out-of-range -1 and 30 do.
    const Pair sources[] = { { 0, 55 }, { 3, 70 }, { 8, -1 }, { 9, -1 }, { 11, 157 }, { 17, 91 }, { 18, -1 },
                             { 22, 44 }, { 25, 125 }, { 27, 111 }, { 29, 46 }, { -1, -1 }, { 30, -1 } };
    for (const auto& p : sources)
        EXPECT_EQ (idIndex (SynthEngine::outputIdForSource (hostids::Source { p.index })), p.expected) << "source " << p.index;

    SynthEngine engine;
    EXPECT_EQ (engine.getOutput (hostids::oscillator1Sync, 0), nullptr);
    EXPECT_EQ (engine.getSourceIdCount(), 169);
}
