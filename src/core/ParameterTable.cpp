#include "core/ParameterTable.h"

#include "core/ModRoutingTable.h"
#include "core/ParameterIDs.h"

#include <unordered_map>

namespace
{
    using VT = valuetexts::ValueText;
    using TV = valuetexts::TextValue;
    using Row = ParameterSpec;

    Row toggle (const juce::String& id, const char* name, int slot, bool on = false, VT text = VT::onOff)
    {
        Row s;
        s.id = id;
        s.name = name;
        s.slot = slot;
        s.kind = Row::Kind::toggle;
        s.start = 0.0f;
        s.end = 1.0f;
        s.interval = 1.0f;
        s.defaultValue = on ? 1.0f : 0.0f;
        s.valueText = text;
        s.textValue = TV::plain;
        return s;
    }

    Row knob (const juce::String& id, const char* name, int slot, float start, float end, float interval,
               float skew, float defaultValue, VT text, TV parse, int rateSwitchSlot = -1)
    {
        Row s;
        s.id = id;
        s.name = name;
        s.slot = slot;
        s.start = start;
        s.end = end;
        s.interval = interval;
        s.skew = skew;
        s.defaultValue = defaultValue;
        s.valueText = text;
        s.textValue = parse;
        s.rateSwitchSlot = rateSwitchSlot;
        return s;
    }

    Row lfoRate (const juce::String& id, const char* name, int slot, int syncSlot)
    {
        auto s = knob (id, name, slot, 0.01f, 30.0f, 0.01f, 0.55f, 0.0f, VT::lfoRate, TV::lfoRate, syncSlot);
        s.skewFollowsRateSwitch = true;
        return s;
    }

    std::vector<Row> namedParameters()
    {
        using namespace ParamIDs;

        return {
            toggle (infoDump, "InfoDump", 0, false, VT::empty),
            toggle (bypass, "Bypass", 1),

            knob (eg1Attack,  "EG1 Attack",  2, 0.05f, 10000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time),
            knob (eg1Decay,   "EG1 Decay",   3, 1.0f, 20000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time),
            knob (eg1Sustain, "EG1 Sustain", 4, 0.0f, 1.0f, 0.01f, 1.0f, 0.02f, VT::percentA, TV::percent),
            knob (eg1Release, "EG1 Release", 5, 1.0f, 20000.0f, 0.01f, 0.4f, 10.0f, VT::timeMs, TV::time),
            knob (eg2Attack,  "EG2 Attack",  6, 0.05f, 10000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time),
            knob (eg2Decay,   "EG2 Decay",   7, 1.0f, 20000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time),
            knob (eg2Sustain, "EG2 Sustain", 8, 0.0f, 1.0f, 0.01f, 1.0f, 0.02f, VT::percentA, TV::percent),
            knob (eg2Release, "EG2 Release", 9, 1.0f, 20000.0f, 0.01f, 0.4f, 10.0f, VT::timeMs, TV::time),
            knob (eg3Attack,  "EG3 Attack",  10, 0.05f, 10000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time),
            knob (eg3Decay,   "EG3 Decay",   11, 1.0f, 20000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time),
            knob (eg3Sustain, "EG3 Sustain", 12, 0.0f, 1.0f, 0.01f, 1.0f, 0.02f, VT::percentA, TV::percent),
            knob (eg3Release, "EG3 Release", 13, 1.0f, 20000.0f, 0.01f, 0.4f, 10.0f, VT::timeMs, TV::time),

            knob (vco1Range,    "VCO1 Range",  14, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (vco1Gain,     "VCO1 Gain",   15, -40.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation),
            knob (vco1Tune,     "VCO1 Tune",   16, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain),
            knob (vco1Width,    "VCO1 Width",  17, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f, VT::widthPercent, TV::widthPercent),
            knob (vco1Wave,     "VCO1 Wave",   18, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::plain2, TV::plain),
            toggle (vco1ToF1,   "VCO1 toF1",   19),
            toggle (vco1ToF2,   "VCO1 toF2",   20),
            toggle (vco1Fm,     "VCO1 FM",     21, false, VT::fmWords),
            knob (vco1FmAmount, "VCO1 FM Amt", 22, 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, VT::fmAmount, TV::fmAmount),

            knob (vco2Range,  "VCO2 Range",     23, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (vco2Gain,   "VCO2 Gain",      24, -40.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation),
            knob (vco2Tune,   "VCO2 Tune",      25, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain),
            knob (vco2Width,  "VCO2 Width",     26, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f, VT::widthPercent, TV::widthPercent),
            knob (vco2Wave,   "VCO2 Wave",      27, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::plain2, TV::plain),
            toggle (vco2Trig,   "VCO2 Trig SW",   30),
            toggle (vco2Sync,   "VCO2 Sync SW",   31),
            toggle (vco2KeyOff, "VCO2 KeyOff SW", 32),
            toggle (vco2ToF1,   "VCO2 toF1",      28),
            toggle (vco2ToF2,   "VCO2 toF2",      29),

            knob (vco3Range, "VCO3 Range",   33, 0.0f, 4.0f, 1.0f, 1.0f, 5.0f, VT::plain0, TV::plain),
            knob (vco3Gain,  "VCO3 Gain",    34, -40.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation),
            knob (vco3Shape, "VCO3 Shape",   35, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            toggle (vco3Trig, "VCO3 Trig SW", 36, false, VT::empty),
            knob (vco3Tune,  "VCO3 Tune",    37, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain),
            toggle (vco3ToF1, "VCO3 toF1",   38),
            toggle (vco3ToF2, "VCO3 toF2",   39),

            knob (vcf1Type,      "VCF1 Type",      40, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (vcf1Freq,      "VCF1 Freq",      41, 1.0f, 20000.0f, 0.01f, 0.28f, 1000.0f, VT::frequency2, TV::frequency),
            knob (vcf1Res,       "VCF1 Res",       42, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentA, TV::percent),
            knob (vcf1KeyTrack,  "VCF1 KeyB",      43, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::percentB1, TV::percent),
            knob (vcf1EnvAmount, "VCF1 EG2 Amt",   44, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentB1, TV::percent),
            knob (vcf1ToF2Mode,  "VCF1 toF2 Mode", 45, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (vcf1Pan,       "VCF1 Pan",       46, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::percentC, TV::percent),

            knob (vcf2Type,      "VCF2 Type",    47, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (vcf2Freq,      "VCF2 Freq",    48, 1.0f, 20000.0f, 0.01f, 0.28f, 1000.0f, VT::frequency2, TV::frequency),
            knob (vcf2Res,       "VCF2 Res",     49, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentA, TV::percent),
            knob (vcf2KeyTrack,  "VCF2 KeyB",    50, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentB1, TV::percent),
            knob (vcf2EnvAmount, "VCF2 EG2 Amt", 51, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentB1, TV::percent),
            knob (vcf2Pan,       "VCF2 Pan",     52, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::percentC, TV::percent),

            knob (noiseType,   "Noise Type",    53, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (noiseHpf,    "Noise Hpf",     54, 20.0f, 20000.0f, 1.0f, 0.4f, 10.0f, VT::frequency1, TV::frequency),
            knob (noiseHpfRes, "Noise Hpf Res", 55, 0.1f, 3.0f, 0.01f, 1.0f, 0.707f, VT::plain2, TV::plain),
            knob (noiseLpf,    "Noise Lpf",     56, 200.0f, 20000.0f, 1.0f, 0.4f, 20000.0f, VT::frequency1, TV::frequency),
            knob (noiseLpfRes, "Noise Lpf Res", 57, 0.1f, 3.0f, 0.01f, 1.0f, 0.707f, VT::plain2, TV::plain),
            knob (noiseLevel,  "Noise Level",   58, -90.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation),
            knob (noisePan,    "Noise Pan",     59, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain),

            knob (output, "VCA OUT", 60, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::plain),

            knob (arpRate,       "ARP Rate",      61, 0.1f, 12.0f, 0.01f, 1.0f, 0.0f, VT::arpRate, TV::arpRate, 66),
            toggle (arpOn,       "ARP On",        62),
            toggle (arpKeyHold,  "ARP Key Hold",  63),
            toggle (arpHoldMode, "ARP Hold Mode", 64, true, VT::holdModeWords),
            knob (arpRange,      "ARP Range",     65, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            toggle (arpSync,     "ARP BPM",       66),
            knob (arpMode,       "ARP Mode",      67, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (arpLastStep,   "ARP LastStep",  68, 1.0f, 5.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (arpStep1,      "ARP Step1",     69, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (arpStep2,      "ARP Step2",     70, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (arpStep3,      "ARP Step3",     71, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (arpStep4,      "ARP Step4",     72, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (arpStep5,      "ARP Step5",     73, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),

            knob (lfo1Wave,    "LFO1 Wave",  75, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            lfoRate (lfo1Rate, "LFO1 Rate",  76, 79),
            knob (lfo1Delay,   "LFO1 Delay", 77, 0.0f, 5000.0f, 0.1f, 0.6f, 0.0f, VT::timeMs, TV::time),
            knob (lfo1Depth,   "LFO1 Depth", 78, 0.0f, 1.0f, 0.00001f, 1.0f, 0.0f, VT::percentB2, TV::percent),
            toggle (lfo1Sync,  "LFO1 BPM",   79),
            toggle (lfo1Trig,  "LFO1 Trig",  80),

            knob (lfo2Wave,    "LFO2 Wave",  81, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            lfoRate (lfo2Rate, "LFO2 Rate",  82, 85),
            knob (lfo2Delay,   "LFO2 Delay", 83, 0.0f, 5000.0f, 0.1f, 0.6f, 0.0f, VT::timeMs, TV::time),
            knob (lfo2Depth,   "LFO2 Depth", 84, 0.0f, 1.0f, 0.00001f, 1.0f, 0.0f, VT::percentB2, TV::percent),
            toggle (lfo2Sync,  "LFO2 BPM",   85),
            toggle (lfo2Trig,  "LFO2 Trig",  86),
            toggle (lfo2Mono,  "LFO2 Mono",  87),

            knob (glideType,     "Glide Type",   88, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (glideTime,     "Glide Time",   89, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentA, TV::percent),
            toggle (playingMode, "Playing Mode", 90),
            toggle (unison,      "Unison",       91),
            toggle (glideCurve,  "Glide Curve",  92),
            knob (voiceDetune,   "Voice Detune", 93, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::plain2, TV::plain),
            knob (masterTune,    "Master Tune",  94, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain),
            knob (pbRange,       "PB Range",     95, 1.0f, 12.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
            knob (plate,         "Plate ",       96, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain),
        };
    }

    void appendAmountParameters (std::vector<Row>& rows)
    {
        const ModRoutingTable routing;

        for (const auto& source : routing.permittedRoutings())
        {
            for (const auto& entry : source.routings)
            {
                Row s;
                s.id = makeModAmountParamID (source.source, entry.destination);
                s.name = source.source + "->" + entry.destination + " Amt";
                s.start = entry.unipolar == 1 ? 0.0f : -1000.0f;
                s.end = 1000.0f;
                s.interval = 1.0f;
                s.skew = 0.5f;
                s.symmetricSkew = true;
                s.defaultValue = 0.0f;
                s.valueText = VT::plain0;
                s.textValue = TV::plain;
                rows.push_back (s);
            }
        }
    }

    std::vector<Row> buildTable()
    {
        auto rows = namedParameters();
        appendAmountParameters (rows);
        jassert ((int) rows.size() == parameters::numParameters);
        return rows;
    }
}

namespace parameters
{
    const std::vector<ParameterSpec>& table()
    {
        static const std::vector<ParameterSpec> rows = buildTable();
        return rows;
    }

    const ParameterSpec* find (const juce::String& id)
    {
        static const auto index = []
        {
            std::unordered_map<juce::String, const ParameterSpec*> map;
            for (auto& row : table())
                map.emplace (row.id, &row);
            return map;
        }();

        const auto it = index.find (id);
        return it != index.end() ? it->second : nullptr;
    }

    const ParameterSpec* findBySlot (int slot)
    {
        static const auto bySlot = []
        {
            std::vector<const ParameterSpec*> slots ((size_t) numSlots, nullptr);
            for (auto& row : table())
                if (row.slot >= 0 && row.slot < numSlots)
                    slots[(size_t) row.slot] = &row;
            return slots;
        }();

        return (slot >= 0 && slot < numSlots) ? bySlot[(size_t) slot] : nullptr;
    }

    float slotDefault (int slot)
    {
        auto* row = findBySlot (slot);
        return row != nullptr ? row->defaultValue : 0.0f;
    }
}
