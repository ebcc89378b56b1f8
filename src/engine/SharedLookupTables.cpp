/*
 * Builds the tables when the first reference is taken and frees them when the last is given back,
 * one mutex guarding both the count and the building. Each builder allocates a block, fills it and
 * points a record at it. getTable() hands out a record's address without locking, so a caller must
 * hold a reference for as long as it reads.
 */
#include "engine/SharedLookupTables.h"

#include <cmath>
#include <mutex>

namespace
{
    constexpr double kSemitone = 1.059463094;
    constexpr int kCurveHalf = 8192;
    constexpr int kCurvePoints = 2 * kCurveHalf + 1;

    struct TableSet
    {
        int refCount = 0;
        LookupTable records[SharedLookupTables::numTables];
        double* storage[SharedLookupTables::numTables] = {};
    };

    TableSet& tableSet()
    {
        static TableSet set;
        return set;
    }

    std::mutex& tableMutex()
    {
        static std::mutex m;
        return m;
    }

    void buildSine (LookupTable& rec, double*& store, uint32_t points)
    {
        store = new double[points + 1];
        for (uint32_t i = 0; i < points; ++i)
            store[i] = std::sin (2.0 * 3.141592653589793 * (double) i / (double) points);
        // Interpolating past the last point reads this one, so the reader needs no wrap for the
        // upper neighbour.
        store[points] = store[0];
        rec = LookupTable {};
        rec.count = points;
        rec.last = points - 1;
        rec.data = store;
    }

    template <typename Fn>
    void buildCurve (LookupTable& rec, double*& store, double halfRange, double offset, Fn&& fn)
    {
        store = new double[kCurvePoints];
        // With halfRange 14, i = 4096 samples x = 7 and lands at position 12288.
        for (int i = -kCurveHalf; i <= kCurveHalf; ++i)
            store[i + kCurveHalf] = fn (halfRange * (double) i / (double) kCurveHalf);
        rec = LookupTable {};
        rec.count = (uint32_t) kCurvePoints;
        rec.last = (uint32_t) kCurvePoints - 1;
        rec.data = store;
        rec.halfRange = halfRange;
        rec.invFullRange = 1.0 / (2.0 * halfRange);
        rec.lowValue = store[0];
        rec.highValue = store[kCurvePoints - 1];
        rec.offset = offset;
    }

    void buildAll (TableSet& t)
    {
        using T = SharedLookupTables;
        buildSine (t.records[T::sine8192], t.storage[T::sine8192], 8192);
        buildSine (t.records[T::sine65536], t.storage[T::sine65536], 65536);
        buildCurve (t.records[T::atan14], t.storage[T::atan14], 14.0, 0.0, [] (double x) { return std::atan (x); });
        // The saturation curve saturates to exactly +-1 outside its range, not to atan(+-14).
        t.records[T::atan14].lowValue = -1.0;
        t.records[T::atan14].highValue = 1.0;
        // The 0.2 is already in the samples: the centre point holds atan(0.2), and the ends hold
        // atan(-0.3) and atan(0.7).
        buildCurve (t.records[T::atanOffset], t.storage[T::atanOffset], 0.5, 0.2, [] (double x) { return std::atan (x + 0.2); });
        // The semitone curves have equal point counts, so a narrower range is finer: 192/8192 is
        // about 0.023 semitones a step, 8/8192 about 0.001.
        buildCurve (t.records[T::semitones96], t.storage[T::semitones96], 96.0, 0.0, [] (double x) { return std::pow (kSemitone, x); });
        buildCurve (t.records[T::semitones192], t.storage[T::semitones192], 192.0, 0.0, [] (double x) { return std::pow (kSemitone, x); });
        buildCurve (t.records[T::semitones8], t.storage[T::semitones8], 8.0, 0.0, [] (double x) { return std::pow (kSemitone, x); });
    }

    void freeAll (TableSet& t)
    {
        for (int i = 0; i < SharedLookupTables::numTables; ++i)
        {
            delete[] t.storage[i];
            t.storage[i] = nullptr;
            // The record itself outlives its block; clearing it leaves a null data pointer instead
            // of a dangling one.
            t.records[i] = LookupTable {};
        }
    }
}

SharedLookupTables::SharedLookupTables()
{
    // Held through buildAll(), so a second holder on another thread waits until the tables are
    // complete.
    std::lock_guard<std::mutex> lock (tableMutex());
    auto& t = tableSet();
    if (t.refCount >= 1)
        ++t.refCount;
    else
    {
        buildAll (t);
        t.refCount = 1;
    }
    held = true;
}

SharedLookupTables::~SharedLookupTables()
{
    release();
}

void SharedLookupTables::release()
{
    if (! held)
        return;

    // Cleared before the count drops, so an early release() followed by the destructor subtracts
    // one reference, not two.
    held = false;
    std::lock_guard<std::mutex> lock (tableMutex());
    auto& t = tableSet();
    if (--t.refCount < 1)
    {
        t.refCount = 0;
        freeAll (t);
    }
}

const LookupTable* SharedLookupTables::getTable (int index) noexcept
{
    if (index < 0 || index >= numTables)
        return nullptr;
    return &tableSet().records[index];
}

int SharedLookupTables::getReferenceCount() noexcept
{
    std::lock_guard<std::mutex> lock (tableMutex());
    return tableSet().refCount;
}
