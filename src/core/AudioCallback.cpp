/*
 * Turns what the host supplies (its tempo, its MIDI block and a level in dB) into values the
 * engine can take, keeping no state between calls.
 */
#include "core/AudioCallback.h"

#include "engine/EngineHost.h"

#include <cmath>
#include <cstring>

namespace audiocallback
{
    double tempoFromHost (const juce::Optional<double>& hostBpm) noexcept
    {
        const double bpm = hostBpm.hasValue() ? *hostBpm : defaultTempo;
        // Tested before the clamp because NaN compares false with both limits and would pass
        // straight through jlimit.
        if (! std::isfinite (bpm))
            return defaultTempo;
        return juce::jlimit (minTempo, maxTempo, bpm);
    }

    void passMidiToEngine (const juce::MidiBuffer& midi, EngineHost& engineHost) noexcept
    {
        for (const auto metadata : midi)
        {
            const int size = metadata.numBytes;
            // The upper bound also keeps the memcpy inside the four-byte buffer.
            if (size < 1 || size > 3)
                continue;

            uint8_t bytes[4] = { 0, 0, 0, 0 };
            std::memcpy (bytes, metadata.data, (size_t) size);
            engineHost.handleMidiMessage (bytes, metadata.samplePosition);
        }
    }

    float outputLevelGain (float levelDb, bool enabled) noexcept
    {
        if (! enabled || ! std::isfinite (levelDb))
            return 1.0f;
        // For example, -20 dB gives an exponent of -1 and a gain of 0.1.
        return levelDb > -100.0f ? std::pow (10.0f, 0.05f * levelDb) : 0.0f;
    }
}
