// Work left out while nobody hears it must not change a sample, then or later: each passage
// is played twice at every vector width, each time in a fresh child process (the generators'
// seeds come from counters shared by the process), once with the silent work skipped and once
// with every module doing all of it, and the two outputs must be the same bit for bit.
#include "BusyChord.h"
#include "ChildProcess.h"
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"
#include "engine/ports/SilentWork.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace
{
    // Voice modes (EngineHost::setVoiceMode): 0 mono, 3 the busy patch's poly, 4 the first free voice.
    using matrixids::oscillator1, matrixids::oscillator2, matrixids::oscillator3, matrixids::lfo1, matrixids::lfo2,
        matrixids::modWheel, matrixids::vcf1Audio, matrixids::lfo1Rate, matrixids::vcf1Cutoff, matrixids::vcf2Cutoff,
        matrixids::noiseLowPass, matrixids::noiseHighPass, matrixids::envelope1Attack;

    /** Plays one passage on a host and keeps every sample it renders. */
    struct Passage
    {
        explicit Passage (double rate, int hostBlock) : block (hostBlock), l ((size_t) hostBlock), r ((size_t) hostBlock)
        {
            host.initialise (44100.0);
            host.setSampleRate (rate);
            sampleRate = rate;
        }

        void play (double seconds)
        {
            for (int b = 0; b < (int) (seconds * sampleRate / block); ++b)
            {
                host.processBlock (l.data(), r.data(), true, block);
                all.insert (all.end(), l.begin(), l.end());
                all.insert (all.end(), r.begin(), r.end());
            }
        }

        void keys (uint8_t status, int first, int count, int step = 5)
        {
            for (int k = 0; k < count; ++k)
            {
                const uint8_t message[4] = { status, (uint8_t) (first + step * k), 90, 0 };
                host.handleMidiMessage (message, 0);
            }
        }

        /** The busy chord, held, then let go until every voice has finished. */
        void chordAndRelease (double hold, double release)
        {
            busychord::playChord (host);
            play (hold);
            keys (0x80, 40, EngineHost::numVoices, 3);
            play (release);
        }

        EngineHost host;
        double sampleRate = 44100.0;
        int block;
        std::vector<double> l, r, all;
    };

    using Script = void (*) (Passage&);

    struct Case
    {
        const char* name;
        double sampleRate;
        int hostBlock;
        Script script;
        bool flushDenormals = false; // as the processor renders: states decay to zero, filters come to rest
    };

    /** The chord's release to the end, then long silences around one note: the filters of
        voice 0 end with tiny integrators, too small for their steps, while the cutoffs sweep. */
    void releaseIntoLongSilences (Passage& p)
    {
        busychord::sendBusyPatch (p.host);
        p.chordAndRelease (0.3, 2.0);
        p.play (8.0);
        p.keys (0x90, 57, 2);
        p.play (0.3);
        p.keys (0x80, 57, 2);
        p.play (6.0);
        p.chordAndRelease (0.2, 0.3);
    }

    const Case cases[] = {
        { "silence, the chord, its release to the end, new notes", 44100.0, 256, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.play (0.5);
              p.chordAndRelease (0.5, 2.0);
              p.keys (0x90, 50, 3);
              p.play (0.6);
              p.keys (0x80, 50, 3);
              p.play (1.0);
          } },
        { "one voice at a time after long silences, other patch and rate", 48000.0, 37, [] (Passage& p) {
              busychord::sendSweepPatch (p.host);
              for (int n = 0; n < 20; ++n)
              {
                  p.keys (0x90, 45 + n, 1);
                  p.play (0.05);
                  p.keys (0x80, 45 + n, 1);
                  p.play (n % 4 == 0 ? 1.2 : 0.15);
              }
          } },
        { "mono: the held voice sounds on through silences", 44100.0, 512, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.host.setVoiceMode (0, 1, 0.5, 1.0); // mono, lowest note first: voice 0 is held
              p.keys (0x90, 50, 1);
              p.play (0.4);
              p.keys (0x80, 50, 1);
              p.play (1.5);
              p.keys (0x90, 62, 1);
              p.play (0.3);
              p.keys (0x80, 62, 1);
              p.host.setVoiceMode (3, 1, 0.5, 1.0);
              p.play (1.0);
              p.chordAndRelease (0.3, 1.0);
          } },
        { "an oscillator read by a running LFO, connected while the voices are silent", 44100.0, 128, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.chordAndRelease (0.3, 1.5);
              p.host.updateRoute (oscillator1, lfo1Rate, 0.4f, 1);
              p.play (0.5);
              p.chordAndRelease (0.3, 1.5);
              p.host.updateRoute (oscillator1, lfo1Rate, 0.4f, 0);
              p.play (0.3);
              p.chordAndRelease (0.3, 0.5);
          } },
        { "an oscillator and an LFO straight into a filter's audio, on and off while silent", 44100.0, 64, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.chordAndRelease (0.2, 1.5);
              p.host.updateRoute (oscillator2, vcf1Audio, 0.5f, 1);
              p.play (0.4);
              p.keys (0x90, 52, 2);
              p.play (0.3);
              p.keys (0x80, 52, 2);
              p.play (1.2);
              p.host.updateRoute (oscillator2, vcf1Audio, 0.5f, 0);
              p.host.updateRoute (lfo2, vcf1Audio, 0.7f, 1);
              p.host.updateRoute (lfo1, vcf1Cutoff, -0.6f, 1);
              p.play (0.4);
              p.chordAndRelease (0.3, 1.5);
              p.keys (0x90, 70, 4, 2);
              p.play (0.2);
          } },
        { "denormals flushed, as the processor renders: the release to the end, new notes", 44100.0, 256, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.play (0.3);
              p.chordAndRelease (0.4, 3.0);
              p.keys (0x90, 50, 3);
              p.play (0.5);
              p.keys (0x80, 50, 3);
              p.play (2.5);
              p.chordAndRelease (0.2, 0.5);
          }, true },
        { "denormals flushed: silent voices while the cutoffs and resonances move", 48000.0, 37, [] (Passage& p) {
              busychord::sendSweepPatch (p.host);
              p.host.updateRoute (lfo1, vcf1Cutoff, -0.6f, 1);
              p.chordAndRelease (0.3, 3.0);
              p.host.setFilter (0, 1, 3000.0, 0.95, 0.2, 0.9, 0.0);
              p.host.setFilter (1, 0, 300.0, 0.1, 0.8, -0.4, 0.0);
              p.play (1.0);
              for (int n = 0; n < 6; ++n)
              {
                  p.keys (0x90, 48 + 7 * n, 1);
                  p.play (0.1);
                  p.keys (0x80, 48 + 7 * n, 1);
                  p.play (n % 2 == 0 ? 2.5 : 0.3);
              }
          }, true },
        { "denormals flushed: the release to the end, long silence with the cutoffs swept, new notes", 44100.0, 256,
          releaseIntoLongSilences, true },
        { "the same with denormals kept", 44100.0, 256, releaseIntoLongSilences },
        { "filters at rest from the start retuned to new cutoffs that settle before the first notes", 44100.0, 512, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.host.updateRoute (lfo2, vcf1Cutoff, 0.0f, 0); // nothing moves the cutoffs but the settings
              p.host.updateRoute (modWheel, vcf2Cutoff, 0.0f, 0);
              p.play (0.5);
              p.host.setFilter (0, 0, 300.0, 0.7, 0.0, 0.0, -0.3);
              p.host.setFilter (1, 2, 6000.0, 0.2, 0.0, 0.0, 0.3);
              p.play (3.0);
              p.chordAndRelease (0.3, 0.5);
          } },
        { "oscillators read at the block start by the noise and an envelope, connected while silent", 44100.0, 64, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.host.setVoiceMode (4, 1, 0.5, 1.0); // the first free voice: voice 0 takes each note
              p.chordAndRelease (0.3, 1.5);
              for (int n = 0; n < 8; ++n)
              {
                  // Small amounts, so no cutoff is held at a limit whatever the oscillators' values;
                  // the note follows within a block, before the noise's filters forget the difference.
                  const int on = n % 2 == 0 ? 1 : 0;
                  p.host.updateRoute (oscillator3, noiseLowPass, 0.03f, on);
                  p.host.updateRoute (oscillator1, noiseHighPass, 0.04f, on);
                  p.host.updateRoute (oscillator2, envelope1Attack, 0.5f, on);
                  p.play (0.0015);
                  p.keys (0x90, 60 + n, 1);
                  p.play (0.1);
                  p.keys (0x80, 60 + n, 1);
                  p.play (0.8);
              }
          } },
        { "filter 2 following filter 1, switched on and off while the voices are silent", 44100.0, 128, [] (Passage& p) {
              busychord::sendBusyPatch (p.host);
              p.chordAndRelease (0.2, 1.5);
              p.host.setFilterFollow (1);
              p.play (0.3);
              p.chordAndRelease (0.3, 1.5);
              p.host.setFilterFollow (0);
              p.play (0.2);
              p.keys (0x90, 55, 3);
              p.play (0.2);
              p.host.setFilterFollow (1);
              p.keys (0x80, 55, 3);
              p.play (1.5);
              p.chordAndRelease (0.2, 0.3);
          } },
    };

    /** The passage's samples, hashed, and their count, from a fresh child with the skipping on or off. */
    std::vector<std::uint64_t> playedIn (const Case& c, vectorwidth::Width width, bool skipping)
    {
        if (! vectorwidth::force (width))
            _exit (1);
        silentwork::setSkipping (skipping);
        if (c.flushDenormals)
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);
        Passage passage (c.sampleRate, c.hostBlock);
        c.script (passage);
        std::uint64_t hash = 0xcbf29ce484222325ull;
        const auto* bytes = reinterpret_cast<const unsigned char*> (passage.all.data());
        for (size_t i = 0; i < passage.all.size() * sizeof (double); ++i)
            hash = (hash ^ bytes[i]) * 0x100000001b3ull;
        return { hash, (std::uint64_t) passage.all.size() };
    }

    void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

    using vectorwidth::Width;

    using Param = std::tuple<Case, Width>;

    class SilentWork : public ::testing::TestWithParam<Param> {};

    std::string passageName (const ::testing::TestParamInfo<Param>& param)
    {
        const char* widths[] = { "Plain", "TwoLanes", "FourLanes", "EightLanes" };
        return "Passage" + std::to_string (param.index / 4) + widths[(int) std::get<1> (param.param)];
    }
}

TEST_P (SilentWork, SkippingItChangesNoSample)
{
    const Case& passage = std::get<0> (GetParam());
    const Width width = std::get<1> (GetParam());
    if (! vectorwidth::isAvailable (width))
        GTEST_SKIP() << "this processor lacks " << vectorwidth::nameOf (width);
    fingerprinttest::ChildProcess skipped ([&] { return playedIn (passage, width, true); });
    fingerprinttest::ChildProcess everything ([&] { return playedIn (passage, width, false); });
    const auto a = skipped.words ("the child playing the passage with the skipping on");
    const auto b = everything.words ("the child playing the passage with everything running");
    ASSERT_EQ (a.size(), 2u);
    ASSERT_EQ (b.size(), 2u);
    ASSERT_GT (b[1], 0u);
    EXPECT_EQ (a[1], b[1]);
    EXPECT_EQ (a[0], b[0]) << passage.name << ", " << vectorwidth::nameOf (width);
}

INSTANTIATE_TEST_SUITE_P (Passages, SilentWork,
                          ::testing::Combine (::testing::ValuesIn (cases),
                                              ::testing::Values (Width::plain, Width::two, Width::four, Width::eight)),
                          passageName);
