/*
 * Checks that a note's key and the pitch bend arrive at the oscillators by measuring the rendered
 * sine instead of reading back a setting. Each case builds a fresh engine, sets the bend, sends
 * the note and lets measure render blocks in a fixed order: arpeggiator, envelopes, noise, voices,
 * then clearing of the voice events. The result is compared with 261.62 Hz times the expected
 * ratio.
 */
#include "engine/SynthEngineImpl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    /** The engine with its own oscillators patched in (both module-set flags 0). */
    struct OwnOscillators
    {
        std::unique_ptr<SynthEngineImpl> engine = std::make_unique<SynthEngineImpl>();

        OwnOscillators()
        {
            engine->setModuleSet (0, 0);
            engine->prepare (44100.0);
        }

        void block()
        {
            engine->tickArpeggiator();
            for (int v = 0; v < 16; ++v)
                engine->stepEnvelopes (v);
            engine->renderNoise();
            for (int v = 0; v < 16; ++v)
                engine->renderVoice (v);
            engine->clearVoiceEvents();
        }

        /** Frequency of oscillator 1's sine on voice v over one second, from its rising zero crossings. */
        double measure (int v)
        {
            engine->voice (v)->oscillator (0)->setWaveLevel (1.0f, 1); // the sine's own output level
            const auto* sine = engine->getOutput (engineids::OutputId { 1 }, v);
            for (int b = 0; b < 100; ++b)
                block();
            int crossings = 0;
            double first = -1.0, last = 0.0;
            // Last sample of the warm-up's final 44-sample block, so a crossing at the very start
            // of the measurement is not missed.
            float previous = sine->data[43];
            for (int b = 0; b < 1002; ++b)
            {
                block();
                for (int i = 0; i < 44; ++i)
                {
                    const float x = sine->data[i];
                    if (previous < 0.0f && x >= 0.0f)
                    {
                        // Interpolates between two samples: previous -0.75 and x 0.25 give a
                        // crossing 0.25 samples before i. The first crossing only marks the start,
                        // so crossings counts the whole periods between first and last.
                        const double t = b * 44 + i - x / (x - previous);
                        if (first < 0.0)
                            first = t;
                        else
                            ++crossings;
                        last = t;
                    }
                    previous = x;
                }
            }
            engine->releaseOutput (engineids::OutputId { 1 }, v);
            return crossings > 0 ? crossings * 44100.0 / (last - first) : 0.0;
        }
    };
}

TEST (SynthEnginePitch, KeyPitchAndTheBendRangeReachTheOscillators)
{
    struct Case { int note; float bend; double ratio; };
    // Note 67 is seven semitones above 60, and 2^(7/12) is 1.4983. A full bend has to move the
    // pitch one octave either way.
    for (auto c : { Case { 60, 0.0f, 1.0 }, Case { 72, 0.0f, 2.0 }, Case { 60, 1.0f, 2.0 }, Case { 60, -1.0f, 0.5 }, Case { 67, 0.0f, 1.4983 } })
    {
        SCOPED_TRACE (c.note);
        OwnOscillators own;
        own.engine->setPitchBend (c.bend, -1);
        own.engine->handleNoteEvent ({ c.note, 1, 100, 0 });
        const double hz = own.measure (1);
        EXPECT_NEAR (hz / 261.62, c.ratio, c.ratio * 0.01) << hz << " Hz, bend " << c.bend;
    }
}
