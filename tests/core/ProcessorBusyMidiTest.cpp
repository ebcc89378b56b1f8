// A busy MIDI stream through the processor with parameters automated between blocks of odd
// sizes: nothing may allocate or lock on the audio thread, and the output stays finite and sounds.
#include "core/PluginProcessor.h"
#include "core/ParameterIDs.h"
#include "dsp/AllocationCounter.h"
#if KOLVO_LOCK_COUNTER
 #include "support/LockCounter.h"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

namespace
{
struct BusyMidi : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    static constexpr double rate = 44100.0;
    static constexpr int maxBlock = 512;

    void SetUp() override { processor.prepareToPlay (rate, maxBlock); }

    void set (const juce::String& id, float plain)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    /** One block's worth of messages, spread over the block: notes on and off, bends,
        wheel, pedal and, now and then, all-notes-off or a channel-mode message. */
    static juce::MidiBuffer busyBlock (juce::Random& random, int block, int numSamples)
    {
        juce::MidiBuffer m;
        const int events = 1 + random.nextInt (12);
        for (int e = 0; e < events; ++e)
        {
            const int at = random.nextInt (numSamples);
            const int channel = 1 + random.nextInt (16);
            const int note = random.nextInt (128); // keys below 12 too
            switch (random.nextInt (8))
            {
                case 0:
                case 1: m.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) (1 + random.nextInt (127))), at); break;
                case 2:
                case 3: m.addEvent (juce::MidiMessage::noteOff (channel, note), at); break;
                case 4: m.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), at); break;
                case 5: m.addEvent (juce::MidiMessage::controllerEvent (channel, 64, random.nextBool() ? 127 : 0), at); break;
                case 6: m.addEvent (juce::MidiMessage::controllerEvent (channel, random.nextBool() ? 1 : 11, random.nextInt (128)), at); break;
                default: m.addEvent (juce::MidiMessage::channelPressureChange (channel, random.nextInt (128)), at); break;
            }
        }
        if (block % 37 == 36)
            m.addEvent (juce::MidiMessage::controllerEvent (1, 123 + random.nextInt (5), 0), numSamples - 1);
        return m;
    }
};
} // namespace

#if KOLVO_LOCK_COUNTER
// The busy test's lock count means something only if the counter sees the locks the code could take.
TEST (LockCounter, SeesJuceAndStandardLocks)
{
    juce::CriticalSection section;
    std::mutex mutex;
    const locks::Scope scope;
    {
        const juce::ScopedLock sl (section);
        const std::lock_guard<std::mutex> guard (mutex);
    }
    EXPECT_EQ (scope.count(), 2u);
}
#endif

TEST_F (BusyMidi, NotesBendsControllersAndAutomationNeitherAllocateNorLock)
{
    set (ParamIDs::vco1ToF1, 1);
    set (ParamIDs::vcf1Freq, 8000);
    set (ParamIDs::eg1Sustain, 1);

    // Everything the audio thread will see is built before counting starts.
    static constexpr int sizes[] = { 1, 7, 33, 129, 255, 511, 17, 300, 64, 3, 512, 97 };
    constexpr int numBlocks = 400;
    juce::Random random (11);
    std::vector<juce::MidiBuffer> midi;
    std::vector<int> blockSizes;
    for (int b = 0; b < numBlocks; ++b)
    {
        blockSizes.push_back (sizes[(size_t) b % std::size (sizes)]);
        midi.push_back (busyBlock (random, b, blockSizes.back()));
    }
    juce::MidiBuffer pedalUpAndAllOff;
    pedalUpAndAllOff.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    pedalUpAndAllOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
    midi.push_back (pedalUpAndAllOff);
    blockSizes.push_back (64);

    const auto& parameters = processor.getParameters();
    std::vector<float> values;
    for (int i = 0; i < numBlocks * 4; ++i)
        values.push_back (random.nextFloat());
    std::vector<int> automated;
    for (int i = 0; i < numBlocks * 4; ++i)
        automated.push_back (random.nextInt (parameters.size()));

    juce::AudioBuffer<float> storage (2, maxBlock);
    float* channels[2] = { storage.getWritePointer (0), storage.getWritePointer (1) };
    // Views of the storage at each block size: made here, so processBlock alone is counted.
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> views;
    for (int n : blockSizes)
        views.push_back (std::make_unique<juce::AudioBuffer<float>> (channels, 2, n));

    // Keep the amplifier and the oscillator audible: automation would often mute them.
    const auto keepAudible = [&] (int index) {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]);
        return id != nullptr && (id->getParameterID() == ParamIDs::vco1ToF1 || id->getParameterID() == ParamIDs::bypass);
    };

    size_t allocated = 0;
    [[maybe_unused]] size_t locked = 0;
    bool finite = true;
    double energy = 0.0;
    for (size_t b = 0; b < midi.size(); ++b)
    {
        auto& audio = *views[b];
        audio.clear();
        {
            const allocations::Scope scope;
            if (b % 3 == 0 && b < (size_t) numBlocks)
                for (int k = 0; k < 4; ++k)
                {
                    const int index = automated[b * 4 + (size_t) k];
                    if (! keepAudible (index))
                        parameters[index]->setValueNotifyingHost (values[b * 4 + (size_t) k]);
                }
#if KOLVO_LOCK_COUNTER
            // Only the audio callback: telling the host of an automated value takes JUCE's
            // listener lock, on the thread that changes it.
            const locks::Scope lockScope;
            processor.processBlock (audio, midi[b]);
            locked += lockScope.count();
#else
            processor.processBlock (audio, midi[b]);
#endif
            allocated += scope.count();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const float s = audio.getSample (c, i);
                finite = finite && std::isfinite (s);
                energy += (double) s * s;
            }
    }

    EXPECT_EQ (allocated, 0u);
#if KOLVO_LOCK_COUNTER
    EXPECT_EQ (locked, 0u);
#endif
    EXPECT_TRUE (finite);
    EXPECT_GT (energy, 0.0) << "the sequence played notes";
}
