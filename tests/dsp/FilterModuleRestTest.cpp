#include "dsp/FilterModule.h"
#include "dsp/VoiceModuleTestSupport.h"
#include "engine/ports/SilentWork.h"
#include "engine/ports/SoundLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace voicetest;

// A voice's two filters that nobody hears may skip their filters on silence: every output
// sample, every recorded cutoff and every smoothed value must be what filtering the silence
// gives, through the silence and, to the last bit, after the voice wakes up again. (While
// nobody hears it, a zero of the output may have the other sign, as a resting filter's may.)
namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = soundlimits::kEngineBlock;

    enum class Silence { positiveZeros, negativeZeros, mixedZeros, notANumber };
    enum class Cutoff { held, perSample, gliding };

    struct RestCase
    {
        const char* name;
        Silence silence;
        Cutoff cutoff;
        float gain, laterGain; // laterGain from block 20 on (gliding there)
        float resonance;
        int mode;
        bool soundFirst;   // a few blocks of sound before the silence
        bool secondFollows;
    };

    void PrintTo (const RestCase& c, std::ostream* os) { *os << c.name; }

    struct Sources
    {
        TestSource audio { ports::ratePerSample }, lfo { ports::ratePerSample }, wheel { ports::ratePerBlock, 0.0f };
        SineFeed feed { 440.0, 0.6, kRate };
        int block = 0;

        void next (const RestCase& c, bool sound)
        {
            if (sound)
            {
                feed.next (audio, kBlock);
            }
            else
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    switch (c.silence)
                    {
                        case Silence::positiveZeros: audio.block[i] = 0.0f; break;
                        case Silence::negativeZeros: audio.block[i] = -0.0f; break;
                        case Silence::mixedZeros:    audio.block[i] = (i + block) % 3 == 0 ? -0.0f : 0.0f; break;
                        case Silence::notANumber:
                            audio.block[i] = i == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.0f;
                            break;
                    }
                }
            }
            for (int i = 0; i < kBlock; ++i)
                lfo.block[i] = c.cutoff == Cutoff::perSample ? (float) std::sin (0.003 * (block * kBlock + i)) : 0.25f;
            wheel.fill (c.cutoff == Cutoff::gliding ? (float) (block / 4 % 5) * 0.3f : 0.0f);
            ++block;
        }
    };

    struct Voice
    {
        FilterModule first, second;

        Voice (const RestCase& c, Sources& s)
        {
            for (auto* f : { &first, &second })
            {
                f->prepare (kRate, kBlock);
                f->acquireOutput();
                f->connect (FilterModule::portAudio, &s.audio.port, 19, 0, 0);
                f->setConnectionAmount (19, FilterModule::portAudio, 1.0f);
                f->connect (FilterModule::portCutoff, &s.lfo.port, 27, 2, 0);
                f->setConnectionAmount (27, FilterModule::portCutoff, 12.0f);
                f->connect (FilterModule::portCutoff, &s.wheel.port, 28, 2, 0);
                f->setConnectionAmount (28, FilterModule::portCutoff, 10.0f);
            }
            setGain (c, c.gain);
            second.setFollowing (c.secondFollows ? 1 : 0);
            first.setActive (1);
            second.setActive (1);
        }

        void setGain (const RestCase& c, float gain)
        {
            first.setParameters (900.0f, c.resonance, c.mode, gain);
            second.setParameters (2500.0f, 1.0f - c.resonance, 3 - c.mode, gain);
        }

        void render (const RestCase& c, bool heard)
        {
            first.setHeard (heard);
            second.setHeard (heard);
            if (c.secondFollows)
                second.followCutoffs (first, 700.0, kBlock);
            FilterModule* const two[2] = { &first, &second };
            FilterModule::processGroup (two, 2);
        }
    };

    bool sameBits (const float* a, const float* b) { return std::memcmp (a, b, sizeof (float) * kBlock) == 0; }

    void expectSame (const FilterModule& resting, const FilterModule& filtering, bool heard, const char* which, int block)
    {
        if (heard)
        {
            ASSERT_TRUE (sameBits (resting.getSignal(), filtering.getSignal())) << which << ", block " << block;
        }
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (resting.getSignal()[i], filtering.getSignal()[i]) << which << ", block " << block << ", sample " << i;
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (resting.getCutoffAt (i), filtering.getCutoffAt (i)) << which << ", block " << block;
        ASSERT_EQ (resting.getCurrentCutoff(), filtering.getCurrentCutoff()) << which << ", block " << block;
        ASSERT_EQ (resting.getCurrentResonance(), filtering.getCurrentResonance()) << which << ", block " << block;
        ASSERT_EQ (resting.getSmoothedGain(), filtering.getSmoothedGain()) << which << ", block " << block;
    }

    /** The skipping switch as it was before the test. */
    struct SkippingKept
    {
        const bool was = silentwork::skipping();
        ~SkippingKept() { silentwork::setSkipping (was); }
    };

    class FilterModuleRest : public ::testing::TestWithParam<RestCase> {};
}

TEST_P (FilterModuleRest, SkippingTheFilterOnSilenceGivesWhatFilteringGives)
{
    const RestCase c = GetParam();
    const SkippingKept kept;
    Sources sources;
    auto resting = std::make_unique<Voice> (c, sources);
    auto filtering = std::make_unique<Voice> (c, sources);

    const int soundBlocks = c.soundFirst ? 6 : 0, silentBlocks = 400, wakeBlocks = 12;
    for (int b = 0; b < soundBlocks + silentBlocks + wakeBlocks; ++b)
    {
        const bool sound = b < soundBlocks || b >= soundBlocks + silentBlocks;
        sources.next (c, sound);
        if (b == 20)
        {
            resting->setGain (c, c.laterGain);
            filtering->setGain (c, c.laterGain);
        }
        silentwork::setSkipping (true);
        resting->render (c, sound);
        silentwork::setSkipping (false);
        filtering->render (c, sound);

        expectSame (resting->first, filtering->first, sound, "first", b);
        expectSame (resting->second, filtering->second, sound, "second", b);
    }
}

INSTANTIATE_TEST_SUITE_P (
    SilencesGainsAndCutoffs, FilterModuleRest,
    ::testing::Values (RestCase { "PositiveZerosHeldCutoff", Silence::positiveZeros, Cutoff::held, 1.0f, 1.0f, 0.3f, 0, false, false },
                       RestCase { "PositiveZerosGlidingCutoffAfterSound", Silence::positiveZeros, Cutoff::gliding, 0.8f, 0.8f, 0.5f, 0, true, true },
                       RestCase { "PositiveZerosMovingCutoff", Silence::positiveZeros, Cutoff::perSample, 1.0f, 1.0f, 0.9f, 1, true, false },
                       RestCase { "PositiveZerosNegativeGain", Silence::positiveZeros, Cutoff::gliding, -0.7f, -0.7f, 0.2f, 2, false, true },
                       RestCase { "PositiveZerosGainOfZero", Silence::positiveZeros, Cutoff::held, 0.0f, 0.0f, 0.4f, 3, true, false },
                       RestCase { "PositiveZerosGainGlidesBelowZero", Silence::positiveZeros, Cutoff::perSample, 1.0f, -0.5f, 0.6f, 0, true, true },
                       RestCase { "PositiveZerosGainGlidesUp", Silence::positiveZeros, Cutoff::gliding, -0.3f, 1.2f, 0.7f, 1, false, false },
                       RestCase { "NegativeZeros", Silence::negativeZeros, Cutoff::gliding, 1.0f, 1.0f, 0.3f, 0, true, true },
                       RestCase { "NegativeZerosNegativeGain", Silence::negativeZeros, Cutoff::held, -1.0f, -1.0f, 0.5f, 2, false, false },
                       RestCase { "ZerosOfBothSigns", Silence::mixedZeros, Cutoff::perSample, 0.9f, 0.9f, 0.8f, 3, true, false },
                       RestCase { "ANumberThatIsNotOne", Silence::notANumber, Cutoff::gliding, 1.0f, 1.0f, 0.3f, 0, false, true },
                       RestCase { "ANumberThatIsNotOneAfterSound", Silence::notANumber, Cutoff::perSample, 0.5f, 0.5f, 0.6f, 2, true, false },
                       RestCase { "ANumberThatIsNotOneNegativeGain", Silence::notANumber, Cutoff::held, -0.6f, -0.6f, 0.3f, 1, false, false }),
    [] (const ::testing::TestParamInfo<RestCase>& testCase) { return std::string (testCase.param.name); });

// The mix of one to three sources is told to be +0 in every sample while it is made: one
// sample that is not (a -0, a tiny value, a NaN, in the block's first fours or in the samples
// after them) must keep the filter's block from resting on the mix as it stands.
namespace
{
    enum class Odd { none, negativeZeroFirst, tinyInFours, tinyLast, notANumberLast, notANumberInFours };

    struct MixCase
    {
        const char* name;
        int sources;
        int blockSize;
        Odd odd;
    };

    void PrintTo (const MixCase& c, std::ostream* os) { *os << c.name; }

    class FilterModuleRestMix : public ::testing::TestWithParam<MixCase> {};

    struct MixFilter
    {
        FilterModule filter;

        MixFilter (const MixCase& c, TestSource* const* audio)
        {
            filter.prepare (kRate, c.blockSize);
            filter.acquireOutput();
            const float amounts[] = { 1.0f, 0.5f, 0.25f };
            for (int s = 0; s < c.sources; ++s)
            {
                filter.connect (FilterModule::portAudio, &audio[s]->port, (uint32_t) (40 + s), 0, 0);
                filter.setConnectionAmount ((uint32_t) (40 + s), FilterModule::portAudio, amounts[s]);
            }
            filter.setParameters (1200.0f, 0.4f, 0, 1.0f);
            filter.setActive (1);
        }
    };
}

TEST_P (FilterModuleRestMix, AMixThatIsNotPositiveZeroInEverySampleIsNotTakenForOne)
{
    const MixCase c = GetParam();
    const SkippingKept kept;
    TestSource a { ports::ratePerSample }, b { ports::ratePerSample }, d { ports::ratePerSample };
    TestSource* const audio[] = { &a, &b, &d };
    SineFeed feed { 330.0, 0.5, kRate };
    auto restingOwner = std::make_unique<MixFilter> (c, audio);
    auto filteringOwner = std::make_unique<MixFilter> (c, audio);
    MixFilter& resting = *restingOwner;
    MixFilter& filtering = *filteringOwner;
    const int n = c.blockSize;

    for (int block = 0; block < 60; ++block)
    {
        const bool sound = block >= 50; // silence from the start, where the filter rests at once
        for (int s = 0; s < 3; ++s)
        {
            if (sound)
                feed.next (*audio[s], kBlock);
            else
                for (int i = 0; i < kBlock; ++i)
                    audio[s]->block[i] = 0.0f;
        }
        // The odd sample in the last connected source, every other silent block.
        if (! sound && block % 2 == 1)
        {
            float* x = audio[c.sources - 1]->block;
            switch (c.odd)
            {
                case Odd::none:              break;
                case Odd::negativeZeroFirst: x[0] = -0.0f; break;
                case Odd::tinyInFours:       x[n >= 4 ? 2 : 0] = 1.0e-30f; break;
                case Odd::tinyLast:          x[n - 1] = 3.0e-25f; break;
                case Odd::notANumberLast:    x[n - 1] = std::numeric_limits<float>::quiet_NaN(); break;
                case Odd::notANumberInFours: x[n >= 4 ? 1 : 0] = std::numeric_limits<float>::quiet_NaN(); break;
            }
        }
        silentwork::setSkipping (true);
        resting.filter.setHeard (sound);
        resting.filter.process();
        silentwork::setSkipping (false);
        filtering.filter.setHeard (sound);
        filtering.filter.process();

        const float* r = resting.filter.getSignal();
        const float* f = filtering.filter.getSignal();
        for (int i = 0; i < n; ++i)
        {
            if (sound)
                ASSERT_EQ (std::memcmp (r + i, f + i, sizeof (float)), 0) << "block " << block << ", sample " << i;
            else
                ASSERT_EQ (r[i], f[i]) << "block " << block << ", sample " << i;
        }
        ASSERT_EQ (resting.filter.getSmoothedGain(), filtering.filter.getSmoothedGain()) << "block " << block;
        ASSERT_EQ (resting.filter.getCurrentCutoff(), filtering.filter.getCurrentCutoff()) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (
    SourcesBlockSizesAndOddSamples, FilterModuleRestMix,
    ::testing::Values (MixCase { "OneSourcePositiveZeros", 1, kBlock, Odd::none },
                       MixCase { "ThreeSourcesPositiveZerosShortBlock", 3, 7, Odd::none },
                       MixCase { "OneSourceNegativeZero", 1, kBlock, Odd::negativeZeroFirst },
                       MixCase { "TwoSourcesTinyInTheFours", 2, kBlock, Odd::tinyInFours },
                       MixCase { "TwoSourcesTinyLastOfAnOddBlock", 2, 43, Odd::tinyLast },
                       MixCase { "ThreeSourcesNotANumberLast", 3, 42, Odd::notANumberLast },
                       MixCase { "OneSourceNotANumberInTheFours", 1, 16, Odd::notANumberInFours },
                       MixCase { "ThreeSourcesNotANumberInTheFours", 3, kBlock, Odd::notANumberInFours },
                       MixCase { "OneSourceNotANumberInABlockOfOne", 1, 1, Odd::notANumberLast },
                       MixCase { "TwoSourcesTinyInABlockOfThree", 2, 3, Odd::tinyLast }),
    [] (const ::testing::TestParamInfo<MixCase>& testCase) { return std::string (testCase.param.name); });
