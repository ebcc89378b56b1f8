/*
 * Turns cutoff, resonance and type into biquad coefficients and plots their magnitude as a path.
 * The timer calls poll(), which compares the current values with the cached ones and, after a
 * change, updates the coefficients, the path and the screen in that order, since the path is
 * computed from the coefficients. paint() only strokes the stored path. The filter object serves
 * as a holder for the coefficients; no audio runs through it here.
 */
#include "gui/panels/Responscope.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using Design = Coefficients (*) (float frequency, float q);

Coefficients lowPass (float f, float q) { return *Coefficients::makeLowPass (Responscope::designRate, f, q); }
Coefficients bandPass (float f, float q)
{
    return Coefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeBandPass (Responscope::designRate, f, q));
}
Coefficients highPass (float f, float q) { return *Coefficients::makeHighPass (Responscope::designRate, f, q); }

// The notch is written out: its numerator shares a1, so the dip is exact at the cutoff.
Coefficients notch (float f, float q)
{
    // At f = 24000, a quarter of the design rate, n is 1. With q = 1 that gives c = 1, k = 1/3, b0
    // = 2/3, b1 = 0 and a2 = 1/3.
    const float n = 1.0f / std::tan (juce::MathConstants<float>::pi * f / (float) Responscope::designRate);
    const float c = n / q;
    const float k = 1.0f / (1.0f + c + n * n);
    const float b0 = k * (1.0f + n * n);
    const float b1 = 2.0f * k * (1.0f - n * n);
    const float a2 = k * (1.0f - c + n * n);
    return Coefficients (b0, b1, b0, 1.0f, b1, a2);
}

// By the type parameter's whole value.
constexpr Design designs[] = { lowPass, bandPass, highPass, notch };
// Must match the position of notch in designs, because getQ() inverts the resonance for this
// index.
constexpr int notchType = 3;

constexpr double lowestHz = 5.0, highestHz = 48000.0;
constexpr double floorDb = -100.0;
constexpr double rangeDb = 24.0;
} // namespace

Responscope::Responscope (PluginProcessor& p, const juce::String& freqID, const juce::String& resID, const juce::String& tID)
    : pluginProcessor (p), frequencyID (freqID), resonanceID (resID), typeID (tID)
{
    auto& tree = pluginProcessor.getValueTreeState();
    frequencyValue = tree.getRawParameterValue (frequencyID);
    resonanceValue = tree.getRawParameterValue (resonanceID);
    typeValue = tree.getRawParameterValue (typeID);

    // setCoefficients() writes into this object, so it has to exist before the first
    // updateCoefficients(). It stays a flat response if the type is unknown.
    filter.coefficients = new Coefficients (1.0f, 0.0f, 1.0f, 0.0f); // the identity
    updateCoefficients();
    startTimer (timerMs);
}

Responscope::~Responscope()
{
    stopTimer();
}

float Responscope::read (std::atomic<float>* value) noexcept
{
    // An ID the tree does not know yields a null pointer, which reads as 0, as does a NaN or
    // infinite value.
    const float v = value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    return std::isfinite (v) ? v : 0.0f;
}

float Responscope::getFrequency() const noexcept { return read (frequencyValue); }

int Responscope::getType() const noexcept { return (int) read (typeValue); }

// Maps a resonance of 0 to 1 onto a Q of 0.1 to 6. A value of 0.2 gives 1.28, but for the notch it
// becomes 0.8 first and gives 4.82.
float Responscope::getQ() const noexcept
{
    float r = read (resonanceValue);
    if (getType() == notchType)
        r = 1.0f - r; // the notch narrows as the resonance falls
    return r * 5.9f + 0.1f;
}

void Responscope::setCoefficients (const Coefficients& source)
{
    filter.coefficients->coefficients = source.coefficients;
}

void Responscope::updateCoefficients()
{
    const int t = getType();
    if (t < 0 || t >= (int) std::size (designs))
        return; // an unknown type keeps the last curve

    // The designs need a cutoff inside (0, Nyquist) and a positive Q.
    const float f = juce::jlimit (1.0f, (float) designRate * 0.499f, getFrequency());
    const float q = std::max (getQ(), 0.01f);
    setCoefficients (designs[t] (f, q));
}

double Responscope::mapDecibels (std::pair<double, double> range, double decibels) noexcept
{
    // Values beyond +-24 dB are not limited and land outside the range. Passing the bottom edge
    // first makes louder levels appear higher up.
    return juce::jmap (decibels, -rangeDb, rangeDb, range.first, range.second);
}

void Responscope::updatePath()
{
    const int w = getWidth();
    const int h = getHeight();
    // The margin comes from the width but is also used vertically. At 200 by 100 it is 10, inner
    // is 80 and bottom is 90, so 0 dB lies at y = 50.
    const int margin = (int) (0.05 * w);
    const int inner = std::max (0, h - 2 * margin);
    const int bottom = margin + inner;

    path.clear();

    const double logLow = std::log10 (lowestHz);
    const double logSpan = std::log10 (highestHz) - logLow;

    for (int i = 0; i < w; ++i)
    {
        const double f = std::pow (10.0, logLow + ((double) i / (double) w) * logSpan);
        const double m = filter.coefficients->getMagnitudeForFrequency (f, designRate);
        // A magnitude of zero or a non-finite one is set to the floor, so that no infinite or NaN
        // coordinate enters the path.
        const double db = m > 0.0 && std::isfinite (m) ? std::max (20.0 * std::log10 (m), floorDb) : floorDb;
        const float x = (float) (margin + i);
        const float y = (float) mapDecibels ({ (double) bottom, (double) bottom - inner }, db);

        if (i == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
}

void Responscope::resized()
{
    // One point per pixel column, and a JUCE path stores three values for each: a marker, x and y.
    path.preallocateSpace (3 * std::max (0, getWidth()));
    updatePath();
}

bool Responscope::poll()
{
    const float f = getFrequency();
    const float q = getQ();
    const int t = getType();

    if (f == frequencyCache && q == qCache && t == typeCache)
        return false;

    frequencyCache = f;
    qCache = q;
    typeCache = t;
    updateCoefficients();
    updatePath();
    repaint();
    return true;
}

void Responscope::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 76));

    if (path.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 230));
    g.strokePath (path, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
