#include "dsp/OscillatorModule.h"
#include "dsp/VectorWidth.h"
#include "dsp/VoiceModuleTestSupport.h"

#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace voicetest;

/*  A voice's three oscillators rendered together must give, bit for bit, what three renders
    one after the other give: whatever waves they mix, however their pitch moves, and
    whether or not one reads another's output.
*/
namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = OscillatorModule::kBlockSize;
    constexpr uint32_t kKeyPitch = 1, kKeyFm = 2, kKeyWidth = 3, kKeySync = 4;

    enum class Link { none, fmFromFirst, fmFromThird, syncFromFirst, fmOnLast };

    struct VoiceCase
    {
        const char* name;
        float shapes[3];     // the wave setting of each oscillator
        bool movingPitch;    // a per-sample pitch source, sweeping wide
        bool movingWidth;    // a per-sample width source
        Link link;
        bool secondIdle;     // oscillator 2 switched off for a stretch
        bool firstUnread;    // nothing reads oscillator 1's signal
    };

    std::ostream& operator<< (std::ostream& os, const VoiceCase& c) { return os << c.name; }

    /** A source into one oscillator's port at an amount, as a voice connects it. */
    void connectInto (OscillatorModule& osc, int port, const OutputPort& source, uint32_t key, float amount)
    {
        ASSERT_EQ (osc.connect (port, &source, key, 2, 0), 0);
        osc.setConnectionAmount (key, port, amount);
    }

    /** A block of the feed's samples, read per sample. */
    void feedMoving (TestSource& source, SineFeed& feed)
    {
        feed.next (source, kBlock);
        source.port.rate = ports::ratePerSample;
    }

    /** One value for the block, read per block. */
    void feedSteady (TestSource& source, float value)
    {
        source.fill (value);
        source.port.rate = ports::ratePerBlock;
    }

    /** Three modules as one voice holds them, with their sources. */
    struct Voice
    {
        explicit Voice (const VoiceCase& c) : setup (c)
        {
            const float hz[3] = { 261.62f, 392.1f, 130.8f };
            for (int k = 0; k < 3; ++k)
            {
                osc[k].prepare (kRate, 512, k + 1);
                osc[k].setJitterSeed (1000u + (uint32_t) k * 77u);
                if (! (c.firstUnread && k == 0))
                    osc[k].acquireOutput (OscillatorModule::outputSignal);
                osc[k].setFrequency (hz[k]);
                osc[k].setWidth (0.3f + 0.2f * (float) k);
                osc[k].setShapeOffset (c.shapes[k]);
                osc[k].requestShapeUpdate();

                connect (k, OscillatorModule::portPitch, pitch[k].port, kKeyPitch, 12.0f);
                if (c.movingWidth)
                    connect (k, OscillatorModule::portWidth, width[k].port, kKeyWidth, 0.4f);
            }

            switch (c.link)
            {
                case Link::none: break;
                case Link::fmFromFirst:
                    connect (1, OscillatorModule::portFm, *osc[0].acquireOutput (OscillatorModule::outputSignal), kKeyFm, 0.3f);
                    break;
                case Link::fmFromThird: // oscillator 1 reads oscillator 3's previous block
                    connect (0, OscillatorModule::portFm, *osc[2].acquireOutput (OscillatorModule::outputSignal), kKeyFm, 0.3f);
                    break;
                case Link::syncFromFirst:
                    connect (2, OscillatorModule::portSync, *osc[0].acquireOutput (OscillatorModule::outputSync), kKeySync, 1.0f);
                    break;
                case Link::fmOnLast:
                    connect (2, OscillatorModule::portFm, *osc[1].acquireOutput (OscillatorModule::outputSignal), kKeyFm, 0.5f);
                    break;
            }
        }

        void connect (int k, int port, const OutputPort& source, uint32_t key, float amount)
        {
            connectInto (osc[k], port, source, key, amount);
        }

        /** Block b's sources, the same for every voice built from one case. */
        void feed (int b)
        {
            for (int k = 0; k < 3; ++k)
            {
                if (setup.movingPitch)
                    feedMoving (pitch[k], pitchFeed[k]);
                else
                    feedSteady (pitch[k], b < 40 ? 0.0f : 0.25f); // one step, then steady
                if (setup.movingWidth)
                    feedMoving (width[k], widthFeed[k]);
                const bool on = ! (setup.secondIdle && k == 1 && b >= 30 && b < 60);
                osc[k].setActive (on ? 1 : 0);
            }
        }

        const VoiceCase& setup;
        OscillatorModule osc[3];
        TestSource pitch[3], width[3];
        SineFeed pitchFeed[3] { { 3.0, 2.0, kRate }, { 0.7, 3.5, kRate }, { 5.0, 1.0, kRate } };
        SineFeed widthFeed[3] { { 2.0, 1.0, kRate }, { 1.1, 1.0, kRate }, { 0.4, 1.0, kRate } };
    };

    class OscillatorVoiceTest : public ::testing::TestWithParam<VoiceCase> {};
}

namespace
{
    const VoiceCase kCases[] = {
        { "sawPwmSine", { 0.0f, 0.3333f, 1.0f }, false, false, Link::none, false, false },
        { "mixedWavesMoving", { 0.2f, 0.5f, 0.8f }, true, true, Link::none, false, false },
        { "triangleEverywhere", { 0.6666f, 0.6666f, 0.6666f }, true, false, Link::none, false, false },
        { "fmFromFirst", { 0.0f, 1.0f, 0.3333f }, true, false, Link::fmFromFirst, false, false },
        { "fmFromThird", { 1.0f, 0.0f, 0.5f }, false, true, Link::fmFromThird, false, false },
        { "syncFromFirst", { 0.3333f, 0.0f, 1.0f }, true, true, Link::syncFromFirst, false, false },
        { "fmOnLast", { 0.4f, 0.0f, 0.9f }, false, false, Link::fmOnLast, false, false },
        { "secondIdleAWhile", { 0.0f, 0.5f, 1.0f }, true, true, Link::none, true, false },
        { "firstUnread", { 0.1f, 0.7f, 0.3f }, true, false, Link::none, false, true }
    };
}

namespace
{
    void expectTogetherEqualsOneAfterTheOther (const VoiceCase& c)
    {
        auto together = std::make_unique<Voice> (c);
        auto single = std::make_unique<Voice> (c);

        double level = 0.0;
        for (int b = 0; b < 120; ++b)
        {
            together->feed (b);
            single->feed (b);
            OscillatorModule::renderVoice (together->osc[0], together->osc[1], together->osc[2]);
            for (auto& m : single->osc)
                m.render();

            for (int k = 0; k < 3; ++k)
            {
                const float* a = together->osc[k].getSignal();
                const float* e = single->osc[k].getSignal();
                ASSERT_EQ (std::memcmp (a, e, sizeof (float) * kBlock), 0) << "oscillator " << k + 1 << ", block " << b;
                ASSERT_EQ (std::memcmp (together->osc[k].getSyncMarks(), single->osc[k].getSyncMarks(),
                                        sizeof (int32_t) * kBlock), 0)
                    << "oscillator " << k + 1 << ", block " << b;
                for (int i = 0; i < kBlock; ++i)
                    level += std::fabs ((double) a[i]);
            }
        }
        EXPECT_GT (level, 1.0); // the voice sounds: the comparison is not of silence
    }
}

TEST_P (OscillatorVoiceTest, TogetherEqualsOneAfterTheOther)
{
    // Every vector width this processor has, the widest (the one in use) last.
    using vectorwidth::Width;
    testwidths::atEveryWidth ([&] (Width) {
        expectTogetherEqualsOneAfterTheOther (GetParam());
    });
}

INSTANTIATE_TEST_SUITE_P (Cases, OscillatorVoiceTest, ::testing::ValuesIn (kCases),
                          [] (const ::testing::TestParamInfo<VoiceCase>& testCase) { return std::string (testCase.param.name); });

/*  Voices rendered together (as the engine renders a group of voices) must give what each
    voice alone gives: voices whose oscillators read one another among them, voices nobody
    hears among heard ones, and groups of every size up to the most.
*/
namespace
{
    constexpr int kMostVoices = OscillatorModule::maxVoicesTogether + 2; // more than go together

    struct VoiceGroup
    {
        const char* name;
        int voices;
        int cases[kMostVoices]; // indices into kCases
        unsigned unheard[kMostVoices]; // bit k: nobody hears oscillator k + 1
    };

    const VoiceGroup kGroups[] = {
        { "fourOrdinary", 4, { 0, 1, 2, 7 }, { 0, 0, 0, 0 } },
        { "twoMoving", 2, { 1, 2, 0, 0 }, { 0, 0, 0, 0 } },
        { "threeWithALinkedOne", 3, { 0, 3, 1, 0 }, { 0, 0, 0, 0 } },
        { "linkedAmongOrdinary", 4, { 4, 0, 5, 6 }, { 0, 0, 0, 0 } },
        { "unheardAmongHeard", 4, { 0, 1, 8, 2 }, { 0, 7, 0, 7 } },
        { "partlyHeardVoices", 4, { 1, 0, 7, 5 }, { 2, 5, 1, 4 } },
        { "allUnheard", 3, { 1, 2, 0, 0 }, { 7, 7, 7, 0 } },
        { "oneAlone", 1, { 1, 0, 0, 0 }, { 0, 0, 0, 0 } },
        { "sixInTwoGoes", 6, { 0, 1, 2, 7, 3, 8 }, { 0, 0, 5, 0, 0, 7 } },
    };

    void expectGroupEqualsEachAlone (const VoiceGroup& g)
    {
        std::unique_ptr<Voice> together[kMostVoices], single[kMostVoices];
        OscillatorModule* modules[3 * kMostVoices];
        for (int v = 0; v < g.voices; ++v)
        {
            together[v] = std::make_unique<Voice> (kCases[g.cases[v]]);
            single[v] = std::make_unique<Voice> (kCases[g.cases[v]]);
            for (int k = 0; k < 3; ++k)
            {
                const bool heard = (g.unheard[v] & (1u << k)) == 0;
                together[v]->osc[k].setHeard (heard);
                single[v]->osc[k].setHeard (heard);
                modules[3 * v + k] = &together[v]->osc[k];
            }
        }

        double level = 0.0;
        for (int b = 0; b < 90; ++b)
        {
            for (int v = 0; v < g.voices; ++v)
            {
                together[v]->feed (b);
                single[v]->feed (b);
            }
            OscillatorModule::renderVoices (modules, g.voices);
            for (int v = 0; v < g.voices; ++v)
                for (auto& m : single[v]->osc)
                    m.render();

            for (int v = 0; v < g.voices; ++v)
                for (int k = 0; k < 3; ++k)
                {
                    const float* a = together[v]->osc[k].getSignal();
                    const float* e = single[v]->osc[k].getSignal();
                    ASSERT_EQ (std::memcmp (a, e, sizeof (float) * kBlock), 0)
                        << "voice " << v << ", oscillator " << k + 1 << ", block " << b;
                    ASSERT_EQ (std::memcmp (together[v]->osc[k].getSyncMarks(), single[v]->osc[k].getSyncMarks(),
                                            sizeof (int32_t) * kBlock), 0)
                        << "voice " << v << ", oscillator " << k + 1 << ", block " << b;
                    ASSERT_EQ (together[v]->osc[k].getCurrentFrequency(), single[v]->osc[k].getCurrentFrequency());
                    for (int i = 0; i < kBlock; ++i)
                        level += std::fabs ((double) a[i]);
                }
        }
        EXPECT_GT (level, 1.0);
    }
}

TEST (OscillatorVoices, GroupsOfVoicesTogetherEqualEachVoiceAlone)
{
    using vectorwidth::Width;
    testwidths::atEveryWidth ([&] (Width) {
        for (const VoiceGroup& g : kGroups)
        {
            SCOPED_TRACE (g.name);
            expectGroupEqualsEachAlone (g);
        }
    });
}

/*  A voice nobody hears makes only the first sample of each oscillator's signal, yet keeps
    every state moving: that first sample, the width and the frequency must be those of the
    same voice heard, block after block, and once it is heard again its blocks must be the
    heard voice's, bit for bit. The cases move the pitch per sample and per block, the width
    per sample and by gliding to a new target that it reaches within a block, with audio-rate
    FM and without, and wake the voice at different blocks.
*/
namespace
{
    struct UnheardCase
    {
        const char* name;
        bool movingPitch;   // a per-sample pitch source (else one value a block, stepping once)
        bool movingWidth;   // a per-sample width source (else none)
        bool fm;            // a per-sample FM source
        bool widthGlide;    // the width target moves a little, and is reached within a block
        int wakeAt;         // the block the voice is heard from (past the end: never)
        bool sines = false; // the sine alone, triangle into sine and the saw alone (else squares)
    };

    std::ostream& operator<< (std::ostream& os, const UnheardCase& c) { return os << c.name; }

    /** Three oscillators with their own sources, the same for every trio built from one case. */
    struct Trio
    {
        explicit Trio (const UnheardCase& c) : setup (c)
        {
            const float hz[3] = { 220.5f, 330.2f, 97.3f };
            const float squares[3] = { 0.3333f, 0.2f, 0.5f }; // the square alone, saw into square, square into triangle
            const float sines[3] = { 1.0f, 0.8f, 0.0f };      // the sine alone, triangle into sine, the saw alone
            const float* const shapes = c.sines ? sines : squares;
            for (int k = 0; k < 3; ++k)
            {
                osc[k].prepare (kRate, 512, k + 1);
                osc[k].setJitterSeed (500u + (uint32_t) k * 31u);
                osc[k].acquireOutput (OscillatorModule::outputSignal);
                osc[k].setFrequency (hz[k]);
                osc[k].setWidth (0.25f + 0.2f * (float) k);
                osc[k].setShapeOffset (shapes[k]);
                osc[k].requestShapeUpdate();
                connect (k, OscillatorModule::portPitch, pitch[k].port, kKeyPitch, 12.0f);
                if (c.movingWidth)
                    connect (k, OscillatorModule::portWidth, width[k].port, kKeyWidth, 0.3f);
                if (c.fm)
                    connect (k, OscillatorModule::portFm, fm[k].port, kKeyFm, 0.2f);
            }
        }

        void connect (int k, int port, const OutputPort& source, uint32_t key, float amount)
        {
            connectInto (osc[k], port, source, key, amount);
        }

        void feed (int b)
        {
            for (int k = 0; k < 3; ++k)
            {
                if (setup.movingPitch)
                    feedMoving (pitch[k], pitchFeed[k]);
                else
                    feedSteady (pitch[k], b < 30 ? 0.0f : 0.5f);
                if (setup.movingWidth)
                    feedMoving (width[k], widthFeed[k]);
                if (setup.fm)
                    feedMoving (fm[k], fmFeed[k]);
                if (setup.widthGlide && b == 12)
                    osc[k].setWidth (0.25f + 0.2f * (float) k + 0.0006f);
                osc[k].setActive (1);
            }
        }

        const UnheardCase& setup;
        OscillatorModule osc[3];
        TestSource pitch[3], width[3], fm[3];
        SineFeed pitchFeed[3] { { 2.0, 3.0, kRate }, { 0.9, 2.0, kRate }, { 4.0, 1.5, kRate } };
        SineFeed widthFeed[3] { { 3.0, 1.0, kRate }, { 1.3, 1.0, kRate }, { 0.5, 1.0, kRate } };
        SineFeed fmFeed[3] { { 150.0, 1.0, kRate }, { 71.0, 1.0, kRate }, { 33.0, 1.0, kRate } };
    };

    const UnheardCase kUnheardCases[] = {
        { "steady", false, false, false, false, 50 },
        { "pitchPerSample", true, false, false, false, 37 },
        { "widthPerSample", false, true, false, false, 45 },
        { "widthGlidesAndSettles", false, false, false, true, 16 },
        { "widthGlidesWithPerSampleWidth", false, true, false, true, 14 },
        { "fm", false, false, true, false, 41 },
        { "fmWidthAndPitchPerSample", true, true, true, false, 29 },
        { "everythingNeverHeard", true, true, true, true, 1000 },
        { "heardFromTheStart", true, true, true, true, 0 },
        { "sinesSteady", false, false, false, false, 33, true },
        { "sinesFmAndPitchPerSample", true, false, true, false, 52, true },
    };

    class OscillatorUnheardTest : public ::testing::TestWithParam<UnheardCase> {};

    void expectUnheardKeepsTheHeardState (const UnheardCase& c, bool together)
    {
        auto heard = std::make_unique<Trio> (c);
        auto quiet = std::make_unique<Trio> (c);
        double level = 0.0;
        for (int b = 0; b < 70; ++b)
        {
            const bool isHeard = b >= c.wakeAt;
            heard->feed (b);
            quiet->feed (b);
            for (auto& m : quiet->osc)
                m.setHeard (isHeard);
            for (Trio* t : { heard.get(), quiet.get() })
            {
                if (together)
                    OscillatorModule::renderVoice (t->osc[0], t->osc[1], t->osc[2]);
                else
                    for (auto& m : t->osc)
                        m.render();
            }

            for (int k = 0; k < 3; ++k)
            {
                OscillatorModule& e = heard->osc[k];
                OscillatorModule& a = quiet->osc[k];
                const int compared = isHeard ? kBlock : 1;
                ASSERT_EQ (std::memcmp (a.getSignal(), e.getSignal(), sizeof (float) * (size_t) compared), 0)
                    << "oscillator " << k + 1 << ", block " << b;
                ASSERT_EQ (a.getSmoothedWidth(), e.getSmoothedWidth()) << "oscillator " << k + 1 << ", block " << b;
                ASSERT_EQ (a.getCurrentFrequency(), e.getCurrentFrequency()) << "oscillator " << k + 1 << ", block " << b;
                ASSERT_EQ (a.getOscillatorWidth(), e.getOscillatorWidth()) << "oscillator " << k + 1 << ", block " << b;
                level += std::fabs ((double) a.getSignal()[0]);
            }
        }
        EXPECT_GT (level, 1.0);
    }
}

TEST_P (OscillatorUnheardTest, UnheardBlocksKeepTheHeardState)
{
    using vectorwidth::Width;
    testwidths::atEveryWidth ([&] (Width) {
        for (const bool together : { true, false })
        {
            SCOPED_TRACE (together ? "rendered together" : "rendered one by one");
            expectUnheardKeepsTheHeardState (GetParam(), together);
        }
    });
}

INSTANTIATE_TEST_SUITE_P (Cases, OscillatorUnheardTest, ::testing::ValuesIn (kUnheardCases),
                          [] (const ::testing::TestParamInfo<UnheardCase>& testCase) { return std::string (testCase.param.name); });

/*  Whether one oscillator reads another of its voice decides whether they render side by side:
    links made and taken away between blocks must take effect at the next block.
*/
TEST (OscillatorVoices, LinksMadeAndRemovedBetweenBlocksTakeEffectAtOnce)
{
    struct Step { int block; int reader; int source; bool link; };
    const Step steps[] = {
        { 10, 1, 0, true }, { 25, 1, 0, false }, { 30, 2, 1, true }, { 45, 2, 0, true },
        { 55, 2, 1, false }, { 65, 2, 0, false }, { 70, 2, 0, true },
    };
    using vectorwidth::Width;
    testwidths::atEveryWidth ([&] (Width) {
        auto together = std::make_unique<Voice> (kCases[0]);
        auto single = std::make_unique<Voice> (kCases[0]);
        for (int b = 0; b < 80; ++b)
        {
            for (const Step& s : steps)
            {
                if (s.block != b)
                    continue;
                const uint32_t key = 40u + (uint32_t) s.source;
                for (Voice* v : { together.get(), single.get() })
                {
                    if (s.link)
                        v->connect (s.reader, OscillatorModule::portFm, *v->osc[s.source].acquireOutput (OscillatorModule::outputSignal), key, 0.4f);
                    else
                        v->osc[s.reader].removeConnection (OscillatorModule::portFm, key);
                }
            }
            together->feed (b);
            single->feed (b);
            OscillatorModule::renderVoice (together->osc[0], together->osc[1], together->osc[2]);
            for (auto& m : single->osc)
                m.render();
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ (std::memcmp (together->osc[k].getSignal(), single->osc[k].getSignal(), sizeof (float) * kBlock), 0)
                    << "oscillator " << k + 1 << ", block " << b;
        }
    });
}
