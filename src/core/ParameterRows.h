/*
 * Describes the named parameters as constant data that the compiler builds and verifies. Small
 * builder functions fill one NamedRow each, chained calls add what the row sends and which flag
 * mutes it, and makeNamedRows lists the results in order. The lookups from ID to row, ID to slot,
 * slot to row and flag to slot are then worked out by scanning that list. Rows are recognised by
 * the address of their ID object, never by its text. The assertions at the end stop the build when
 * rows, slots, flags and sends no longer fit together.
 */
#pragma once

#include "core/ParameterIDs.h"
#include "core/ParameterSends.h"
#include "core/ValueTexts.h"

#include <array>

// The named host parameters, one row each, in creation order: ID, name, range, default and
// texts, the parameter's paramValues slot, what a change sends and the mute switch that
// silences it. The run-time table, the dispatch bindings, the slots of each dispatch group
// and the flags' slots are all derived from these rows; the checks below hold at compile time.
namespace parameters
{
    // Stepped selectors such as VCO1 Range, 0 to 4 in steps of 1, count as continuous; the on/off
    // rows are the toggles. The kind also matters to rowsAreWhole, which accepts nothing but a
    // toggle as a rate switch.
    enum class Kind { toggle, continuous };

    // The defaults describe an incomplete row on purpose: the null ID and slot -1 both fail
    // rowsAreWhole, so a row that was never filled in cannot get past the build.
    struct NamedRow
    {
        // Points at the ID object instead of copying it, because a juce::String cannot be copied
        // into a compile-time constant. The address is also the key that rowOf searches for.
        const juce::String* id = nullptr;
        const char* name = "";
        int slot = -1;                              // index in the processor's paramValues
        Kind kind = Kind::continuous;
        // A skew below 1 gives the low end more of the travel. With 1 to 20000 and skew 0.4, the
        // halfway position is 1 + 19999 * 0.5^2.5, about 3536, where a linear range would give
        // about 10000.
        float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
        float defaultValue = 0.0f;                  // passed to the parameter as is, even outside the range
        valuetexts::ValueText valueText = valuetexts::ValueText::plain2;
        valuetexts::TextValue textValue = valuetexts::TextValue::plain;
        const juce::String* rateSwitch = nullptr;   // the BPM switch the rate texts read
        bool skewFollowsRateSwitch = false;         // LFO rates: skew 1 instead of `skew` while synced
        paramdispatch::Send send = paramdispatch::Send::nothing;
        int unit = 0;                               // see Send
        // noFlag has to lie outside 0 to numEnableFlags - 1. Otherwise every row without a mute
        // switch would count as an owner of a real flag and flagsMarkOneRowEach would fail.
        int muteFlag = paramdispatch::noFlag;

        // Works on a copy and returns it, so it can be chained onto a builder's temporary inside
        // the constant table. The row it is called on stays as it was, so a result that is not
        // used is lost. Units count from zero: EG1 sends to envelope unit 0, EG2 to 1 and EG3 to
        // 2.
        constexpr NamedRow sends (paramdispatch::Send what, int toUnit = 0) const noexcept
        {
            auto r = *this;
            r.send = what;
            r.unit = toUnit;
            return r;
        }

        // Returns a changed copy in the same way as sends, so the two can be chained in either
        // order. A row holds a single flag; a second call would replace the first.
        constexpr NamedRow mutedBy (paramdispatch::EnableFlag flag) const noexcept
        {
            auto r = *this;
            r.muteFlag = flag;
            return r;
        }
    };

    namespace rowforms
    {
        using VT = valuetexts::ValueText;
        using TV = valuetexts::TextValue;

        // The interval of 1 over 0 to 1 leaves two values. The row stores the address of the ID,
        // so the argument must be a lasting object, not a temporary string. The text can be
        // varied, as VCO1 FM does with its own words, but text typed in is always parsed as a
        // plain number.
        constexpr NamedRow toggle (const juce::String& id, const char* name, int slot, bool on = false, VT text = VT::onOff) noexcept
        {
            NamedRow r;
            r.id = &id;
            r.name = name;
            r.slot = slot;
            r.kind = Kind::toggle;
            r.start = 0.0f;
            r.end = 1.0f;
            r.interval = 1.0f;
            r.defaultValue = on ? 1.0f : 0.0f;
            r.valueText = text;
            r.textValue = TV::plain;
            return r;
        }

        // Leaves kind at its default, continuous, and does not check the default value against the
        // range. The switch pointer may stay null, which is the usual case; among the direct calls
        // in the table, ARP Rate is the one that supplies a switch.
        constexpr NamedRow knob (const juce::String& id, const char* name, int slot, float start, float end, float interval,
                                 float skew, float defaultValue, VT text, TV parse, const juce::String* rateSwitch = nullptr) noexcept
        {
            NamedRow r;
            r.id = &id;
            r.name = name;
            r.slot = slot;
            r.start = start;
            r.end = end;
            r.interval = interval;
            r.skew = skew;
            r.defaultValue = defaultValue;
            r.valueText = text;
            r.textValue = parse;
            r.rateSwitch = rateSwitch;
            return r;
        }

        // Lets the table name a switch such as arpSync without taking its address. The switch has
        // no default here, so a call without one can only match the pointer form and the two
        // overloads do not clash.
        constexpr NamedRow knob (const juce::String& id, const char* name, int slot, float start, float end, float interval,
                                 float skew, float defaultValue, VT text, TV parse, const juce::String& rateSwitch) noexcept
        {
            return knob (id, name, slot, start, end, interval, skew, defaultValue, text, parse, &rateSwitch);
        }

        // Both LFO rates share this form, so their range and texts cannot drift apart.
        constexpr NamedRow lfoRate (const juce::String& id, const char* name, int slot, const juce::String& syncSwitch) noexcept
        {
            // At skew 0.55 the halfway position is about 8.5; once the flag below makes the layout
            // use skew 1, it is about 15. The default 0 lies under the start of 0.01.
            auto r = knob (id, name, slot, 0.01f, 30.0f, 0.01f, 0.55f, 0.0f, VT::lfoRate, TV::lfoRate, syncSwitch);
            r.skewFollowsRateSwitch = true;
            return r;
        }
    }

    // Must equal the number of rows in makeNamedRows. One row too many does not compile; one too
    // few leaves an empty row at the end, which rowsAreWhole rejects because its ID is null.
    constexpr int numNamed = 96;
    // slotsOwnedOnce compares the unowned slots with numSlots - numNamed, here 97 - 96 = 1. A new
    // parameter with a new slot therefore needs both constants raised.
    constexpr int numSlots = 97;       // paramValues entries; one slot (74) belongs to no parameter

    // A row's position is its parameter index, so inserting or moving a row shifts the index of
    // the rows after it. Slots are independent of position: VCO2 Trig SW is row 28 with slot 30,
    // while VCO2 toF1 is row 31 with slot 28. New rows can therefore take any unused slot number,
    // as long as it is below numSlots.
    constexpr std::array<NamedRow, numNamed> makeNamedRows() noexcept
    {
        using namespace ParamIDs;
        using namespace paramdispatch;
        using namespace rowforms;

        // A rate row may name a switch that comes later in the list, as ARP Rate does with arpSync
        // five rows further down, because just the address of the ID is stored. Defaults may also
        // lie above a range: VCO3 Range passes 5 although its end is 4.
        return {{
            toggle (infoDump, "InfoDump", 0, false, VT::empty).sends (Send::nothing),
            toggle (bypass, "Bypass", 1).sends (Send::nothing),

            knob (eg1Attack,  "EG1 Attack",  2, 0.05f, 10000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time).sends (Send::envelope),
            knob (eg1Decay,   "EG1 Decay",   3, 1.0f, 20000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time).sends (Send::envelope),
            knob (eg1Sustain, "EG1 Sustain", 4, 0.0f, 1.0f, 0.01f, 1.0f, 0.02f, VT::percentA, TV::percent).sends (Send::envelope),
            knob (eg1Release, "EG1 Release", 5, 1.0f, 20000.0f, 0.01f, 0.4f, 10.0f, VT::timeMs, TV::time).sends (Send::envelope),
            knob (eg2Attack,  "EG2 Attack",  6, 0.05f, 10000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time).sends (Send::envelope, 1),
            knob (eg2Decay,   "EG2 Decay",   7, 1.0f, 20000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time).sends (Send::envelope, 1),
            knob (eg2Sustain, "EG2 Sustain", 8, 0.0f, 1.0f, 0.01f, 1.0f, 0.02f, VT::percentA, TV::percent).sends (Send::envelope, 1),
            knob (eg2Release, "EG2 Release", 9, 1.0f, 20000.0f, 0.01f, 0.4f, 10.0f, VT::timeMs, TV::time).sends (Send::envelope, 1),
            knob (eg3Attack,  "EG3 Attack",  10, 0.05f, 10000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time).sends (Send::envelope, 2),
            knob (eg3Decay,   "EG3 Decay",   11, 1.0f, 20000.0f, 0.01f, 0.4f, 0.02f, VT::timeMs, TV::time).sends (Send::envelope, 2),
            knob (eg3Sustain, "EG3 Sustain", 12, 0.0f, 1.0f, 0.01f, 1.0f, 0.02f, VT::percentA, TV::percent).sends (Send::envelope, 2),
            knob (eg3Release, "EG3 Release", 13, 1.0f, 20000.0f, 0.01f, 0.4f, 10.0f, VT::timeMs, TV::time).sends (Send::envelope, 2),

            knob (vco1Range,    "VCO1 Range",  14, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::range),
            knob (vco1Gain,     "VCO1 Gain",   15, -40.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation).sends (Send::oscillatorGain).mutedBy (vco1GainFlag),
            knob (vco1Tune,     "VCO1 Tune",   16, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain).sends (Send::tune),
            knob (vco1Width,    "VCO1 Width",  17, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f, VT::widthPercent, TV::widthPercent).sends (Send::width),
            knob (vco1Wave,     "VCO1 Wave",   18, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::plain2, TV::plain).sends (Send::wave),
            toggle (vco1ToF1,   "VCO1 toF1",   19).sends (Send::routing),
            toggle (vco1ToF2,   "VCO1 toF2",   20).sends (Send::routing, 1),
            toggle (vco1Fm,     "VCO1 FM",     21, false, VT::fmWords).sends (Send::fm),
            knob (vco1FmAmount, "VCO1 FM Amt", 22, 0.0f, 1.0f, 0.0001f, 1.0f, 0.0f, VT::fmAmount, TV::fmAmount).sends (Send::fm).mutedBy (fmAmountFlag),

            knob (vco2Range,  "VCO2 Range",     23, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::range, 1),
            knob (vco2Gain,   "VCO2 Gain",      24, -40.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation).sends (Send::oscillatorGain, 1).mutedBy (vco2GainFlag),
            knob (vco2Tune,   "VCO2 Tune",      25, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain).sends (Send::tune, 1),
            knob (vco2Width,  "VCO2 Width",     26, 0.0f, 1.0f, 0.0001f, 1.0f, 0.5f, VT::widthPercent, TV::widthPercent).sends (Send::width, 1),
            knob (vco2Wave,   "VCO2 Wave",      27, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::plain2, TV::plain).sends (Send::wave, 1),
            toggle (vco2Trig,   "VCO2 Trig SW",   30).sends (Send::oscillator2Sync),
            toggle (vco2Sync,   "VCO2 Sync SW",   31).sends (Send::oscillator2Sync),
            toggle (vco2KeyOff, "VCO2 KeyOff SW", 32).sends (Send::keyTracking),
            toggle (vco2ToF1,   "VCO2 toF1",      28).sends (Send::routing, 2),
            toggle (vco2ToF2,   "VCO2 toF2",      29).sends (Send::routing, 3),

            knob (vco3Range, "VCO3 Range",   33, 0.0f, 4.0f, 1.0f, 1.0f, 5.0f, VT::plain0, TV::plain).sends (Send::oscillator3),
            knob (vco3Gain,  "VCO3 Gain",    34, -40.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation).sends (Send::oscillatorGain, 2).mutedBy (vco3GainFlag),
            knob (vco3Shape, "VCO3 Shape",   35, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::oscillator3),
            toggle (vco3Trig, "VCO3 Trig SW", 36, false, VT::empty).sends (Send::oscillator3Sync),
            knob (vco3Tune,  "VCO3 Tune",    37, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain).sends (Send::tune, 2),
            toggle (vco3ToF1, "VCO3 toF1",   38).sends (Send::routing, 4),
            toggle (vco3ToF2, "VCO3 toF2",   39).sends (Send::routing, 5),

            knob (vcf1Type,      "VCF1 Type",      40, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::filter),
            knob (vcf1Freq,      "VCF1 Freq",      41, 1.0f, 20000.0f, 0.01f, 0.28f, 1000.0f, VT::frequency2, TV::frequency).sends (Send::filter),
            knob (vcf1Res,       "VCF1 Res",       42, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentA, TV::percent).sends (Send::filter),
            knob (vcf1KeyTrack,  "VCF1 KeyB",      43, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::percentB1, TV::percent).sends (Send::filter).mutedBy (vcf1KeyTrackFlag),
            knob (vcf1EnvAmount, "VCF1 EG2 Amt",   44, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentB1, TV::percent).sends (Send::filter).mutedBy (vcf1EnvAmountFlag),
            knob (vcf1ToF2Mode,  "VCF1 toF2 Mode", 45, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::filter),
            knob (vcf1Pan,       "VCF1 Pan",       46, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::percentC, TV::percent).sends (Send::filter),

            knob (vcf2Type,      "VCF2 Type",    47, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::filter, 1),
            knob (vcf2Freq,      "VCF2 Freq",    48, 1.0f, 20000.0f, 0.01f, 0.28f, 1000.0f, VT::frequency2, TV::frequency).sends (Send::filter, 1),
            knob (vcf2Res,       "VCF2 Res",     49, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentA, TV::percent).sends (Send::filter, 1),
            knob (vcf2KeyTrack,  "VCF2 KeyB",    50, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentB1, TV::percent).sends (Send::filter, 1).mutedBy (vcf2KeyTrackFlag),
            knob (vcf2EnvAmount, "VCF2 EG2 Amt", 51, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentB1, TV::percent).sends (Send::filter, 1).mutedBy (vcf2EnvAmountFlag),
            knob (vcf2Pan,       "VCF2 Pan",     52, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::percentC, TV::percent).sends (Send::filter, 1),

            knob (noiseType,   "Noise Type",    53, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::noise),
            knob (noiseHpf,    "Noise Hpf",     54, 20.0f, 20000.0f, 1.0f, 0.4f, 10.0f, VT::frequency1, TV::frequency).sends (Send::noise),
            knob (noiseHpfRes, "Noise Hpf Res", 55, 0.1f, 3.0f, 0.01f, 1.0f, 0.707f, VT::plain2, TV::plain).sends (Send::noise).mutedBy (noiseHpfResFlag),
            knob (noiseLpf,    "Noise Lpf",     56, 200.0f, 20000.0f, 1.0f, 0.4f, 20000.0f, VT::frequency1, TV::frequency).sends (Send::noise),
            knob (noiseLpfRes, "Noise Lpf Res", 57, 0.1f, 3.0f, 0.01f, 1.0f, 0.707f, VT::plain2, TV::plain).sends (Send::noise).mutedBy (noiseLpfResFlag),
            knob (noiseLevel,  "Noise Level",   58, -90.0f, 0.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::attenuation).sends (Send::noise).mutedBy (noiseLevelFlag),
            knob (noisePan,    "Noise Pan",     59, -1.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain).sends (Send::noise),

            knob (output, "VCA OUT", 60, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, VT::decibel, TV::plain).sends (Send::nothing).mutedBy (outputLevelFlag),

            knob (arpRate,       "ARP Rate",      61, 0.1f, 12.0f, 0.01f, 1.0f, 0.0f, VT::arpRate, TV::arpRate, arpSync).sends (Send::arpeggiator),
            toggle (arpOn,       "ARP On",        62).sends (Send::arpeggiator),
            toggle (arpKeyHold,  "ARP Key Hold",  63).sends (Send::arpeggiator),
            toggle (arpHoldMode, "ARP Hold Mode", 64, true, VT::holdModeWords).sends (Send::arpeggiator),
            knob (arpRange,      "ARP Range",     65, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpeggiator),
            toggle (arpSync,     "ARP BPM",       66).sends (Send::arpeggiator),
            knob (arpMode,       "ARP Mode",      67, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpeggiator),
            knob (arpLastStep,   "ARP LastStep",  68, 1.0f, 5.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpSteps),
            knob (arpStep1,      "ARP Step1",     69, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpSteps),
            knob (arpStep2,      "ARP Step2",     70, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpSteps),
            knob (arpStep3,      "ARP Step3",     71, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpSteps),
            knob (arpStep4,      "ARP Step4",     72, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpSteps),
            knob (arpStep5,      "ARP Step5",     73, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::arpSteps),

            knob (lfo1Wave,    "LFO1 Wave",  75, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::lfo),
            lfoRate (lfo1Rate, "LFO1 Rate",  76, lfo1Sync).sends (Send::lfo),
            knob (lfo1Delay,   "LFO1 Delay", 77, 0.0f, 5000.0f, 0.1f, 0.6f, 0.0f, VT::timeMs, TV::time).sends (Send::lfo),
            knob (lfo1Depth,   "LFO1 Depth", 78, 0.0f, 1.0f, 0.00001f, 1.0f, 0.0f, VT::percentB2, TV::percent).sends (Send::lfo).mutedBy (lfo1DepthFlag),
            toggle (lfo1Sync,  "LFO1 BPM",   79).sends (Send::lfo),
            toggle (lfo1Trig,  "LFO1 Trig",  80).sends (Send::lfo),

            knob (lfo2Wave,    "LFO2 Wave",  81, 0.0f, 3.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::lfo, 1),
            lfoRate (lfo2Rate, "LFO2 Rate",  82, lfo2Sync).sends (Send::lfo, 1),
            knob (lfo2Delay,   "LFO2 Delay", 83, 0.0f, 5000.0f, 0.1f, 0.6f, 0.0f, VT::timeMs, TV::time).sends (Send::lfo, 1),
            knob (lfo2Depth,   "LFO2 Depth", 84, 0.0f, 1.0f, 0.00001f, 1.0f, 0.0f, VT::percentB2, TV::percent).sends (Send::lfo, 1).mutedBy (lfo2DepthFlag),
            toggle (lfo2Sync,  "LFO2 BPM",   85).sends (Send::lfo, 1),
            toggle (lfo2Trig,  "LFO2 Trig",  86).sends (Send::lfo, 1),
            toggle (lfo2Mono,  "LFO2 Mono",  87).sends (Send::lfo, 1),

            knob (glideType,     "Glide Type",   88, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::glide),
            knob (glideTime,     "Glide Time",   89, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, VT::percentA, TV::percent).sends (Send::glide),
            toggle (playingMode, "Playing Mode", 90).sends (Send::voices),
            toggle (unison,      "Unison",       91).sends (Send::voices),
            toggle (glideCurve,  "Glide Curve",  92).sends (Send::glide),
            knob (voiceDetune,   "Voice Detune", 93, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, VT::plain2, TV::plain).sends (Send::voices),
            knob (masterTune,    "Master Tune",  94, -100.0f, 100.0f, 0.01f, 1.0f, 0.0f, VT::zeroSnapped, TV::plain).sends (Send::masterTune),
            knob (pbRange,       "PB Range",     95, 1.0f, 12.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::pitchBendRange),
            knob (plate,         "Plate ",       96, 0.0f, 100.0f, 1.0f, 1.0f, 0.0f, VT::plain0, TV::plain).sends (Send::plate).mutedBy (plateFlag),

        }};
    }

    // Being constexpr, the list is complete before any run-time initialisation, so other static
    // objects can read it at any time. The lookups and checks below all scan this one copy.
    inline constexpr std::array<NamedRow, numNamed> namedRows = makeNamedRows();

    //==============================================================================
    /** The row index (= parameter index) of a named parameter's ID object, or -1. */
    constexpr int rowOf (const juce::String& id) noexcept
    {
        // Compares addresses, since the text of a juce::String is not available at compile time.
        // Pass the object from ParamIDs itself: a copy with the same text is not found and gives
        // -1. For eg1Attack the search stops at 2, after infoDump and bypass.
        for (int i = 0; i < numNamed; ++i)
            if (namedRows[(size_t) i].id == &id)
                return i;
        return -1;
    }

    /** The paramValues slot of a named parameter's ID object, or -1. */
    constexpr int slotOf (const juce::String& id) noexcept
    {
        // Searches the row first, because row and slot can differ: for vco2Trig rowOf gives 28 and
        // the result is 30. The test for a negative row keeps an unknown ID from indexing the
        // array with -1.
        const int row = rowOf (id);
        return row >= 0 ? namedRows[(size_t) row].slot : -1;
    }

    /** The row that owns each slot, or -1. */
    constexpr std::array<int, numSlots> makeRowOfSlot() noexcept
    {
        // The braces fill the array with 0, which is a real row, InfoDump. The loop below replaces
        // that with -1, so a slot without an owner cannot be mistaken for it.
        std::array<int, numSlots> result {};
        for (auto& r : result)
            r = -1;
        for (int i = 0; i < numNamed; ++i)
        {
            // The inverse of the slot column: slot 28 receives row 31, VCO2 toF1. A slot outside
            // the array is skipped here and left for rowsAreWhole to report. If two rows shared a
            // slot the later one would win, which slotsOwnedOnce rules out.
            const int slot = namedRows[(size_t) i].slot;
            if (slot >= 0 && slot < numSlots)
                result[(size_t) slot] = i;
        }
        return result;
    }

    // Code that holds only a slot number can find its row here without a search. Test for -1
    // before using the result as an index, since slot 74 has no row.
    inline constexpr std::array<int, numSlots> rowOfSlot = makeRowOfSlot();

    /** The slot each mute flag silences. */
    constexpr std::array<int, paramdispatch::numEnableFlags> makeFlagSlots() noexcept
    {
        // Indexed by flag, with paramValues slots as values: the entry for vco1GainFlag is 15, the
        // slot of VCO1 Gain. Slot 0 is valid too, so unset entries are marked with -1.
        std::array<int, paramdispatch::numEnableFlags> result {};
        for (auto& r : result)
            r = -1;
        // The range test drops rows that carry noFlag. Each entry has room for one slot, so a flag
        // on two rows would keep the later row alone; flagsMarkOneRowEach forbids that.
        for (const auto& row : namedRows)
            if (row.muteFlag >= 0 && row.muteFlag < paramdispatch::numEnableFlags)
                result[(size_t) row.muteFlag] = row.slot;
        return result;
    }

    //==============================================================================
    namespace rowchecks
    {
        // Tests each row by itself; the checks after it compare rows with each other.
        constexpr bool rowsAreWhole() noexcept
        {
            for (const auto& row : namedRows)
            {
                if (row.id == nullptr || row.slot < 0 || row.slot >= numSlots)
                    return false;
                // The unit must exist for the send: EG3's unit 2 needs unitsOf to give at least 3
                // for envelope. Send::amount is refused because the rows here are the named
                // parameters, not the amounts.
                if (row.unit < 0 || row.unit >= paramdispatch::unitsOf (row.send) || row.send == paramdispatch::Send::amount)
                    return false;
                // A rate switch must be a toggle listed in this table, as its slot is read as on
                // or off. The search result is tested before it is used as an index, so the order
                // of the two conditions matters.
                if (row.rateSwitch != nullptr && (rowOf (*row.rateSwitch) < 0 || namedRows[(size_t) rowOf (*row.rateSwitch)].kind != Kind::toggle))
                    return false;
            }
            return true;
        }

        // Shared by the three checks below, each passing its own test function. Both numbers go to
        // every test, and those that need just one ignore the second.
        constexpr int count (bool (*matches) (const NamedRow&, int, int), int a, int b) noexcept
        {
            int n = 0;
            for (const auto& row : namedRows)
                n += matches (row, a, b) ? 1 : 0;
            return n;
        }

        constexpr bool inSlot (const NamedRow& row, int slot, int) noexcept { return row.slot == slot; }
        constexpr bool mutedBy (const NamedRow& row, int flag, int) noexcept { return row.muteFlag == flag; }
        // Compares the send as an int so that this test has the same signature as the other two
        // and can be passed to count.
        constexpr bool sendsTo (const NamedRow& row, int send, int unit) noexcept { return (int) row.send == send && row.unit == unit; }

        /** Every slot but one has exactly one row. */
        constexpr bool slotsOwnedOnce() noexcept
        {
            int free = 0;
            for (int slot = 0; slot < numSlots; ++slot)
            {
                // Two owners would make two parameters write to the same value, so the check fails
                // at the first such slot.
                const int n = count (inSlot, slot, 0);
                if (n > 1)
                    return false;
                free += n == 0 ? 1 : 0;
            }
            // With 96 rows in 97 slots and no sharing, exactly one slot stays free. A row with a
            // slot outside the range would leave a second one free and fail here.
            return free == numSlots - numNamed;
        }

        // Zero rows would leave a flag with slot -1 in makeFlagSlots, and two rows would leave one
        // of them out, so the count must be exactly 1.
        constexpr bool flagsMarkOneRowEach() noexcept
        {
            for (int flag = 0; flag < paramdispatch::numEnableFlags; ++flag)
                if (count (mutedBy, flag, 0) != 1)
                    return false;
            return true;
        }

        /** Every unit of every send but the amounts is reached, a single parameter's unit once. */
        constexpr bool sendsReachEveryUnit() noexcept
        {
            // The loop relies on the enum's order: it stops before Send::amount, so a send
            // declared after it would not be checked.
            for (int s = 0; s < (int) paramdispatch::Send::amount; ++s)
            {
                const auto send = (paramdispatch::Send) s;
                for (int unit = 0; unit < paramdispatch::unitsOf (send); ++unit)
                {
                    const int n = count (sendsTo, s, unit);
                    // A send fed by several parameters needs at least one row per unit; envelope
                    // unit 0 has four, the attack, decay, sustain and release of EG1. A
                    // single-parameter send must have exactly one, or two parameters would compete
                    // for the same target.
                    if (n == 0 || (paramdispatch::isSingleParameterSend (send) && n != 1))
                        return false;
                }
            }
            return true;
        }
    }

    // These run whenever the header is compiled, so a wrong row stops the build instead of showing
    // up at run time.
    static_assert (rowchecks::rowsAreWhole(), "a row without ID, slot or with a unit its send does not have");
    static_assert (rowchecks::slotsOwnedOnce(), "a paramValues slot owned by two rows");
    // slotsOwnedOnce proves that one slot is free but not which one. This pins it to 74, so giving
    // that slot to a row and freeing another is noticed.
    static_assert (rowOfSlot[74] < 0, "slot 74 belongs to no parameter");
    static_assert (rowchecks::flagsMarkOneRowEach(), "a mute flag on no row or on two");
    static_assert (rowchecks::sendsReachEveryUnit(), "a dispatch target no row reaches, or one reached twice");
}
