#pragma once

#include "engine/HostIds.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

// The push of modulation routes to the engine. The message thread turns the state's
// connections into a RouteSnapshot (every permitted connection, in push order, with a
// pointer to its amount parameter's atomic value) and publishes it; the audio thread takes
// the newest snapshot without locking and, when the routing is dirty, hands every route to
// the engine host. The audio thread never reads the ValueTree.
namespace modrouting
{
constexpr int numSources = 13;
constexpr int numDestinations = 43;
constexpr int maxRoutes = 167;

/** Positions in the modulation source and destination names (names::modSourceNames,
    names::modDestinationNames): the processor's own numbering of the connections, which the
    tables below map onto the engine host's matrix ids. */
enum class SourceIndex : int {};
enum class DestinationIndex : int {};

/** The matrix source per index of the modulation source names. */
extern const std::array<matrixids::Source, numSources> sourceEngineIds;

/** The matrix destination per index of the modulation destination names (a permutation). */
extern const std::array<matrixids::Destination, numDestinations> destinationEngineIds;

struct RouteEntry
{
    SourceIndex sourceIndex {};
    DestinationIndex destinationIndex {};
    bool enabled = false;
    bool curved = false;                          // LFO to oscillator pitch: signed |x|^1.5
    const std::atomic<float>* amount = nullptr;   // the amount parameter's plain value
};

struct RouteSnapshot
{
    std::array<RouteEntry, maxRoutes> entries {};
    int count = 0;
};

/** A route's engine amount: the parameter value / 1000, through the pitch curve where the
    entry asks for it; 0 for a non-finite value. */
inline float engineAmount (const RouteEntry& entry) noexcept
{
    float x = entry.amount != nullptr ? entry.amount->load (std::memory_order_relaxed) / 1000.0f : 0.0f;

    if (! std::isfinite (x))
        return 0.0f;

    if (entry.curved)
        x = std::copysign (std::pow (std::fabs (x), 1.5f), x);

    return x;
}

/** Hands one route to the engine host: updateRoute, then setRouteAmount. Indices outside
    the name lists change nothing. */
inline bool isNamedConnection (SourceIndex sourceIndex, DestinationIndex destinationIndex) noexcept
{
    const int s = idIndex (sourceIndex), d = idIndex (destinationIndex);
    return s >= 0 && s < numSources && d >= 0 && d < numDestinations;
}

template <typename EngineHostType>
void setModRoute (EngineHostType& host, SourceIndex sourceIndex, DestinationIndex destinationIndex, float amount, int enabled)
{
    if (! isNamedConnection (sourceIndex, destinationIndex))
        return;

    const auto s = sourceEngineIds[(size_t) idIndex (sourceIndex)];
    const auto t = destinationEngineIds[(size_t) idIndex (destinationIndex)];
    host.updateRoute (s, t, amount, enabled);
    host.setRouteAmount (s, t, amount);
}

/** The amount-only form, the mapping a moving amount parameter uses. */
template <typename EngineHostType>
void setModRouteAmount (EngineHostType& host, SourceIndex sourceIndex, DestinationIndex destinationIndex, float amount)
{
    if (! isNamedConnection (sourceIndex, destinationIndex))
        return;

    host.setRouteAmount (sourceEngineIds[(size_t) idIndex (sourceIndex)], destinationEngineIds[(size_t) idIndex (destinationIndex)], amount);
}

/** One writer side (any thread but the audio thread; writers are serialised by a mutex) and
    one reader, the audio thread, which never waits: a triple buffer. */
class SnapshotExchange
{
public:
    void publish (const RouteSnapshot& snapshot)
    {
        const std::lock_guard<std::mutex> lock (writerMutex);
        slots[(size_t) back] = snapshot;
        const int previous = middle.exchange (back | freshBit, std::memory_order_acq_rel);
        back = previous & indexMask;
    }

    /** The newest published snapshot; stays valid and unchanged until the next call. Audio
        thread only. */
    const RouteSnapshot& latest() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) != 0)
        {
            const int previous = middle.exchange (front, std::memory_order_acq_rel);
            front = previous & indexMask;
        }

        return slots[(size_t) front];
    }

private:
    static constexpr int freshBit = 4;
    static constexpr int indexMask = 3;

    std::array<RouteSnapshot, 3> slots {};
    std::atomic<int> middle { 1 };
    int front = 0;       // reader's slot
    int back = 2;        // writer's slot
    std::mutex writerMutex;
};

/** The audio thread's part of a block: when dirty, clear the flag first (a change made
    during the pass sets it again) and push every route of the newest snapshot. */
template <typename EngineHostType>
void refreshModRouting (std::atomic<bool>& routingDirty, SnapshotExchange& exchange, EngineHostType& host)
{
    if (! routingDirty.exchange (false, std::memory_order_acq_rel))
        return;

    const auto& snapshot = exchange.latest();

    for (int i = 0; i < snapshot.count; ++i)
    {
        const auto& entry = snapshot.entries[(size_t) i];
        setModRoute (host, entry.sourceIndex, entry.destinationIndex, engineAmount (entry), entry.enabled ? 1 : 0);
    }
}
} // namespace modrouting
