#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

/** One band-limited cycle, serving phase increments below topIncrement. */
struct WaveTableEntry
{
    double topIncrement = 0.0;
    std::unique_ptr<float[]> samples; // length + 2: the first two samples again after the last
    int length = 0; // 0 when the allocation failed: such a table reads as silence
};

/*  The band-limited tables of one waveform, in order of decreasing harmonic count (that is,
    increasing top increment). Built once from a harmonic spectrum with an inverse transform
    per table.
*/
class WaveTableSet
{
public:
    static constexpr int maxTables = 64;

    /** Transforms the spectrum in place, appends one table scaled by `scale` (or by the
        scale that makes it peak at 0.999 when `scale` is 0) and returns the scale for the
        next table of the set; 0 once the set is full. */
    float addTable (int length, float re[], float im[], float scale, double topIncrement);

    /** Fills the set from one odd spectrum, keeping `reduction` of the harmonics of the
        previous table for each next one. */
    void buildFromSpectrum (float re[], float im[], int length, float reduction);

    /** In-place radix-2 complex FFT (forward kernel), single precision. */
    static void fft (int length, float re[], float im[]);

    int getCount() const noexcept { return count; }
    const WaveTableEntry& getEntry (int index) const noexcept { return tables[index]; }

    /** Whether indexFor can answer for this set: it can when the tops rise by more than a
        bucket's span (1/16 octave) from table to table, as every set of the bank does. */
    bool hasQuickIndex() const noexcept { return quickCount > 0; }

    /** The index of the table for an increment that is a number (the first whose top lies
        above it, else the last), without a search: the increment's exponent and first
        mantissa bits name a bucket holding at most one top, the start table of the bucket is
        stored, and one comparison with that table's top settles the rest. Only where
        hasQuickIndex(). */
    int indexFor (double increment) const noexcept
    {
        int64_t key = (bitsOf (increment) >> quickShift) - quickBase; // negative below the first top's bucket
        key = key < 0 ? 0 : key;
        key = key < quickCount ? key : quickCount - 1;
        const int index = quickStart[key];
        return index + (increment >= quickTop[index] ? 1 : 0);
    }

    /** indexFor of n increments into `indices` (null: not written), with the sample arrays
        of the tables they name; returns where the last run of one table starts (the first of
        the last samples that name the last sample's table; 0 for no sample). Only where
        hasQuickIndex(). */
    int indicesFor (const double* increments, int n, int* indices, const float** samples) const noexcept;

    /** The length every table of the set has, or 0 where they differ (or one is missing). */
    int getCommonLength() const noexcept { return commonLength; }

    /** Bytes held by the sample arrays. */
    size_t memoryBytes() const noexcept;

private:
    void buildQuickIndex() noexcept;

    static int64_t bitsOf (double x) noexcept
    {
        int64_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    static constexpr int quickShift = 48; // sign, exponent and four mantissa bits name a bucket
    static constexpr int maxQuick = 512;

    WaveTableEntry tables[maxTables];
    int count = 0;

    int32_t quickStart[maxQuick] {}; // the table for the lowest increment of each bucket
    double quickTop[maxTables] {};   // the tops, the last one infinite (no table follows it)
    const float* tableSamples[maxTables] {};
    int quickCount = 0;              // 0: no quick index
    int64_t quickBase = 0;           // the bucket of the first top
    int commonLength = 0;
};

/** The sets "Sawtooth", "Square", "Triangle" and "Sine" of the oscillator parts. */
class WaveTableBank
{
public:
    /** The built bank that every oscillator part reads. Its tables depend on nothing, so the
        parts share one (about 1.2 MB) instead of 48 copies; it lives while a part holds it.
        Builds on first use and serialises callers: not for the audio thread. */
    static std::shared_ptr<const WaveTableBank> shared();

    /** Builds the four sets unless a "Sawtooth" set is already present. */
    void build();

    /** The set stored under the name, or null. */
    const WaveTableSet* find (std::string name) const;

    void makeSawtooth (int length, float reduction);
    void makeSquare (int length, float reduction);
    void makeTriangle (int length, float reduction);
    void makeSine (int length, float reduction);

    size_t memoryBytes() const noexcept;

private:
    template <typename Amplitude>
    void makeSet (const std::string& name, int length, float reduction, Amplitude amplitudeOfHarmonic);

    std::map<std::string, std::unique_ptr<WaveTableSet>> sets;
};
