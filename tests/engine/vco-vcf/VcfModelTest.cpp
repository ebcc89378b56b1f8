#include "VcfFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

// The five filter models and their compensation, measured on rendered sines.

// The compensated cutoff lands where it is set across the range: the four-pole output is 6 dB
// down there, the two-pole tap 3 dB (a cutoff designed with 2 pi applied twice would sit six
// times higher).
TEST (VcfModel, CutoffLandsWhereItIsSet)
{
    struct Case { int type; double dropDb; };
    for (const Case c : { Case { VcfModule::lowPass24, 6.0 }, Case { VcfModule::lowPass12, 3.0 } })
        for (float cutoff : { 200.0f, 1000.0f, 3000.0f, 8000.0f })
        {
            PatchedVcf p;
            p.set (cutoff, 0.1f, c.type);
            const double reference = p.gainDb (cutoff / 8.0);
            const double measured = p.frequencyBelow (reference, c.dropDb, cutoff / 8.0, 20000.0);
            EXPECT_GT (measured / cutoff, 0.93) << "type " << c.type << " at " << cutoff;
            EXPECT_LT (measured / cutoff, 1.2) << "type " << c.type << " at " << cutoff;
        }
}

// With the feedback and gain corrections the resonant peak stays at the cutoff and keeps its
// height from low to high cutoffs; more resonance raises it.
TEST (VcfModel, ResonancePeaksAtTheCutoffWithAnEvenHeight)
{
    double lowest = 1e9, highest = -1e9;
    for (float cutoff : { 250.0f, 1000.0f, 4000.0f, 8000.0f })
    {
        PatchedVcf p;
        p.set (cutoff, 3.3f, VcfModule::lowPass24);
        const double reference = p.gainDb (cutoff / 10.0);
        double peak = 0.0;
        const double at = p.peakFrequency (cutoff * 0.8, cutoff * 1.2, peak, 24);
        EXPECT_NEAR (at / cutoff, 0.96, 0.04) << cutoff;
        lowest = std::min (lowest, peak - reference);
        highest = std::max (highest, peak - reference);
    }
    EXPECT_GT (lowest, 16.0);
    EXPECT_LT (highest - lowest, 3.0);

    double previous = -1e9;
    for (float r : { 0.1f, 1.0f, 2.5f, 3.3f, 3.7f })
    {
        PatchedVcf p;
        p.set (1000.0f, r, VcfModule::lowPass24);
        double peak = 0.0;
        p.peakFrequency (700.0, 1200.0, peak, 20);
        const double height = peak - p.gainDb (100.0);
        EXPECT_GT (height, previous + 1.0) << "resonance " << r;
        previous = height;
    }
}

// Each type id has its own shape around a 1 kHz cutoff (gains relative to the passband).
TEST (VcfModel, FiveModelsHaveTheirShapes)
{
    struct Case
    {
        int type;
        float resonance;
        double low, atCutoff, high;   // expected dB at 250 Hz, 1 kHz and 4 kHz
        double passband;              // where the reference is taken
    };
    constexpr Case kCases[] {
        { VcfModule::lowPass24, 1.0f, 0.0, 0.0, -45.0, 62.5 },
        { VcfModule::lowPass12, 1.0f, 0.0, 2.5, -21.0, 62.5 },
        { VcfModule::highPass, 1.0f, -26.5, 0.0, 0.0, 8000.0 },
        { VcfModule::bandPass, 1.0f, -23.6, 0.0, -21.0, 1000.0 },
        { VcfModule::variableQBandPass, 3.0f, -28.0, 0.0, -21.3, 1000.0 },
    };
    for (const auto& c : kCases)
    {
        PatchedVcf p;
        p.set (1000.0f, c.resonance, c.type);
        const double reference = p.gainDb (c.passband);
        EXPECT_NEAR (p.gainDb (250.0) - reference, c.low, 3.0) << "type " << c.type;
        EXPECT_NEAR (p.gainDb (4000.0) - reference, c.high, 3.0) << "type " << c.type;
        if (c.type != VcfModule::bandPass && c.type != VcfModule::variableQBandPass)
        {
            EXPECT_NEAR (p.gainDb (1000.0) - reference, c.atCutoff, 3.0) << "type " << c.type;
        }
    }

    // The variable-Q band narrows with the resonance.
    PatchedVcf wide, narrow;
    wide.set (1000.0f, 0.1f, VcfModule::variableQBandPass);
    narrow.set (1000.0f, 3.0f, VcfModule::variableQBandPass);
    EXPECT_GT ((narrow.gainDb (1000.0) - narrow.gainDb (500.0)) - (wide.gainDb (1000.0) - wide.gainDb (500.0)), 15.0);
}

// Type ids outside 9-13 pass the DC-blocked mix through unfiltered.
TEST (VcfModel, OtherTypesPassTheDcBlockedMix)
{
    for (int type : { 0, 8, 14, -3 })
    {
        PatchedVcf p;
        p.set (300.0f, 3.0f, type);
        EXPECT_NEAR (p.gainDb (2000.0), 0.0, 0.1) << type;

        // DC fades out behind the blocker.
        p.vcf.reset();
        std::fill (std::begin (p.audio), std::end (p.audio), 0.5f);
        for (int b = 0; b < 1000; ++b)
            p.vcf.render();
        EXPECT_LT (std::fabs (p.out->data[0]), 1e-3f) << type;
    }
}
