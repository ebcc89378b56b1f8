/*
 * Checks the helpers between the host's audio callback and the engine: the tempo taken from the
 * host, the gain for the output level, and the passing on of MIDI. The first two are compared with
 * exact values; the last is read back from the engine host's stream of timed events.
 */
#include "core/AudioCallback.h"
#include "engine/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (AudioCallback, HostTempoDefaultsAndClamps)
{
    struct Case { juce::Optional<double> bpm; double expected; };
    // Finite tempos are clamped to 20 to 300, so 10 becomes 20 and 400 becomes 300. Missing, NaN
    // and infinite ones take 120 instead of the nearest limit.
    const Case cases[] = {
        { juce::nullopt, 120.0 },
        { 128.0, 128.0 },
        { 10.0, 20.0 },
        { 400.0, 300.0 },
        { 20.0, 20.0 },
        { 300.0, 300.0 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0 },
        { std::numeric_limits<double>::infinity(), 120.0 },
        { -std::numeric_limits<double>::infinity(), 120.0 },
        { 0.0, 20.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (audiocallback::tempoFromHost (c.bpm), c.expected);
}

TEST (AudioCallback, OutputLevelGain)
{
    // The gain is 10 to the power of dB / 20, so 12 dB gives the exponent 0.6. At -100 dB the
    // result must be exactly 0, not the 0.00001 of the formula.
    EXPECT_EQ (audiocallback::outputLevelGain (12.0f, true), std::pow (10.0f, 0.6f));
    EXPECT_EQ (audiocallback::outputLevelGain (0.0f, true), 1.0f);
    EXPECT_EQ (audiocallback::outputLevelGain (-6.0f, true), std::pow (10.0f, -0.3f));
    EXPECT_EQ (audiocallback::outputLevelGain (-100.0f, true), 0.0f);
    EXPECT_EQ (audiocallback::outputLevelGain (12.0f, false), 1.0f) << "a disabled level is unity";
    EXPECT_EQ (audiocallback::outputLevelGain (std::nanf (""), true), 1.0f);
}

TEST (AudioCallback, ShortMessagesReachTheEngineHostLongOnesDoNot)
{
    EngineHost host;
    host.initialise (44100.0);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 17);   // three bytes
    midi.addEvent (juce::MidiMessage::midiClock(), 20);                          // one byte
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 21);                 // two bytes
    const juce::uint8 sysex[] = { 0x7D, 0x01, 0x02 };
    midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, 3), 22);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 30);

    audiocallback::passMidiToEngine (midi, host);
    const auto& timed = host.getStream().getTimedEvents();
    // Only the two notes leave timed events; the clock, program change and system exclusive
    // message add none. The size is asserted because the lines below index into the list. Channel
    // 2 of the message is read back as 1, counted from zero, and the note-off appears as velocity
    // 0.
    ASSERT_EQ (timed.size(), 2);
    EXPECT_EQ (timed[0].note, 60);
    EXPECT_EQ (timed[0].channel, 1);
    EXPECT_EQ (timed[0].offset, 17);
    EXPECT_EQ (timed[1].velocity, 0);
    EXPECT_EQ (timed[1].offset, 30);
}
