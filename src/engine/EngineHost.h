#pragma once

#include "engine/BlockStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class SynthEngine;

/** The processor-side layer of the voice engine.

    It owns the engine, takes the host block's MIDI (notes and sustain timed, controllers
    at once) and renders host blocks of any length from 44-sample engine blocks through
    its BlockStream. Everything runs on the audio thread except resetVoices, which only
    posts a request that the next block serves before it renders.
*/
class EngineHost : private BlockStream::Client
{
public:
    static constexpr int numVoices = 16;

    EngineHost();
    ~EngineHost() override;

    EngineHost (const EngineHost&) = delete;
    EngineHost& operator= (const EngineHost&) = delete;

    //==============================================================================
    /** Prepares the engine and every buffer at the given rate; returns 0. Message thread,
        while no audio runs. */
    int initialise (double sampleRate);

    /** A new host rate for the engine and the rate-dependent coefficients (prepareToPlay). */
    void setSampleRate (double sampleRate);

    /** Releases the engine's buffers (before destruction). */
    void destroyModules();

    //==============================================================================
    /** Decodes one short MIDI message (at least three readable bytes, zero-padded) at its
        sample offset in the current host block. Audio thread, before processBlock. */
    void handleMidiMessage (const uint8_t* bytes, int sampleOffset) noexcept;

    /** Renders numSamples samples into left and right (null for a mono bus). */
    void processBlock (double* left, double* right, bool playing, int numSamples) noexcept;

    /** A host block that is not rendered (Bypass): the block's MIDI still reaches the
        keyboard, so nothing piles up and no note hangs once rendering resumes. */
    void processBypassed (bool playing) noexcept;

    /** Panic: every voice silent at once. Any thread; served at the start of the next block. */
    void resetVoices() noexcept { resetRequested.store (true, std::memory_order_release); }

    /** The output multiplier the next note-on brings into use (voice-mode compensation). */
    void setPendingGainMultiplier (double multiplier) noexcept { pendingGainMultiplier = multiplier; }

    /** The engine; the editor reads its arpeggiator step through it. */
    SynthEngine* getEngine() noexcept { return engine.get(); }
    const BlockStream& getStream() const noexcept { return stream; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    void serveRequests() noexcept;
    void performReset() noexcept;

    // BlockStream::Client
    void releaseSustain (int on) noexcept override;
    void handleNoteEvent (const NoteEvent& event) noexcept override;
    void renderEngineBlock (double* left, double* right) noexcept override;

    std::unique_ptr<SynthEngine> engine;
    BlockStream stream;

    int blockSize = 44;
    double pendingGainMultiplier = 1.0;
    std::atomic<bool> resetRequested { false };

    const float* voiceOutputLeft[numVoices] = {};
    const float* voiceOutputRight[numVoices] = {};
    std::vector<float> mixLeft, mixRight;
    bool outputsHeld = false;
};
