#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

class EngineHost;

/** The small steps of the processor's audio callback, kept apart so they can be tested
    without a host. */
namespace audiocallback
{
    constexpr double defaultTempo = 120.0;
    constexpr double minTempo = 20.0;
    constexpr double maxTempo = 300.0;

    /** The tempo the engine follows: the host's BPM, 120 when the host gives none (or a
        value that is not a finite number), clamped to 20..300. */
    double tempoFromHost (const juce::Optional<double>& hostBpm) noexcept;

    /** Passes every 1- to 3-byte message of the block to the engine host, zero-padded to
        four bytes, with its sample position; longer messages (system exclusive) are skipped. */
    void passMidiToEngine (const juce::MidiBuffer& midi, EngineHost& engineHost) noexcept;

    /** The output-level multiplier: 10^(0.05 x dB) in single precision above -100 dB, 0 at
        or below, and 1 while the level control is disabled. */
    float outputLevelGain (float levelDb, bool enabled) noexcept;
}
