// Modulation heard through the VST3 host: frequency modulation spreading the spectrum, a
// modulation-matrix connection stored in the state moving the sound while it exists, and
// filter 2 following filter 1's cutoff.
#include "plugin/SoundFixture.h"
#include "core/ModRoutingTable.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct ModulationThroughHost : testhost::SoundFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (host.load()) << host.getError();
        set ("bd_klv_vco1tof1_b", 1);
        set ("bd_klv_vcf1freq_s", 18000);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        host.render (512);
    }

    /** The first difference's level over the signal's: rises with the share of high partials. */
    static double brightness (const std::vector<double>& x)
    {
        std::vector<double> d (x.size() - 1);
        for (size_t i = 1; i < x.size(); ++i)
            d[i - 1] = x[i] - x[i - 1];
        return rms (d) / std::max (rms (x), 1.0e-12);
    }

    /** The share of the sound's power in the spectrum's peaks within 3 % of f. */
    double shareAt (double f)
    {
        render (0.05);
        constexpr int order = 15;
        auto x = render (0.7);
        x.resize ((size_t) 1 << order);
        const auto spectrum = measure::spectrum (x, order);
        const double binHz = rate / (double) (1 << order);
        double near = 0.0, total = 0.0;
        for (size_t bin = 1; bin < spectrum.size(); ++bin)
        {
            const double p = spectrum[bin] * spectrum[bin];
            total += p;
            if (std::abs ((double) bin * binHz - f) < f * 0.03)
                near += p;
        }
        return total > 0.0 ? near / total : 0.0;
    }

    /** The state with the wheel -> VCF1 Freq connection switched on or off. */
    void connectWheelToCutoff (bool on)
    {
        auto xml = host.getStateXml();
        ASSERT_NE (xml, nullptr);
        auto* matrix = xml->getChildByName ("MODMATRIX");
        if (matrix == nullptr)
            matrix = xml->createNewChildElement ("MODMATRIX");
        auto* src = matrix->getChildByAttribute ("src", "WHEEL");
        if (src == nullptr)
        {
            src = matrix->createNewChildElement ("SRC");
            src->setAttribute ("src", "WHEEL");
        }
        src->setAttribute ("con_VCF1_Freq", on ? 1 : 0);
        host.setStateXml (*xml);
    }
};

struct FmCase
{
    float mode;
    float amount;
    bool pure; // nearly all power still at the carrier's pitch
};

const FmCase fmCases[] = {
    { 0.0f, 0.0f, true },
    { 1.0f, 0.0f, true },
    { 0.0f, 1.0f, false },
    { 1.0f, 0.3f, false },
    { 1.0f, 1.0f, false },
};

class FmThroughHost : public ModulationThroughHost, public ::testing::WithParamInterface<FmCase> {};
} // namespace

TEST_P (FmThroughHost, AmountMovesPowerAwayFromTheCarrier)
{
    const auto& c = GetParam();
    set ("bd_klv_vco1wave_s", 1); // a sine carrier: all its power sits at one pitch
    set ("bd_klv_vco1fm_s", c.mode);
    set ("bd_klv_vco1amtfm_s", c.amount);
    send (juce::MidiMessage::noteOn (1, 81, 0.8f)); // 220 Hz at the default range
    render (0.2);
    const double share = shareAt (220.0);
    if (c.pure)
        EXPECT_GT (share, 0.9) << "mode " << c.mode;
    else
        EXPECT_LT (share, 0.5) << "mode " << c.mode << ", amount " << c.amount;
}

INSTANTIATE_TEST_SUITE_P (Cases, FmThroughHost, ::testing::ValuesIn (fmCases));

TEST_F (ModulationThroughHost, StoredWheelConnectionMovesTheCutoffUntilRemoved)
{
    set ("bd_klv_vco1wave_s", 0); // a ramp: bright enough to hear the cutoff move
    set ("bd_klv_vcf1freq_s", 3000);
    send (juce::MidiMessage::noteOn (1, 69, 0.8f));
    send (juce::MidiMessage::controllerEvent (1, 1, 127));
    render (0.2);
    const double plain = brightness (render (0.3));
    ASSERT_GT (plain, 0.0);

    // An amount alone, with no connection, moves nothing.
    set (makeModAmountParamID ("WHEEL", "VCF1 Freq"), -1000.0f);
    render (0.1);
    EXPECT_NEAR (brightness (render (0.3)), plain, plain * 0.1) << "not connected";

    connectWheelToCutoff (true);
    render (0.05);
    const double lowered = brightness (render (0.3));
    EXPECT_LT (lowered, plain * 0.5) << "the full wheel lowers the cutoff";

    set (makeModAmountParamID ("WHEEL", "VCF1 Freq"), 1000.0f);
    render (0.05);
    EXPECT_GT (brightness (render (0.3)), plain * 1.4) << "a positive amount raises it";

    connectWheelToCutoff (false);
    render (0.05);
    EXPECT_NEAR (brightness (render (0.3)), plain, plain * 0.1) << "removed: the plain sound again";
}


TEST_F (ModulationThroughHost, FilterTwoFollowsFilterOnesCutoffOnlyInFollowMode)
{
    // Oscillator 1 into filter 2 alone: filter 1's cutoff is heard only through the follow.
    set ("bd_klv_vco1tof1_b", 0);
    set ("bd_klv_vco1tof2_b", 1);
    set ("bd_klv_vco1wave_s", 0);
    set ("bd_klv_vcf2freq_s", 2000);
    send (juce::MidiMessage::noteOn (1, 69, 0.8f));

    for (float mode : { 0.0f, 1.0f })
    {
        set ("bd_klv_vcf1tof2_s", mode);
        double level[2] = {};
        for (int i = 0; i < 2; ++i)
        {
            set ("bd_klv_vcf1freq_s", i == 0 ? 300.0f : 6000.0f);
            render (0.1);
            const auto x = render (0.3);
            ASSERT_GT (rms (x), 1.0e-4) << "mode " << mode;
            level[i] = brightness (x);
        }
        const double ratio = level[1] / level[0];
        if (mode == 0.0f)
            EXPECT_NEAR (ratio, 1.0, 0.1) << "independent filters: filter 1 is not heard";
        else
            EXPECT_GT (ratio, 1.4) << "following: filter 1's cutoff opens filter 2";
    }
}
