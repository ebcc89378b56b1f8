#pragma once

#include "engine/MidiEventQueue.h"
#include "engine/NoteEvent.h"
#include "engine/TimedMidiBuffer.h"
#include "engine/ports/SoundLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

/** Turns host blocks of any length into fixed-size engine blocks with timed MIDI.

    Each host block is cut into chunks of at most one engine block. Before each chunk the
    buffered events whose offset has been reached are released (the last chunk releases
    whatever is left); a released note waits in the note queue until the next engine
    block drains it into the keyboard. The chunks are read from a FIFO that renders one
    engine block whenever it holds fewer samples than a chunk needs, so the output is the
    engine's block stream sample for sample. On the way out every sample passes a DC
    blocker and a smoothed output gain.

    The stream knows nothing of the engine: its Client releases sustain changes, takes
    the drained note events and renders engine blocks. Audio thread only, except prepare.
*/
class BlockStream
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        /** A released sustain-pedal change (0 up, 1 down); it takes effect at once. */
        virtual void releaseSustain (int on) noexcept = 0;
        /** One drained note event, just before the engine block that it belongs to. */
        virtual void handleNoteEvent (const NoteEvent& event) noexcept = 0;
        /** Renders one engine block of getBlockSize() samples; right is null for mono. */
        virtual void renderEngineBlock (double* left, double* right) noexcept = 0;
        /** renderEngineBlock into samples that hold +0.0 already (in both channels): a block
            of silence (renderedSilence) may leave them as they are. */
        virtual void renderEngineBlockOverZeros (double* left, double* right) noexcept { renderEngineBlock (left, right); }
        /** True when the last renderEngineBlock wrote +0.0 to every sample it wrote (then the
            stream passes the block on without reading it). */
        virtual bool renderedSilence() const noexcept { return false; }
    };

    /** Allocates the FIFO and starts from silence: empty FIFO and queue, unity gain. */
    void prepare (double sampleRate, int engineBlockSize);

    /** Frees the FIFO; process renders nothing until the next prepare. */
    void release() { fifoLeft = {}; fifoRight = {}; fifoBuffered = fifoReadIndex = silentBuffered = 0; zeros = {}; }

    /** Recomputes the rate-dependent coefficients; the FIFO, queue and states stay. */
    void setSampleRate (double sampleRate) noexcept;

    /** Buffers one timed event of the current host block. */
    void addEvent (const TimedMidiEvent& event) noexcept { timedEvents.add (event); }

    /** Renders numSamples samples into left (and right unless null). */
    void process (Client& client, double* left, double* right, bool playing, int numSamples) noexcept;

    /** For blocks that are not rendered (Bypass): the transport and the buffered events
        are handled as in process, and the released notes go to the keyboard at once, so
        nothing piles up and no note-off is lost. */
    void releaseWithoutRendering (Client& client, bool playing) noexcept;

    /** Multiplier of the output gain's target (the voice-mode level compensation). */
    void setGainMultiplier (double multiplier) noexcept
    {
        if (std::isfinite (multiplier) && multiplier >= 0.0)
            gainMultiplier = multiplier;
    }

    /** Empties the note queue (panic). */
    void resetNoteQueue() noexcept { noteQueue.reset(); }

    int getBlockSize() const noexcept { return blockSize; }
    int getBufferedSamples() const noexcept { return fifoBuffered; }
    float getOutputGain() const noexcept { return outputGain; }
    double getDcPole() const noexcept { return dcPole; }
    const MidiEventQueue& getNoteQueue() const noexcept { return noteQueue; }
    const TimedMidiBuffer& getTimedEvents() const noexcept { return timedEvents; }

private:
    void handleTransport (bool playing) noexcept;
    void release (Client&, const TimedMidiEvent&) noexcept;
    int renderChunk (Client&, double* left, double* right, int numSamples) noexcept;
    /** True when the samples it gave are all +0.0 (a silent block through blockers at rest). */
    bool readBlock (Client&, double* left, double* right, int numSamples) noexcept;
    /** True when it left the samples as they were: zeros through a blocker at rest (for
        `silent` samples, known to be +0.0, without looking at them). */
    bool dcBlock (double* samples, int numSamples, double& state, bool silent) const noexcept;

    TimedMidiBuffer timedEvents;
    MidiEventQueue noteQueue;

    int blockSize = soundlimits::kEngineBlock;
    bool wasPlaying = false;

    std::vector<double> fifoLeft, fifoRight;   // 3 engine blocks each; at most 87 samples wait
    int fifoBuffered = 0;
    int fifoReadIndex = 0;
    int silentBuffered = 0;   // the last this many buffered samples are +0.0 in both channels

    /** Which FIFO samples may hold anything but +0.0 (in either channel), a bit a sample. While
        none does, moving them changes nothing and a silent block needs no writing over them. */
    struct ZeroMap
    {
        static constexpr int kWords = 3;
        uint64_t bits[kWords] {};
        bool tracked = false; // the FIFO fits the bits (if not, every sample may be other than +0.0)

        bool clean() const noexcept { return tracked && (bits[0] | bits[1] | bits[2]) == 0; }
        static uint64_t low (int n) noexcept { return n >= 64 ? ~(uint64_t) 0 : ((uint64_t) 1 << n) - 1u; }
        void mark (int from, int to, bool on) noexcept
        {
            for (int w = from >> 6; w < kWords && w * 64 < to; ++w)
            {
                const int lo = std::max (from - w * 64, 0), hi = std::min (to - w * 64, 64);
                const uint64_t m = low (hi) & ~low (lo);
                bits[w] = on ? bits[w] | m : bits[w] & ~m;
            }
        }
        /** After the samples [from, from + count) moved to the front (count < 64); `both`: in
            both channels (otherwise only the left one moved, and the front keeps its right one). */
        void moveToFront (int from, int count, bool both) noexcept
        {
            if (! tracked)
                return;
            const int w = from >> 6, shift = from & 63;
            uint64_t moved = bits[w] >> shift;
            if (shift != 0 && w + 1 < kWords)
                moved |= bits[w + 1] << (64 - shift);
            const uint64_t m = low (count);
            moved &= m;
            if (! both)
                moved |= bits[0] & m;
            bits[0] = (bits[0] & ~m) | moved;
        }
    };
    ZeroMap zeros;

    double dcStateLeft = 0.0, dcStateRight = 0.0;
    double dcPole = 0.0, dcInputWeight = 1.0;

    double gainMultiplier = 1.0;
    float outputGain = 1.0f;
    float outputGainTarget = 1.0f;
    float outputGainCoefficient = 1.0f;
    float outputGainTimeMs = 70.0f;
};
