// Linear FM of oscillator 1 by oscillator 2 at the same pitch, heard through the host. The
// switch's "X-MOD" side feeds oscillator 1's linear FM input, which follows the modulator
// sample by sample, so the spectrum holds only the carrier's multiples (no lines at the
// engine block's rate or its mirror images). Its "LIN" side feeds the pitch input, which
// follows a source per sample only while its excursion keeps growing and otherwise takes the
// block's first value: that side's block-rate lines belong to its design.
#include "host/PluginHost.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
class LinearFmThroughHost : public ::testing::TestWithParam<double> {};
} // namespace

TEST_P (LinearFmThroughHost, OneToOnePatchHasOnlyMultiplesOfTheCarrier)
{
    const double rate = GetParam();
    testhost::PluginHost host;
    testhost::Setup setup;
    setup.sampleRate = rate;
    ASSERT_TRUE (host.load (setup)) << host.getError();

    const auto set = [&host] (const char* id, float v) { ASSERT_TRUE (host.setParameterPlain (id, v)) << id; };
    // Two sines at key 69's 440 Hz; oscillator 2 only modulates oscillator 1, into its linear
    // FM input, by about 250 Hz: never through zero, so no reflected half-waves.
    set ("bd_klv_vco1tof1_b", 1);
    set ("bd_klv_vco1range_s", 2);
    set ("bd_klv_vco1wave_s", 1);
    set ("bd_klv_vco2range_s", 2);
    set ("bd_klv_vco2wave_s", 1);
    set ("bd_klv_vco1fm_s", 1);
    set ("bd_klv_vco1amtfm_s", 0.12f);
    set ("bd_klv_vcf1freq_s", 20000);
    set ("bd_klv_eg1stn_s", 1);
    set ("bd_klv_noilevel_s", -90);
    // Voice 0 runs between notes, so its wave levels glide from the saw to the sine: let the
    // glide finish, or its fading saw spreads around the lines the reading looks between.
    host.render ((int) (0.5 * rate));

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    host.render ((int) (0.3 * rate), 0, midi);

    constexpr int order = 15;
    const auto out = host.render (1 << order);
    std::vector<double> x ((size_t) out.getNumSamples());
    for (int i = 0; i < out.getNumSamples(); ++i)
        x[(size_t) i] = out.getSample (0, i);
    const auto spectrum = measure::spectrum (x, order);
    const double binHz = rate / (double) (1 << order);

    const double strongest = *std::max_element (spectrum.begin(), spectrum.end());
    ASSERT_GT (strongest, 1.0e-3);

    // The oscillators' slow drift spreads every line into skirts some 30 Hz wide, as high as
    // -75 dB with some instances' drift seeds. The engine block's rate and its images around
    // the carrier's multiples lie 120 Hz or more from those multiples at both rates.
    double worst = 0.0, worstHz = 0.0;
    for (size_t bin = 1; bin < spectrum.size(); ++bin)
    {
        const double hz = (double) bin * binHz;
        const double harmonic = std::round (hz / 440.0) * 440.0;
        if (std::abs (hz - harmonic) < 40.0 || hz < 25.0)
            continue;
        if (spectrum[bin] > worst)
        {
            worst = spectrum[bin];
            worstHz = hz;
        }
    }
    EXPECT_LT (measure::toDb (worst / strongest), -80.0) << "line at " << worstHz << " Hz";

    // The modulation is there: its first upper sideband is well above the floor.
    const auto sideband = (size_t) std::lround (880.0 / binHz);
    EXPECT_GT (*std::max_element (spectrum.begin() + (long) sideband - 3, spectrum.begin() + (long) sideband + 4), 0.05 * strongest);
}

INSTANTIATE_TEST_SUITE_P (Rates, LinearFmThroughHost, ::testing::Values (44100.0, 48000.0),
                          [] (const auto& testCase) { return std::to_string ((int) testCase.param); });
