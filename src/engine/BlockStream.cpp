#include "engine/BlockStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

void BlockStream::prepare (double sampleRate, int engineBlockSize)
{
    blockSize = std::max (1, engineBlockSize);
    fifoLeft.assign ((size_t) blockSize * 3, 0.0);
    fifoRight.assign ((size_t) blockSize * 3, 0.0);
    fifoBuffered = 0;
    fifoReadIndex = 0;
    silentBuffered = 0;
    zeros = {};
    zeros.tracked = fifoLeft.size() <= (size_t) (64 * ZeroMap::kWords);

    wasPlaying = false;
    dcStateLeft = dcStateRight = 0.0;
    gainMultiplier = 1.0;
    outputGain = 1.0f;
    outputGainTarget = 1.0f;
    outputGainTimeMs = 70.0f;
    setSampleRate (44100.0); // a rate the host gets wrong still leaves sane coefficients
    setSampleRate (sampleRate);

    noteQueue.reset();
    timedEvents.clear();
}

void BlockStream::setSampleRate (double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    // A one-pole DC blocker whose corner stays near 11.73 Hz at every rate.
    dcPole = std::pow (10.0, -32.0 / sampleRate);
    dcInputWeight = 1.0 - dcPole;
    outputGainCoefficient = (float) (1.0 - std::exp (-1.0 / (sampleRate * 0.001 * (double) outputGainTimeMs)));
}

//==============================================================================
void BlockStream::handleTransport (bool playing) noexcept
{
    // Stopping the transport silences every note; starting it does nothing.
    if (! playing && wasPlaying)
        noteQueue.push (-1, false, -1, 0);
    wasPlaying = playing;
}

void BlockStream::release (Client& client, const TimedMidiEvent& e) noexcept
{
    if (e.sustain != -1)
    {
        client.releaseSustain (e.sustain == 1 ? 1 : 0);
        if (e.note == -1)
            return;
    }

    // A note-on with velocity 0 becomes a note-off; note -1 without sustain is all notes off.
    noteQueue.push (e.note, e.velocity > 0, e.channel, e.velocity);
}

void BlockStream::process (Client& client, double* left, double* right, bool playing, int numSamples) noexcept
{
    handleTransport (playing);
    timedEvents.rewind();

    if (numSamples <= 0 || left == nullptr || fifoLeft.empty())
    {
        // Nothing to render: the events wait for the next block instead of being lost.
        timedEvents.carryOverToNextBlock();
        return;
    }

    int position = 0, remaining = numSamples;
    while (remaining > 0)
    {
        while (timedEvents.hasDue (position))
            release (client, timedEvents.takeNext());

        const int chunk = remaining > blockSize ? blockSize : remaining;
        if (chunk == remaining)
            while (timedEvents.hasUnreleased())
                release (client, timedEvents.takeNext());

        renderChunk (client, left + position, right != nullptr ? right + position : nullptr, chunk);
        position += chunk;
        remaining -= chunk;
    }

    timedEvents.clear();
}

void BlockStream::releaseWithoutRendering (Client& client, bool playing) noexcept
{
    handleTransport (playing);
    timedEvents.rewind();

    while (timedEvents.hasUnreleased())
        release (client, timedEvents.takeNext());
    timedEvents.clear();

    noteQueue.drain ([&client] (const NoteEvent& e) { client.handleNoteEvent (e); });
}

//==============================================================================
int BlockStream::renderChunk (Client& client, double* left, double* right, int numSamples) noexcept
{
    const int n = std::min (numSamples, blockSize);
    const float target = (float) ((double) outputGainTarget * gainMultiplier);
    const float k = outputGainCoefficient;
    float g = outputGain;

    const bool silent = readBlock (client, left, right, n);

    // A gain that has settled (its step leaves it where it is) stays for the whole chunk: the
    // samples take it without the chain of steps through them (+0.0 stays +0.0 under a
    // finite gain of a positive sign).
    if (g - (g - target) * k == g)
    {
        const double settled = (double) g;
        if (silent && std::isfinite (settled) && ! std::signbit (settled))
        {
            outputGain = g;
            return n;
        }
        for (int i = 0; i < n; ++i)
            left[i] = left[i] * settled;
        if (right != nullptr)
            for (int i = 0; i < n; ++i)
                right[i] = right[i] * settled;
    }
    else
        for (int i = 0; i < n; ++i)
        {
            g = g - (g - target) * k;
            left[i] = left[i] * (double) g;
            if (right != nullptr)
                right[i] = right[i] * (double) g;
        }

    outputGain = g;
    return n;
}

bool BlockStream::readBlock (Client& client, double* left, double* right, int numSamples) noexcept
{
    if (fifoBuffered < numSamples)
    {
        // A FIFO of +0.0 only is left as it is: moving its samples would change none of them,
        // and a silent block need not write its zeros over them.
        const bool overZeros = zeros.clean();
        if (fifoBuffered > 0 && ! overZeros)
        {
            std::memmove (fifoLeft.data(), fifoLeft.data() + fifoReadIndex, sizeof (double) * (size_t) fifoBuffered);
            if (right != nullptr)
                std::memmove (fifoRight.data(), fifoRight.data() + fifoReadIndex, sizeof (double) * (size_t) fifoBuffered);
            zeros.moveToFront (fifoReadIndex, fifoBuffered, right != nullptr);
        }

        // The notes released so far reach the keyboard at the start of this engine block.
        noteQueue.drain ([&client] (const NoteEvent& e) { client.handleNoteEvent (e); });
        double* const blockLeft = fifoLeft.data() + fifoBuffered;
        double* const blockRight = right != nullptr ? fifoRight.data() + fifoBuffered : nullptr;
        if (overZeros)
            client.renderEngineBlockOverZeros (blockLeft, blockRight);
        else
            client.renderEngineBlock (blockLeft, blockRight);
        const bool silentBlock = client.renderedSilence();
        // (A silent mono block leaves its right channel's samples as they were.)
        if (! silentBlock)
            zeros.mark (fifoBuffered, fifoBuffered + blockSize, true);
        else if (right != nullptr && ! overZeros)
            zeros.mark (fifoBuffered, fifoBuffered + blockSize, false);
        // (A mono block moved and wrote no right channel: the silence kept for both ends there.)
        silentBuffered = right != nullptr && silentBlock ? silentBuffered + blockSize : 0;
        fifoBuffered += blockSize;
        fifoReadIndex = 0;
    }

    // Every buffered sample +0.0: the chunk is, and is written without being read.
    const bool silent = right != nullptr && silentBuffered >= fifoBuffered;
    if (silent)
    {
        std::fill (left, left + numSamples, 0.0);
        std::fill (right, right + numSamples, 0.0);
    }
    else
    {
        std::memcpy (left, fifoLeft.data() + fifoReadIndex, sizeof (double) * (size_t) numSamples);
        if (right != nullptr)
            std::memcpy (right, fifoRight.data() + fifoReadIndex, sizeof (double) * (size_t) numSamples);
    }
    fifoBuffered -= numSamples;
    fifoReadIndex += numSamples;
    silentBuffered = std::min (silentBuffered, fifoBuffered);

    // (Silence through blockers at rest, the usual way of a quiet instrument, leaves them so.)
    if (silent && dcStateLeft == 0.0 && dcStateRight == 0.0)
        return true;
    const bool leftKept = dcBlock (left, numSamples, dcStateLeft, silent);
    const bool rightKept = right == nullptr || dcBlock (right, numSamples, dcStateRight, silent);
    return silent && leftKept && rightKept;
}

bool BlockStream::dcBlock (double* samples, int numSamples, double& state, bool silent) const noexcept
{
    if (state > -1e-37 && state < 1e-37)
        state = 0.0;

    // Silence through a blocker at rest leaves both as they are (+0 state, the zeros' signs kept).
    if (state == 0.0)
    {
        if (silent)
            return true;
        // A sample is a zero of either sign when its bits past the sign are clear: one pass
        // over the bits, without an early way out, which the compiler runs as wide as it may.
        uint64_t bits = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            uint64_t b;
            std::memcpy (&b, samples + i, sizeof (b));
            bits |= b << 1;
        }
        if (bits == 0)
            return true;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const double x = std::isfinite (samples[i]) ? samples[i] : 0.0;
        state = dcPole * state + dcInputWeight * x;
        samples[i] = x - state;
    }

    if ((state > -1e-37 && state < 1e-37) || ! std::isfinite (state))
        state = 0.0; // a non-finite engine sample must not poison every later block
    return false;
}
