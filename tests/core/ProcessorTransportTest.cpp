// The processor's audio callback reads the host transport: the tempo the engine follows,
// with its default and limits, whatever the play head reports.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
    // Can report no position, a position without tempo, or a full one, because the processor
    // answers each differently.
    struct TestPlayHead : juce::AudioPlayHead
    {
        bool hasPosition = true;
        juce::Optional<double> bpm;
        bool playing = false;

        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            PositionInfo info;
            if (bpm.hasValue())
                info.setBpm (*bpm);
            info.setIsPlaying (playing);
            return info;
        }
    };

    void renderOneBlock (PluginProcessor& processor, int numSamples = 256)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
}

TEST (ProcessorTransport, TempoDefaultsTo120AndIsClamped)
{
    struct Step { bool hasPosition; juce::Optional<double> bpm; double expected; };
    // The order matters, since one processor runs through all rows. Finite tempos are held to 20
    // to 300, so 400 gives 300 and -50 gives 20, while NaN and infinity fall back to 120 instead
    // of a limit. The row without a position expects the 97.5 left by the row before it, not its
    // own 150.
    const Step steps[] = {
        { true, 133.0, 133.0 },
        { true, juce::nullopt, 120.0 },                                   // a position without tempo
        { true, 400.0, 300.0 },
        { true, 10.0, 20.0 },
        { true, std::numeric_limits<double>::quiet_NaN(), 120.0 },
        { true, 97.5, 97.5 },
        { false, 150.0, 97.5 },                                           // no position: unchanged
        { true, std::numeric_limits<double>::infinity(), 120.0 },
        { true, -50.0, 20.0 },
    };

    PluginProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    TestPlayHead head;
    processor.setPlayHead (&head);

    for (const auto& s : steps)
    {
        head.hasPosition = s.hasPosition;
        head.bpm = s.bpm;
        renderOneBlock (processor);
        EXPECT_EQ (processor.tempoBpm, s.expected);
    }

    processor.setPlayHead (nullptr);
    renderOneBlock (processor);
    // 20 is what the last row, -50, was clamped to.
    EXPECT_EQ (processor.tempoBpm, 20.0) << "no play head leaves the tempo as it was";
}

TEST (ProcessorTransport, ZeroLengthBlocksStillFollowTheTempo)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    TestPlayHead head;
    head.bpm = 140.0;
    processor.setPlayHead (&head);
    // With no samples to render, the callback still has to read the play head before it returns.
    renderOneBlock (processor, 0);
    EXPECT_EQ (processor.tempoBpm, 140.0);
    // The processor keeps a plain pointer, and head, declared later, is destroyed first.
    processor.setPlayHead (nullptr);
}

TEST (ProcessorAudio, FloatBlockLargerThanPreparedIsRenderedWhole)
{
    PluginProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (2, 1024);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    // The block is twice the prepared 512 samples, so the work buffer has to grow to hold it.
    EXPECT_EQ (processor.workBuffer.getNumSamples(), 1024);

    // Without a note-off the note stays held, so the second block must sound with no new events.
    midi.clear();
    processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
    {
        // Samples 512 to 1023 lie wholly past the prepared size.
        EXPECT_GT (buffer.getMagnitude (ch, 512, 512), 1.0e-3f) << "the second half sounds too";
        for (int i = 0; i < 1024; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}
