// The demo's passages: each sound, saved by a processor in the plug-in's state format and
// loaded into a fresh one, plays its notes at its tempo audibly and finitely.
#include "DemoPassages.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A transport that is always playing. It does not advance by itself: the test moves position on
// after each block.
struct PlayingHead : juce::AudioPlayHead
{
    double bpm = 120.0;
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        return info;
    }
};

class DemoPassage : public ::testing::TestWithParam<size_t> {};
} // namespace

TEST_P (DemoPassage, SoundsFromItsSavedStateAndStaysFinite)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto& passage = demo::passages()[GetParam()];
    const auto state = demo::makeState (passage);
    ASSERT_FALSE (state.isEmpty()) << passage.name;

    PluginProcessor processor;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Confirms that the settings survived saving and loading, so the audio below is of the
    // intended sound. Parameters hold normalized values, hence the conversion to plain units, with
    // 0.01 allowed for rounding.
    for (const auto& s : passage.settings)
    {
        const auto* p = processor.getValueTreeState().getParameter (s.id);
        ASSERT_NE (p, nullptr) << s.id;
        EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), s.plain, 0.01f) << passage.name << ": " << s.id;
    }

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    PlayingHead head;
    head.bpm = passage.bpm;
    processor.setPlayHead (&head);
    processor.prepareToPlay (rate, block);

    const auto events = demo::timeline (passage);
    // The passage's length in seconds plus one second for the sound to die away. For example, 8
    // beats at 120 bpm last 4 s, giving 5 s or 240000 samples.
    const int total = (int) ((passage.lengthBeats * 60.0 / passage.bpm + 1.0) * rate);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double sum = 0.0;
    bool finite = true;
    // Kept across blocks so that each event is sent once. This relies on the events being in time
    // order: the inner loop stops at the first one beyond the block. An event at sample 600 waits
    // during the first block and enters the second at offset 600 - 512 = 88.
    int next = 0;
    for (int start = 0; start < total; start += block)
    {
        midi.clear();
        for (; next < events.getNumEvents(); ++next)
        {
            const auto& m = events.getEventPointer (next)->message;
            const auto at = (int) std::lround (m.getTimeStamp() * rate);
            if (at >= start + block)
                break;
            midi.addEvent (m, juce::jlimit (0, block - 1, at - start));
        }
        buffer.clear();
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const double v = buffer.getSample (ch, i);
                // Once false it stays false, so a single bad sample anywhere fails the passage.
                finite = finite && std::isfinite (v);
                sum += v * v;
            }
        // Advanced after processing, so during each block the processor sees the time of that
        // block's first sample.
        head.position += block;
    }
    // The processor was declared before head and outlives it, so the pointer is taken back before
    // head is destroyed.
    processor.setPlayHead (nullptr);

    // The mean runs over both channels, hence 2 * total. The limit of -40 dB corresponds to an RMS
    // of 0.01, and the closing second counts towards the mean.
    const double rms = std::sqrt (sum / (2.0 * total));
    EXPECT_TRUE (finite) << passage.name;
    EXPECT_GT (20.0 * std::log10 (rms), -40.0) << passage.name << " (dBFS RMS)";
}

// Each case is an index into the passages and is named after its passage. GoogleTest needs those
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Passages, DemoPassage, ::testing::Range ((size_t) 0, demo::passages().size()),
                          [] (const auto& testCase) { return std::string (demo::passages()[testCase.param].name); });
