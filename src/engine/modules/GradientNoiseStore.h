#pragma once

#include "engine/ports/SoundLimits.h"

#include <cstdint>
#include <vector>

/** The gradient-noise buffer that all voices of the noise module read, each at its own offset.

    A segment of about one second (S samples, a whole number of blocks) is laid behind a
    history of H = 17 blocks; each new segment crossfades into the old one over one block. A
    segment is made in the reading pass in which voice 0 stands at 0: its random gradient
    table is drawn from the module's shared generator right then, so the noise carries the
    generator's values in the order the module draws them. Fractal noise, which is scaled by
    its largest value, is worked out whole in that block (about once a second); gradient noise
    a share a block, always ahead of the readers.
*/
class GradientNoiseStore
{
public:
    enum class Kind { gradient, fractal };

    static constexpr int kHistoryBlocks = 17;
    static constexpr int kMaxVoices = soundlimits::kVoices;

    void allocate (float sampleRate, int blockSize);
    void release();
    bool isAllocated() const noexcept { return ! buffer.empty(); }

    int segmentLength() const noexcept { return S; }
    int historyLength() const noexcept { return H; }
    int readPosition (int voice) const noexcept { return readPos[voice]; }

    /** Read positions back to v x N: the next reading pass makes a segment. */
    void restart() noexcept;

    /** One reading pass: when voice 0 stands at 0, makes a new segment of `kind`, drawing its
        table from the shared generator x (rate factor r, clamped after the drawing); then
        copies N values x 1.5 into `blocks[v]` for every voice that is on and advances every
        read position by N. */
    void readPass (double* const* blocks, const int32_t* voiceOn, int voices, Kind kind, double& x, double r) noexcept;

    /** Works out what is left of the current segment (the next segment does it first). */
    void completeSegment() noexcept;

    // Inspection for tests.
    const double* segmentBuffer() const noexcept { return buffer.data(); }
    const double* gradientTable() const noexcept { return table.data(); }
    int segmentsMade() const noexcept { return made; }
    Kind lastKind() const noexcept { return madeKind; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return N; }

    /** The noise value of new-segment sample i from table `tab`, before fractal normalisation. */
    static double gradientValue (const double* tab, int tableSize, double p) noexcept;
    double rawValue (Kind k, const double* tab, int i) const noexcept;

private:
    void makeSegment (Kind kind, double& x, double r) noexcept;
    void evaluateUpTo (int count) noexcept;
    /** Samples per noise cell of the new segment's kind. */
    double cellWidth (Kind k) const noexcept;

    float sampleRate = 0.0f;
    int N = 0, S = 0, H = 0;

    std::vector<double> buffer, table, crossfade;
    std::vector<double> sign;   // the fractal segment's gradients, +1 or -1 per cell
    int readPos[kMaxVoices] = {};
    int made = 0;
    int evaluated = 0;   // values of the current segment worked out so far
    Kind madeKind = Kind::gradient;
};
