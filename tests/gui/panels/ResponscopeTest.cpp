// The filter response display: designs from the section's parameters, redraws only on a
// change of the three it polls, and the curve's geometry at odd sizes.
#include "gui/panels/PanelTestSupport.h"
#include "gui/panels/Responscope.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
// Tests set parameters on a real processor, call poll() so the display takes them in, then read
// its path or coefficients.
struct ResponscopeTest : paneltest::GuiTest
{
    void SetUp() override
    {
        GuiTest::SetUp();
        processor = std::make_unique<PluginProcessor>();
        scope = std::make_unique<Responscope> (*processor, "bd_klv_vcf1freq_s", "bd_klv_vcf1res_s", "bd_klv_vcf1type_s");
    }

    // The display was built on a reference to the processor, so it goes first.
    void TearDown() override
    {
        scope.reset();
        processor.reset();
    }

    // Takes a plain value such as 2000 Hz and normalises it for the parameter. A failed assertion
    // here leaves only this helper, and the calling test runs on.
    void set (const juce::String& id, float plain)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // The y of the curve at column i.
    float curveY (int i) const
    {
        // Counts path elements as columns, so it relies on the path having one element per column,
        // starting at column 0.
        const auto& path = scope->getPath();
        juce::Path::Iterator it (path);
        int n = 0;
        while (it.next())
            if (n++ == i)
                return it.y1;
        // Past the end of the path NaN comes back, which fails any EXPECT_NEAR.
        return std::nanf ("");
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<Responscope> scope;
};
} // namespace

TEST_F (ResponscopeTest, NotchInvertsTheResonanceForTheDisplay)
{
    set ("bd_klv_vcf1type_s", 3);
    set ("bd_klv_vcf1res_s", 0.0f);
    // Q is read without a poll() after the change, so getQ() has to follow the parameters
    // directly.
    EXPECT_NEAR (scope->getQ(), 6.0f, 1.0e-5f);
    set ("bd_klv_vcf1res_s", 1.0f);
    EXPECT_NEAR (scope->getQ(), 0.1f, 1.0e-5f);

    set ("bd_klv_vcf1type_s", 0);
    EXPECT_NEAR (scope->getQ(), 6.0f, 1.0e-5f);
}

TEST_F (ResponscopeTest, RedrawsOnlyWhenAPolledParameterChanged)
{
    EXPECT_TRUE (scope->poll()) << "the first poll always draws";
    EXPECT_FALSE (scope->poll());

    set ("bd_klv_vcf1pan_s", 0.3f); // not one of the display's parameters
    EXPECT_FALSE (scope->poll());

    set ("bd_klv_vcf1type_s", 1);
    EXPECT_TRUE (scope->poll()) << "a type change redraws with the same cutoff and resonance";
    set ("bd_klv_vcf1freq_s", 5000.0f);
    EXPECT_TRUE (scope->poll());
    set ("bd_klv_vcf1res_s", 0.7f);
    EXPECT_TRUE (scope->poll());
    // The poll before this one used up the last change, so nothing is left to draw.
    EXPECT_FALSE (scope->poll());
}

TEST_F (ResponscopeTest, CurveIsTheDesignsMagnitudeOnTheLogAxis)
{
    const int types[] = { 0, 1, 2, 3 };
    scope->setSize (400, 200);

    for (int type : types)
    {
        set ("bd_klv_vcf1type_s", (float) type);
        set ("bd_klv_vcf1freq_s", 2000.0f);
        set ("bd_klv_vcf1res_s", 0.3f);
        scope->poll();

        // At height 200 the margins leave 160 px, from y = 20 down to y = 180.
        const int margin = 20, inner = 200 - 2 * margin, bottom = margin + inner;
        for (int i : { 0, 100, 250, 399 })
        {
            // Equal steps in log frequency from 5 Hz: column 100 is 5 * 9600^(1/4), about 49.5 Hz.
            // Dividing by the width puts 48 kHz at column 400, just past the last one.
            const double f = std::pow (10.0, std::log10 (5.0) + (i / 400.0) * (std::log10 (48000.0) - std::log10 (5.0)));
            const double m = scope->getCoefficients().getMagnitudeForFrequency (f, 96000.0);
            // A zero magnitude has no logarithm, so it takes the -100 dB floor.
            const double db = m > 0.0 ? std::max (20.0 * std::log10 (m), -100.0) : -100.0;
            // +24 dB lies at y = 20, 0 dB at 100 and -24 dB at 180. Lower levels run on below the
            // component: -100 dB would be at about 433.
            EXPECT_NEAR (curveY (i), bottom - (db + 24.0) / 48.0 * inner, 1.0e-2) << "type " << type << " column " << i;
        }
    }

    // Low-pass: the design at 96 kHz is JUCE's.
    set ("bd_klv_vcf1type_s", 0);
    // Cutoff 2000 Hz and resonance 0.3 still stand from the loop. The loop takes the display's own
    // coefficients as its reference, so this comparison is what checks the design itself.
    scope->poll();
    const auto expected = juce::dsp::IIR::Coefficients<float>::makeLowPass (96000.0, 2000.0f, scope->getQ());
    EXPECT_NEAR (scope->getCoefficients().getMagnitudeForFrequency (500.0, 96000.0),
                 expected->getMagnitudeForFrequency (500.0, 96000.0), 1.0e-6);
}

TEST_F (ResponscopeTest, OddSizes)
{
    scope->poll();
    scope->setSize (0, 100);
    EXPECT_TRUE (scope->getPath().isEmpty()) << "width 0 leaves no curve";
    // The snapshot is at least 1 px wide, so painting at width 0 still runs and must leave the
    // panel colour alone.
    const auto image = paneltest::snapshot (*scope);
    EXPECT_TRUE (paneltest::isUniform (image));

    scope->setSize (19, 100);
    EXPECT_FLOAT_EQ (scope->getPath().getBounds().getX(), 0.0f) << "narrower than 20 px: no margin";

    set ("bd_klv_vcf1type_s", 1);
    scope->poll();
    scope->setSize (100, 9); // margin 5, two margins higher than the component
    // The inner height would be 9 - 10 = -1, and it has to count as zero for the curve to stay
    // flat.
    const auto bounds = scope->getPath().getBounds();
    EXPECT_FLOAT_EQ (bounds.getY(), 5.0f);
    EXPECT_FLOAT_EQ (bounds.getHeight(), 0.0f) << "a flat line at the margin";
}

TEST_F (ResponscopeTest, Snapshots)
{
    scope->setSize (300, 150);
    // Indexed by the type parameter's value, so the order matters.
    const char* names[] = { "lowpass", "bandpass", "highpass", "notch" };
    for (int type = 0; type < 4; ++type)
    {
        set ("bd_klv_vcf1type_s", (float) type);
        set ("bd_klv_vcf1freq_s", 1500.0f);
        set ("bd_klv_vcf1res_s", 0.6f);
        scope->poll();
        const auto image = paneltest::snapshot (*scope);
        EXPECT_FALSE (paneltest::isUniform (image));
        paneltest::saveSnapshot (image, juce::String ("response-") + names[type]);
    }
}
