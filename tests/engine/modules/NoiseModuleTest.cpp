/*
 * Tests the noise module's voices through its public calls: levels of the noise types, modulated
 * filters, read positions in the gradient segment, connections and odd arguments. The fixture
 * prepares one module with all voices on and keeps their output ports; a test then sets types or
 * connections, renders, and reads ports or getters, since changes are looked at after a render.
 * The last test renders the same voice sets at several vector widths, each in its own process, and
 * compares the sample bits and the final generator state with those of the plain width.
 */
#include "engine/modules/NoiseModule.h"
#include "ModuleTestSupport.h"
#include "dsp/VectorWidth.h"
#include "fingerprint/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace moduletest;

namespace
{
    struct NoiseFixture : ::testing::Test
    {
        std::unique_ptr<NoiseModule> noise = std::make_unique<NoiseModule>();
        const OutputPort* out[NoiseModule::kVoices] = {};

        void SetUp() override { prepare (kRate); }

        // Also called in the middle of tests to start over. The output ports are fetched again
        // each time, and getOutput marks a voice's output as in use, without which the module
        // would have nothing to render for.
        void prepare (float rate)
        {
            noise->prepare (rate, kBlock);
            noise->setOutputGain (1.5f);
            for (int v = 0; v < NoiseModule::kVoices; ++v)
            {
                out[v] = noise->getOutput (0, v);
                noise->setVoiceActive (v, 1);
            }
        }

        void setType (int code)
        {
            for (int v = 0; v < NoiseModule::kVoices; ++v)
                noise->setNoiseType (code, v);
        }

        // Renders as it measures, so each call moves the module on by `blocks` blocks; some tests
        // call it just for that. The squares are summed in double to keep thousands of small terms
        // accurate, and `blocks` must not be 0.
        double rms (int voice, int blocks)
        {
            double sum = 0.0;
            for (int b = 0; b < blocks; ++b)
            {
                noise->render();
                for (int s = 0; s < kBlock; ++s)
                    sum += (double) out[voice]->data[s] * out[voice]->data[s];
            }
            return std::sqrt (sum / (blocks * kBlock));
        }

        void expectReadersInside()
        {
            // The first two bounds keep voice v within one segment length of its own offset, v
            // blocks in. The third keeps the whole block it reads next inside the buffer of
            // history plus segment, which a start position alone would not show. A failing ASSERT
            // here leaves only this helper, and the calling test goes on.
            const int S = noise->getSegmentLength(), H = noise->getHistoryLength();
            for (int v = 0; v < NoiseModule::kVoices; ++v)
            {
                const int p = noise->getReadPosition (v);
                ASSERT_GE (p, v * kBlock) << "voice " << v;
                ASSERT_LT (p, v * kBlock + S) << "voice " << v;
                ASSERT_LE (p + kBlock, H + S) << "voice " << v;
            }
        }
    };
}

TEST_F (NoiseFixture, GeneratorStartsFromTheInstanceNumber)
{
    NoiseModule next;
    // Each new instance starts its generator 0.001 further on. This holds only while neither
    // module has rendered, because rendering draws from the generator.
    EXPECT_NEAR (next.getGeneratorState() - noise->getGeneratorState(), 0.001, 1e-12);
}

TEST_F (NoiseFixture, WhiteNoiseSoundsAfterTheFirstPrepare)
{
    // No type is set here, so this measures the noise a module plays by default. The upper bound
    // catches filters that run away, the lower one filters left without coefficients.
    const double level = rms (0, 200);
    EXPECT_GT (level, 0.1) << "coefficients must be computed on the first prepare";
    EXPECT_LT (level, 2.0);
    EXPECT_TRUE (allFinite (out[0]->data, kBlock));
    // Voices draw from the shared generator in turn, so their noise differs.
    EXPECT_NE (out[0]->data[0], out[1]->data[0]);
}

TEST_F (NoiseFixture, TypesHaveTheirLevelsAndNoneIsSilent)
{
    const double white = rms (0, 400);
    setType (NoiseModule::typePink);
    const double pink = rms (0, 400);
    setType (NoiseModule::typeNone);
    rms (0, 1000); // the filters ring out
    const double none = rms (0, 10);
    EXPECT_LT (none, 1e-6);
    EXPECT_GT (pink, 0.02);
    EXPECT_LT (pink, white) << "pink noise is a quarter of the filtered white";
}

TEST_F (NoiseFixture, CutoffModulationFollowsSemitonesAndStaysInRange)
{
    // The arguments are low-pass cutoff and resonance, then high-pass cutoff and resonance. With
    // an amount of 1, a source value of 12 is 12 semitones, one octave: 1000 x 2 = 2000 Hz.
    noise->setFilters (1000.0f, 0.707f, 10.0f, 0.707f);
    Source mod (12.0f, ports::ratePerBlock, ports::polarityBipolar);
    ASSERT_EQ (noise->connect (NoiseModule::inLowpassCutoff, &mod.port, 3, 0, 0, 2), 0);
    noise->setAmount (3, NoiseModule::inLowpassCutoff, 1.0f, 2);
    noise->render();
    EXPECT_NEAR (noise->getLowpassCutoff (2), 2000.0f, 0.01f);
    EXPECT_EQ (noise->getLowpassCutoff (1), 1000.0f) << "other voices keep theirs";
    mod.set (0.0f);
    noise->render();
    EXPECT_EQ (noise->getLowpassCutoff (2), 1000.0f);
    // Ten octaves up would be 1000 x 1024 = 1024000 Hz, so the cutoff stops at its upper limit of
    // 20000. Ten octaves down, about 0.98 Hz, stops at 20 in the same way.
    mod.set (120.0f);
    noise->render();
    EXPECT_EQ (noise->getLowpassCutoff (2), 20000.0f);
    mod.set (-120.0f);
    noise->render();
    EXPECT_EQ (noise->getLowpassCutoff (2), 20.0f);
    EXPECT_TRUE (allFinite (out[2]->data, kBlock));
}

TEST_F (NoiseFixture, UnipolarModulationSourcesAreMappedToBipolar)
{
    noise->setFilters (1000.0f, 0.707f, 10.0f, 0.707f);
    Source mod (0.5f, ports::ratePerBlock, ports::polarityUnipolar); // 2 x 0.5 - 1 = 0
    noise->connect (NoiseModule::inLowpassCutoff, &mod.port, 3, 1, 0, 0);
    noise->setAmount (3, NoiseModule::inLowpassCutoff, 12.0f, 0);
    // Had the 0.5 been used unmapped, 0.5 x 12 = 6 semitones would have moved the cutoff to about
    // 1414 Hz. The exact comparison also shows that a modulation of zero leaves the set value
    // untouched.
    noise->render();
    EXPECT_EQ (noise->getLowpassCutoff (0), 1000.0f);
}

TEST_F (NoiseFixture, SegmentGeometryAndReadOffsets)
{
    EXPECT_EQ (noise->getSegmentLength(), 44088);
    EXPECT_EQ (noise->getHistoryLength(), 748);
    setType (NoiseModule::typeGradient);
    for (int v = 0; v < NoiseModule::kVoices; ++v)
        EXPECT_EQ (noise->getReadPosition (v), v * kBlock);
    noise->render();
    ASSERT_EQ (noise->getStore().segmentsMade(), 1);

    // Voice v reads v blocks ahead of voice 0, and all voices wrap in the same block.
    const int start = noise->getReadPosition (0);
    for (int v = 0; v < NoiseModule::kVoices; ++v)
        EXPECT_EQ (noise->getReadPosition (v), v * kBlock + start);
    // Whole blocks left until voice 0 has used up the segment. One render fewer leaves every voice
    // at the last block of its range, and the next render takes them all back to their starting
    // offsets together. This works out because the distance left is a whole number of blocks.
    const int blocksToWrap = (44088 - start) / kBlock;
    for (int b = 0; b < blocksToWrap - 1; ++b)
        noise->render();
    for (int v = 0; v < NoiseModule::kVoices; ++v)
        EXPECT_EQ (noise->getReadPosition (v), v * kBlock + 44088 - kBlock);
    noise->render();
    for (int v = 0; v < NoiseModule::kVoices; ++v)
        EXPECT_EQ (noise->getReadPosition (v), v * kBlock);
}

TEST_F (NoiseFixture, GradientNoiseSoundsFromTheFirstBlocksAfterAStartASwitchOrANewRate)
{
    // Voice v reads v blocks ahead of voice 0 and the new segment begins 16 blocks into the
    // buffer, behind the (silent) history: voice 15 sounds from the second block, voice 0 from
    // the seventeenth.
    const auto firstSoundingBlock = [this] (int voice)
    {
        // Returns the zero-based number of the first block with a sound. The segment lies 16
        // blocks in, so voice 15 needs 16 - 15 = 1 silent block and voice 0 needs 16 - 0 = 16.
        for (int b = 0; b < 40; ++b)
        {
            noise->render();
            for (int s = 0; s < kBlock; ++s)
                if (out[voice]->data[s] != 0.0f)
                    return b;
        }
        // Forty blocks are well past the latest expected start, so -1 means the voice stayed
        // silent and makes the comparison fail.
        return -1;
    };

    setType (NoiseModule::typeGradient);
    EXPECT_EQ (firstSoundingBlock (15), 1) << "after prepare";
    EXPECT_EQ (noise->getStore().segmentsMade(), 1);

    // The search above has already moved the readers on, so voice 0 can only be timed after a
    // fresh start.
    prepare (kRate);
    setType (NoiseModule::typeGradient);
    EXPECT_EQ (firstSoundingBlock (0), 16) << "voice 0 after prepare";

    // A switch between Perlin and fractal noise makes a segment of the new kind at once.
    for (int code : { (int) NoiseModule::typeFractal, (int) NoiseModule::typeGradient, (int) NoiseModule::typeFractal })
    {
        for (int b = 0; b < 200; ++b)
            noise->render();
        // Read right before the switch, so the 200 blocks before it cannot add to the difference.
        // The type was gradient before the loop and the list alternates, so each pass is a real
        // change of kind.
        const int made = noise->getStore().segmentsMade();
        setType (code);
        noise->render();
        EXPECT_EQ (noise->getStore().segmentsMade(), made + 1) << "type " << code;
        EXPECT_EQ (noise->getStore().lastKind(), code == NoiseModule::typeFractal ? GradientNoiseStore::Kind::fractal
                                                                                   : GradientNoiseStore::Kind::gradient);
    }

    // A new rate: the first block lays the segment in again.
    noise->setSampleRate (48000.0f);
    noise->render();
    // The count begins again with the new rate: the three switches above had already taken it past
    // 1. The kind is still fractal, so the voices keep their types when the rate changes.
    EXPECT_EQ (noise->getStore().segmentsMade(), 1);
    EXPECT_EQ (noise->getStore().lastKind(), GradientNoiseStore::Kind::fractal);
}

TEST_F (NoiseFixture, ReadersStayInsideAfterARateDrop)
{
    prepare (96000.0f);
    for (int v = 0; v < NoiseModule::kVoices; ++v)
        noise->setNoiseType (v % 2 == 0 ? NoiseModule::typeGradient : NoiseModule::typeFractal, v);
    for (int b = 0; b < 2000; ++b) // deep into the long 96 kHz segment
        noise->render();
    noise->setSampleRate (44100.0f);
    EXPECT_EQ (noise->getSegmentLength(), 44088);
    // Checked before the next render: setSampleRate itself has to bring the readers back, because
    // positions far into the 96 kHz segment would lie beyond the end of the shorter one.
    expectReadersInside();
    for (int b = 0; b < 3000; ++b)
    {
        noise->render();
        if (b % 97 == 0)
            expectReadersInside();
        ASSERT_TRUE (allFinite (out[3]->data, kBlock));
    }
}

TEST_F (NoiseFixture, GradientAndFractalNoiseSoundBounded)
{
    for (int code : { (int) NoiseModule::typeGradient, (int) NoiseModule::typeFractal })
    {
        NoiseFixture::SetUp();
        setType (code);
        noise->setFilters (20000.0f, 0.707f, 20.0f, 0.707f);
        // The silent start hardly counts: voice 5 waits 16 - 5 = 11 blocks out of 3000. The
        // filters are opened wide above, so the level is close to that of the noise itself.
        const double level = rms (5, 3000);
        EXPECT_GT (level, 0.05) << "type " << code;
        EXPECT_LT (level, 3.0) << "type " << code;
    }
}

TEST_F (NoiseFixture, VoicesThatAreOffKeepTheirLastBlock)
{
    noise->render();
    // One sample stands for the block. A voice that is off is skipped and its port keeps old
    // samples; it is not cleared, so a reader must not take the data of such a voice for silence.
    const float kept = out[4]->data[7];
    noise->setVoiceActive (4, 0);
    noise->render();
    EXPECT_EQ (out[4]->data[7], kept);
    noise->setVoiceActive (4, 1);
    noise->render();
    EXPECT_NE (out[4]->data[7], kept);
}

// A voice's input is heard from the block after its first connection until its last one
// goes, however the connections come and go (two at once, one left after the other goes).
TEST_F (NoiseFixture, InputsAreHeardWhileConnected)
{
    struct Case
    {
        const char* name;
        int input;
        float amount;
        // A plain function pointer, which works because the lambdas below capture nothing and get
        // the fixture as an argument. It tells whether the voice shows the effect of the input
        // after the latest render.
        bool (*heard) (const NoiseFixture&, int voice);
    };
    const Case cases[] = {
        { "level", NoiseModule::inLevel, -1.0f, [] (const NoiseFixture& f, int v) { // 1 - 1: silent
              // The level counts as heard only if the whole block is exactly zero, since noise
              // that still sounds could cross zero in a single sample.
              for (int s = 0; s < kBlock; ++s)
                  if (f.out[v]->data[s] != 0.0f)
                      return false;
              return true;
          } },
        { "low-pass cutoff", NoiseModule::inLowpassCutoff, -12.0f,
          [] (const NoiseFixture& f, int v) { return f.noise->getLowpassCutoff (v) != 1000.0f; } },
        { "high-pass cutoff", NoiseModule::inHighpassCutoff, 12.0f,
          [] (const NoiseFixture& f, int v) { return f.noise->getHighpassCutoff (v) != 100.0f; } },
    };
    for (const auto& c : cases)
        for (int voice : { 0, 5 })
        {
            prepare (kRate);
            // The cutoff checks compare with exactly these 1000 and 100 Hz, so the values must
            // change together, here and after the second prepare. An amount of -12 takes the
            // low-pass to 500 Hz, and 12 takes the high-pass to 200 Hz.
            noise->setFilters (1000.0f, 0.707f, 100.0f, 0.707f);
            Source one (1.0f, ports::ratePerBlock, ports::polarityBipolar);
            const char* const name = c.name;
            auto expectHeard = [&] (bool heard, const char* when) {
                // Connections are judged after a render, so each step gets one before it is
                // checked. The second check looks at voice 1 for voice 0, and at voice 0
                // otherwise, to catch a connection stored for the wrong voice.
                noise->render();
                EXPECT_EQ (c.heard (*this, voice), heard) << name << ", voice " << voice << ": " << when;
                EXPECT_FALSE (c.heard (*this, voice == 0 ? 1 : 0)) << name << ", voice " << voice << ": " << when << " (another voice)";
            };
            expectHeard (false, "never connected");
            noise->connect (c.input, &one.port, 1, 0, 0, voice);
            noise->setAmount (1, c.input, c.amount, voice);
            expectHeard (true, "connected");
            // The second connection is made before the first goes, so the input never stands
            // empty. Amounts belong to a connection id: id 2 does not take over the amount of id 1
            // and adds nothing until it gets its own.
            noise->connect (c.input, &one.port, 2, 0, 0, voice);
            noise->disconnect (c.input, 1, voice);
            expectHeard (false, "the other connection, no amount");
            noise->setAmount (2, c.input, c.amount, voice);
            expectHeard (true, "the other connection");
            noise->disconnect (c.input, 2, voice);
            expectHeard (false, "disconnected");
            noise->connect (c.input, &one.port, 3, 0, 0, voice);
            noise->setAmount (3, c.input, c.amount, voice);
            expectHeard (true, "connected again");
            // Connection 3 and its amount still stand here, so silence afterwards shows that
            // prepare ends the effect of old connections. The next pass depends on this too, as it
            // reuses the module with a new Source.
            prepare (kRate);
            noise->setFilters (1000.0f, 0.707f, 100.0f, 0.707f);
            expectHeard (false, "prepared again");
        }
}

TEST_F (NoiseFixture, UnusedModuleClearsOnceAndBadIdsChangeNothing)
{
    noise->render();
    // With no output in use the module has no work left, and the next render leaves zeros in the
    // ports. That differs from switching a voice off, which keeps its last block.
    for (int v = 0; v < NoiseModule::kVoices; ++v)
        noise->releaseOutput (v);
    noise->render();
    EXPECT_EQ (out[0]->data[0], 0.0f);
    EXPECT_EQ (noise->getOutput (1, 0), nullptr);
    EXPECT_EQ (noise->getOutput (0, 16), nullptr);
    EXPECT_EQ (noise->getOutput (0, -1), nullptr);
    Source s;
    // An unknown input or voice is ignored and still returns 0, so a caller cannot take 0 as proof
    // that a connection was made.
    EXPECT_EQ (noise->connect (7, &s.port, 1, 0, 0, 0), 0);
    EXPECT_EQ (noise->connect (3, &s.port, 1, 0, 0, 16), 0);
    noise->setNoiseType (12, 0);
    noise->setNoiseType (9, 99);
    noise->setFilters (std::nanf (""), -1.0f, 1e9f, 0.0f);
    // Takes one output up again, so that the render below really runs with the odd filter values
    // instead of leaving an unused module idle.
    noise->getOutput (0, 0);
    noise->render();
    EXPECT_TRUE (allFinite (out[0]->data, kBlock));
}

TEST (NoiseModule, SixteenthConnectReportsFull)
{
    NoiseModule noise;
    noise.prepare (kRate, kBlock);
    Source s;
    // Ids 0 to 14 fill fifteen places and return 0; the sixteenth connect to the same input and
    // voice returns 1. The rate input then accepts id 15, so an id need only be unique within its
    // own list.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (noise.connect (NoiseModule::inLevel, &s.port, (uint32_t) i, 0, 0, 3), 0);
    EXPECT_EQ (noise.connect (NoiseModule::inLevel, &s.port, 15, 0, 0, 3), 1);
    EXPECT_EQ (noise.connect (NoiseModule::inRate, &s.port, 15, 0, 0, 3), 0) << "the rate input is a list of its own";
}

TEST_F (NoiseFixture, PreparingAgainAtTheSameRateStillSounds)
{
    setType (NoiseModule::typeGradient);
    // The buffers go while the rate stays the same, so prepare must not take an unchanged rate as
    // a sign that nothing needs doing. A segment that was never made again would show up as a
    // level of zero.
    noise->releaseBuffers();
    prepare (kRate);
    setType (NoiseModule::typeGradient);
    EXPECT_EQ (noise->getSegmentLength(), 44088);
    EXPECT_GT (rms (0, 1500), 0.05);
}

namespace
{
    /** A set of voices that are on, their types and modulation, for comparing the render paths. */
    struct VoiceSet
    {
        const char* name;
        unsigned on;             // bit v: voice v is on
        int types[4];            // voice v plays types[v % 4]
        bool modulated;          // level, cutoffs and resonances moved by a source
        int switchTo;            // a type every voice takes half way (0: none)
        int block;               // samples per block
    };

    /** The outputs of every voice over the blocks, two samples a word, and the generator's
        state at the end: rendered in a fresh process at this width, so every run's generator
        starts from the same instance number. */
    std::vector<std::uint64_t> noiseWords (const VoiceSet& set, vectorwidth::Width width)
    {
        std::vector<std::uint64_t> words;
        // The empty result marks a width that could not be set. The caller's size checks turn it
        // into a failure, because a completed run holds at least the generator's word.
        if (! vectorwidth::force (width))
            return words;
        NoiseModule noise;
        noise.prepare (kRate, set.block);
        noise.setOutputGain (1.5f);
        noise.setFilters (5000.0f, 1.3f, 120.0f, 0.6f);
        Source slow (0.0f, ports::ratePerBlock, ports::polarityBipolar);
        const OutputPort* out[NoiseModule::kVoices] {};
        for (int v = 0; v < NoiseModule::kVoices; ++v)
        {
            out[v] = noise.getOutput (0, v);
            noise.setNoiseType (set.types[v % 4], v);
            noise.setVoiceActive (v, (set.on >> v) & 1u);
            if (set.modulated)
            {
                noise.connect (NoiseModule::inLevel, &slow.port, 1, 0, 0, v);
                noise.setAmount (1, NoiseModule::inLevel, 0.3f, v);
                noise.connect (v % 2 == 0 ? NoiseModule::inLowpassCutoff : NoiseModule::inHighpassCutoff, &slow.port, 2, 0, 0, v);
                // At full swing, 24 semitones are two octaves: the low-pass moves between 1250 and
                // 20000 Hz around 5000, and the high-pass between 30 and 480 Hz around 120.
                noise.setAmount (2, v % 2 == 0 ? NoiseModule::inLowpassCutoff : NoiseModule::inHighpassCutoff, 24.0f, v);
                noise.connect (NoiseModule::inLowpassQ, &slow.port, 3, 0, 0, v);
                noise.setAmount (3, NoiseModule::inLowpassQ, 0.5f, v);
            }
        }
        // The run has three phases: voice 7 joins at block 240 / 3 = 80, and the type switch, if
        // there is one, comes at block 120. The slow source covers 0.05 x 240 = 12 radians, nearly
        // two full swings, so the filters move both ways.
        constexpr int blocks = 240;
        for (int b = 0; b < blocks; ++b)
        {
            slow.set (std::sin (0.05f * (float) b));
            if (b == blocks / 2 && set.switchTo != 0)
                for (int v = 0; v < NoiseModule::kVoices; ++v)
                    noise.setNoiseType (set.switchTo, v);
            if (b == blocks / 3) // a voice switched on late starts from cleared filters
                noise.setVoiceActive (7, 1);
            noise.render();
            // Voices that are off are recorded as well, so a wide path that writes into a
            // neighbour's block is noticed.
            for (const auto* o : out)
                for (int s = 0; s < set.block; s += 2)
                {
                    std::uint32_t first, second = 0; // an odd block's last word holds one sample
                    // Copying the bits makes the comparison exact: 0.0 and -0.0 count as
                    // different, which comparing floats would miss. memcpy is the well-defined way
                    // to read a float's bits.
                    std::memcpy (&first, o->data + s, sizeof first);
                    if (s + 1 < set.block)
                        std::memcpy (&second, o->data + s + 1, sizeof second);
                    words.push_back ((std::uint64_t) first << 32 | second);
                }
        }
        // Equal samples do not prove equal state. This last word shows whether a width has drawn
        // more or fewer random numbers than the plain path.
        const double g = noise.getGeneratorState();
        std::uint64_t bits;
        std::memcpy (&bits, &g, sizeof bits);
        words.push_back (bits);
        return words;
    }
}

TEST (NoiseModule, EveryWidthGivesThePlainSamplesForEveryVoiceSet)
{
    using T = NoiseModule;
    // The mask gives the voices that are on at the start. Voice 7 joins every set at block 80, so
    // "alone" holds for the first third of the run, and the rest tests the change from one voice
    // to more.
    const VoiceSet sets[] = {
        { "voice 0 alone, pink", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, false, 0, kBlock },
        { "voice 0 alone, white, modulated", 0x0001u, { T::typeWhite, T::typeWhite, T::typeWhite, T::typeWhite }, true, 0, kBlock },
        { "voice 0 alone, white while another plays pink", 0x0001u, { T::typeWhite, T::typePink, T::typeWhite, T::typeWhite }, true, 0, kBlock },
        { "voice 0 alone, none", 0x0001u, { T::typeNone, T::typeNone, T::typeNone, T::typeNone }, false, T::typePink, kBlock },
        { "voice 0 alone, gradient then white", 0x0001u, { T::typeGradient, T::typeWhite, T::typeWhite, T::typeWhite }, true, T::typeWhite, kBlock },
        { "voice 0 alone, fractal and pink", 0x0001u, { T::typeFractal, T::typePink, T::typeWhite, T::typeWhite }, false, 0, kBlock },
        { "voice 9 alone, pink then fractal", 0x0200u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, T::typeFractal, kBlock },
        { "no voice until the late one", 0x0000u, { T::typePink, T::typeWhite, T::typePink, T::typeWhite }, false, 0, kBlock },
        { "two voices, white and pink", 0x0003u, { T::typeWhite, T::typePink, T::typeWhite, T::typePink }, true, 0, kBlock },
        { "three voices, every type", 0x0119u, { T::typeWhite, T::typePink, T::typeGradient, T::typeFractal }, true, T::typeNone, kBlock },
        { "every voice, white", 0xffffu, { T::typeWhite, T::typeWhite, T::typeWhite, T::typeWhite }, false, T::typePink, kBlock },
        { "every voice, every type", 0xffffu, { T::typePink, T::typeNone, T::typeGradient, T::typeWhite }, true, 0, kBlock },
        // Blocks longer than the pink filter's chunk, and shorter than its group of samples;
        // blocks that leave samples past the lanes' last whole row of samples, or past the
        // filters' last pair.
        { "voice 0 alone, pink, long blocks", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, 0, 150 },
        { "voice 0 alone, pink, short blocks", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, false, T::typeWhite, 6 },
        // One voice's pink noise at the edges of the pink sections' groups of eight and of
        // their chunk: blocks of one sample, of whole groups, a sample past a group, the
        // longest chunk; moving filters, and a late switch to pink.
        { "voice 0 alone, pink, one-sample blocks", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, 0, 1 },
        { "voice 0 alone, pink, blocks of eight", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, 0, 8 },
        { "voice 0 alone, pink, blocks of sixteen", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, false, 0, 16 },
        { "voice 0 alone, pink, blocks of seventeen", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, 0, 17 },
        { "voice 0 alone, pink, blocks of twenty", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, false, 0, 20 },
        { "voice 0 alone, pink, blocks of sixty-four", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, 0, 64 },
        { "voice 0 alone, pink, modulated", 0x0001u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, 0, kBlock },
        { "voice 0 alone, white then pink", 0x0001u, { T::typeWhite, T::typeWhite, T::typeWhite, T::typeWhite }, true, T::typePink, kBlock },
        { "two voices, pink and white, long blocks", 0x0003u, { T::typePink, T::typeWhite, T::typePink, T::typeWhite }, false, 0, 70 },
        { "six voices, pink and white, long blocks", 0x0f0cu, { T::typePink, T::typeWhite, T::typePink, T::typeWhite }, true, 0, 70 },
        { "voice 0 alone, white, odd blocks", 0x0001u, { T::typeWhite, T::typeWhite, T::typeWhite, T::typeWhite }, true, T::typePink, 45 },
        { "six voices, pink, odd blocks", 0x3f00u, { T::typePink, T::typePink, T::typePink, T::typePink }, true, T::typeWhite, 45 },
        { "every voice, every type, long blocks", 0xffffu, { T::typeWhite, T::typeGradient, T::typePink, T::typeNone }, false, 0, 70 },
    };
    using vectorwidth::Width;
    for (const auto& set : sets)
    {
        fingerprinttest::ChildProcess plainChild ([&set] { return noiseWords (set, Width::plain); });
        const auto plain = plainChild.words (set.name);
        // One word would be the generator state without samples, and none a width that could not
        // be set. Either would make the comparisons below pass or fail for the wrong reason.
        ASSERT_GT (plain.size(), 1u) << set.name;
        for (Width width : { Width::two, Width::four, Width::eight })
        {
            // Widths this machine lacks are passed over, so a run proves equality only for the
            // widths it has.
            if (! vectorwidth::isAvailable (width))
                continue;
            fingerprinttest::ChildProcess child ([&set, width] { return noiseWords (set, width); });
            const auto words = child.words (set.name);
            ASSERT_EQ (words.size(), plain.size()) << set.name << ", " << vectorwidth::nameOf (width);
            // A block gives 16 voices x (block + 1) / 2 words, for example 16 x 23 = 368 for
            // blocks of 45 samples. Dividing the word's index by that names the block. The
            // generator's word comes after all samples, so a mismatch reported in block 240, one
            // past the last, means that only the generator differs.
            for (std::size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ (words[i], plain[i]) << set.name << ", " << vectorwidth::nameOf (width) << ": word " << i
                                               << " (block " << i / (std::size_t) (NoiseModule::kVoices * ((set.block + 1) / 2)) << ")";
        }
    }
}
