// The engine host as a VST3 host drives it: host blocks of any size and sample rates from
// 22050 to 192000 Hz, with notes landing in the engine block their offset calls for, and
// the faults of block handling mended (zero-length blocks, Bypass, crowded note queues,
// missing or broken tempo).
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

namespace
{
    constexpr int engineBlock = 44;
    const juce::String bypassID { "bd_klv_bypass_b" };

    /** The engine block in which an event at offset k of a host block of n samples,
        starting at stream position start, takes effect. */
    long expectedBlock (long start, int n, int k)
    {
        const int lastChunk = engineBlock * ((n - 1) / engineBlock);
        const int chunkStart = std::min (lastChunk, engineBlock * ((k + engineBlock - 1) / engineBlock));
        return (start + chunkStart + engineBlock - 1) / engineBlock;
    }

    testhost::Setup setupFor (double rate, bool doublePrecision, int channels = 2)
    {
        testhost::Setup s;
        s.sampleRate = rate;
        s.blockSize = 4096;
        s.outputChannels = channels;
        s.doublePrecision = doublePrecision;
        return s;
    }

    /** Renders one host block of n samples; returns its loudest sample (infinity for a
        non-finite one) and, through firstSound, the index of its first non-zero sample. */
    double renderBlock (testhost::PluginHost& host, int n, const juce::MidiBuffer& midi, int* firstSound = nullptr)
    {
        double loudest = 0.0;
        auto scan = [&] (auto& out) {
            for (int i = 0; i < out.getNumSamples(); ++i)
                for (int ch = 0; ch < out.getNumChannels(); ++ch)
                {
                    const double x = (double) out.getSample (ch, i);
                    if (! std::isfinite (x))
                        return (void) (loudest = INFINITY);
                    if (x != 0.0 && firstSound != nullptr && *firstSound < 0)
                        *firstSound = i;
                    loudest = std::max (loudest, std::abs (x));
                }
        };

        if (host.getSetup().doublePrecision)
        {
            auto out = host.renderDouble (n, n, midi);
            scan (out);
        }
        else
        {
            auto out = host.render (n, n, midi);
            scan (out);
        }
        return loudest;
    }

    juce::MidiBuffer noteOn (int note, int offset)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), offset);
        return midi;
    }

    /** Loudest sample over `seconds` of blocks of 512 without MIDI. */
    double renderQuiet (testhost::PluginHost& host, double seconds)
    {
        double loudest = 0.0;
        for (long done = 0; done < (long) (host.getSetup().sampleRate * seconds); done += 512)
            loudest = std::max (loudest, renderBlock (host, 512, {}));
        return loudest;
    }
}

//==============================================================================
class NoteOnsetThroughHost : public ::testing::TestWithParam<std::tuple<int, double, bool>> {};

TEST_P (NoteOnsetThroughHost, NoteSoundsFromItsEngineBlock)
{
    const auto [sizeKind, rate, doublePrecision] = GetParam();
    std::mt19937 rng (5u + (unsigned) sizeKind * 7u + (unsigned) rate);
    std::uniform_int_distribution<int> randomSize (1, 1500);

    for (int trial = 0; trial < 2; ++trial)
    {
        testhost::PluginHost host;
        ASSERT_TRUE (host.load (setupFor (rate, doublePrecision))) << host.getError();

        auto nextSize = [&] { return sizeKind > 0 ? sizeKind : randomSize (rng); };
        const int noteBlock = (sizeKind == 1 ? 50 : 2) + trial * (sizeKind == 1 ? 61 : 3);

        long position = 0, noteStart = -1, onset = -1;
        int noteSize = 0, k = 0;
        for (int b = 0; onset < 0 && (noteStart < 0 || position < noteStart + noteSize + 4 * engineBlock); ++b)
        {
            const int n = nextSize();
            juce::MidiBuffer midi;
            if (b == noteBlock)
            {
                k = std::uniform_int_distribution<int> (0, n - 1) (rng);
                midi = noteOn (60, k);
                noteStart = position;
                noteSize = n;
            }

            int first = -1;
            const double loudest = renderBlock (host, n, midi, &first);
            ASSERT_TRUE (std::isfinite (loudest));
            if (first >= 0)
            {
                ASSERT_GE (noteStart, 0) << "sound before any note";
                onset = position + first;
            }
            position += n;
        }

        // The engine answers a note from the block after the one that takes it in (the
        // first envelope's trigger block holds its rest level).
        ASSERT_GE (onset, 0) << "the note never sounded";
        EXPECT_EQ (onset / engineBlock, expectedBlock (noteStart, noteSize, k) + 1)
            << "host block of " << noteSize << " at " << noteStart << ", note at offset " << k << ", onset at " << onset;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizesRatesPrecisions, NoteOnsetThroughHost,
    ::testing::Combine (::testing::Values (1, 43, 44, 45, 100, 512, 4096, -1),
                        ::testing::Values (22050.0, 44100.0, 48000.0, 96000.0, 192000.0),
                        ::testing::Bool()),
    [] (const auto& testCase) {
        const int size = std::get<0> (testCase.param);
        return (size > 0 ? "block" + std::to_string (size) : std::string ("randomBlocks")) + "_"
             + std::to_string ((int) std::get<1> (testCase.param)) + "Hz_"
             + (std::get<2> (testCase.param) ? "double" : "float");
    });

//==============================================================================
TEST (EngineHostThroughHost, ZeroLengthBlockKeepsItsNote)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load (setupFor (48000.0, false))) << host.getError();
    renderBlock (host, 100, {});

    // A host that flushes with an empty block still hands over its MIDI.
    juce::AudioBuffer<float> empty (2, 0);
    auto midi = noteOn (64, 0);
    host.getPlugin().processBlock (empty, midi);

    int first = -1;
    renderBlock (host, 512, {}, &first);
    ASSERT_GE (first, 0) << "the note of the empty block was lost";
    EXPECT_EQ ((100 + first) / engineBlock, expectedBlock (100, 512, 0) + 1);
}

TEST (EngineHostThroughHost, BypassPilesUpNoMidiAndLeavesNoNoteHanging)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load (setupFor (44100.0, false))) << host.getError();
    auto* bypass = host.findParameter (bypassID);
    ASSERT_NE (bypass, nullptr);

    // A note held when Bypass goes on; while it is on, a new note, 150 releases of notes
    // not playing (far more timed events than one host block can buffer) and then the
    // releases of both notes. Had the events piled up, those would be lost and both hang.
    renderBlock (host, 512, noteOn (48, 0));
    bypass->setValueNotifyingHost (1.0f);
    EXPECT_EQ (renderBlock (host, 512, noteOn (60, 7)), 0.0) << "bypassed blocks are silent";
    for (int b = 0; b < 3; ++b)
    {
        juce::MidiBuffer others;
        for (int i = 0; i < 50; ++i)
            others.addEvent (juce::MidiMessage::noteOff (1, 100 + i % 20), i * 10);
        EXPECT_EQ (renderBlock (host, 512, others), 0.0);
    }
    juce::MidiBuffer releases;
    releases.addEvent (juce::MidiMessage::noteOff (1, 60), 3);
    releases.addEvent (juce::MidiMessage::noteOff (1, 48), 9);
    EXPECT_EQ (renderBlock (host, 512, releases), 0.0);

    bypass->setValueNotifyingHost (0.0f);
    renderQuiet (host, 2.0);
    EXPECT_LT (renderQuiet (host, 0.5), 1e-4) << "a note hangs after Bypass";

    // And the instrument still plays.
    int first = -1;
    renderBlock (host, 512, noteOn (60, 0), &first);
    renderBlock (host, 512, {}, &first);
    EXPECT_GE (first, 0);
}

TEST (EngineHostThroughHost, CrowdedNoteQueueNeverLooksEmpty)
{
    // 16 held notes, then one block with their 16 note-offs followed by 48 more note-offs
    // of notes not playing: 64 entries at once. A queue that wrapped would look empty and
    // lose all 16 releases; a full queue drops only the newest, which changes nothing.
    testhost::PluginHost host;
    ASSERT_TRUE (host.load (setupFor (44100.0, true))) << host.getError();

    juce::MidiBuffer chord;
    for (int i = 0; i < 16; ++i)
        chord.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), 0);
    renderBlock (host, 512, chord);
    ASSERT_GT (renderBlock (host, 512, {}), 1e-3) << "the chord sounds";

    juce::MidiBuffer offs;
    for (int i = 0; i < 16; ++i)
        offs.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 0);
    for (int i = 0; i < 48; ++i)
        offs.addEvent (juce::MidiMessage::noteOff (1, 70 + i), 0);
    renderBlock (host, 512, offs);

    renderQuiet (host, 2.0);
    EXPECT_LT (renderQuiet (host, 0.5), 1e-4) << "released notes still sound";
}

TEST (EngineHostThroughHost, MissingOrBrokenTempoRendersNormally)
{
    struct Case { bool hasPlayHead, hasPosition, hasTempo; double bpm; };
    const Case cases[] = {
        { false, false, false, 120.0 },
        { true, false, false, 120.0 },
        { true, true, false, 120.0 },
        { true, true, true, std::nan ("") },
        { true, true, true, INFINITY },
        { true, true, true, 5.0 },
        { true, true, true, 1000.0 },
    };

    for (const auto& c : cases)
    {
        testhost::PluginHost host;
        host.transport.hasPlayHead = c.hasPlayHead;
        host.transport.hasPosition = c.hasPosition;
        host.transport.hasTempo = c.hasTempo;
        host.transport.bpm = c.bpm;
        host.transport.playing = true;
        ASSERT_TRUE (host.load (setupFor (48000.0, false))) << host.getError();

        double loudest = renderBlock (host, 512, noteOn (60, 10));
        for (int b = 0; b < 40; ++b)
            loudest = std::max (loudest, renderBlock (host, 512, {}));
        EXPECT_TRUE (std::isfinite (loudest)) << c.bpm;
        EXPECT_GT (loudest, 1e-3) << c.bpm;
    }
}

TEST (EngineHostThroughHost, TransportStopReleasesHeldNotes)
{
    testhost::PluginHost host;
    host.transport.playing = true;
    ASSERT_TRUE (host.load (setupFor (44100.0, false))) << host.getError();
    renderBlock (host, 512, noteOn (60, 0));
    ASSERT_GT (renderBlock (host, 512, {}), 1e-3);

    host.transport.playing = false;
    renderQuiet (host, 2.0);
    EXPECT_LT (renderQuiet (host, 0.5), 1e-4);
}

TEST (EngineHostThroughHost, MonoBusGetsTheSound)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load (setupFor (48000.0, true, 1))) << host.getError();
    double loudest = renderBlock (host, 300, noteOn (60, 0));
    for (int b = 0; b < 20; ++b)
        loudest = std::max (loudest, renderBlock (host, 300, {}));
    EXPECT_TRUE (std::isfinite (loudest));
    EXPECT_GT (loudest, 1e-3);
}
