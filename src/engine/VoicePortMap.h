#pragma once

#include "engine/IndexSpaces.h"

#include <cstdint>

/** The voice's global port and output ids, translated into a module and its local number.

    Ids are laid out in fixed blocks per module class, one block per instance; reserved
    blocks (room for instances the voice does not have) and the gaps name no module.
*/
namespace voiceports
{
    enum class Module : uint8_t
    {
        none,
        vco,
        gain,
        fiveInput,
        vca,
        nineInput,
        thirteenInput,
        envelope,
        lfo,
        smoothedInput,
        vcf,
        twoInput
    };

    struct Target
    {
        Module module = Module::none;
        int instance = -1;
        int local = -1;

        bool isValid() const noexcept { return module != Module::none; }
    };

    constexpr int kNumInputIds = 361;   // 0-360
    constexpr int kNumOutputIds = 167;  // 0-166

    Target input (engineids::PortId portId) noexcept;
    Target output (engineids::OutputId outputId) noexcept;

    /** Gate and single-source inputs take no amount (oscillator sync and reset,
        envelope gates, LFO retrigger and delay gate). */
    bool takesAmount (const Target& t) noexcept;
}
