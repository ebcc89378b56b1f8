#include "core/ParameterBindings.h"

#include "core/NameTables.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace paramdispatch
{
namespace
{
    struct SlotBinding
    {
        Send send;
        int unit;
    };

    // What each paramValues slot drives, by slot.
    constexpr std::array<SlotBinding, parameters::numSlots> slotBindings {{
        { Send::nothing, 0 },           //  0 InfoDump
        { Send::nothing, 0 },           //  1 Bypass
        { Send::envelope, 0 },          //  2 EG1 Attack
        { Send::envelope, 0 },          //  3 EG1 Decay
        { Send::envelope, 0 },          //  4 EG1 Sustain
        { Send::envelope, 0 },          //  5 EG1 Release
        { Send::envelope, 1 },          //  6 EG2 Attack
        { Send::envelope, 1 },          //  7 EG2 Decay
        { Send::envelope, 1 },          //  8 EG2 Sustain
        { Send::envelope, 1 },          //  9 EG2 Release
        { Send::envelope, 2 },          // 10 EG3 Attack
        { Send::envelope, 2 },          // 11 EG3 Decay
        { Send::envelope, 2 },          // 12 EG3 Sustain
        { Send::envelope, 2 },          // 13 EG3 Release
        { Send::range, 0 },             // 14 VCO1 Range
        { Send::oscillatorGain, 0 },    // 15 VCO1 Gain
        { Send::tune, 0 },              // 16 VCO1 Tune
        { Send::width, 0 },             // 17 VCO1 Width
        { Send::wave, 0 },              // 18 VCO1 Wave
        { Send::routing, 0 },           // 19 VCO1 toF1
        { Send::routing, 1 },           // 20 VCO1 toF2
        { Send::fm, 0 },                // 21 VCO1 FM
        { Send::fm, 0 },                // 22 VCO1 FM Amt
        { Send::range, 1 },             // 23 VCO2 Range
        { Send::oscillatorGain, 1 },    // 24 VCO2 Gain
        { Send::tune, 1 },              // 25 VCO2 Tune
        { Send::width, 1 },             // 26 VCO2 Width
        { Send::wave, 1 },              // 27 VCO2 Wave
        { Send::routing, 2 },           // 28 VCO2 toF1
        { Send::routing, 3 },           // 29 VCO2 toF2
        { Send::oscillator2Sync, 0 },   // 30 VCO2 Trig SW
        { Send::oscillator2Sync, 0 },   // 31 VCO2 Sync SW
        { Send::keyTracking, 0 },       // 32 VCO2 KeyOff SW
        { Send::oscillator3, 0 },       // 33 VCO3 Range
        { Send::oscillatorGain, 2 },    // 34 VCO3 Gain
        { Send::oscillator3, 0 },       // 35 VCO3 Shape
        { Send::oscillator3Sync, 0 },   // 36 VCO3 Trig SW
        { Send::tune, 2 },              // 37 VCO3 Tune
        { Send::routing, 4 },           // 38 VCO3 toF1
        { Send::routing, 5 },           // 39 VCO3 toF2
        { Send::filter, 0 },            // 40 VCF1 Type
        { Send::filter, 0 },            // 41 VCF1 Freq
        { Send::filter, 0 },            // 42 VCF1 Res
        { Send::filter, 0 },            // 43 VCF1 KeyB
        { Send::filter, 0 },            // 44 VCF1 EG2 Amt
        { Send::filter, 0 },            // 45 VCF1 toF2 Mode
        { Send::filter, 0 },            // 46 VCF1 Pan
        { Send::filter, 1 },            // 47 VCF2 Type
        { Send::filter, 1 },            // 48 VCF2 Freq
        { Send::filter, 1 },            // 49 VCF2 Res
        { Send::filter, 1 },            // 50 VCF2 KeyB
        { Send::filter, 1 },            // 51 VCF2 EG2 Amt
        { Send::filter, 1 },            // 52 VCF2 Pan
        { Send::noise, 0 },             // 53 Noise Type
        { Send::noise, 0 },             // 54 Noise Hpf
        { Send::noise, 0 },             // 55 Noise Hpf Res
        { Send::noise, 0 },             // 56 Noise Lpf
        { Send::noise, 0 },             // 57 Noise Lpf Res
        { Send::noise, 0 },             // 58 Noise Level
        { Send::noise, 0 },             // 59 Noise Pan
        { Send::nothing, 0 },           // 60 VCA OUT
        { Send::arpeggiator, 0 },       // 61 ARP Rate
        { Send::arpeggiator, 0 },       // 62 ARP On
        { Send::arpeggiator, 0 },       // 63 ARP Key Hold
        { Send::arpeggiator, 0 },       // 64 ARP Hold Mode
        { Send::arpeggiator, 0 },       // 65 ARP Range
        { Send::arpeggiator, 0 },       // 66 ARP BPM
        { Send::arpeggiator, 0 },       // 67 ARP Mode
        { Send::arpSteps, 0 },          // 68 ARP LastStep
        { Send::arpSteps, 0 },          // 69 ARP Step1
        { Send::arpSteps, 0 },          // 70 ARP Step2
        { Send::arpSteps, 0 },          // 71 ARP Step3
        { Send::arpSteps, 0 },          // 72 ARP Step4
        { Send::arpSteps, 0 },          // 73 ARP Step5
        { Send::nothing, 0 },           // 74 (no parameter)
        { Send::lfo, 0 },               // 75 LFO1 Wave
        { Send::lfo, 0 },               // 76 LFO1 Rate
        { Send::lfo, 0 },               // 77 LFO1 Delay
        { Send::lfo, 0 },               // 78 LFO1 Depth
        { Send::lfo, 0 },               // 79 LFO1 BPM
        { Send::lfo, 0 },               // 80 LFO1 Trig
        { Send::lfo, 1 },               // 81 LFO2 Wave
        { Send::lfo, 1 },               // 82 LFO2 Rate
        { Send::lfo, 1 },               // 83 LFO2 Delay
        { Send::lfo, 1 },               // 84 LFO2 Depth
        { Send::lfo, 1 },               // 85 LFO2 BPM
        { Send::lfo, 1 },               // 86 LFO2 Trig
        { Send::lfo, 1 },               // 87 LFO2 Mono
        { Send::glide, 0 },             // 88 Glide Type
        { Send::glide, 0 },             // 89 Glide Time
        { Send::voices, 0 },            // 90 Playing Mode
        { Send::voices, 0 },            // 91 Unison
        { Send::glide, 0 },             // 92 Glide Curve
        { Send::voices, 0 },            // 93 Voice Detune
        { Send::masterTune, 0 },        // 94 Master Tune
        { Send::pitchBendRange, 0 },    // 95 PB Range
        { Send::plate, 0 },             // 96 Plate
    }};

    // LFO1 and LFO2 onto the oscillators' pitch take the curve.
    bool takesPitchCurve (const juce::String& source, const juce::String& destination)
    {
        const auto& s = names::modSourceNames;
        const auto& d = names::modDestinationNames;

        return (source.equalsIgnoreCase (s[11]) || source.equalsIgnoreCase (s[12]))
            && (destination.equalsIgnoreCase (d[1]) || destination.equalsIgnoreCase (d[7]) || destination.equalsIgnoreCase (d[39]));
    }

    std::vector<Binding> buildBindings()
    {
        std::vector<Binding> result;
        result.reserve (parameters::table().size());

        int amountIndex = 0;
        for (const auto& row : parameters::table())
        {
            Binding binding;

            if (row.isAmount())
            {
                binding = parseAmountID (row.id);
                binding.unit = amountIndex++;
            }
            else if (row.slot < parameters::numSlots)
            {
                const auto& entry = slotBindings[(size_t) row.slot];
                binding.send = entry.send;
                binding.unit = entry.unit;
                binding.slot = row.slot;
            }

            result.push_back (binding);
        }

        return result;
    }

    // Parameter indices sorted by the address of their ID's text.
    std::vector<std::pair<std::uintptr_t, int>> buildAddressIndex()
    {
        std::vector<std::pair<std::uintptr_t, int>> result;
        const auto& rows = parameters::table();

        for (size_t i = 0; i < rows.size(); ++i)
            result.emplace_back (reinterpret_cast<std::uintptr_t> (rows[i].id.getCharPointer().getAddress()), (int) i);

        std::sort (result.begin(), result.end());
        return result;
    }

    const std::vector<std::pair<std::uintptr_t, int>>& addressIndex()
    {
        static const auto index = buildAddressIndex();
        return index;
    }
}

//==============================================================================
int enableFlagFor (const juce::String& parameterID)
{
    for (int flag = 0; flag < numEnableFlags; ++flag)
        if (const auto* row = parameters::findBySlot (enableFlagSlots[(size_t) flag]))
            if (parameterID.equalsIgnoreCase (row->id))
                return flag;

    return -1;
}

Binding parseAmountID (const juce::String& parameterID)
{
    Binding binding;
    binding.send = Send::amount;

    const juce::String prefix { "klv_amt_" };
    const int at = parameterID.indexOf (prefix);
    if (at < 0)
        return binding;

    // The ID's form is prefix + source + "__" + destination: the source has no "_".
    const auto rest = parameterID.substring (at + prefix.length());
    const int k = rest.indexOfChar ('_');
    const auto source = k > 0 ? rest.substring (0, k) : juce::String();
    const auto destination = (k < 0 ? rest.substring (1) : rest.substring (k + 2)).replaceCharacter ('_', ' ');

    const int s = names::modSourceNames.indexOf (source);
    const int d = names::modDestinationNames.indexOf (destination);

    if (s >= 0 && d >= 0)
    {
        binding.source = s;
        binding.destination = d;
        binding.curved = takesPitchCurve (source, destination);
    }

    return binding;
}

const std::vector<Binding>& bindings()
{
    static const auto table = []
    {
        // The lookups the audio thread may use are built here, on the constructing thread.
        (void) addressIndex();
        (void) parameters::find ({});
        (void) parameterIndexOfSlot (0);
        return buildBindings();
    }();
    return table;
}

int parameterIndexOfSlot (int slot) noexcept
{
    static const auto bySlot = []
    {
        std::array<int, parameters::numSlots> result;
        result.fill (-1);
        const auto& rows = parameters::table();
        for (size_t i = 0; i < rows.size(); ++i)
            if (! rows[i].isAmount() && rows[i].slot < parameters::numSlots)
                result[(size_t) rows[i].slot] = (int) i;
        return result;
    }();

    return slot >= 0 && slot < parameters::numSlots ? bySlot[(size_t) slot] : -1;
}

int parameterIndexOf (const juce::String& parameterID) noexcept
{
    const auto& index = addressIndex();
    const auto address = reinterpret_cast<std::uintptr_t> (parameterID.getCharPointer().getAddress());

    const auto it = std::lower_bound (index.begin(), index.end(), std::make_pair (address, -1));
    if (it != index.end() && it->first == address)
        return it->second;

    const auto* row = parameters::find (parameterID);
    return row != nullptr ? (int) (row - parameters::table().data()) : -1;
}
}
