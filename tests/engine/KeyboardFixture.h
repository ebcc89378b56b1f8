#pragma once

#include "engine/KeyboardModule.h"
#include "engine/ports/SoundLimits.h"

#include <gtest/gtest.h>

#include <vector>

/** A keyboard set up as the engine sets it up, driven one engine block at a time. */
struct KeyboardFixture : ::testing::Test
{
    static constexpr int kBlock = soundlimits::kEngineBlock;
    static constexpr float kRate = 44100.0f;

    KeyboardModule kb;
    bool held[16] {};
    std::vector<NoteEvent> pending;

    void SetUp() override
    {
        VoiceHoldTarget hold;
        hold.setHold = [] (void* ctx, int v, bool on) { static_cast<KeyboardFixture*> (ctx)->held[v] = on; };
        hold.context = this;
        kb.prepare (kRate, kBlock, hold);
        kb.setArpFreeRun (1);
        for (int v = 0; v < 16; ++v)
            kb.addVoice (v);
        kb.setNoteRange (12, 127, -1);
        kb.setVoiceMode (0, 1);
        kb.setKeyPitchGlideSource (-1, 1, 0, 0, 0);
    }

    /** Playing mode as the engine maps it: 0-5 -> voice modes 4, 5, 6, 1, 2, 3. */
    void playingMode (int mode, int voicesPerNote)
    {
        static const int modes[] { 4, 5, 6, 1, 2, 3 };
        kb.setVoiceMode (modes[mode], voicesPerNote);
    }

    void on (int note, int velocity = 100) { pending.push_back ({ note, 1, velocity, 0 }); }
    void off (int note) { pending.push_back ({ note, 0, 0, 0 }); }
    void allOff() { pending.push_back ({ -1, 0, 0, 0 }); }

    /** One engine block: queued events, the arpeggiator tick (controllers and glide), then
        the end-of-block trigger reset. Returns the notes whose gate started in this block. */
    std::vector<int> block()
    {
        for (const auto& e : pending)
            kb.handleNoteEvent (e);
        pending.clear();
        kb.tickArpeggiator();
        std::vector<int> started;
        for (int v = 0; v < 16; ++v)
            if (trigger (v) == 1.0f)
                started.push_back (kb.core().getVoiceNote (v));
        lastKeyPitch0.clear();
        for (int v = 0; v < 16; ++v)
            lastKeyPitch0.push_back (keyPitch (v, 0));
        kb.clearVoiceEvents();
        return started;
    }

    float gate (int v) { return kb.getOutput (KeyboardModule::sigGate, 0, v)->data[0]; }
    float trigger (int v) { return kb.getOutput (KeyboardModule::sigTrigger, 0, v)->data[0]; }
    float keyPitch (int v, int k) { return kb.getOutput (KeyboardModule::sigKeyPitch0 + k, 0, v)->data[0]; }
    int note (int v) const { return kb.core().getVoiceNote (v); }

    int gatedCount()
    {
        int n = 0;
        for (int v = 0; v < 16; ++v)
            n += gate (v) == 1.0f ? 1 : 0;
        return n;
    }

    /** The notes that sound (voice gate on), one entry per voice. */
    std::vector<int> soundingVoicesOf (int n)
    {
        std::vector<int> vs;
        for (int v = 0; v < 16; ++v)
            if (gate (v) == 1.0f && note (v) == n)
                vs.push_back (v);
        return vs;
    }

    std::vector<float> lastKeyPitch0;
};
