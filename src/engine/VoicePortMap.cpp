#include "engine/VoicePortMap.h"

#include <cstddef>

namespace voiceports
{
    namespace
    {
        // One row per block of ids: the first id, the module class, how many instances
        // the voice has, the ids per instance and the local number at each position.
        struct Row
        {
            int first;
            Module module;
            int firstInstance;
            int instances;
            int stride;
            const int8_t* locals;
        };

        constexpr int8_t vco1In[] { 7, 8, 9, 15, 16, 17, 18, 6, 14, 12, 13 };
        constexpr int8_t vcoIn[] { 7, 9, 15, 16, 17, 18, 6, 14, 12, 13 };
        constexpr int8_t gainIn[] { 0, 2, 1 };
        constexpr int8_t fiveIn[] { 0, 3, 1, 4, 2 };
        constexpr int8_t vcaIn[] { 0, 4, 1, 5, 2, 6, 3 };
        constexpr int8_t nineIn[] { 0, 5, 1, 6, 2, 7, 3, 8, 4 };
        constexpr int8_t thirteenIn[] { 0, 7, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6 };
        constexpr int8_t envelopeIn[] { 21, 20, 23, 22, 15, 13, 14, 12, 17, 18, 16, 19 };
        constexpr int8_t lfoIn[] { 0, 1, 2, 4, 3 };
        constexpr int8_t singleIn[] { 0 };
        constexpr int8_t vcfIn[] { 1, 2, 3, 4 };
        constexpr int8_t twoIn[] { 0, 1 };

        constexpr Row inputRows[] {
            { 0, Module::vco, 0, 1, 11, vco1In },
            { 11, Module::vco, 1, 2, 10, vcoIn },
            { 80, Module::gain, 0, 7, 3, gainIn },
            { 101, Module::fiveInput, 0, 1, 5, fiveIn },
            { 131, Module::vca, 0, 2, 7, vcaIn },
            { 173, Module::nineInput, 0, 1, 9, nineIn },
            { 191, Module::thirteenInput, 0, 1, 13, thirteenIn },
            { 217, Module::envelope, 0, 3, 12, envelopeIn },
            { 292, Module::lfo, 0, 2, 5, lfoIn },
            { 325, Module::smoothedInput, 0, 1, 1, singleIn },
            { 328, Module::vcf, 0, 2, 4, vcfIn },
            { 357, Module::twoInput, 0, 1, 2, twoIn },
        };

        constexpr int8_t vcoOut[] { 0, 1, 2, 3, 4, 5 };
        constexpr int8_t envelopeOut[] { 24, 25, 26, 27 };
        constexpr int8_t lfoOut[] { 5, 6, 8, 10, 9 };

        constexpr Row outputRows[] {
            { 0, Module::vco, 0, 3, 6, vcoOut },
            { 42, Module::gain, 0, 7, 1, singleIn },
            { 49, Module::fiveInput, 0, 1, 1, singleIn },
            { 55, Module::vca, 0, 2, 1, singleIn },
            { 61, Module::nineInput, 0, 1, 1, singleIn },
            { 63, Module::thirteenInput, 0, 1, 1, singleIn },
            { 65, Module::envelope, 0, 3, 4, envelopeOut },
            { 125, Module::lfo, 0, 2, 5, lfoOut },
            { 153, Module::smoothedInput, 0, 1, 1, singleIn },
            { 156, Module::vcf, 0, 2, 1, singleIn },
            { 165, Module::twoInput, 0, 1, 1, singleIn },
        };

        template <size_t N>
        Target find (const Row (&rows)[N], int id) noexcept
        {
            for (const auto& r : rows)
            {
                const int offset = id - r.first;
                if (offset < 0 || offset >= r.instances * r.stride)
                    continue;
                return { r.module, r.firstInstance + offset / r.stride, r.locals[offset % r.stride] };
            }
            return {};
        }
    }

    Target input (engineids::PortId portId) noexcept
    {
        const int id = idIndex (portId);
        if (id < 0 || id >= kNumInputIds)
            return {};
        return find (inputRows, id);
    }

    Target output (engineids::OutputId outputId) noexcept
    {
        const int id = idIndex (outputId);
        if (id < 0 || id >= kNumOutputIds)
            return {};
        return find (outputRows, id);
    }

    bool takesAmount (const Target& t) noexcept
    {
        switch (t.module)
        {
            case Module::vco: return t.local != 6 && t.local != 14;
            case Module::envelope: return t.local < 20 || t.local > 23;
            case Module::lfo: return t.local != 3 && t.local != 4;
            case Module::none: return false;
            case Module::gain:
            case Module::fiveInput:
            case Module::vca:
            case Module::nineInput:
            case Module::thirteenInput:
            case Module::smoothedInput:
            case Module::vcf:
            case Module::twoInput: return true;
        }
        return false;
    }
}
