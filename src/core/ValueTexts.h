#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

// The texts a host shows for parameter values and the parsing of typed texts. Each
// parameter gets one value-to-text and one text-to-value family (see ParameterTable).
// The conversions do not clamp: the parameter limits the value to its range.
namespace valuetexts
{
    enum class ValueText
    {
        onOff,         // "ON"/"OFF"
        holdModeWords, // "Classic"/"Stack"
        fmWords,       // "X-MOD"/"LIN"
        empty,
        plain0,        // integer-like, general form
        plain2,
        zeroSnapped,
        decibel,
        timeMs,
        frequency2,
        frequency1,
        percentA,
        percentB1,
        percentB2,
        percentC,
        widthPercent,
        fmAmount,
        lfoRate,       // number, or an LFO division while its BPM switch is on
        arpRate        // number, or an arpeggiator division while ARP BPM is on
    };

    enum class TextValue
    {
        plain,
        percent,
        time,
        frequency,
        attenuation,
        widthPercent,
        fmAmount,
        lfoRate,
        arpRate
    };

    using ToText = std::function<juce::String (float value, int maximumLength)>;
    using FromText = std::function<float (const juce::String& text)>;

    // The rate families read the BPM switch through `rateSwitch` each time they run; it must
    // outlive the returned function. Other families ignore it.
    ToText makeValueToText (ValueText family, const std::atomic<float>* rateSwitch = nullptr);
    FromText makeTextToValue (TextValue family, const std::atomic<float>* rateSwitch = nullptr);

    // Typed text can read as NaN or infinity ("nan", "inf", "1e999"): such a result becomes
    // 0 (NaN) or the largest finite float of its sign, so no parameter ever stores it.
    float finiteOrZero (double value) noexcept;

    // Building blocks, exposed for the tests and for other users of the same curves.
    juce::String number (double x, int decimals);
    double readNumber (const juce::String& text);
    double parseTimeText (const juce::String& text);
    double parseFrequencyText (const juce::String& text);

    double piecewisePercentToNormalised (double percent);
    double piecewisePercentFromNormalised (double normalised);
    double expCurveToNormalised (double percent);
    double expCurveFromNormalised (double normalised);

    juce::String syncDivisionValueToText (float rate);    // 21 arpeggiator divisions
    float syncDivisionTextToValue (const juce::String& text);
    juce::String lfoSyncDivisionValueToText (float rate); // 30 LFO divisions
    float lfoSyncDivisionTextToValue (const juce::String& text);

    // sign(v) * |v|^1.5 in single precision, in place; -0.0 stays -0.0.
    void signedPow15 (float& value) noexcept;
}
