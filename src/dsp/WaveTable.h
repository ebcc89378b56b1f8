#pragma once

#include <map>
#include <memory>
#include <string>

/** One band-limited cycle, serving phase increments below topIncrement. */
struct WaveTableEntry
{
    double topIncrement = 0.0;
    std::unique_ptr<float[]> samples;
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

    /** Bytes held by the sample arrays. */
    size_t memoryBytes() const noexcept;

private:
    WaveTableEntry tables[maxTables];
    int count = 0;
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
