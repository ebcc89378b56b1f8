/*
 * Builds two equal sets of filters on the same inputs, runs one through FilterModule::processGroup
 * and the other filter by filter through process, and stops at the first block where they differ.
 * Sources holds the inputs both sets read, Voice wires a pair of filters to them, and TwoVoices
 * and FourVoices gather voices and may route one into another. In a block the sources advance
 * once, a following filter takes up its cutoffs before its pair is processed, then both sets run
 * and are compared without tolerance. Midway, settings or routes change in both sets alike, so the
 * filters' carried state is tested too.
 */
#include "dsp/FilterModule.h"
#include "dsp/VectorWidth.h"
#include "dsp/VoiceModuleTestSupport.h"
#include "engine/ports/SoundLimits.h"

#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace voicetest;

// Two (or four) voices' filter pairs run together must give exactly what the pairs run one after
// the other give, whether the four filters share a loop or not.
namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = soundlimits::kEngineBlock;

    // The setups below fill this by position, so the order of the fields matters. The last two
    // have defaults and may be left out.
    struct VoiceSetup
    {
        int firstMode, secondMode;
        bool series;           // the second filters the first one's output
        // Such a voice needs follow() in a block before its filters are processed.
        bool secondFollows;
        bool firstCutoffPerBlock; // the first one's cutoff from a one-value source
        bool firstHasAudio;
        bool active;           // the voice's filters switched on
        float secondResonance;
        bool bothCutoffSources = false; // the first one's cutoff from a one-value and a per-sample source
        // Goes to prepare() only; the sources still fill kBlock samples a block and the comparison
        // still covers kBlock.
        int blockSize = kBlock;
    };

    struct TwoPairsCase
    {
        // Becomes part of the test's name, so it must be unique in its suite and made of
        // characters GoogleTest accepts there, without spaces.
        const char* name;
        VoiceSetup voices[2];
        bool secondVoiceReadsFirst; // the second voice's first filter reads the first voice's output
    };

    void PrintTo (const TwoPairsCase& c, std::ostream* os) { *os << c.name; }

    // One instance feeds both sets of filters, so a difference in output cannot come from the
    // input. next() must run once a block, before either set is processed; a second call would
    // skip a block of input.
    struct Sources
    {
        TestSource audio { ports::ratePerSample }, other { ports::ratePerSample }, lfo { ports::ratePerSample },
            wheel { ports::ratePerBlock, 0.0f };
        SineFeed feed { 330.0, 0.7, kRate }, otherFeed { 97.0, 0.9, kRate };
        int block = 0;

        void next()
        {
            feed.next (audio, kBlock);
            otherFeed.next (other, kBlock);
            // The phase counts samples from the start of the run, not of the block, so the curve
            // goes on smoothly over block borders.
            for (int i = 0; i < kBlock; ++i)
                lfo.block[i] = (float) std::sin (0.002 * (block * kBlock + i));
            // The integer division holds the value for seven blocks and then steps it by 0.3:
            // blocks 0 to 6 give -1.0, block 7 gives -0.7, block 79 gives 2.3.
            wheel.fill ((float) (block / 7) * 0.3f - 1.0f);
            ++block;
        }
    };

    // The filters are wired by the addresses of ports in Sources and in other filters, so a voice
    // is built in place on the heap and not moved afterwards.
    struct Voice
    {
        FilterModule first, second;
        VoiceSetup setup;

        Voice (const VoiceSetup& c, Sources& s, TestSource& audio, float cutoff) : setup (c)
        {
            for (auto* f : { &first, &second })
            {
                f->prepare (kRate, c.blockSize);
                // Both filters get an output even where no other filter reads it, since the tests
                // compare the signals of both.
                f->acquireOutput();
            }
            const OutputPort* firstOut = first.acquireOutput();

            // A voice without audio leaves out just this connection; its cutoff is still modulated
            // and its second filter still hears the source directly unless the setup is in series.
            if (c.firstHasAudio)
                first.connect (FilterModule::portAudio, &audio.port, 19, 0, 0);
            first.setConnectionAmount (19, FilterModule::portAudio, 1.0f);
            // Either source comes in under the same id, 27, so the amount below fits both choices.
            first.connect (FilterModule::portCutoff, c.firstCutoffPerBlock ? &s.wheel.port : &s.lfo.port, 27, 2, 0);
            first.setConnectionAmount (27, FilterModule::portCutoff, 12.0f);
            if (c.bothCutoffSources)
            {
                // A second cutoff connection with its own id, 29, beside 27 and with an opposite
                // amount. With firstCutoffPerBlock also set, as in shortBlocks, both connections
                // read the wheel.
                first.connect (FilterModule::portCutoff, &s.wheel.port, 29, 2, 0);
                first.setConnectionAmount (29, FilterModule::portCutoff, -7.0f);
            }
            first.setParameters (cutoff, 0.8f, c.firstMode, 1.0f);

            // In series the second filter reads what the first wrote in this same block, so the
            // first has to come earlier in any order of processing.
            second.connect (FilterModule::portAudio, c.series ? firstOut : &audio.port, 19, 0, 0);
            second.setConnectionAmount (19, FilterModule::portAudio, 0.8f);
            second.connect (FilterModule::portCutoff, &s.wheel.port, 28, 2, 0);
            second.setConnectionAmount (28, FilterModule::portCutoff, 6.0f);
            second.setParameters (2.5f * cutoff, c.secondResonance, c.secondMode, 0.7f);
            second.setFollowing (c.secondFollows ? 1 : 0);

            first.setActive (c.active ? 1 : 0);
            second.setActive (c.active ? 1 : 0);
        }

        // Call before the voice's filters are processed in a block. It does nothing for a voice
        // that doesn't follow or whose second filter is off, so the tests can call it on any
        // voice.
        void follow()
        {
            if (setup.secondFollows && second.isActive())
                second.followCutoffs (first, 700.0, kBlock);
        }
    };

    struct TwoVoices
    {
        std::unique_ptr<Voice> a, b;

        TwoVoices (const TwoPairsCase& c, Sources& s)
            : a (std::make_unique<Voice> (c.voices[0], s, s.audio, 900.0f)),
              b (std::make_unique<Voice> (c.voices[1], s, s.other, 400.0f))
        {
            if (c.secondVoiceReadsFirst)
            {
                // Id 21 stands beside the voice's own audio under 19 and doesn't replace it. The
                // first voice's second filter must be finished before this one reads it, so a
                // group may not treat the four as independent.
                b->first.connect (FilterModule::portAudio, a->second.acquireOutput(), 21, 0, 0);
                b->first.setConnectionAmount (21, FilterModule::portAudio, 0.5f);
            }
        }
    };

    // Compares bits, not values: 0.0 and -0.0 count as different, and equal NaN patterns as the
    // same. Both pointers must have kBlock samples.
    bool sameBlock (const float* x, const float* y) { return std::memcmp (x, y, sizeof (float) * kBlock) == 0; }

    class FilterModuleTwoPairs : public ::testing::TestWithParam<TwoPairsCase> {};

    // Read by position: modes 0 and 1, not in series, not following, cutoff from the per-sample
    // source, with audio, switched on, second resonance 0.5.
    constexpr VoiceSetup parallel { 0, 1, false, false, false, true, true, 0.5f };
    constexpr VoiceSetup parallelOneValue { 2, 3, false, false, true, true, true, 1.8f };
    constexpr VoiceSetup series { 3, 0, true, false, false, true, true, 0.9f };
    constexpr VoiceSetup following { 1, 2, false, true, false, true, true, 0.3f };
    constexpr VoiceSetup followingOneValue { 0, 0, false, true, true, true, true, 1.2f };
    constexpr VoiceSetup switchedOff { 0, 1, false, false, false, true, false, 0.5f };
    constexpr VoiceSetup noAudio { 0, 2, false, true, false, false, true, 0.7f };
    constexpr VoiceSetup bothSources { 2, 1, false, false, false, true, true, 0.6f, true };
    // Joins a following second filter, two cutoff connections and a prepared block size of 37,
    // unlike its neighbours in a group.
    constexpr VoiceSetup shortBlocks { 1, 0, false, true, true, true, true, 0.4f, true, 37 };
}

static void expectTwoPairsGiveThePairsInTurn (const TwoPairsCase& c);

TEST_P (FilterModuleTwoPairs, GivesWhatThePairsInTurnGive)
{
    const TwoPairsCase c = GetParam();
    // Sources and voices are built anew inside the call, so no filter state passes from one width
    // to the next.
    testwidths::atEveryLaneWidth ([&c] (vectorwidth::Width) { expectTwoPairsGiveThePairsInTurn (c); });
}

// Must return void, as the ASSERT macros leave the function on failure. The blocks left at this
// width are then skipped; they would start from filter states that already differ.
static void expectTwoPairsGiveThePairsInTurn (const TwoPairsCase& c)
{
    Sources sources;
    // Each set has its own filters and so its own state; only the sources are shared, and both
    // sets are wired to them alike.
    TwoVoices together (c, sources), inTurn (c, sources);

    for (int block = 0; block < 80; ++block)
    {
        sources.next();
        if (block == 40)
        {
            // Settings change halfway: the gains glide, the modes move on.
            for (auto* v : { together.a.get(), together.b.get(), inTurn.a.get(), inTurn.b.get() })
            {
                // Steps the first mode up and the second down by one, wrapping within 0 to 3: the
                // setup parallel goes from 0 and 1 to 1 and 0. The setup itself keeps the starting
                // modes.
                v->first.setParameters (1500.0f, 1.5f, (v->setup.firstMode + 1) % 4, 0.5f);
                v->second.setParameters (600.0f, 0.2f, (v->setup.secondMode + 3) % 4, 1.2f);
            }
        }

        // Both voices follow before the group runs, as one call then processes all four filters.
        // In turn, the second voice follows after the first is processed; follow() takes only the
        // voice's own first filter, so the two orders should agree.
        together.a->follow();
        together.b->follow();
        // The same order as in turn, with a filter that is read ahead of its reader: first before
        // second for a series, the first voice before the second for a route between them.
        FilterModule* const four[4] = { &together.a->first, &together.a->second, &together.b->first, &together.b->second };
        FilterModule::processGroup (four, 4);

        inTurn.a->follow();
        inTurn.a->first.process();
        inTurn.a->second.process();
        inTurn.b->follow();
        inTurn.b->first.process();
        inTurn.b->second.process();

        const FilterModule* got[4] = { &together.a->first, &together.a->second, &together.b->first, &together.b->second };
        const FilterModule* want[4] = { &inTurn.a->first, &inTurn.a->second, &inTurn.b->first, &inTurn.b->second };
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_TRUE (sameBlock (got[k]->getSignal(), want[k]->getSignal())) << "filter " << k << ", block " << block;
            // The cutoffs are compared as well because a silent or switched-off filter could hide
            // a difference in them from the signal.
            ASSERT_EQ (got[k]->getCurrentCutoff(), want[k]->getCurrentCutoff()) << "filter " << k << ", block " << block;
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ (got[k]->getCutoffAt (i), want[k]->getCutoffAt (i)) << "filter " << k << ", block " << block;
        }
    }
    // The gain's smoothing carries over between blocks, so its end value is checked beside the
    // signal it has shaped.
    EXPECT_EQ (together.b->second.getSmoothedGain(), inTurn.b->second.getSmoothedGain());
}

INSTANTIATE_TEST_SUITE_P (
    Routings, FilterModuleTwoPairs,
    ::testing::Values (TwoPairsCase { "BothParallel", { parallel, parallelOneValue }, false },
                       TwoPairsCase { "ParallelAndSeries", { parallel, series }, false },
                       TwoPairsCase { "SeriesAndParallel", { series, parallelOneValue }, false },
                       TwoPairsCase { "BothFollowing", { following, followingOneValue }, false },
                       TwoPairsCase { "FollowingAndParallel", { followingOneValue, parallel }, false },
                       TwoPairsCase { "SecondVoiceSwitchedOff", { parallel, switchedOff }, false },
                       TwoPairsCase { "FirstVoiceSwitchedOff", { switchedOff, following }, false },
                       TwoPairsCase { "FirstFilterWithoutAudio", { noAudio, parallel }, false },
                       TwoPairsCase { "SecondVoiceReadsTheFirst", { parallel, parallelOneValue }, true }),
    [] (const ::testing::TestParamInfo<TwoPairsCase>& testCase) { return std::string (testCase.param.name); });

// Four or eight voices' filters run together (as many as an engine block's group of voices
// has) must give what the pairs run one after the other give.
namespace
{
    struct FourPairsCase
    {
        const char* name;
        VoiceSetup voices[4]; // eight voices take them twice
        // Counts within the whole set, not within the four setups: with eight voices, 3 wires
        // voice 3 alone and not voice 7, which shares its setup. Only values above 0 lay a route,
        // and they must stay below the number of voices.
        int readingVoice; // this voice's first filter reads the first voice's output (-1: none)
    };

    void PrintTo (const FourPairsCase& c, std::ostream* os) { *os << c.name; }

    struct FourVoices
    {
        static constexpr int most = 8;
        // Only the first count entries are filled; the rest stay null.
        std::unique_ptr<Voice> voices[most];
        int count;

        FourVoices (const FourPairsCase& c, Sources& s, int voiceCount) : count (voiceCount)
        {
            for (int v = 0; v < count; ++v)
                voices[v] = std::make_unique<Voice> (c.voices[v % 4], s, v % 2 == 0 ? s.audio : s.other, 300.0f + 250.0f * (float) v);
            if (c.readingVoice > 0)
            {
                voices[c.readingVoice]->first.connect (FilterModule::portAudio, voices[0]->second.acquireOutput(), 21, 0, 0);
                voices[c.readingVoice]->first.setConnectionAmount (21, FilterModule::portAudio, 0.5f);
            }
        }

        // Numbers the filters in processing order: k = 5 is the second filter of voice 2. Valid
        // for k below 2 * count.
        FilterModule* filter (int k) const { return k % 2 == 0 ? &voices[k / 2]->first : &voices[k / 2]->second; }
    };

    class FilterModuleFourPairs : public ::testing::TestWithParam<FourPairsCase> {};
}

static void expectFourPairsGiveThePairsInTurn (const FourPairsCase& c, int voiceCount);

TEST_P (FilterModuleFourPairs, GivesWhatThePairsInTurnGive)
{
    const FourPairsCase c = GetParam();
    testwidths::atEveryLaneWidth ([&c] (vectorwidth::Width) { expectFourPairsGiveThePairsInTurn (c, 4); });
}

TEST_P (FilterModuleFourPairs, EightVoicesGiveWhatThePairsInTurnGive)
{
    const FourPairsCase c = GetParam();
    testwidths::atEveryLaneWidth ([&c] (vectorwidth::Width) { expectFourPairsGiveThePairsInTurn (c, 8); });
}

static void expectFourPairsGiveThePairsInTurn (const FourPairsCase& c, int voiceCount)
{
    Sources sources;
    FourVoices together (c, sources, voiceCount), inTurn (c, sources, voiceCount);

    for (int block = 0; block < 80; ++block)
    {
        sources.next();
        if (block == 40)
            for (auto* four : { &together, &inTurn })
                for (int n = 0; n < four->count; ++n)
                {
                    auto& v = four->voices[n];
                    v->first.setParameters (1500.0f, 1.5f, (v->setup.firstMode + 1) % 4, 0.5f);
                    v->second.setParameters (600.0f, 0.2f, (v->setup.secondMode + 3) % 4, 1.2f);
                }

        // Has room for eight voices; with four, only the first eight entries are set and passed
        // on.
        FilterModule* group[2 * FourVoices::most];
        for (int n = 0; n < voiceCount; ++n)
        {
            // Each voice follows while the group is being gathered, so all have done so before
            // processGroup starts.
            together.voices[n]->follow();
            group[2 * n] = together.filter (2 * n);
            group[2 * n + 1] = together.filter (2 * n + 1);
        }
        FilterModule::processGroup (group, 2 * voiceCount);

        for (int n = 0; n < voiceCount; ++n)
        {
            Voice& v = *inTurn.voices[n];
            v.follow();
            v.first.process();
            v.second.process();
        }

        for (int k = 0; k < 2 * voiceCount; ++k)
        {
            const FilterModule& got = *together.filter (k);
            const FilterModule& want = *inTurn.filter (k);
            ASSERT_TRUE (sameBlock (got.getSignal(), want.getSignal())) << "filter " << k << ", block " << block;
            ASSERT_EQ (got.getCurrentCutoff(), want.getCurrentCutoff()) << "filter " << k << ", block " << block;
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ (got.getCutoffAt (i), want.getCutoffAt (i)) << "filter " << k << ", block " << block;
        }
    }
}

// The odd setup sits at different places, voice 1, 2 or 3, so a group meets it in its middle and
// at its end.
INSTANTIATE_TEST_SUITE_P (
    Routings, FilterModuleFourPairs,
    ::testing::Values (FourPairsCase { "AllParallel", { parallel, parallelOneValue, parallel, parallelOneValue }, -1 },
                       FourPairsCase { "AllFollowing", { following, followingOneValue, following, followingOneValue }, -1 },
                       FourPairsCase { "OneSeries", { parallel, parallelOneValue, series, following }, -1 },
                       FourPairsCase { "OneSwitchedOff", { parallel, following, switchedOff, parallelOneValue }, -1 },
                       FourPairsCase { "OneWithoutAudio", { following, parallel, parallelOneValue, noAudio }, -1 },
                       FourPairsCase { "FourthVoiceReadsTheFirst", { parallel, parallelOneValue, following, parallel }, 3 },
                       FourPairsCase { "GlidesOverPerSampleSources", { bothSources, parallelOneValue, bothSources, following }, -1 },
                       FourPairsCase { "OneWithShorterBlocks", { bothSources, shortBlocks, parallelOneValue, bothSources }, -1 }),
    [] (const ::testing::TestParamInfo<FourPairsCase>& testCase) { return std::string (testCase.param.name); });

// A route to an earlier filter's output laid between blocks, and moved away again, must split
// the group from that block on and join it again after, as in turn. The second voice runs on
// its own, before the group of the other three: its output is read first, a source among
// the group's filters (in memory) that none of them writes.
TEST (FilterModuleGroups, ARouteLaidAndMovedBetweenBlocksIsHeardAsInTurn)
{
    // None of these setups follows, so the loop below needs no follow(). The case lays no route
    // itself, since the reading voice is -1; the test lays its own.
    const FourPairsCase c { "AllParallel", { parallel, parallelOneValue, parallel, parallelOneValue }, -1 };
    testwidths::atEveryLaneWidth ([&c] (vectorwidth::Width) {
        Sources sources;
        FourVoices together (c, sources, 4), inTurn (c, sources, 4);
        for (auto* four : { &together, &inTurn })
        {
            four->voices[3]->first.connect (FilterModule::portAudio, four->voices[1]->second.acquireOutput(), 21, 0, 0);
            four->voices[3]->first.setConnectionAmount (21, FilterModule::portAudio, 0.5f);
        }
        // Filter numbers of voices 0, 2 and 3; the missing 2 and 3 are voice 1's pair.
        const int grouped[] = { 0, 1, 4, 5, 6, 7 };
        for (int block = 0; block < 60; ++block)
        {
            sources.next();
            if (block == 20 || block == 40)
                for (auto* four : { &together, &inTurn })
                {
                    FilterModule& reader = four->voices[3]->first;
                    // Taking out id 21 first frees it for the new route, while the reader's own
                    // audio under 19 stays connected.
                    reader.removeConnection (FilterModule::portAudio, 21);
                    // From block 20 the reader, filter 6, hears filter 1, which is in its own
                    // group and must be done before it; from block 40 it hears filter 3 again,
                    // which is outside.
                    FilterModule& read = block == 20 ? four->voices[0]->second : four->voices[1]->second;
                    reader.connect (FilterModule::portAudio, read.acquireOutput(), 21, 0, 0);
                    reader.setConnectionAmount (21, FilterModule::portAudio, 0.5f);
                }

            for (auto* four : { &together, &inTurn })
            {
                // Voice 1 runs filter by filter in both sets, so only the other six differ in how
                // they are processed. It comes first so that the reader finds this block's output,
                // not the last one's.
                four->filter (2)->process();
                four->filter (3)->process();
            }
            FilterModule* group[6];
            for (int k = 0; k < 6; ++k)
                group[k] = together.filter (grouped[k]);
            FilterModule::processGroup (group, 6);
            // The list rises, so filter 1 is finished before filter 6 reads it in blocks 20 to 39.
            for (int k : grouped)
                inTurn.filter (k)->process();

            for (int k = 0; k < 8; ++k)
                ASSERT_TRUE (sameBlock (together.filter (k)->getSignal(), inTurn.filter (k)->getSignal()))
                    << "filter " << k << ", block " << block;
        }
    });
}
