#pragma once

#include "engine/AuxInputModules.h"
#include "engine/vco-vcf/WindowFilterBlock.h"

/** One input of two slots (one counted) with a window filter that is built but never run. */
class SmoothedInputModule : public auxinput::CollectedOutput, private auxinput::InstanceCounter<SmoothedInputModule>
{
public:
    static constexpr int kSlots = 2;

    SmoothedInputModule() noexcept
    {
        for (auto& s : slots)
            s = PortConnection { ports::kEmptyKey, &output, 0.0f, 0.0f, 0, 0 };
    }

    static int instanceCount() noexcept { return InstanceCounter::count(); }

    int connect (int input, const OutputPort* source, uint32_t sourceId, uint32_t mode, uint32_t flags) noexcept
    {
        if (input != 0)
            return (int) mode; // an input the module lacks stores nothing and hands the mode back
        if (count < 0 || count >= kSlots)
            count = count < 0 ? 0 : kSlots - 1;
        slots[count] = PortConnection { sourceId, source, 0.0f, 0.0f, mode, flags };
        ++count;
        if (count >= kSlots)
        {
            count = kSlots - 1;
            return 1;
        }
        return 0;
    }

    void setAmount (uint32_t sourceId, int input, float amount) noexcept
    {
        if (input != 0)
            return;
        for (auto& s : slots)
            if (s.sourceId == sourceId)
                s.targetAmount = amount;
    }

    void disconnect (int input, uint32_t sourceId) noexcept
    {
        if (input != 0)
            return;
        int i = 0;
        while (i < count && i < kSlots)
        {
            if (slots[i].sourceId == sourceId)
            {
                for (int j = i; j < kSlots - 1; ++j)
                    slots[j] = slots[j + 1];
                --count;
            }
            else
                ++i;
        }
    }

    void releaseOutput() noexcept
    {
        CollectedOutput::releaseOutput();
        outputDirty = 0; // its block is the silent one: nothing to clear
    }

    int connectionCount() const noexcept { return count; }

private:
    int32_t count = 0;
    PortConnection slots[kSlots];
    WindowFilterBlock window;
};
