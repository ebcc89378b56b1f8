#include "dsp/FilterModule.h"
#include "dsp/VoiceModuleTestSupport.h"
#include "engine/ports/SoundLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>

using namespace voicetest;

// A voice's two filters run as a pair must give exactly what running one after the other
// gives, whether or not they can share a loop.
namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = soundlimits::kEngineBlock;

    struct PairCase
    {
        const char* name;
        int firstMode, secondMode;
        bool series;           // the second filters the first one's output
        bool secondModFromFirst; // the second's cutoff is modulated by the first one's output
        bool firstHasAudio;
        bool secondActive;
        bool secondFollows;
        float secondResonance;
    };

    void PrintTo (const PairCase& c, std::ostream* os) { *os << c.name; }

    struct Sources
    {
        TestSource audio { ports::ratePerSample }, lfo { ports::ratePerSample }, wheel { ports::ratePerBlock, 0.0f };
        SineFeed feed { 330.0, 0.7, kRate };
        int block = 0;

        void next()
        {
            feed.next (audio, kBlock);
            for (int i = 0; i < kBlock; ++i)
                lfo.block[i] = (float) std::sin (0.002 * (block * kBlock + i));
            wheel.fill ((float) (block / 10) * 0.1f);
            ++block;
        }
    };

    struct Voice
    {
        FilterModule first, second;

        Voice (const PairCase& c, Sources& s)
        {
            for (auto* f : { &first, &second })
            {
                f->prepare (kRate, kBlock);
                f->acquireOutput();
            }
            const OutputPort* firstOut = first.acquireOutput();

            if (c.firstHasAudio)
                first.connect (FilterModule::portAudio, &s.audio.port, 19, 0, 0);
            first.setConnectionAmount (19, FilterModule::portAudio, 1.0f);
            first.connect (FilterModule::portCutoff, &s.lfo.port, 27, 2, 0);
            first.setConnectionAmount (27, FilterModule::portCutoff, 12.0f);
            first.setParameters (900.0f, 0.8f, c.firstMode, 1.0f);

            second.connect (FilterModule::portAudio, c.series ? firstOut : &s.audio.port, 19, 0, 0);
            second.setConnectionAmount (19, FilterModule::portAudio, 0.8f);
            second.connect (FilterModule::portCutoff, c.secondModFromFirst ? firstOut : &s.wheel.port, 28, 2, 0);
            second.setConnectionAmount (28, FilterModule::portCutoff, 6.0f);
            second.setParameters (2500.0f, c.secondResonance, c.secondMode, 0.7f);
            second.setFollowing (c.secondFollows ? 1 : 0);

            first.setActive (1);
            second.setActive (c.secondActive ? 1 : 0);
        }

        void follow (const PairCase& c)
        {
            if (c.secondFollows)
                second.followCutoffs (first, 700.0, kBlock);
        }
    };

    bool sameBlock (const float* a, const float* b) { return std::memcmp (a, b, sizeof (float) * kBlock) == 0; }

    class FilterModulePair : public ::testing::TestWithParam<PairCase> {};
}

TEST_P (FilterModulePair, GivesWhatTheTwoFiltersInTurnGive)
{
    const PairCase c = GetParam();
    Sources sources;
    auto paired = std::make_unique<Voice> (c, sources);
    auto inTurn = std::make_unique<Voice> (c, sources);

    for (int b = 0; b < 80; ++b)
    {
        sources.next();
        if (b == 40)
        {
            // Settings change halfway: the gain glides, the modes swap.
            for (auto* v : { paired.get(), inTurn.get() })
            {
                v->first.setParameters (1500.0f, 1.5f, c.secondMode, 0.5f);
                v->second.setParameters (600.0f, 0.2f, c.firstMode, 1.2f);
            }
        }

        paired->follow (c);
        FilterModule* const two[2] = { &paired->first, &paired->second };
        FilterModule::processGroup (two, 2);

        inTurn->follow (c);
        inTurn->first.process();
        inTurn->second.process();

        ASSERT_TRUE (sameBlock (paired->first.getSignal(), inTurn->first.getSignal())) << "first, block " << b;
        ASSERT_TRUE (sameBlock (paired->second.getSignal(), inTurn->second.getSignal())) << "second, block " << b;
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (paired->first.getCutoffAt (i), inTurn->first.getCutoffAt (i));
    }
    EXPECT_EQ (paired->second.getCurrentCutoff(), inTurn->second.getCurrentCutoff());
    EXPECT_EQ (paired->second.getSmoothedGain(), inTurn->second.getSmoothedGain());
}

INSTANTIATE_TEST_SUITE_P (
    Routings, FilterModulePair,
    ::testing::Values (PairCase { "ParallelLowPasses", 0, 0, false, false, true, true, false, 0.5f },
                       PairCase { "ParallelBandAndNotch", 1, 3, false, false, true, true, false, 2.0f },
                       PairCase { "ParallelHighAndLow", 2, 0, false, false, true, true, false, 0.9f },
                       PairCase { "SecondFollowsTheFirst", 0, 1, false, false, true, true, true, 0.4f },
                       PairCase { "InSeries", 2, 3, true, false, true, true, false, 0.6f },
                       PairCase { "SecondModulatedByTheFirst", 0, 0, false, true, true, true, false, 0.6f },
                       PairCase { "FirstWithoutAudio", 0, 0, false, false, false, true, true, 0.6f },
                       PairCase { "SecondSwitchedOff", 0, 0, false, false, true, false, false, 0.6f }),
    [] (const ::testing::TestParamInfo<PairCase>& testCase) { return std::string (testCase.param.name); });

TEST (FilterModulePair, OneModuleGivenTwiceRunsOnce)
{
    Sources sources;
    const PairCase c { "Same", 0, 0, false, false, true, true, false, 0.5f };
    Voice a (c, sources), b (c, sources);
    for (int block = 0; block < 10; ++block)
    {
        sources.next();
        FilterModule* const twice[2] = { &a.first, &a.first };
        FilterModule::processGroup (twice, 2);
        b.first.process();
        ASSERT_TRUE (sameBlock (a.first.getSignal(), b.first.getSignal())) << block;
    }
}

// Groups with a module given again further on, or a place left empty, run each module once, at
// its first place, in whatever order its places lie in memory.
TEST (FilterModulePair, RepeatedAndMissingPlacesInAGroupRunEachModuleOnce)
{
    const PairCase c { "Parallel", 1, 2, false, false, true, true, false, 0.5f };
    const int layouts[][4] = { { 0, 1, 0, -2 }, { 1, -1, 0, 1 }, { 1, 0, -2, -2 }, { -1, 0, -1, 1 } }; // -1 empty, -2 none
    for (const auto& layout : layouts)
    {
        Sources sources;
        Voice together (c, sources), inTurn (c, sources);
        for (int block = 0; block < 10; ++block)
        {
            sources.next();
            FilterModule* group[4];
            int count = 0;
            bool ran[2] = { false, false };
            for (int place : layout)
            {
                if (place == -2)
                    break;
                group[count++] = place < 0 ? nullptr : (place == 0 ? &together.first : &together.second);
                if (place >= 0 && ! ran[place])
                {
                    ran[place] = true;
                    (place == 0 ? inTurn.first : inTurn.second).process();
                }
            }
            FilterModule::processGroup (group, count);
            ASSERT_TRUE (sameBlock (together.first.getSignal(), inTurn.first.getSignal())) << block;
            ASSERT_TRUE (sameBlock (together.second.getSignal(), inTurn.second.getSignal())) << block;
        }
    }
}

// A group whose modules are switched off and on between blocks (one given twice, in places on
// both sides of the other) runs each module as running it alone in its first place does: one
// switched off is silent from its first block off, and one switched on again sounds as alone.
TEST (FilterModulePair, ModulesSwitchedOffAndOnInAGroupRunAsInTurn)
{
    const PairCase c { "Series", 0, 2, true, false, true, true, false, 0.5f };
    struct Switch
    {
        int block;
        bool first, second;
    };
    const Switch switches[] = { { 3, true, false }, { 6, true, true }, { 8, false, true }, { 11, false, false }, { 13, true, true } };
    Sources sources;
    Voice together (c, sources), inTurn (c, sources);
    int next = 0;
    for (int block = 0; block < 16; ++block)
    {
        if (next < (int) std::size (switches) && switches[next].block == block)
        {
            for (Voice* v : { &together, &inTurn })
            {
                v->first.setActive (switches[next].first ? 1 : 0);
                v->second.setActive (switches[next].second ? 1 : 0);
            }
            ++next;
        }
        sources.next();
        FilterModule* const group[3] = { &together.first, &together.second, &together.first };
        FilterModule::processGroup (group, 3);
        inTurn.first.process();
        inTurn.second.process();
        ASSERT_TRUE (sameBlock (together.first.getSignal(), inTurn.first.getSignal())) << block;
        ASSERT_TRUE (sameBlock (together.second.getSignal(), inTurn.second.getSignal())) << block;
        if (! inTurn.second.isActive())
        {
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ (together.second.getSignal()[i], 0.0f) << block;
        }
    }
}
