// Value texts and typed-text parsing, checked against worked examples.
#include "core/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace valuetexts;

namespace
{
    // One expected text: the family picks the formatter, and the value is the plain parameter
    // value given to it.
    struct TextCase
    {
        ValueText family;
        float value;
        const char* expected;
    };

    // Many rows sit on either side of a switch in format: 999.99 ms keeps its unit while 1000
    // becomes "1.000 s". Tiny negatives lose their sign, but -0.00002 dB is already large enough
    // to show "-0.00 dB". The width rows are not linear: 0.1 to 0.9 covers 20 to 80 percent, and
    // the last tenth covers the remaining 20. For fmAmount each quarter adds about twice as much
    // as the one before: 6.5, 13.0, 26.6 and 53.9.
    const TextCase textCases[] = {
        { ValueText::timeMs, 0.05f, "0.05 ms" },
        { ValueText::timeMs, 999.99f, "999.99 ms" },
        { ValueText::timeMs, 1000.0f, "1.000 s" },
        { ValueText::timeMs, 20000.0f, "20.000 s" },
        { ValueText::frequency2, 999.99f, "999.99" },
        { ValueText::frequency2, 1000.0f, "1.00K" },
        { ValueText::frequency2, 20000.0f, "20.00K" },
        { ValueText::frequency1, 20.0f, "20.0" },
        { ValueText::frequency1, 20000.0f, "20.00K" },
        { ValueText::decibel, 0.0f, "0.00 dB" },
        { ValueText::decibel, -0.000001f, "0.00 dB" },
        { ValueText::decibel, -0.00002f, "-0.00 dB" },
        { ValueText::decibel, -40.0f, "-40.00 dB" },
        { ValueText::decibel, 12.0f, "12.00 dB" },
        { ValueText::percentA, 0.02f, "2.0" },
        { ValueText::percentA, 1.0f, "100.0" },
        { ValueText::percentB1, -1.0f, "-100.0" },
        { ValueText::percentB1, -0.000005f, "0.0" },
        { ValueText::percentB2, 0.5f, "50.00" },
        { ValueText::percentC, -0.5f, "-50.0" },
        { ValueText::percentC, 0.0f, "0.0" },
        { ValueText::onOff, 1.0f, "ON" },
        { ValueText::onOff, 0.0f, "OFF" },
        { ValueText::holdModeWords, 1.0f, "Classic" },
        { ValueText::holdModeWords, 0.0f, "Stack" },
        { ValueText::fmWords, 1.0f, "X-MOD" },
        { ValueText::fmWords, 0.0f, "LIN" },
        { ValueText::empty, 1.0f, "" },
        { ValueText::empty, 0.0f, "" },
        { ValueText::plain0, 4.0f, "4" },
        { ValueText::plain0, -250.0f, "-250" },
        { ValueText::plain0, 2.5f, "2.5" },
        { ValueText::plain2, 0.707f, "0.71" },
        { ValueText::zeroSnapped, -0.000001f, "0.00" },
        { ValueText::zeroSnapped, -12.0f, "-12.00" },
        { ValueText::widthPercent, 0.1f, "20.0" },
        { ValueText::widthPercent, 0.5f, "50.0" },
        { ValueText::widthPercent, 0.9f, "80.0" },
        { ValueText::widthPercent, 1.0f, "100.0" },
        { ValueText::fmAmount, 0.0f, "0.0" },
        { ValueText::fmAmount, 0.25f, "6.5" },
        { ValueText::fmAmount, 0.5f, "19.5" },
        { ValueText::fmAmount, 0.75f, "46.1" },
        { ValueText::fmAmount, 1.0f, "100.0" },
        { ValueText::lfoRate, 1.5f, "1.50" },
        { ValueText::arpRate, 0.1f, "0.10" },
    };

    // The reverse direction: text as a user types it, and the plain value it must give.
    struct ParseCase
    {
        TextValue family;
        const char* text;
        float expected;
    };

    // A time without a unit counts as milliseconds, and an unknown unit such as "5 min" gives 0
    // instead of a misread number. For frequencies only a closing k multiplies by 1000, so "1.5
    // kHz" reads as 1.5. An attenuation comes out negative whether or not the minus was typed: "6"
    // and "-6 dB" both give -6. Words have no number to read, so even "ON" gives 0 in the plain
    // family.
    const ParseCase parseCases[] = {
        { TextValue::time, "250ms", 250.0f },
        { TextValue::time, "250 MS", 250.0f },
        { TextValue::time, "1.5 s", 1500.0f },
        { TextValue::time, "1.5s", 1500.0f },
        { TextValue::time, "1.5 Sec", 1500.0f },
        { TextValue::time, "40", 40.0f },
        { TextValue::time, "5 min", 0.0f },
        { TextValue::time, "", 0.0f },
        { TextValue::time, "   ", 0.0f },
        { TextValue::frequency, "1.5k", 1500.0f },
        { TextValue::frequency, "1.5 K", 1500.0f },
        { TextValue::frequency, "2K", 2000.0f },
        { TextValue::frequency, "440", 440.0f },
        { TextValue::frequency, "k", 0.0f },
        { TextValue::frequency, "1.5 kHz", 1.5f },
        { TextValue::attenuation, "6", -6.0f },
        { TextValue::attenuation, "-6 dB", -6.0f },
        { TextValue::percent, "50", 0.5f },
        { TextValue::percent, "-100", -1.0f },
        { TextValue::plain, "1", 1.0f },
        { TextValue::plain, "0.3", 0.3f },
        { TextValue::plain, "OFF", 0.0f },
        { TextValue::plain, "ON", 0.0f },
        { TextValue::plain, "  -250", -250.0f },
        { TextValue::widthPercent, "20", 0.1f },
        { TextValue::widthPercent, "80", 0.9f },
        { TextValue::fmAmount, "100", 1.0f },
        { TextValue::fmAmount, "0", 0.0f },
        { TextValue::lfoRate, "2.5", 2.5f },
    };
}

TEST (ValueTexts, WorkedExamples)
{
    // With the switch at 0 the two rate families show plain numbers; at 1 they show note
    // divisions, which have their own tests below. The formatter gets the address, so the switch
    // has to live as long as the formatter is used.
    const std::atomic<float> off { 0.0f };
    for (const auto& c : textCases)
        EXPECT_EQ (makeValueToText (c.family, &off) (c.value, 100), c.expected)
            << "family " << (int) c.family << " value " << c.value;
}

TEST (ValueTexts, TypedTextExamples)
{
    const std::atomic<float> off { 0.0f };
    // The tolerance is absolute. Near 1500 neighbouring floats are about 0.00012 apart, so there
    // it demands an exact match; it leaves room only for small values such as 0.3.
    for (const auto& c : parseCases)
        EXPECT_NEAR (makeTextToValue (c.family, &off) (c.text), c.expected, 1e-5f)
            << "family " << (int) c.family << " text \"" << c.text << "\"";
}

// The texts of the number families read back to the value they show.
TEST (ValueTexts, ShownTextsReadBack)
{
    struct Pair { ValueText show; TextValue read; float value; float tolerance; };
    // For most number families the tolerance is half of the last digit shown. 4321 ms appears as
    // "4.321 s", in steps of 1 ms, so it may be off by 0.5; 12345 appears with two decimals of K,
    // in steps of 10, so it may be off by 5. The three width values lie below, between and above
    // 0.1 and 0.9, so different parts of the curve are read back.
    const Pair pairs[] = {
        { ValueText::timeMs, TextValue::time, 12.34f, 0.005f },
        { ValueText::timeMs, TextValue::time, 4321.0f, 0.5f },
        { ValueText::frequency2, TextValue::frequency, 440.25f, 0.005f },
        { ValueText::frequency2, TextValue::frequency, 12345.0f, 5.0f },
        { ValueText::decibel, TextValue::attenuation, -17.25f, 0.005f },
        { ValueText::percentA, TextValue::percent, 0.42f, 0.0005f },
        { ValueText::percentB2, TextValue::percent, 0.1234f, 0.00005f },
        { ValueText::percentC, TextValue::percent, -0.37f, 0.0005f },
        { ValueText::widthPercent, TextValue::widthPercent, 0.37f, 0.001f },
        { ValueText::widthPercent, TextValue::widthPercent, 0.05f, 0.001f },
        { ValueText::widthPercent, TextValue::widthPercent, 0.95f, 0.001f },
        { ValueText::fmAmount, TextValue::fmAmount, 0.6f, 0.002f },
    };

    for (const auto& p : pairs)
    {
        // No rate switch is passed, as none of these pairs belongs to a rate family.
        const auto text = makeValueToText (p.show) (p.value, 100);
        EXPECT_NEAR (makeTextToValue (p.read) (text), p.value, p.tolerance) << text;
    }
}

TEST (ValueTexts, CurvesAreInverses)
{
    for (double x = 0.0; x <= 1.0; x += 0.01)
    {
        // Checked in double and without any text in between, so the bound can be far tighter than
        // in the read-back test, where the shown digits limit it.
        EXPECT_NEAR (piecewisePercentToNormalised (piecewisePercentFromNormalised (x)), x, 1e-12);
        EXPECT_NEAR (expCurveToNormalised (expCurveFromNormalised (x)), x, 1e-12);
    }
}

TEST (ValueTexts, LfoDivisionsWhileSynced)
{
    // A switch at 1 makes the rate pick a named division instead of showing a number.
    const std::atomic<float> on { 1.0f };
    const auto show = makeValueToText (ValueText::lfoRate, &on);
    EXPECT_EQ (show (0.01f, 100), "8");
    EXPECT_EQ (show (1.0f, 100), "8");
    // The last name belongs to the top of the range alone: 29.99 still shows the one before it.
    EXPECT_EQ (show (15.0f, 100), "1/2T");
    EXPECT_EQ (show (29.99f, 100), "1/64D");
    EXPECT_EQ (show (30.0f, 100), "1/64T");

    const auto read = makeTextToValue (TextValue::lfoRate, &on);
    // The mixed case is deliberate: "1/4d" and "1/64t" must be found as well. The comparison
    // ignores case because the formatter answers in the list's own spelling.
    for (const auto& name : { "8", "8D", "1/4", "1/4d", "1/16T", "1/64t", "1/64T" })
    {
        const auto rate = read (name);
        // The rate read from a name must be one the parameter can hold, here 0.01 to 30.
        EXPECT_GE (rate, 0.01f);
        EXPECT_LE (rate, 30.0f);
        EXPECT_TRUE (show (rate, 100).equalsIgnoreCase (name)) << name;
        // Hosts round to the 0.01 interval: the division must survive that.
        EXPECT_TRUE (show (std::round (rate * 100.0f) / 100.0f, 100).equalsIgnoreCase (name)) << name;
    }

    // A text that names no division gives 0, which lies below the range and so cannot be confused
    // with a found one.
    EXPECT_EQ (read ("3/7"), 0.0f);
    EXPECT_EQ (read (" 1/4"), 0.0f); // the whole text is compared, untrimmed
}

TEST (ValueTexts, ArpDivisionsWhileSynced)
{
    const std::atomic<float> on { 1.0f };
    const auto show = makeValueToText (ValueText::arpRate, &on);
    // The range from 0.1 to 12 is divided into 20 steps of 0.595, so the second name starts at
    // 0.695: 0.69 is still the first and 0.7 already the second.
    EXPECT_EQ (show (0.69f, 100), "1/1D");
    EXPECT_EQ (show (0.7f, 100), "1/1");
    EXPECT_EQ (show (12.0f, 100), "1/64T");

    const auto read = makeTextToValue (TextValue::arpRate, &on);
    for (int i = 0; i < 21; ++i)
    {
        // The added 0.01 moves the value just past the lower edge of step i, away from rounding at
        // the edge itself. For i = 1 it is 0.705, which lies in the second step.
        const auto name = syncDivisionValueToText (0.1f + 11.9f * (float) i / 20.0f + 0.01f);
        // Here the value would be 12.01, beyond the top of the range; the last name is checked
        // after the loop instead.
        if (i == 20)
            continue;
        EXPECT_EQ (show (read (name), 100), name);
    }
    EXPECT_EQ (show (read ("1/64T"), 100), "1/64T");
}

TEST (ValueTexts, DivisionIndexStaysInsideTheLists)
{
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so the value has
    // to be limited before it becomes an index. The test asks just for some name, not for a
    // particular one.
    for (float v : { -1000.0f, -1.0f, 0.0f, 31.0f, 1.0e9f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        EXPECT_TRUE (lfoSyncDivisionValueToText (v).isNotEmpty()) << v;
        EXPECT_TRUE (syncDivisionValueToText (v).isNotEmpty()) << v;
    }
}

// Every parser, fed texts that read as NaN or infinity, gives a finite value.
TEST (ValueTexts, NonFiniteTextsGiveFiniteValues)
{
    const TextValue families[] = { TextValue::plain, TextValue::percent, TextValue::time, TextValue::frequency,
                                   TextValue::attenuation, TextValue::widthPercent, TextValue::fmAmount,
                                   TextValue::lfoRate, TextValue::arpRate };
    // "1e999" is too large even for a double, while "1e39" fits a double but not a float, so the
    // narrowing needs a limit too. The forms with a unit take the multiplying paths. "-50" and
    // "-1e30" are finite but would lead the FM curve to the logarithm of a negative number.
    const char* texts[] = { "nan", "-nan", "NAN", "inf", "-inf", "Inf", "1e999", "-1e999", "1e39", "nan ms",
                            "inf s", "1e999 sec", "nank", "infK", "-infk", "-50", "-1e30" };
    const std::atomic<float> off { 0.0f }, on { 1.0f };

    for (auto family : families)
        for (auto* rateSwitch : { &off, &on })
            for (auto* text : texts)
                EXPECT_TRUE (std::isfinite (makeTextToValue (family, rateSwitch) (text)))
                    << "family " << (int) family << " text \"" << text << "\"";

    EXPECT_EQ (makeTextToValue (TextValue::plain) ("nan"), 0.0f);
    // Infinity becomes the largest float and NaN becomes 0. The attenuation family applies its
    // minus sign as well, hence the negative limit in the next check.
    EXPECT_EQ (makeTextToValue (TextValue::plain) ("inf"), std::numeric_limits<float>::max());
    EXPECT_EQ (makeTextToValue (TextValue::attenuation) ("inf"), -std::numeric_limits<float>::max());
    EXPECT_EQ (makeTextToValue (TextValue::fmAmount) ("-50"), 0.0f); // no real logarithm there
}

TEST (ValueTexts, SignedPow15)
{
    struct Case { float in, out; };
    // The magnitude is raised to the power 1.5 and the sign is kept: 4 gives 8, and -0.5 gives the
    // negative of what 0.5 gives.
    for (auto c : { Case { 0.5f, 0.35355339f }, Case { -0.5f, -0.35355339f }, Case { 1.0f, 1.0f }, Case { 4.0f, 8.0f } })
    {
        // The function changes its argument in place, so it works on a copy and c.in stays
        // available for the message.
        auto v = c.in;
        signedPow15 (v);
        EXPECT_NEAR (v, c.out, 1e-6f) << c.in;
    }

    float negativeZero = -0.0f, zero = 0.0f;
    signedPow15 (negativeZero);
    signedPow15 (zero);
    // Negative and positive zero compare equal, so only the sign bit can show that the sign was
    // kept.
    EXPECT_TRUE (std::signbit (negativeZero));
    EXPECT_EQ (negativeZero, 0.0f);
    EXPECT_FALSE (std::signbit (zero));
}
