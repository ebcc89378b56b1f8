// The voice filters heard through the VST3 host: type, resonance, key tracking, EG2 amount
// and the ways filter 2 can work with filter 1, each measured on the harmonics of a held
// note against the response the filter should have.
#include "plugin/SoundFixture.h"
#include "plugin/VoicePaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** The gain of a filter setting at f Hz. */
double filterGain (int type, double f, double cutoff, double resonance)
{
    return testhost::filterGain (type, f, cutoff, resonance, testhost::SoundFixture::rate);
}

constexpr double ramp = 110.0;      // oscillator 1's ramp at key 69 and the default range
constexpr int harmonicCount = 60;   // up to 6.6 kHz
constexpr double openCutoff = 20000.0;

struct FilterThroughHost : testhost::SoundFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (host.load()) << host.getError();
        set ("bd_klv_vco1tof1_b", 0);
        set ("bd_klv_vco1wave_s", 0);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        // Quieter than full level: there a resonant peak drives the voice into its limits,
        // and what is measured here is the response, not the clipping.
        set ("bd_klv_vco1gain_s", -12);
        host.render (512);
    }

    /** Oscillator 1 into this filter alone, the filter wide open. */
    void useFilter (const testhost::FilterPath& filter)
    {
        set (filter.fromVco1, 1);
        open (filter);
    }

    void open (const testhost::FilterPath& filter)
    {
        set (filter.type, testhost::lowPass);
        set (filter.freq, (float) openCutoff);
        set (filter.res, 0);
    }

    /** The held note's harmonics, once the filter settings have settled. */
    std::vector<double> heldHarmonics() { return harmonics (harmonicCount, ramp, 0.2); }

    /** Each harmonic of `heard` over the same harmonic of `reference`, in dB, against the
        expected gain at its frequency. Gains the filter takes far down are only required
        to be far down: there the output stage's own harmonics are what is left. */
    static void expectGains (const std::vector<double>& heard, const std::vector<double>& reference,
                             const std::function<double (double)>& expectedGain, const std::string& what,
                             double f0 = ramp)
    {
        for (int k : { 1, 2, 3, 5, 7, 10, 12, 14, 16, 20, 28, 40, 56 })
        {
            const double f = k * f0;
            const double expected = measure::toDb (expectedGain (f));
            const double measured = measure::toDb (heard[(size_t) k - 1] / reference[(size_t) k - 1]);
            if (expected > -30.0)
                EXPECT_NEAR (measured, expected, 2.0) << what << ", harmonic " << k;
            else
                EXPECT_LT (measured, -24.0) << what << ", harmonic " << k;
        }
    }

    /** The gain of a filter setting relative to the wide-open filter. */
    static double overOpen (double gain, double f) { return gain / filterGain (testhost::lowPass, f, openCutoff, 0.0); }
};

struct ResponseCase
{
    int filter;
    int type;
    float resonance;
};

// Resonance narrows the notch the other way round: at 1 it is widest.
const ResponseCase responseCases[] = {
    { 0, testhost::lowPass, 0.0f },  { 0, testhost::bandPass, 0.0f }, { 0, testhost::highPass, 0.0f },
    { 0, testhost::notch, 1.0f },    { 0, testhost::notch, 0.5f },    { 0, testhost::lowPass, 0.8f },
    { 0, testhost::bandPass, 0.5f }, { 0, testhost::highPass, 0.8f },
    { 1, testhost::lowPass, 0.0f },  { 1, testhost::bandPass, 0.0f }, { 1, testhost::highPass, 0.0f },
    { 1, testhost::notch, 1.0f },    { 1, testhost::notch, 0.5f },    { 1, testhost::lowPass, 0.8f },
    { 1, testhost::bandPass, 0.5f }, { 1, testhost::highPass, 0.8f },
};

std::string responseName (const ::testing::TestParamInfo<ResponseCase>& info)
{
    static const char* const types[] { "LowPass", "BandPass", "HighPass", "Notch" };
    return std::string (testhost::filterPaths[info.param.filter].name) + types[info.param.type] + "Res"
         + std::to_string ((int) std::lround (info.param.resonance * 100));
}

class FilterResponseThroughHost : public FilterThroughHost, public ::testing::WithParamInterface<ResponseCase> {};

/** "VCF2Minus50" for filter 2 and -0.5. */
std::string filterAndShare (int filter, float share)
{
    const int percent = (int) std::lround (share * 100);
    return std::string (testhost::filterPaths[filter].name) + (percent < 0 ? "Minus" : "") + std::to_string (std::abs (percent));
}
} // namespace

TEST_P (FilterResponseThroughHost, TypeAndResonanceShapeTheHarmonics)
{
    const auto& c = GetParam();
    const auto& filter = testhost::filterPaths[c.filter];
    useFilter (filter);
    play (69);
    const auto reference = heldHarmonics();

    constexpr double cutoff = 14 * ramp; // on a harmonic, so the notch and the peak are heard
    set (filter.type, (float) c.type);
    set (filter.freq, (float) cutoff);
    set (filter.res, c.resonance);
    expectGains (heldHarmonics(), reference,
                 [&] (double f) { return overOpen (filterGain (c.type, f, cutoff, c.resonance), f); },
                 responseName ({ c, 0 }));
}

INSTANTIATE_TEST_SUITE_P (Settings, FilterResponseThroughHost, ::testing::ValuesIn (responseCases), responseName);

namespace
{
struct KeyTrackCase
{
    int filter;
    float keyTrack;
};

const KeyTrackCase keyTrackCases[] = {
    { 0, 1.0f }, { 0, 0.5f }, { 0, 0.0f }, { 0, -0.5f },
    { 1, 1.0f }, { 1, 0.5f }, { 1, 0.0f }, { 1, -0.5f },
};

class KeyTrackThroughHost : public FilterThroughHost, public ::testing::WithParamInterface<KeyTrackCase> {};
} // namespace

TEST_P (KeyTrackThroughHost, CutoffFollowsTheKeyByItsShare)
{
    // The cutoff moves by Key Track times the key's distance from middle C, in semitones.
    const auto& c = GetParam();
    const auto& filter = testhost::filterPaths[c.filter];
    set (filter.fromVco1, 1);
    constexpr double base = 1000.0;

    for (const int key : { 69, 81 }) // an octave apart
    {
        const double f0 = ramp * std::pow (2.0, (key - 69) / 12.0);
        open (filter);
        set (filter.keyTrack, 0);
        play (key);
        const auto reference = harmonics (harmonicCount, f0, 0.2);

        set (filter.freq, (float) base);
        set (filter.keyTrack, c.keyTrack);
        const double cutoff = base * std::pow (2.0, c.keyTrack * (key - 60) / 12.0);
        const auto heard = harmonics (harmonicCount, f0, 0.2);
        release (key);
        render (0.1);
        expectGains (heard, reference,
                     [&] (double f) { return overOpen (filterGain (testhost::lowPass, f, cutoff, 0.0), f); },
                     std::string (filter.name) + ", key " + std::to_string (key), f0);
    }
}

INSTANTIATE_TEST_SUITE_P (Amounts, KeyTrackThroughHost, ::testing::ValuesIn (keyTrackCases),
                          [] (const auto& testCase) { return filterAndShare (testCase.param.filter, testCase.param.keyTrack); });

namespace
{
struct EnvelopeCase
{
    int filter;
    float amount;
};

const EnvelopeCase envelopeCases[] = {
    { 0, 0.25f }, { 0, -0.25f }, { 0, 0.0f }, { 1, 0.25f }, { 1, -0.25f }, { 1, 0.0f },
};

class EnvelopeAmountThroughHost : public FilterThroughHost, public ::testing::WithParamInterface<EnvelopeCase> {};
} // namespace

TEST_P (EnvelopeAmountThroughHost, EnvelopeTwoMovesTheCutoffEarlyInTheNote)
{
    // A sine two octaves above a low-pass cutoff: EG2 at its peak moves the cutoff by 96
    // semitones times the amount (two octaves at 0.25), which lets the sine through; once
    // EG2 has decayed to a zero sustain the cutoff is back at its setting.
    const auto& c = GetParam();
    const auto& filter = testhost::filterPaths[c.filter];
    set (filter.fromVco1, 1);
    set ("bd_klv_vco1range_s", 2);
    set ("bd_klv_vco1wave_s", 1);
    set ("bd_klv_eg2atck_s", 0.05f);
    set ("bd_klv_eg2dcy_s", 300);
    set ("bd_klv_eg2stn_s", 0);
    set (filter.freq, 110);
    set (filter.envAmount, c.amount);
    render (0.2);

    juce::MidiBuffer note;
    note.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    auto start = render (0.05, note);
    start.erase (start.begin(), start.begin() + (int) (0.01 * rate));
    const double early = rms (start);
    render (1.0);
    const double late = rms (render (0.3));
    ASSERT_GT (late, 1.0e-5);

    const double rise = measure::toDb (early / late);
    if (c.amount > 0.0f)
        EXPECT_GT (rise, 12.0) << filter.name << ": brighter early in the note";
    else if (c.amount < 0.0f)
        EXPECT_LT (rise, -12.0) << filter.name << ": darker early in the note";
    else
        EXPECT_NEAR (rise, 0.0, 1.0) << filter.name << ": no amount, no change";
}

INSTANTIATE_TEST_SUITE_P (Amounts, EnvelopeAmountThroughHost, ::testing::ValuesIn (envelopeCases),
                          [] (const auto& testCase) { return filterAndShare (testCase.param.filter, testCase.param.amount); });

namespace
{
struct SeriesCase
{
    float mode;
    bool series;   // filter 2 (a high-pass here) shapes what filter 1 lets through
};

const SeriesCase seriesCases[] = { { 0.0f, false }, { 1.0f, false }, { 2.0f, true } };

class FilterTwoModeThroughHost : public FilterThroughHost, public ::testing::WithParamInterface<SeriesCase> {};
} // namespace

TEST_P (FilterTwoModeThroughHost, OnlyTheSeriesModeSendsFilterOneIntoFilterTwo)
{
    // Oscillator 1 into filter 1 alone, filter 2 a high-pass at filter 1's low-pass cutoff:
    // in series the two make a band; otherwise filter 2 has no input and is not heard.
    const auto& c = GetParam();
    const auto& f1 = testhost::filterPaths[0];
    const auto& f2 = testhost::filterPaths[1];
    constexpr double cutoff = 14 * ramp;
    useFilter (f1);
    set (f2.type, testhost::highPass);
    set (f2.freq, (float) cutoff);
    play (69);
    const auto reference = heldHarmonics();

    set (f1.freq, (float) cutoff);
    set ("bd_klv_vcf1tof2_s", c.mode);
    expectGains (heldHarmonics(), reference, [&] (double f)
                 {
                     const double lowPass = filterGain (testhost::lowPass, f, cutoff, 0.0);
                     const double highPass = c.series ? filterGain (testhost::highPass, f, cutoff, 0.0) : 1.0;
                     return overOpen (lowPass * highPass, f);
                 },
                 "mode " + std::to_string ((int) c.mode));
}

INSTANTIATE_TEST_SUITE_P (Modes, FilterTwoModeThroughHost, ::testing::ValuesIn (seriesCases),
                          [] (const auto& testCase) { return "Mode" + std::to_string ((int) testCase.param.mode); });

TEST_F (FilterThroughHost, FollowingFilterTwoKeepsItsDistanceInHertzFromFilterOne)
{
    // Following, filter 2's cutoff is filter 1's cutoff minus filter 1's cutoff at the moment
    // following began, plus filter 2's own setting; held within 20 Hz to 20 kHz.
    const auto& f1 = testhost::filterPaths[0];
    const auto& f2 = testhost::filterPaths[1];
    useFilter (f2);
    set (f1.freq, 1000);
    play (69);
    const auto reference = heldHarmonics();

    const auto expectCutoff = [&] (double cutoff, const std::string& what)
    {
        expectGains (heldHarmonics(), reference,
                     [&] (double f) { return overOpen (filterGain (testhost::lowPass, f, cutoff, 0.0), f); }, what);
    };

    set (f2.freq, 500);
    set ("bd_klv_vcf1tof2_s", 1);
    expectCutoff (500.0, "following from 1000 Hz");
    set (f1.freq, 1500);
    expectCutoff (1000.0, "filter 1 500 Hz up");
    set (f1.freq, 300);
    expectCutoff (20.0, "filter 1 700 Hz down: held at 20 Hz");
    set ("bd_klv_vcf1tof2_s", 0);
    expectCutoff (500.0, "independent again");
}
