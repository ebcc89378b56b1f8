/*
 * Translates the voice's flat input and output ids into a module class, an instance and that
 * module's own local number. Two constant tables describe the id blocks, one for inputs and one
 * for outputs, and find() locates the block and splits the offset into instance and position. An
 * id outside the range, or in a gap between blocks, comes back as the default Target, whose module
 * is Module::none. takesAmount() then tells whether a translated input has an amount. The lookup
 * keeps no state, so calls may come in any order.
 */
#include "engine/VoicePortMap.h"

#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/GainModule.h"
#include "engine/modules/LfoModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "engine/vco-vcf/VcfModule.h"
#include "engine/vco-vcf/VcoModule.h"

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
            // Lets one class span two rows: the first oscillator has 11 inputs and the others 10,
            // so the second row starts at instance 1.
            int firstInstance;
            int instances;
            // Must equal the length of the locals array, since the position within an instance is
            // the offset modulo this number.
            int stride;
            const int8_t* locals;
        };

        // Oscillator locals 15-18 are accepted and ignored; only VCO1 has a linear FM input.
        constexpr int8_t vco1In[] { VcoModule::inPitch, VcoModule::inFm, VcoModule::inPwm, 15, 16, 17, 18,
                                    VcoModule::inSync, VcoModule::inReset, VcoModule::inWave, VcoModule::inAmplitude };
        constexpr int8_t vcoIn[] { VcoModule::inPitch, VcoModule::inPwm, 15, 16, 17, 18,
                                   VcoModule::inSync, VcoModule::inReset, VcoModule::inWave, VcoModule::inAmplitude };
        constexpr int8_t gainIn[] { GainModule::controlLevel0, GainModule::audioInput, GainModule::controlLevel6 };
        // The input-list helpers' ids take their lists' control and signal halves in turn.
        constexpr int8_t fiveIn[] { 0, 3, 1, 4, 2 };
        constexpr int8_t vcaIn[] { OutputVcaModule::controlPath0, OutputVcaModule::audioPath0,
                                   OutputVcaModule::controlPath1, OutputVcaModule::audioPath1,
                                   OutputVcaModule::controlPath2, OutputVcaModule::audioPath2,
                                   OutputVcaModule::controlFinal };
        // Locals 0 to 4 are one half and 5 to 8 the other: id 174 is position 1 and gives local 5,
        // id 175 gives local 1.
        constexpr int8_t nineIn[] { 0, 5, 1, 6, 2, 7, 3, 8, 4 };
        constexpr int8_t thirteenIn[] { 0, 7, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6 };
        constexpr int8_t envelopeIn[] { EnvelopeModule::inGate, EnvelopeModule::inTrigger, EnvelopeModule::inForcedRelease,
                                        EnvelopeModule::inGateSpare, EnvelopeModule::inRelease, EnvelopeModule::inAttack,
                                        EnvelopeModule::inDecay, EnvelopeModule::inSustain, EnvelopeModule::inHold,
                                        EnvelopeModule::inPause, EnvelopeModule::inPeak, EnvelopeModule::inLevel };
        constexpr int8_t lfoIn[] { LfoModule::inRate, LfoModule::inDepth, LfoModule::inSymmetry,
                                   LfoModule::inDelayGate, LfoModule::inRetrigger };
        constexpr int8_t singleIn[] { 0 };
        constexpr int8_t vcfIn[] { VcfModule::inAudio, VcfModule::inCutoff, VcfModule::inResonance, VcfModule::inDrive };
        constexpr int8_t twoIn[] { 0, 1 };

        // Blocks do not overlap, so row order affects only the search time. Id 22 falls in the
        // second row: offset 11 with a stride of 10 is instance 1 + 1 = 2 at position 1, its
        // inPwm.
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

        constexpr int8_t vcoOut[] { VcoModule::outMix, VcoModule::outSine, VcoModule::outPwm,
                                    VcoModule::outSaw, VcoModule::outTriangle, VcoModule::outSync };
        constexpr int8_t envelopeOut[] { EnvelopeModule::outEnvelope, EnvelopeModule::outScaled,
                                         EnvelopeModule::outBipolar, EnvelopeModule::outBipolarScaled };
        constexpr int8_t lfoOut[] { LfoModule::outSum, LfoModule::outSine, LfoModule::outSquare,
                                    LfoModule::outRamp, LfoModule::outTriangle };

        // Modules with one output reuse singleIn for a local of 0. Id 70 is in the envelope row:
        // offset 5 with a stride of 4 gives envelope 1, outScaled.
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
                // A negative offset means the id lies before this row; the upper bound also keeps
                // the instance within the row's count.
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
        // Rejects ids outside 0 to 360 before the search; 359 and 360 pass but match no row, so
        // they name no module either.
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

    // Has to agree with the gate tests in the voice's connect() and disconnect(): an input that is
    // connected as a gate must be refused here as well.
    bool takesAmount (const Target& t) noexcept
    {
        switch (t.module)
        {
            case Module::vco: return t.local != VcoModule::inSync && t.local != VcoModule::inReset;
            case Module::envelope: return t.local < EnvelopeModule::inTrigger || t.local > EnvelopeModule::inForcedRelease;
            case Module::lfo: return t.local != LfoModule::inRetrigger && t.local != LfoModule::inDelayGate;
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
        // Reached only by a value outside the enum; the switch has no default, so a compiler can
        // warn when a new module lacks a case.
        return false;
    }
}
