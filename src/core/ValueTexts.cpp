/*
 * Turns parameter values into the texts a host shows, and typed texts back into values. The two
 * factories at the end pick a small function for a family, built from the helpers above them:
 * number formatting, unit parsing, two percent curves with their inverses, and lookups in the
 * division name lists. Typed numbers pass through finiteOrZero on their way in, while division
 * names are matched against a list. The rate families also read the switch behind the pointer they
 * were given, so the same value can show as a number or as a division.
 */
#include "core/ValueTexts.h"

#include "core/NameTables.h"

#include <cmath>
#include <limits>

namespace valuetexts
{
namespace
{
    // Hides tiny values around zero so they never show as "-0.00"; the window is
    // deliberately lopsided.
    template <typename T>
    T zeroWindow (T v) noexcept
    {
        // NaN fails both comparisons and passes through unchanged.
        return (v > (T) -0.00001 && v < (T) 0.000001) ? (T) 0 : v;
    }

    // Steepness of the exponential percent curve. Both directions must use the same value, or they
    // stop being inverses.
    constexpr double expK = 2.8294;

    // Index of the division shown for a rate: truncated toward zero in single precision,
    // kept inside the list for values outside the parameter's range.
    int divisionIndex (float rate, float span, float lastIndex, int size) noexcept
    {
        // Maps 0.1 to position 0 and 0.1 + span to lastIndex. With span 11.9 and lastIndex 20, a
        // rate of 0.4 gives about 0.504, so index 0.
        const float position = ((rate - 0.1f) / span) * lastIndex;

        // Written as a negated test so that NaN also ends at the first division.
        if (! (position > 0.0f))
            return 0;

        // The size is compared before the cast, because converting a float too large for int is
        // undefined.
        return position >= (float) size ? size - 1 : juce::jmin ((int) position, size - 1);
    }

    // A rate well inside division i's band, on the parameter's 0.01 grid, so that a host
    // rounding to the interval keeps the division; the last division is only the top.
    float divisionRate (int index, float span, int size)
    {
        if (index >= size - 1)
            return 0.1f + span;

        // Band i starts at position i, so i + 0.5 is its middle. Index 0 of 21 with span 11.9
        // gives 0.3975, rounded to 0.40, which divisionIndex maps back to 0.
        const double centre = 0.1 + (double) span * (index + 0.5) / (double) (size - 1);
        return (float) (std::round (centre * 100.0) / 100.0);
    }

    int findDivision (const juce::StringArray& list, const juce::String& text)
    {
        // Case is ignored and the first match wins; -1 means the name is not in the list.
        for (int i = 0; i < list.size(); ++i)
            if (list[i].equalsIgnoreCase (text))
                return i;
        return -1;
    }

    bool switchIsOn (const std::atomic<float>* rateSwitch) noexcept
    {
        // Without a switch the rate families behave as if it were off and use plain numbers.
        return rateSwitch != nullptr && rateSwitch->load() != 0.0f;
    }

    juce::String words (float v, const char* on, const char* off) { return v > 0.5f ? on : off; }
}

float finiteOrZero (double value) noexcept
{
    // NaN is tested first: it would fail both range comparisons below and reach the final cast.
    if (std::isnan (value))
        return 0.0f;

    constexpr auto maxFloat = std::numeric_limits<float>::max();
    // Infinities and doubles beyond the float range are caught before narrowing, since that cast
    // is undefined for finite values out of range.
    if (value > (double) maxFloat)
        return maxFloat;
    if (value < -(double) maxFloat)
        return -maxFloat;

    return (float) value;
}

juce::String number (double x, int decimals)
{
    // With zero decimals the general form is used instead of rounding to a whole number, so 2.5
    // stays "2.5".
    return decimals > 0 ? juce::String (x, decimals) : juce::String (x);
}

double readNumber (const juce::String& text)
{
    // Reads the leading number and ignores what follows it, so "12 dB" gives 12; text without a
    // number gives 0.
    return text.getDoubleValue();
}

double parseTimeText (const juce::String& text)
{
    if (text.isEmpty())
        return 0.0;

    const auto lower = text.trim().toLowerCase();
    if (lower.isEmpty())
        return 0.0;

    // Walks back over the trailing letters to split number from unit: "1.5 s" becomes "1.5" and
    // "s", giving 1500. Text made only of letters leaves the number part empty.
    int unitStart = lower.length();
    while (unitStart > 0 && juce::CharacterFunctions::isLetter (lower[unitStart - 1]))
        --unitStart;

    const auto unit = lower.substring (unitStart).trim();
    const auto numberPart = lower.substring (0, unitStart).trimEnd();

    double factor = 0.0;
    // The result is in milliseconds, so a bare number counts as milliseconds. An unknown unit
    // rejects the whole text with 0 rather than ignoring the unit.
    if (unit.isEmpty() || unit == "ms")
        factor = 1.0;
    else if (unit == "s" || unit == "sec")
        factor = 1000.0;
    else
        return 0.0;

    return (numberPart.isEmpty() ? 0.0 : readNumber (numberPart)) * factor;
}

double parseFrequencyText (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return 0.0;

    // Accepts the "K" that the frequency texts append: "2.5K" drops its last character and gives
    // 2500.
    if (trimmed.endsWithChar ('k') || trimmed.endsWithChar ('K'))
        return readNumber (trimmed.dropLastCharacters (1).trimEnd()) * 1000.0;

    return readNumber (trimmed);
}

double piecewisePercentToNormalised (double p)
{
    // Three straight segments meet at 20 percent (0.1) and 80 percent (0.9), so the middle 60
    // points take up 80 percent of the travel. For example, 50 gives (30 / 0.75 + 10) / 100 = 0.5.
    if (p <= 20.0)
        return p * 0.5 / 100.0;
    if (p <= 80.0)
        return ((p - 20.0) / 0.75 + 10.0) / 100.0;
    return ((p - 80.0) * 0.5 + 90.0) / 100.0;
}

double piecewisePercentFromNormalised (double x)
{
    const double p = x * 100.0;
    // The joints at 10 and 90 mirror those of piecewisePercentToNormalised; moving one side alone
    // would break the round trip.
    if (p <= 10.0)
        return p / 10.0 * 20.0;
    if (p <= 90.0)
        return (p - 10.0) / 80.0 * 60.0 + 20.0;
    return (p - 90.0) / 10.0 * 20.0 + 80.0;
}

double expCurveFromNormalised (double x)
{
    // Dividing by e^k - 1 pins the ends: 0 gives 0 and 1 gives 100 percent. Halfway, 0.5 gives
    // only about 19.5 percent.
    return (std::exp (expK * x) - 1.0) * 100.0 / (std::exp (expK) - 1.0);
}

double expCurveToNormalised (double p)
{
    // Below -100 / (e^k - 1) percent the logarithm has no real value; the result is then
    // NaN, which the text parser turns into 0.
    return std::log ((std::exp (expK) - 1.0) * p / 100.0 + 1.0) / expK;
}

juce::String syncDivisionValueToText (float rate)
{
    const auto& list = names::syncDivisionNamesByLength;
    // The span and last index must agree with the list: 0.1 to 12.0 covers indices 0 to 20.
    return list[divisionIndex (rate, 11.9f, 20.0f, list.size())];
}

float syncDivisionTextToValue (const juce::String& text)
{
    const auto& list = names::syncDivisionNamesByLength;
    const auto index = findDivision (list, text);
    // An unknown name gives 0, below the 0.1 where the mapping starts; divisionIndex would show
    // that as the first division.
    return index < 0 ? 0.0f : divisionRate (index, 11.9f, list.size());
}

juce::String lfoSyncDivisionValueToText (float rate)
{
    const auto& list = names::syncDivisionNames;
    return list[divisionIndex (rate, 29.9f, 29.0f, list.size())];
}

float lfoSyncDivisionTextToValue (const juce::String& text)
{
    const auto& list = names::syncDivisionNames;
    const auto index = findDivision (list, text);
    return index < 0 ? 0.0f : divisionRate (index, 29.9f, list.size());
}

void signedPow15 (float& value) noexcept
{
    // The power is taken of the magnitude, because a negative base with a fractional exponent
    // gives NaN. The sign is then restored: -4 becomes -8.
    value = std::copysign (std::pow (std::fabs (value), 1.5f), value);
}

//==============================================================================
ToText makeValueToText (ValueText family, const std::atomic<float>* rateSwitch)
{
    switch (family)
    {
        case ValueText::onOff:         return [] (float v, int) { return words (v, "ON", "OFF"); };
        case ValueText::holdModeWords: return [] (float v, int) { return words (v, "Classic", "Stack"); };
        case ValueText::fmWords:       return [] (float v, int) { return words (v, "X-MOD", "LIN"); };
        case ValueText::empty:         return [] (float, int) { return juce::String(); };
        case ValueText::plain0:        return [] (float v, int) { return number (v, 0); };
        case ValueText::plain2:        return [] (float v, int) { return number (v, 2); };
        case ValueText::zeroSnapped:   return [] (float v, int) { return number (zeroWindow (v), 2); };
        case ValueText::decibel:       return [] (float v, int) { return number (zeroWindow (v), 2) + " dB"; };

        case ValueText::timeMs:
            return [] (float v, int) {
                // From 1000 up the text switches to seconds: 1500 shows as "1.500 s", which
                // parseTimeText reads back as 1500.
                return v >= 1000.0f ? number (v / 1000.0f, 3) + " s" : number (v, 2) + " ms";
            };

        case ValueText::frequency2:
        case ValueText::frequency1:
        {
            const int decimals = family == ValueText::frequency2 ? 2 : 1;
            return [decimals] (float v, int) {
                return v >= 1000.0f ? number (v / 1000.0f, 2) + "K" : number (v, decimals);
            };
        }

        case ValueText::percentA:  return [] (float v, int) { return number (v * 100.0f, 1); };
        // The B families snap the raw value before scaling, percentC snaps after it: -0.000005
        // becomes 0 here, but there it is already -0.0005 and outside the window.
        case ValueText::percentB1: return [] (float v, int) { return number ((double) zeroWindow (v) * 100.0, 1); };
        case ValueText::percentB2: return [] (float v, int) { return number ((double) zeroWindow (v) * 100.0, 2); };
        case ValueText::percentC:  return [] (float v, int) { return number (zeroWindow (v * 100.0f), 1); };

        case ValueText::widthPercent: return [] (float v, int) { return number (piecewisePercentFromNormalised (v), 1); };
        case ValueText::fmAmount:     return [] (float v, int) { return number (expCurveFromNormalised (v), 1); };

        case ValueText::lfoRate:
            return [rateSwitch] (float v, int) {
                return switchIsOn (rateSwitch) ? lfoSyncDivisionValueToText (v) : number (v, 2);
            };

        case ValueText::arpRate:
            return [rateSwitch] (float v, int) {
                return switchIsOn (rateSwitch) ? syncDivisionValueToText (v) : number (v, 2);
            };
    }

    // Reached only by a value outside the enumeration, which is then shown like plain2.
    return [] (float v, int) { return number (v, 2); };
}

FromText makeTextToValue (TextValue family, const std::atomic<float>* rateSwitch)
{
    switch (family)
    {
        case TextValue::plain:
            return [] (const juce::String& t) { return finiteOrZero (readNumber (t)); };

        case TextValue::percent:
            return [] (const juce::String& t) { return finiteOrZero (readNumber (t)) / 100.0f; };

        case TextValue::time:
            return [] (const juce::String& t) { return finiteOrZero (parseTimeText (t)); };

        case TextValue::frequency:
            return [] (const juce::String& t) { return finiteOrZero (parseFrequencyText (t)); };

        case TextValue::attenuation:
            // The sign typed does not matter: "6" and "-6" both give -6.
            return [] (const juce::String& t) { return -std::fabs (finiteOrZero (readNumber (t))); };

        case TextValue::widthPercent:
            return [] (const juce::String& t) {
                return finiteOrZero (piecewisePercentToNormalised ((double) finiteOrZero (readNumber (t))));
            };

        case TextValue::fmAmount:
            return [] (const juce::String& t) {
                // The inner call bounds the typed number before the curve; the outer one handles a
                // NaN from the logarithm and narrows the result to float.
                return finiteOrZero (expCurveToNormalised ((double) finiteOrZero (readNumber (t))));
            };

        case TextValue::lfoRate:
            return [rateSwitch] (const juce::String& t) {
                // While the switch is on, a typed number is looked up as a division name too, not
                // read as a rate.
                return switchIsOn (rateSwitch) ? lfoSyncDivisionTextToValue (t) : finiteOrZero (readNumber (t));
            };

        case TextValue::arpRate:
            return [rateSwitch] (const juce::String& t) {
                return switchIsOn (rateSwitch) ? syncDivisionTextToValue (t) : finiteOrZero (readNumber (t));
            };
    }

    return [] (const juce::String& t) { return finiteOrZero (readNumber (t)); };
}
}
