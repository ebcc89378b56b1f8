// Panic from the editor is a request: it waits for the audio thread, which takes it at the
// start of its next block, before anything of that block is rendered.
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
float renderPeak (PluginProcessor& processor, const juce::MidiBuffer& midi = {})
{
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    auto events = midi;
    processor.processBlock (buffer, events);
    return juce::jmax (buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512));
}

// A held chord, rendered until it sounds; returns the level it reached.
float holdChord (PluginProcessor& processor)
{
    processor.prepareToPlay (44100.0, 512);
    juce::MidiBuffer chord;
    for (int note : { 48, 55, 60, 64 })
        chord.addEvent (juce::MidiMessage::noteOn (1, note, 0.9f), 0);

    float level = renderPeak (processor, chord);
    for (int i = 0; i < 20; ++i)
        level = juce::jmax (level, renderPeak (processor));
    return level;
}
} // namespace

TEST (PanicRequest, WaitsForTheNextBlockThenSilencesEveryVoice)
{
    PluginProcessor processor;
    const float sounding = holdChord (processor);
    ASSERT_GT (sounding, 0.01f);

    processor.requestPanic();
    EXPECT_TRUE (processor.isPanicPending());   // nothing happens outside a block

    renderPeak (processor);
    EXPECT_FALSE (processor.isPanicPending());

    // The chord is still held, yet the voices stay silent once the reset's last samples
    // (the engine's small block queue and the DC blocker) have passed.
    renderPeak (processor);
    EXPECT_LT (renderPeak (processor), 0.001f * sounding);
}

TEST (PanicRequest, WithoutItTheHeldChordKeepsSounding)
{
    PluginProcessor processor;
    const float sounding = holdChord (processor);
    renderPeak (processor);
    renderPeak (processor);
    EXPECT_GT (renderPeak (processor), 0.01f * sounding);
}
