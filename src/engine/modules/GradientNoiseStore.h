#pragma once

#include <cstdint>
#include <vector>

/** The gradient-noise buffer that all voices of the noise module read, each at its own offset.

    A segment of about one second (S samples, a whole number of blocks) is laid behind a
    history of H = 17 blocks; each new segment crossfades into the old one over one block.
    The next segment is worked out ahead, a slice per block, into a second buffer (drawing its
    random gradient table, evaluating the noise, normalising fractal noise), so no single block
    pays for a whole segment; when voice 0 wraps, only the history and the crossfade block are
    copied and the two buffers swap.
*/
class GradientNoiseStore
{
public:
    enum class Kind { gradient, fractal };

    static constexpr int kHistoryBlocks = 17;
    static constexpr int kMaxVoices = 16;

    void allocate (float sampleRate, int blockSize);
    void release();
    bool isAllocated() const noexcept { return ! bufferA.empty(); }

    int segmentLength() const noexcept { return S; }
    int historyLength() const noexcept { return H; }
    int readPosition (int voice) const noexcept { return readPos[voice]; }

    /** Read positions back to v x N; the next segment is laid in as soon as it is ready. */
    void restart() noexcept;
    /** The kind of noise the segments in preparation should carry. */
    void setKind (Kind k) noexcept;

    /** One slice of the next segment's work, drawing its gradient table from the shared
        generator x (rate factor r, clamped after each drawing slice). */
    void prepareAhead (double& x, double r) noexcept;

    /** One reading pass: lays in a new segment when voice 0 stands at 0 (or the store is
        waiting for its first one), copies N values x 1.5 into `blocks[v]` for every voice that
        is on, and advances every read position by N. */
    void readPass (double* const* blocks, const int32_t* voiceOn, int voices) noexcept;

    /** Finishes the segment in preparation at once (for prepare and tests, never per block). */
    void finishAhead (double& x, double r) noexcept;

    // Inspection for tests.
    const double* frontBuffer() const noexcept { return front; }
    const double* frontTable() const noexcept { return frontTab; }
    bool isAheadReady() const noexcept { return phase == Phase::ready; }
    bool hasSegment() const noexcept { return frontValid; }
    Kind frontKind() const noexcept { return frontSegmentKind; }
    float getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return N; }

    /** The noise value of new-segment sample i from table `tab`, before fractal normalisation. */
    static double gradientValue (const double* tab, int tableSize, double p) noexcept;
    double rawValue (Kind k, const double* tab, int i) const noexcept;

private:
    enum class Phase { drawing, evaluating, normalising, ready };

    void startJob() noexcept;
    void layInSegment() noexcept;
    int workUnitsPerBlock() const noexcept;
    void runUnits (double& x, double r, long units) noexcept;
    /** Samples per noise cell of the new segment's kind. */
    double cellWidth (Kind k) const noexcept;

    float sampleRate = 0.0f;
    int N = 0, S = 0, H = 0;

    std::vector<double> bufferA, bufferB, tableA, tableB, crossfade;
    double* front = nullptr;
    double* back = nullptr;
    double* frontTab = nullptr;
    double* backTab = nullptr;
    int readPos[kMaxVoices] = {};

    Phase phase = Phase::drawing;
    Kind kind = Kind::gradient, jobKind = Kind::gradient, frontSegmentKind = Kind::gradient;
    int jobIndex = 0;
    double jobMax = 0.0;
    bool frontValid = false;
};
