#pragma once

#include "engine/ports/Ports.h"
#include "engine/ports/SoundLimits.h"

#include <cstddef>
#include <cstdint>

/** Modules that only collect connections, so that the voice's port and output ids that
    lead to them answer the port protocol. Nothing prepares or renders them; their output
    is a block of zeros, so a reader routed to one hears silence. */
namespace auxinput
{
    constexpr int kBlockSize = soundlimits::kEngineBlock;

    /** The part every collecting module shares: its output and the use count. */
    class CollectedOutput
    {
    public:
        CollectedOutput() noexcept
        {
            output.kind = ports::kindSignal;
            output.rate = ports::ratePerSample;
            output.data = silence;
            output.buffer = silence;
        }
        CollectedOutput (const CollectedOutput&) = delete;
        CollectedOutput& operator= (const CollectedOutput&) = delete;

        OutputPort* getOutput() noexcept
        {
            ++useCount;
            outputOn = 1;
            outputDirty = 1;
            return &output;
        }

        void releaseOutput() noexcept
        {
            --useCount;
            if (useCount < 1)
            {
                useCount = 0;
                outputOn = 0;
            }
        }

        int getUseCount() const noexcept { return useCount; }
        bool isOutputOn() const noexcept { return outputOn != 0; }
        const OutputPort& silentPort() const noexcept { return output; }

    protected:
        uint32_t outputOn = 0;
        uint32_t outputDirty = 0;
        int32_t useCount = 0;
        OutputPort output;
        float silence[kBlockSize] {};
    };

    /** Appends to input list `input` of `count`; an input the module lacks stores nothing and
        hands the mode back. One function for every list count. */
    inline int connectTo (InputPort* lists, int count, int input, const OutputPort* source, uint32_t sourceId,
                          uint32_t mode, uint32_t flags) noexcept
    {
        if (input < 0 || input >= count)
            return (int) mode;
        return lists[input].append (sourceId, source, mode, flags);
    }

    /** N inputs of 16 slots each. */
    template <size_t N>
    class InputLists : public CollectedOutput
    {
    public:
        static constexpr int kInputs = (int) N;

        InputLists() noexcept
        {
            for (auto& in : inputs)
                in.clear (&output);
        }

        int connect (int input, const OutputPort* source, uint32_t sourceId, uint32_t mode, uint32_t flags) noexcept
        {
            return connectTo (inputs, kInputs, input, source, sourceId, mode, flags);
        }

        void setAmount (uint32_t sourceId, int input, float amount) noexcept
        {
            if (input >= 0 && input < kInputs)
                inputs[input].setSourceAmount (sourceId, amount);
        }

        void disconnect (int input, uint32_t sourceId) noexcept
        {
            if (input >= 0 && input < kInputs)
                inputs[input].removeSource (sourceId);
        }

        int connectionCount (int input) const noexcept { return input >= 0 && input < kInputs ? inputs[input].count : 0; }
        const InputPort* input (int i) const noexcept { return i >= 0 && i < kInputs ? &inputs[i] : nullptr; }

    private:
        InputPort inputs[N];
    };

    /** A class-wide count of live instances, never below 0. */
    template <typename Tag>
    class InstanceCounter
    {
    public:
        InstanceCounter() noexcept { ++count(); }
        ~InstanceCounter() { count() = count() > 0 ? count() - 1 : 0; }
        InstanceCounter (const InstanceCounter&) = delete;
        InstanceCounter& operator= (const InstanceCounter&) = delete;
        static int& count() noexcept
        {
            static int n = 0;
            return n;
        }
    };
}

class FiveInputModule : public auxinput::InputLists<5>, private auxinput::InstanceCounter<FiveInputModule>
{
public:
    static int instanceCount() noexcept { return InstanceCounter::count(); }
};

class NineInputModule : public auxinput::InputLists<9>, private auxinput::InstanceCounter<NineInputModule>
{
public:
    static int instanceCount() noexcept { return InstanceCounter::count(); }
};

class ThirteenInputModule : public auxinput::InputLists<13>, private auxinput::InstanceCounter<ThirteenInputModule>
{
public:
    static int instanceCount() noexcept { return InstanceCounter::count(); }
};

/** Two inputs, no instance count; its release clears the use count and the on flag together. */
class TwoInputModule : public auxinput::InputLists<2>
{
public:
    void releaseOutput() noexcept
    {
        --useCount;
        if (useCount < 1)
        {
            useCount = 0;
            outputOn = 0;
        }
    }
};
