/*
 * Drives the synth engine directly, without its host, and lets tests read gates, triggers, notes
 * and the mix peak. Note events wait in pending until block() hands them over; the arpeggiator,
 * envelopes, noise and voices then run in that order. Results are gathered before the engine's
 * per-block voice events are cleared, so started and mixPeak describe the latest block only.
 */
#pragma once

#include "engine/SynthEngineImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

/** The engine prepared as the engine host prepares it (both module-set flags 1), run one
    engine block at a time in the host's order. */
struct EngineFixture : ::testing::Test
{
    static constexpr int kVoices = soundlimits::kVoices;
    std::unique_ptr<SynthEngineImpl> engine;
    std::vector<NoteEvent> pending;
    const OutputPort* left[kVoices] {};

    void SetUp() override
    {
        engine = std::make_unique<SynthEngineImpl>();
        engine->setSampleRate (44100.0);
        engine->setModuleSet (1, 1);
        ASSERT_EQ (engine->prepare (44100.0), 0);
        // Looked up once and read by every later block(), so a test that prepares the engine again
        // must fetch these pointers anew.
        for (int v = 0; v < kVoices; ++v)
            left[v] = engine->getOutput (engineids::OutputId { 55 }, v);
        pending.reserve (256); // so that driving the engine allocates nothing itself
        started.reserve (kVoices);
    }

    void on (int note, int velocity = 100, int channel = 0) { pending.push_back ({ note, 1, velocity, channel }); }
    void off (int note, int channel = 0) { pending.push_back ({ note, 0, 0, channel }); }
    void allOff (int channel = 0) { pending.push_back ({ -1, 0, 0, channel }); }

    /** One engine block; returns the voices whose gate started in it. */
    const std::vector<int>& block()
    {
        for (const auto& e : pending)
            engine->handleNoteEvent (e);
        pending.clear();
        engine->tickArpeggiator();
        for (int v = 0; v < kVoices; ++v)
        {
            engine->stepEnvelopes (v);
            // Sampled between the envelope step and rendering, so tests can see the state that
            // decided this block's noise flag.
            renderingAfterStep[v] = engine->isVoiceRendering (v) != 0;
            // The || binds tighter than the ?:, so voice 0 gets 1 even when it is not rendering.
            engine->setNoiseVoiceActive (v, renderingAfterStep[v] || v == 0 ? 1 : 0);
        }
        engine->renderNoise();
        for (int v = 0; v < kVoices; ++v)
            engine->renderVoice (v);

        // The largest halved sample of any single active voice, not of their sum: samples of -0.8
        // and 0.6 in two voices give 0.4.
        mixPeak = 0.0f;
        for (int v = 0; v < kVoices; ++v)
            if (engine->isVoiceActive (v))
                for (int i = 0; i < 44; ++i)
                    mixPeak = std::max (mixPeak, std::fabs (left[v]->data[i] * 0.5f));

        started.clear();
        // Triggers must be read before clearVoiceEvents().
        for (int v = 0; v < kVoices; ++v)
            if (trigger (v) == 1.0f)
                started.push_back (v);
        engine->clearVoiceEvents();
        ++blocks;
        // Refers to the member, which the next block() overwrites; copy it to compare two blocks.
        return started;
    }

    float gate (int v) { return firstOf (107, v); }
    float trigger (int v) { return firstOf (106, v); }
    int note (int v) const { return engine->keyboardCore().getVoiceNote (v); }

    float firstOf (int outputId, int v)
    {
        const auto* out = engine->getOutput (engineids::OutputId { outputId }, v); // keyboard gates and triggers carry no count
        // A missing output reads as -1, which matches neither an open gate nor a raised trigger.
        return out != nullptr && out->data != nullptr ? out->data[0] : -1.0f;
    }

    int gated()
    {
        int n = 0;
        for (int v = 0; v < kVoices; ++v)
            n += gate (v) == 1.0f ? 1 : 0;
        return n;
    }

    int activeVoices()
    {
        int n = 0;
        for (int v = 0; v < kVoices; ++v)
            n += engine->isVoiceActive (v);
        return n;
    }

    std::vector<int> voicesPlaying (int n)
    {
        std::vector<int> vs;
        for (int v = 0; v < kVoices; ++v)
            if (gate (v) == 1.0f && note (v) == n)
                vs.push_back (v);
        return vs;
    }

    int blocks = 0;
    std::vector<int> started;
    float mixPeak = 0.0f;
    bool renderingAfterStep[kVoices] {};
};
