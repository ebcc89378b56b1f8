#pragma once

#include <cstdint>

/** One read-only table of doubles, read by linear interpolation.

    Sine tables hold `count` points plus a guard point that repeats point 0, and are
    indexed by phase * count masked with `last`. Curves hold `count` points for inputs
    -halfRange..halfRange, point i (i = -8192..8192) stored at position i + 8192.
*/
struct LookupTable
{
    uint32_t count = 0;
    uint32_t last = 0;
    const double* data = nullptr;
    double halfRange = 0.0;
    double invFullRange = 0.0;
    double lowValue = 0.0;
    double highValue = 0.0;
    double offset = 0.0;
};

/** The process-wide sine, arctangent and semitone-ratio tables shared by every engine.

    The first engine builds them, later ones count themselves in, the last one frees
    them. Construction and release are serialised, so instances made on different
    threads are safe; the tables are read-only afterwards and read from the audio thread.
*/
class SharedLookupTables
{
public:
    enum Index
    {
        sine8192 = 0,
        atan14 = 1,
        atanOffset = 2,
        semitones96 = 3,
        semitones192 = 4,
        semitones8 = 5,
        sine65536 = 6,
        numTables = 7
    };

    SharedLookupTables();
    ~SharedLookupTables();

    SharedLookupTables (const SharedLookupTables&) = delete;
    SharedLookupTables& operator= (const SharedLookupTables&) = delete;

    /** Gives this holder's reference back early; the destructor then does nothing. */
    void release();

    /** Table 0-6, or null for any other index. */
    static const LookupTable* getTable (int index) noexcept;

    /** Number of engines holding the tables (for tests). */
    static int getReferenceCount() noexcept;

private:
    bool held = false;
};
