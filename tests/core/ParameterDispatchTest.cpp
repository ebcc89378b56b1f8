// The parameter dispatch against a recording engine host: what every parameter sends, the
// group re-sends, the mute flags, and the edge values of the conversions.
#include "core/ParameterDispatch.h"
#include "core/ModRoutingTable.h"
#include "core/ParameterIDs.h"
#include "RecordingEngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using recording::Call;
using recording::Calls;
using namespace paramdispatch;

namespace
{
// A dispatcher wired to recorders, with all values at their defaults. The members are constructed
// in order: effects writes into host's log, so both kinds of call land in one list in the order
// sent, and the dispatcher comes last because it holds references to the rest.
struct DispatchRig
{
    recording::Host host;
    recording::Effects effects { host.log };
    ParameterValueSlots values;
    EnableFlags enabled;
    std::atomic<int> followState { 0 };
    ParameterDispatcher<recording::Host, recording::Effects> dispatcher { host, effects, values, enabled, followState };

    DispatchRig()
    {
        // Every flag on means nothing is muted; a flag that is off mutes its parameter.
        for (auto& flag : enabled)
            flag.store (true);
    }

    static int indexOf (const juce::String& id)
    {
        const int index = parameterIndexOf (id);
        // A check that does not return, since gtest's ASSERT macros work only in functions
        // returning void.
        EXPECT_GE (index, 0) << id;
        return index;
    }

    Calls change (const juce::String& id, float value)
    {
        // The log is emptied first, so the result holds this change alone, while the values stored
        // by earlier changes stay in their slots.
        host.log.calls.clear();
        const int index = indexOf (id);
        // Storing has to come before dispatching, because dispatch takes no value: it reads the
        // slots of the parameter and of its whole group.
        EXPECT_TRUE (dispatcher.store (index, value)) << id;
        dispatcher.dispatch (index);
        return host.log.calls;
    }

    // A flag switched, then the parameter re-sent from its slot (what the editor's mute does).
    Calls setFlag (const juce::String& id, bool on)
    {
        host.log.calls.clear();
        const int flag = enableFlagFor (id);
        EXPECT_GE (flag, 0) << id;
        // The stored value is left as it is, which is why unmuting can send the old value again.
        enabled[(size_t) flag].store (on);
        dispatcher.dispatch (indexOf (id));
        return host.log.calls;
    }
};

// Inherits the rig, so a test body can call change and setFlag directly on one rig that lasts for
// the whole test.
struct DispatchFixture : ::testing::Test, DispatchRig {};

// Commas inside braces would split a macro argument, so a braced list of calls must be wrapped in
// parentheses, as in (Calls { ... }).
#define EXPECT_CALLS(actual, expected, what) \
    EXPECT_TRUE (recording::sameCalls (actual, expected)) << what << "\nsent:\n" << recording::describe (actual) << "expected:\n" << recording::describe (expected)

// One change of a stage goes out as 16 calls, one for each voice, and each carries all four stages
// of envelope e.
Calls envelope (int e, double a, double d, double s, double r)
{
    Calls calls;
    for (int voice = 0; voice < 16; ++voice)
        calls.push_back ({ "setEnvelope", { (double) e, (double) voice, a, d, s, r, 0.0 } });
    return calls;
}

// Puts b's calls after a's, so a group's expected calls read from left to right in the order they
// are sent.
Calls operator+ (Calls a, const Calls& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The groups with every other parameter at its default.
Calls filter1 (double type, double cutoff, double res, double key, double env, double pan, Calls mode = { { "setFilterFollow", { 0 } }, { "setRouting", { 6, 0 } } })
{
    // A filter 1 change also sends the calls for its toF2 mode. The default argument is what mode
    // 0 sends; the other modes pass their own list, because they differ in order and sometimes in
    // number.
    return Calls { { "setFilter", { 0, type, cutoff, res, key, env, pan } } } + mode;
}

// Filter 2 has no toF2 mode, so the setter call stands alone.
Calls filter2 (double type, double cutoff, double res, double key, double env, double pan)
{
    return { { "setFilter", { 1, type, cutoff, res, key, env, pan } } };
}

Calls noise (double type, double lpf, double lpfRes, double hpf, double hpfRes, double level, double pan)
{
    // The low-pass pair comes before the high-pass pair here, the reverse of how the rows below
    // list the parameters.
    return { { "setNoise", { type, lpf, lpfRes, hpf, hpfRes, level, pan } } };
}

Calls arp (double on, double direction, double octaves, double rate, double sync, double multiplier, double holdMode = 1, double keyHold = 0)
{
    // All three calls go out for a change of any arpeggiator parameter in the group. holdMode
    // defaults to 1, as the parameter does, and keyHold is what the engine gets, not the
    // parameter's own value.
    return { { "setArpHoldMode", { holdMode } },
             { "setArpeggiator", { on, direction, octaves, rate, sync, multiplier } },
             { "setArpKeyHold", { keyHold } } };
}

Calls lfo (double n, double wave, double rate2, double delay, double sync, double multiplier, double trig, double mono, double depth)
{
    // The depth travels in a call of its own. rate2 is twice the rate parameter: a rate of 15 is
    // expected as 30.
    return { { "setLfo", { n, wave, rate2, delay, sync, multiplier, trig, mono } }, { "setLfoShape", { n, depth } } };
}

Calls oscillator3 (double range, double wave)
{
    // Range and shape share one group, so a change of either sends both, along with a fixed width
    // of 0.5.
    return { { "setOscillatorWidth", { 2, 0.5 } }, { "setRange", { 2, range } }, { "setWave", { 2, wave } } };
}

struct Row
{
    juce::String id;
    float value;
    Calls expected;
};

// Decibels turned into a linear gain: -1 dB is about 0.891, and the -5 dB below about 0.562.
const double unisonPolyGain = std::pow (10.0, -1.0 / 20.0);
const double unisonMonoGain = std::pow (10.0, -5.0 / 20.0);

// One change of every named parameter, the others at their defaults.
std::vector<Row> everyNamedParameter()
{
    using namespace ParamIDs;
    // Tuning is sent as a frequency ratio: 12 semitones give 2, -12 give 0.5, and 7 give this
    // factor to the seventh power, about 1.498.
    const double semitone = std::pow (2.0, 1.0 / 12.0);

    // An empty list means the parameter sends nothing. Attack times are divided by 1.2 (120 gives
    // 100), decay and release by 1.62 (324 gives 200), and sustain goes unchanged. VCO1 and VCO2
    // ranges are sent one higher, VCO3's as it is. A gain of -40 dB also switches its oscillator
    // off. An FM amount of 0.35 goes through the two-segment curve to 0.2 * 0.5^1.5, about 0.071.
    // Master tune 50 becomes 0.5, and plate 25 is doubled to 50.
    return {
        { infoDump, 1, {} },
        { bypass, 1, {} },
        { eg1Attack, 120, envelope (0, 100, 0.02 / 1.62, 0.02, 10 / 1.62) },
        { eg1Decay, 162, envelope (0, 0.02 / 1.2, 100, 0.02, 10 / 1.62) },
        { eg1Sustain, 0.5f, envelope (0, 0.02 / 1.2, 0.02 / 1.62, 0.5, 10 / 1.62) },
        { eg1Release, 324, envelope (0, 0.02 / 1.2, 0.02 / 1.62, 0.02, 200) },
        { eg2Attack, 12, envelope (1, 10, 0.02 / 1.62, 0.02, 10 / 1.62) },
        { eg2Decay, 16.2f, envelope (1, 0.02 / 1.2, 10, 0.02, 10 / 1.62) },
        { eg2Sustain, 1, envelope (1, 0.02 / 1.2, 0.02 / 1.62, 1, 10 / 1.62) },
        { eg2Release, 1.62f, envelope (1, 0.02 / 1.2, 0.02 / 1.62, 0.02, 1) },
        { eg3Attack, 1.2f, envelope (2, 1, 0.02 / 1.62, 0.02, 10 / 1.62) },
        { eg3Decay, 1620, envelope (2, 0.02 / 1.2, 1000, 0.02, 10 / 1.62) },
        { eg3Sustain, 0.25f, envelope (2, 0.02 / 1.2, 0.02 / 1.62, 0.25, 10 / 1.62) },
        { eg3Release, 16200, envelope (2, 0.02 / 1.2, 0.02 / 1.62, 0.02, 10000) },

        { vco1Range, 2, { { "setRange", { 0, 3 } } } },
        { vco1Gain, -6, { { "setLevel", { 0, -6 } }, { "setOscillatorEnabled", { 0, 1 } } } },
        { vco1Tune, 12, { { "setTune", { 0, 2.0 } } } },
        { vco1Width, 0.25f, { { "setOscillatorWidth", { 0, 0.25 } } } },
        { vco1Wave, 0.5f, { { "setWave", { 0, 0.5 } } } },
        { vco1ToF1, 1, { { "setRouting", { 0, 1 } } } },
        { vco1ToF2, 1, { { "setRouting", { 1, 1 } } } },
        { vco1Fm, 1, { { "setFmAmount", { 1, 0 } } } },
        { vco1FmAmount, 0.35f, { { "setFmAmount", { 0, 0.2 * std::pow (0.5, 1.5) } } } },

        { vco2Range, 4, { { "setRange", { 1, 5 } } } },
        { vco2Gain, -40, { { "setLevel", { 1, -40 } }, { "setOscillatorEnabled", { 1, 0 } } } },
        { vco2Tune, -12, { { "setTune", { 1, 0.5 } } } },
        { vco2Width, 0.75f, { { "setOscillatorWidth", { 1, 0.75 } } } },
        { vco2Wave, 0.25f, { { "setWave", { 1, 0.25 } } } },
        { vco2Trig, 1, { { "setOscillatorSync", { 1, 0, 1 } } } },
        { vco2Sync, 1, { { "setOscillatorSync", { 1, 1, 0 } } } },
        { vco2KeyOff, 1, { { "setKeyTracking", { 1 } } } },
        { vco2ToF1, 1, { { "setRouting", { 2, 1 } } } },
        { vco2ToF2, 1, { { "setRouting", { 3, 1 } } } },

        { vco3Range, 2, oscillator3 (2, 0) },
        { vco3Gain, -3, { { "setLevel", { 2, -3 } }, { "setOscillatorEnabled", { 2, 1 } } } },
        { vco3Shape, 2, oscillator3 (1, 0.66) },   // the range's initial 5 goes as 1
        { vco3Trig, 1, { { "setOscillatorSync", { 2, 0, 1 } } } },
        { vco3Tune, 7, { { "setTune", { 2, std::pow (semitone, 7.0) } } } },
        { vco3ToF1, 1, { { "setRouting", { 4, 1 } } } },
        { vco3ToF2, 1, { { "setRouting", { 5, 1 } } } },

        { vcf1Type, 2, filter1 (2, 1000, 0, 0, 0, 0) },
        { vcf1Freq, 500, filter1 (0, 500, 0, 0, 0, 0) },
        { vcf1Res, 0.5f, filter1 (0, 1000, 0.5, 0, 0, 0) },
        { vcf1KeyTrack, 0.5f, filter1 (0, 1000, 0, 0.5, 0, 0) },
        { vcf1EnvAmount, -0.5f, filter1 (0, 1000, 0, 0, -0.5, 0) },
        { vcf1ToF2Mode, 2, filter1 (0, 1000, 0, 0, 0, 0, { { "setRouting", { 6, 1 } }, { "setFilterFollow", { 0 } } }) },
        { vcf1Pan, 0.3f, filter1 (0, 1000, 0, 0, 0, 0.3) },

        { vcf2Type, 1, filter2 (1, 1000, 0, 0, 0, 0) },
        { vcf2Freq, 1200, filter2 (0, 1200, 0, 0, 0, 0) },
        { vcf2Res, 0.25f, filter2 (0, 1000, 0.25, 0, 0, 0) },
        { vcf2KeyTrack, -0.5f, filter2 (0, 1000, 0, -0.5, 0, 0) },
        { vcf2EnvAmount, 0.75f, filter2 (0, 1000, 0, 0, 0.75, 0) },
        { vcf2Pan, -1, filter2 (0, 1000, 0, 0, 0, -1) },

        { noiseType, 2, noise (2, 20000, 0.707, 10, 0.707, 0, 0) },
        { noiseHpf, 500, noise (0, 20000, 0.707, 500, 0.707, 0, 0) },
        { noiseHpfRes, 2, noise (0, 20000, 0.707, 10, 2, 0, 0) },
        { noiseLpf, 800, noise (0, 800, 0.707, 10, 0.707, 0, 0) },
        { noiseLpfRes, 1.5f, noise (0, 20000, 1.5, 10, 0.707, 0, 0) },
        { noiseLevel, -12, noise (0, 20000, 0.707, 10, 0.707, -12, 0) },
        { noisePan, 0.5f, noise (0, 20000, 0.707, 10, 0.707, 0, 0.5) },

        { output, -6, {} },

        { arpRate, 6.3f, arp (0, 0, 0, 6.3, 0, 2.0) },   // index 10: "1/8"
        { arpOn, 1, arp (1, 0, 0, 0, 0, -6) },
        { arpKeyHold, 1, arp (0, 0, 0, 0, 0, -6) },        // no key hold while the arpeggiator is off
        { arpHoldMode, 0, arp (0, 0, 0, 0, 0, -6, 0) },
        { arpRange, 2, arp (0, 0, 2, 0, 0, -6) },
        { arpSync, 1, arp (0, 0, 0, 0, 1, -6) },
        { arpMode, 1, arp (0, 2, 0, 0, 0, -6) },
        { arpLastStep, 3, { { "setArpSteps", { 2, 0, 0, 0, 0, 0 } } } },
        { arpStep1, 2, { { "setArpSteps", { -1, 2, 0, 0, 0, 0 } } } },
        { arpStep2, 1, { { "setArpSteps", { -1, 0, 1, 0, 0, 0 } } } },
        { arpStep3, 2, { { "setArpSteps", { -1, 0, 0, 2, 0, 0 } } } },
        { arpStep4, 1, { { "setArpSteps", { -1, 0, 0, 0, 1, 0 } } } },
        { arpStep5, 2, { { "setArpSteps", { -1, 0, 0, 0, 0, 2 } } } },

        { lfo1Wave, 2, lfo (0, 2, 0, 0, 0, -32, 0, 0, 0) },
        { lfo1Rate, 15, lfo (0, 0, 30, 0, 0, -1.333333, 0, 0, 0) },   // index 14: "1/2T"
        { lfo1Delay, 100, lfo (0, 0, 0, 100, 0, -32, 0, 0, 0) },
        { lfo1Depth, 0.5f, lfo (0, 0, 0, 0, 0, -32, 0, 0, 0.5) },
        { lfo1Sync, 1, lfo (0, 0, 0, 0, 1, -32, 0, 0, 0) },
        { lfo1Trig, 1, lfo (0, 0, 0, 0, 0, -32, 1, 0, 0) },
        { lfo2Wave, 3, lfo (1, 3, 0, 0, 0, -32, 0, 0, 0) },
        { lfo2Rate, 1, lfo (1, 0, 2, 0, 0, -32, 0, 0, 0) },
        { lfo2Delay, 5000, lfo (1, 0, 0, 5000, 0, -32, 0, 0, 0) },
        { lfo2Depth, 1, lfo (1, 0, 0, 0, 0, -32, 0, 0, 1) },
        { lfo2Sync, 1, lfo (1, 0, 0, 0, 1, -32, 0, 0, 0) },
        { lfo2Trig, 1, lfo (1, 0, 0, 0, 0, -32, 1, 0, 0) },
        { lfo2Mono, 1, lfo (1, 0, 0, 0, 0, -32, 0, 1, 0) },

        { glideType, 1, { { "setGlide", { 0, 1, 0 } } } },
        { glideTime, 0.85f, { { "setGlide", { 1200, 0, 0 } } } },
        { glideCurve, 1, { { "setGlide", { 0, 0, 1 } } } },
        { playingMode, 1, { { "setVoiceMode", { 3, 1, 0, 1 } } } },
        { unison, 1, { { "setVoiceMode", { 2, 2, 0, unisonPolyGain } } } },
        { voiceDetune, 0.4f, { { "setVoiceMode", { 2, 1, 0.4, 1 } } } },   // the detune is the spread
        { masterTune, 50, { { "setMasterTune", { 0.5 } } } },
        { pbRange, 2, { { "setPitchBendRange", { 2 } } } },
        { plate, 25, { { "setPlateAmount", { 50 } } } },
    };
}

// Single changes at the edges of the conversions.
std::vector<Row> edgeValues()
{
    using namespace ParamIDs;
    // VCO3's range accepts 0 to 4, and 5 goes as 1. Its shapes 1, 2 and 3 become 0.33, 0.66 and 1,
    // and a shape of 7 falls back to 0. An oscillator is off at exactly -40 dB but on at -39.99.
    // Glide time is 3000 times the curve: 0.35 gives about 212 and 1 gives 3000. Arpeggiator modes
    // 1 and 2 are swapped on the way, and 5 goes as 0. Plate stops at 100 although doubling would
    // give 200.
    return {
        { vco1Range, 0, { { "setRange", { 0, 1 } } } },
        { vco1Range, 4, { { "setRange", { 0, 5 } } } },
        { vco3Range, 0, oscillator3 (0, 0) },
        { vco3Range, 4, oscillator3 (4, 0) },
        { vco3Range, 5, oscillator3 (1, 0) },
        { vco3Shape, 1, oscillator3 (1, 0.33) },
        { vco3Shape, 3, oscillator3 (1, 1.0) },
        { vco3Shape, 7, oscillator3 (1, 0.0) },
        { vco1Gain, -40, { { "setLevel", { 0, -40 } }, { "setOscillatorEnabled", { 0, 0 } } } },
        { vco1Gain, -39.99f, { { "setLevel", { 0, -39.99 } }, { "setOscillatorEnabled", { 0, 1 } } } },
        { vco1Tune, -12, { { "setTune", { 0, 0.5 } } } },
        { glideTime, 0.35f, { { "setGlide", { 3000 * 0.2 * std::pow (0.5, 1.5), 0, 0 } } } },
        { glideTime, 1.0f, { { "setGlide", { 3000, 0, 0 } } } },
        { glideTime, 0.0f, { { "setGlide", { 0, 0, 0 } } } },
        { arpRate, 0.1f, arp (0, 0, 0, 0.1, 0, -6) },
        { arpRate, 12.0f, arp (0, 0, 0, 12, 0, 24) },
        { arpMode, 2, arp (0, 1, 0, 0, 0, -6) },
        { arpMode, 5, arp (0, 0, 0, 0, 0, -6) },
        { lfo1Rate, 30, lfo (0, 0, 60, 0, 0, 24, 0, 0, 0) },
        { lfo1Rate, 0.01f, lfo (0, 0, 0.02, 0, 0, -32, 0, 0, 0) },
        { masterTune, -100, { { "setMasterTune", { -1 } } } },
        { plate, 0, { { "setPlateAmount", { 0 } } } },
        { plate, 100, { { "setPlateAmount", { 100 } } } },
        { vcf1ToF2Mode, 1, filter1 (0, 1000, 0, 0, 0, 0, { { "setFilterFollow", { 1 } }, { "setRouting", { 6, 0 } } }) },
    };
}

void runRows (const std::vector<Row>& rows)
{
    for (const auto& row : rows)
    {
        DispatchRig fresh;   // every row from the defaults
        EXPECT_CALLS (fresh.change (row.id, row.value), row.expected, row.id << " = " << row.value);
    }
}
} // namespace

TEST_F (DispatchFixture, EveryNamedParameterReachesItsSetter)
{
    const auto rows = everyNamedParameter();
    runRows (rows);

    // The table above covers every named parameter.
    std::set<juce::String> covered;
    for (const auto& row : rows)
        covered.insert (row.id);
    // Amount parameters are left out because they follow one common rule and are checked in a loop
    // of their own. A new named parameter without a row fails here.
    for (const auto& parameter : parameters::table())
        if (! parameter.isAmount())
        {
            EXPECT_EQ (covered.count (parameter.id), 1u) << parameter.id << " has no row";
        }
}

TEST_F (DispatchFixture, EdgeValuesOfTheConversions)
{
    runRows (edgeValues());
}

TEST_F (DispatchFixture, PlayingModeAndUnisonSetVoiceCountAndGain)
{
    using namespace ParamIDs;
    change (unison, 1);
    // The gain depends on both parameters: unison is cut by 5 dB in mono and by 1 dB in poly, and
    // without unison the gain is 1. Playing mode 1 sends 3 as the first argument, mode 0 sends 2.
    EXPECT_CALLS (change (playingMode, 1), (Calls { { "setVoiceMode", { 3, 2, 0, unisonMonoGain } } }), "mono unison");
    EXPECT_CALLS (change (playingMode, 0), (Calls { { "setVoiceMode", { 2, 2, 0, unisonPolyGain } } }), "poly unison");
    EXPECT_CALLS (change (unison, 0), (Calls { { "setVoiceMode", { 2, 1, 0, 1 } } }), "unison off");
    // Set while unison is off; turning unison on must then pick the detune up from its slot.
    change (voiceDetune, 0.4f);
    EXPECT_CALLS (change (unison, 1), (Calls { { "setVoiceMode", { 2, 2, 0.4, unisonPolyGain } } }), "detune kept by the group");
}

//==============================================================================
// Sequences: each step's calls, starting from the defaults.
namespace
{
enum class Action { change, mute, unmute };

// value counts for a change only. Mute and unmute switch the flag and send the stored value again,
// so their steps simply give 0.
struct Step
{
    Action action;
    juce::String id;
    float value;
    Calls expected;
};

struct Sequence
{
    const char* name;
    std::vector<Step> steps;
};

std::vector<Sequence> sequences()
{
    using namespace ParamIDs;
    // Following and feeding filter 2 are separate switches on the engine, and the toF2 modes
    // differ in which one they turn on and in the order of the two calls.
    const auto follow = [] (int on) { return Call { "setFilterFollow", { (double) on } }; };
    const auto serial = [] (int on) { return Call { "setRouting", { 6, (double) on } }; };

    // Mutes come in two kinds. For LFO depth and the filters' EG2 and key amounts, the flag counts
    // only when that parameter itself is sent: with the depth at 0.5, muting sends 0, but a later
    // rate change sends 0.5 again though the flag is still off. For noise level, noise resonances
    // and FM amount, the muted value goes out on any change in the group. In toF2 mode 1, follow
    // (1) is sent once when following starts and is not repeated by later filter 1 changes.
    return {
        { "toF2 mode 0, 1, 1, 2: following starts once, then filter 1 feeds filter 2",
          { { Action::change, vcf1ToF2Mode, 0, filter1 (0, 1000, 0, 0, 0, 0, { follow (0), serial (0) }) },
            { Action::change, vcf1ToF2Mode, 1, filter1 (0, 1000, 0, 0, 0, 0, { follow (1), serial (0) }) },
            { Action::change, vcf1ToF2Mode, 1, filter1 (0, 1000, 0, 0, 0, 0, { serial (0) }) },
            { Action::change, vcf1Freq, 700, filter1 (0, 700, 0, 0, 0, 0, { serial (0) }) },
            { Action::change, vcf1ToF2Mode, 2, filter1 (0, 700, 0, 0, 0, 0, { serial (1), follow (0) }) },
            { Action::change, vcf1ToF2Mode, 1, filter1 (0, 700, 0, 0, 0, 0, { follow (1), serial (0) }) } } },

        { "LFO1 Depth muted: 0 by its own change, the stored depth by the group's",
          { { Action::change, lfo1Depth, 0.5f, lfo (0, 0, 0, 0, 0, -32, 0, 0, 0.5) },
            { Action::mute, lfo1Depth, 0, lfo (0, 0, 0, 0, 0, -32, 0, 0, 0) },
            { Action::change, lfo1Rate, 15, lfo (0, 0, 30, 0, 0, -1.333333, 0, 0, 0.5) },
            { Action::unmute, lfo1Depth, 0, lfo (0, 0, 30, 0, 0, -1.333333, 0, 0, 0.5) } } },

        { "LFO2 Depth muted",
          { { Action::change, lfo2Depth, 0.25f, lfo (1, 0, 0, 0, 0, -32, 0, 0, 0.25) },
            { Action::mute, lfo2Depth, 0, lfo (1, 0, 0, 0, 0, -32, 0, 0, 0) } } },

        { "VCF1 EG2 Amt and KeyB muted",
          { { Action::change, vcf1EnvAmount, 0.5f, filter1 (0, 1000, 0, 0, 0.5, 0) },
            { Action::mute, vcf1EnvAmount, 0, filter1 (0, 1000, 0, 0, 0, 0) },
            { Action::change, vcf1Freq, 500, filter1 (0, 500, 0, 0, 0.5, 0) },
            { Action::change, vcf1KeyTrack, 0.25f, filter1 (0, 500, 0, 0.25, 0.5, 0) },
            { Action::mute, vcf1KeyTrack, 0, filter1 (0, 500, 0, 0, 0.5, 0) },
            { Action::unmute, vcf1EnvAmount, 0, filter1 (0, 500, 0, 0.25, 0.5, 0) } } },

        { "VCF2 EG2 Amt and KeyB muted",
          { { Action::change, vcf2KeyTrack, 0.5f, filter2 (0, 1000, 0, 0.5, 0, 0) },
            { Action::mute, vcf2KeyTrack, 0, filter2 (0, 1000, 0, 0, 0, 0) },
            { Action::change, vcf2EnvAmount, 0.75f, filter2 (0, 1000, 0, 0.5, 0.75, 0) },
            { Action::mute, vcf2EnvAmount, 0, filter2 (0, 1000, 0, 0.5, 0, 0) } } },

        { "Noise Level muted: -90 dB on every noise change until it is on again",
          { { Action::change, noiseLevel, -6, noise (0, 20000, 0.707, 10, 0.707, -6, 0) },
            { Action::mute, noiseLevel, 0, noise (0, 20000, 0.707, 10, 0.707, -90, 0) },
            { Action::change, noisePan, 0.5f, noise (0, 20000, 0.707, 10, 0.707, -90, 0.5) },
            { Action::unmute, noiseLevel, 0, noise (0, 20000, 0.707, 10, 0.707, -6, 0.5) } } },

        { "Noise resonances muted: 0.707 on every noise change",
          { { Action::change, noiseHpfRes, 2, noise (0, 20000, 0.707, 10, 2, 0, 0) },
            { Action::change, noiseLpfRes, 3, noise (0, 20000, 3, 10, 2, 0, 0) },
            { Action::mute, noiseHpfRes, 0, noise (0, 20000, 3, 10, 0.707, 0, 0) },
            { Action::mute, noiseLpfRes, 0, noise (0, 20000, 0.707, 10, 0.707, 0, 0) },
            { Action::change, noiseType, 1, noise (1, 20000, 0.707, 10, 0.707, 0, 0) } } },

        { "FM amount muted: 0 on every change of the pair",
          { { Action::change, vco1FmAmount, 1, { { "setFmAmount", { 0, 1 } } } },
            { Action::mute, vco1FmAmount, 0, { { "setFmAmount", { 0, 0 } } } },
            { Action::change, vco1Fm, 1, { { "setFmAmount", { 1, 0 } } } },
            { Action::unmute, vco1FmAmount, 0, { { "setFmAmount", { 1, 1 } } } } } },

        { "oscillator gains muted: -40 dB and switched off",
          { { Action::change, vco1Gain, -6, { { "setLevel", { 0, -6 } }, { "setOscillatorEnabled", { 0, 1 } } } },
            { Action::mute, vco1Gain, 0, { { "setLevel", { 0, -40 } }, { "setOscillatorEnabled", { 0, 0 } } } },
            { Action::mute, vco2Gain, 0, { { "setLevel", { 1, -40 } }, { "setOscillatorEnabled", { 1, 0 } } } },
            { Action::mute, vco3Gain, 0, { { "setLevel", { 2, -40 } }, { "setOscillatorEnabled", { 2, 0 } } } },
            { Action::unmute, vco1Gain, 0, { { "setLevel", { 0, -6 } }, { "setOscillatorEnabled", { 0, 1 } } } } } },

        { "Plate muted",
          { { Action::change, plate, 25, { { "setPlateAmount", { 50 } } } },
            { Action::mute, plate, 0, { { "setPlateAmount", { 0 } } } },
            { Action::unmute, plate, 0, { { "setPlateAmount", { 50 } } } } } },

        { "VCA OUT's mute sends nothing (the audio callback reads the flag)",
          { { Action::mute, output, 0, {} } } },

        { "ARP Key Hold latches only while the arpeggiator runs, never the pedal",
          { { Action::change, arpOn, 1, arp (1, 0, 0, 0, 0, -6) },
            { Action::change, arpKeyHold, 1, arp (1, 0, 0, 0, 0, -6, 1, 1) },
            { Action::change, arpOn, 0, arp (0, 0, 0, 0, 0, -6, 1, 0) } } },

        { "VCO2 sync pair re-sent together",
          { { Action::change, vco2Sync, 1, { { "setOscillatorSync", { 1, 1, 0 } } } },
            { Action::change, vco2Trig, 1, { { "setOscillatorSync", { 1, 1, 1 } } } } } },

        { "envelope group re-sends all four stages",
          { { Action::change, eg2Attack, 120, envelope (1, 100, 0.02 / 1.62, 0.02, 10 / 1.62) },
            { Action::change, eg2Sustain, 0.5f, envelope (1, 100, 0.02 / 1.62, 0.5, 10 / 1.62) } } },

        { "glide group",
          { { Action::change, glideTime, 0.85f, { { "setGlide", { 1200, 0, 0 } } } },
            { Action::change, glideType, 2, { { "setGlide", { 1200, 2, 0 } } } } } },
    };
}
} // namespace

TEST (ParameterDispatch, GroupsAndMuteFlagsStepByStep)
{
    for (const auto& sequence : sequences())
    {
        // One rig for each sequence, kept across its steps, since later steps depend on stored
        // values, flags and the follow state.
        DispatchRig rig;
        int step = 0;
        for (const auto& s : sequence.steps)
        {
            // Both mute actions go through setFlag, which gets true for unmute and false for mute.
            const auto sent = s.action == Action::change ? rig.change (s.id, s.value)
                                                         : rig.setFlag (s.id, s.action == Action::unmute);
            EXPECT_CALLS (sent, s.expected, sequence.name << ", step " << step);
            ++step;
        }
    }
}

TEST (ParameterDispatch, EveryAmountReachesItsRouteWithTheCurveOnLfoPitch)
{
    const auto& rows = parameters::table();
    int amounts = 0;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (! rows[i].isAmount())
            continue;
        ++amounts;

        // Bindings run parallel to the parameter table, so one index serves both.
        const auto& b = bindings()[i];
        ASSERT_EQ (b.send, Send::amount) << rows[i].id;
        // 0 would be "None" and a negative index an unknown name; an amount may be bound to
        // neither.
        ASSERT_GE (idIndex (b.source), 1) << rows[i].id;
        ASSERT_GE (idIndex (b.destination), 1) << rows[i].id;
        const auto source = names::modSourceNames[idIndex (b.source)];
        const auto destination = names::modDestinationNames[idIndex (b.destination)];
        // Rebuilds the id from the two bound names, which proves that the binding points at the
        // pair the id spells out.
        EXPECT_EQ (makeModAmountParamID (source, destination), rows[i].id);

        // The space before "Tune" matters: it takes in "VCO1 Tune" but not names such as
        // "O1TuneLIN".
        const bool pitchCurve = (source == "LFO1" || source == "LFO2") && destination.endsWith (" Tune");

        for (const float value : { 500.0f, -500.0f, 0.0f })
        {
            DispatchRig rig;
            const double half = value / 1000.0;
            // A negative number raised to 1.5 is NaN, so the power is taken of the size and the
            // sign put back: -500 gives -0.5, then about -0.354.
            const double expected = pitchCurve ? std::copysign (std::pow (std::abs (half), 1.5), half) : half;
            // The binding holds positions in the name lists, while the engine expects matrix ids,
            // so both are translated before comparing.
            const Calls route { { "setRouteAmount", { (double) idIndex (modrouting::sourceEngineIds[(size_t) idIndex (b.source)]),
                                                      (double) idIndex (modrouting::destinationEngineIds[(size_t) idIndex (b.destination)]), expected } } };
            EXPECT_CALLS (rig.change (rows[i].id, value), route, rows[i].id << " = " << value);
        }
    }

    // Guards the loop itself: if isAmount stopped recognising rows, the checks above would be
    // skipped without a failure.
    EXPECT_EQ (amounts, parameters::numAmounts);
}

TEST (ParameterDispatch, LfoOntoPitchAmountsTakeTheCurve)
{
    DispatchRig rig;
    // LFO1 has matrix id 14 and "VCO1 Tune" id 1; 500 becomes 0.5, and 0.5^1.5 is about 0.35355.
    // EG3 onto the same destination stays at 0.5.
    EXPECT_CALLS (rig.change ("klv_amt_LFO1__VCO1_Tune", 500), (Calls { { "setRouteAmount", { 14, 1, 0.35355 } } }), "LFO1 500");
    EXPECT_CALLS (rig.change ("klv_amt_LFO1__VCO1_Tune", -500), (Calls { { "setRouteAmount", { 14, 1, -0.35355 } } }), "LFO1 -500");
    EXPECT_CALLS (rig.change ("klv_amt_EG3__VCO1_Tune", 500), (Calls { { "setRouteAmount", { 3, 1, 0.5 } } }), "EG3 500");
}

TEST (ParameterDispatch, AmountIDsNamingNothingSendNothing)
{
    struct Case { const char* id; int source; int destination; };
    // The first two ids resolve. In the others one bad or absent half makes both indices -1, so
    // "klv_amt_LFO1__Nowhere" does not even keep its source.
    const Case cases[] {
        { "klv_amt_LFO1__VCO1_Tune", 11, 1 },
        { "klv_amt_WHEEL__VCF1_EG_AMT", 5, 21 },
        { "klv_amt_FOO__VCO1_Tune", -1, -1 },
        { "klv_amt_LFO1__Nowhere", -1, -1 },
        { "klv_amt_lfo1__VCO1_Tune", -1, -1 },    // names compare exactly
        { "klv_amt_LFO1", -1, -1 },
        { "klv_amt_", -1, -1 },
        { "klv_amt___VCO1_Tune", -1, -1 },
        { "bd_klv_vcf1freq_s", -1, -1 },
    };

    for (const auto& c : cases)
    {
        const auto b = parseAmountID (c.id);
        EXPECT_EQ (idIndex (b.source), c.source) << c.id;
        EXPECT_EQ (idIndex (b.destination), c.destination) << c.id;

        recording::Host host;
        // The parsed indices are passed on unchecked, because setModRouteAmount drops a pair that
        // is out of range. An unknown id therefore causes no call.
        modrouting::setModRouteAmount (host, b.source, b.destination, 0.5f);
        EXPECT_EQ (host.log.calls.size(), c.source >= 0 ? 1u : 0u) << c.id;
    }
}

TEST (ParameterDispatch, NonFiniteValuesAreNeverStored)
{
    DispatchRig rig;
    // Stores a known value first, so the loop can show that a refused one leaves it in place.
    rig.change (ParamIDs::vcf1Freq, 500);

    for (const float bad : { std::nanf (""), INFINITY, -INFINITY })
    {
        const int index = parameterIndexOf (ParamIDs::vcf1Freq);
        EXPECT_FALSE (rig.dispatcher.store (index, bad));
        // 41 is the cutoff's slot in the value store, a different number from the table index used
        // by store and dispatch.
        EXPECT_EQ (rig.values.get (41), 500.0f);

        const int amount = parameterIndexOf ("klv_amt_LFO1__VCO1_Tune");
        EXPECT_FALSE (rig.dispatcher.store (amount, bad));
    }

    // The lookup gives -1 for an unknown id, and numParameters is one past the last row. store
    // reports both as refused, and dispatch has no result, so it just has to return.
    EXPECT_FALSE (rig.dispatcher.store (-1, 1.0f));
    EXPECT_FALSE (rig.dispatcher.store (parameters::numParameters, 1.0f));
    rig.dispatcher.dispatch (-1);
    rig.dispatcher.dispatch (parameters::numParameters);
}

TEST (ParameterDispatch, ParameterIndexFoundByTheIDsOwnTextOrByValue)
{
    const auto& rows = parameters::table();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Copies of a juce::String share their text, so this lookup passes the table's own
        // characters. The next one passes equal characters at another address and must find the
        // same row.
        EXPECT_EQ (parameterIndexOf (rows[i].id), (int) i);
        EXPECT_EQ (parameterIndexOf (juce::String (rows[i].id.toRawUTF8())), (int) i);   // a separate copy of the text
    }
    EXPECT_EQ (parameterIndexOf ("bd_klv_nothing_s"), -1);
    // Slot numbers have gaps: 74 belongs to no parameter while 96 does. A slot therefore has to be
    // translated and cannot serve as a row index.
    EXPECT_EQ (parameterIndexOfSlot (74), -1);
    EXPECT_EQ (parameterIndexOfSlot (-1), -1);
    EXPECT_EQ (parameterIndexOfSlot (97), -1);
    EXPECT_EQ (rows[(size_t) parameterIndexOfSlot (96)].id, ParamIDs::plate);
}

TEST (ParameterDispatch, EnableFlagsByIDIgnoringCase)
{
    using namespace ParamIDs;
    // Flags 0 to 14 belong to the parameters that can be muted; an id without a flag gives -1.
    // Case is ignored here, unlike in the names inside amount ids.
    const std::pair<juce::String, int> cases[] {
        { vco1Gain, 0 }, { vco2Gain, 1 }, { vco3Gain, 2 }, { noiseLevel, 3 }, { lfo1Depth, 4 },
        { lfo2Depth, 5 }, { output, 6 }, { plate, 7 }, { vcf1EnvAmount, 8 }, { vcf2EnvAmount, 9 },
        { vcf1KeyTrack, 10 }, { vcf2KeyTrack, 11 }, { vco1FmAmount, 12 }, { noiseHpfRes, 13 },
        { noiseLpfRes, 14 }, { vco1Gain.toUpperCase(), 0 }, { "BD_KLV_Plate_S", 7 }, { vcf1Freq, -1 }, { "", -1 },
    };

    for (const auto& [id, flag] : cases)
        EXPECT_EQ (enableFlagFor (id), flag) << id;
}

TEST (ParameterValueMaps, Edges)
{
    EXPECT_FLOAT_EQ (twoSegmentCurve (0.0f), 0.0f);
    // 0.7 is where the two segments meet, at 0.2. Input outside 0 to 1 is held at the ends, so -1
    // gives 0 and 2 gives 1.
    EXPECT_FLOAT_EQ (twoSegmentCurve (0.7f), 0.2f);
    EXPECT_FLOAT_EQ (twoSegmentCurve (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (twoSegmentCurve (-1.0f), 0.0f);
    EXPECT_FLOAT_EQ (twoSegmentCurve (2.0f), 1.0f);

    // Rates from 0.1 to 12 spread over the 21 divisions, indices 0 to 20, and rates beyond either
    // end stay on the first or last entry.
    EXPECT_EQ (arpSyncIndex (0.1f), 0);
    EXPECT_EQ (arpSyncIndex (12.0f), 20);
    EXPECT_EQ (arpSyncIndex (0.0f), 0);
    EXPECT_EQ (arpSyncIndex (100.0f), 20);
    // The LFO has 30 divisions, so its rates from 0.01 to 30 end at index 29; a rate of 15 falls
    // on 14.
    EXPECT_EQ (lfoSyncIndex (30.0f), 29);
    EXPECT_EQ (lfoSyncIndex (0.01f), 0);
    EXPECT_EQ (lfoSyncIndex (1000.0f), 29);

    EXPECT_FLOAT_EQ (plateAmount (25.0f), 50.0f);
    // The doubled amount is held at 0 from below.
    EXPECT_FLOAT_EQ (plateAmount (-5.0f), 0.0f);
    // NaN becomes 0 even with the pitch curve switched on.
    EXPECT_FLOAT_EQ (engineAmount (std::nanf (""), true), 0.0f);
    EXPECT_FLOAT_EQ (rateSkewFor (true), 1.0f);
    EXPECT_FLOAT_EQ (rateSkewFor (false), 0.55f);
}
