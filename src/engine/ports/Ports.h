#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// The patch records every engine and per-voice module uses to exchange signals.
//
// A module publishes one OutputPort per output and embeds one InputPort per input
// list. Connections are keyed: the key is the source's output id plus an offset
// (0 for the default patch and the engine's routing setters, kRouteKeyOffset for
// modulation-matrix routes), so a patch connection and a route from the same
// output can share one input and still be changed and removed apart.

namespace ports
{
    constexpr int kSlots = 16;           // slots per input list
    constexpr int kMaxRead = 15;         // at most 15 connections are counted and read
    constexpr uint32_t kEmptyKey = 0xffffffffu;
    constexpr uint32_t kSourceIdCount = 169;              // size of the engine's output-id space
    constexpr uint32_t kRouteKeyOffset = 7 * 169;         // 1183

    enum Kind : int32_t { kindSignal = 3, kindSyncTrigger = 4 };
    enum Rate : int32_t { ratePerSample = 1, ratePerBlock = 2 };
    enum Polarity : int32_t { polarityUnset = 0, polarityUnipolar = 1, polarityBipolar = 2 };
}

struct OutputPort
{
    int32_t kind = ports::kindSignal;
    int32_t rate = ports::ratePerSample;
    int32_t polarity = ports::polarityUnset;   // range tag: 1 unipolar, 2 bipolar/audio
    float* data = nullptr;                      // one block owned by the module
    const int32_t* trigger = nullptr;           // sync-trigger outputs: per-sample wrap marks
    float scaleA = 1.0f;
    float scaleB = 1.0f;
    int32_t tag = -1;
    float* buffer = nullptr;                    // the block the owning module allocated

    /** Reads sample s the way every input does: rate-2 sources stand for the whole block. */
    inline float valueAt (int s) const noexcept { return rate == ports::ratePerBlock ? data[0] : data[s]; }

    /** A fresh signal record over one block its module owns (data and buffer both point at it). */
    static OutputPort over (float* block, int32_t rate, int32_t polarity = ports::polarityUnset) noexcept
    {
        OutputPort p;
        p.rate = rate;
        p.polarity = polarity;
        p.data = block;
        p.buffer = block;
        return p;
    }
};

struct PortConnection
{
    uint32_t sourceId = ports::kEmptyKey;
    const OutputPort* source = nullptr;
    float targetAmount = 0.0f;
    float currentAmount = 0.0f;
    uint32_t mode = 0;
    uint32_t flags = 0;
};

struct InputPort
{
    int32_t count = 0;
    PortConnection slots[ports::kSlots];

    /** Empties the list; every slot points at the owner's silent output so readers may always dereference. */
    void clear (const OutputPort* silent) noexcept
    {
        count = 0;
        for (auto& c : slots)
            c = PortConnection { ports::kEmptyKey, silent, 0.0f, 0.0f, 0, 0 };
    }

    /** Appends a connection; returns 1 when the list is full (the 16th lands in slot 15, unread). */
    int append (uint32_t sourceId, const OutputPort* source, uint32_t mode, uint32_t flags) noexcept
    {
        if (count < 0 || count > ports::kMaxRead) // never index outside the slots
            count = count < 0 ? 0 : ports::kMaxRead;

        slots[count] = PortConnection { sourceId, source, 0.0f, 0.0f, mode, flags };
        ++count;

        if (count >= ports::kSlots)
        {
            count = ports::kMaxRead;
            return 1;
        }
        return 0;
    }

    /** Removes every counted connection with this key, keeping the order of the rest. */
    void removeSource (uint32_t sourceId) noexcept
    {
        removeSource (slots, &count, sourceId);
    }

    /** Sets the target amount of every slot with this key, counted or not. */
    void setSourceAmount (uint32_t sourceId, float amount) noexcept
    {
        setSourceAmount (amount, slots, sourceId);
    }

    bool isConnected() const noexcept { return count > 0; }

    // The list operations on raw slots, for modules that keep their lists apart from a count.
    static void removeSource (PortConnection* list, int32_t* countPtr, uint32_t sourceId) noexcept
    {
        int i = 0;
        while (i < *countPtr && i < ports::kSlots)
        {
            if (list[i].sourceId == sourceId)
            {
                for (int j = i; j < ports::kSlots - 1; ++j)
                    list[j] = list[j + 1];
                --*countPtr;
            }
            else
            {
                ++i;
            }
        }
    }

    /** Same walk, for callers that pass their owning module first (the owner is not needed). */
    static void removeSource (const void* /*owner*/, PortConnection* list, int32_t* countPtr, uint32_t sourceId) noexcept
    {
        removeSource (list, countPtr, sourceId);
    }

    /** A non-finite amount is ignored, so nothing from outside can poison a reader. */
    static void setSourceAmount (float amount, PortConnection* list, uint32_t sourceId) noexcept
    {
        if (! std::isfinite (amount))
            return;
        for (int i = 0; i < ports::kSlots; ++i)
            if (list[i].sourceId == sourceId)
                list[i].targetAmount = amount;
    }
};

/** The zeroed output every module owns for its empty slots. */
struct SilentOutput
{
    explicit SilentOutput (int blockSize = 0) { resize (blockSize); }
    ~SilentOutput() { delete[] block; }
    SilentOutput (const SilentOutput&) = delete;
    SilentOutput& operator= (const SilentOutput&) = delete;

    /** Allocates on prepare only. */
    void resize (int blockSize)
    {
        delete[] block;
        block = blockSize > 0 ? new float[(size_t) blockSize]() : nullptr;
        port = OutputPort::over (block, ports::ratePerSample);
    }

    OutputPort port;
    float* block = nullptr;
};
