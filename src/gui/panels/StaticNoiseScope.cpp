/*
 * Simulates a noise spectrum on a timer and draws it. On a tick, advance compares the public
 * fields with its last copy; a difference restarts a settling count, during which updateBins moves
 * the bins towards levelAt plus random jitter. paint reads the stored bins and never moves them.
 * The fields are written without a call, so a change shows from the next tick.
 */
#include "gui/panels/StaticNoiseScope.h"

#include <cmath>

namespace
{
float flat (float) { return 1.0f; }
// This tilt and the next are both 1 at 20 Hz; at 20 kHz this one is 30 dB down, the next 60 dB.
float pinkTilt (float f) { return std::sqrt (20.0f / f); }
float etherTilt (float f) { return 20.0f / f; }

float frayTilt (float f)
{
    // Two humps on a log axis, around 400 Hz and 5 kHz: the limit cuts the first to 1, the second
    // reaches about 0.90.
    const float l = std::log10 (f);
    const float a = l - std::log10 (400.0f);
    const float b = l - std::log10 (5000.0f);
    return juce::jlimit (0.0f, 1.0f, 0.65f + 0.35f * std::exp (-4.5f * a * a) + 0.25f * std::exp (-3.5f * b * b));
}

struct NoiseColour
{
    const char* name;
    juce::uint32 argb;
    float (*tilt) (float);
    float jitter;    // dB of random movement per tick
    float smoothing; // share of the new value per tick
    bool sparks;     // occasional upward jumps
};

// noiseType indexes this table, so the order of the rows is part of its meaning.
constexpr NoiseColour colours[] = {
    { "WHITE", 0xffffffff, flat, 8.0f, 0.45f, false },
    { "PINK", 0xffffc0cb, pinkTilt, 5.0f, 0.35f, false },
    { "ETHER", 0xff90ee90, etherTilt, 2.5f, 0.15f, false },
    { "FRAY", 0xffff0000, frayTilt, 12.0f, 0.55f, true },
};

constexpr float floorDb = -60.0f;
constexpr float ceilingDb = 12.0f;

// One second-order section's magnitude at ratio r of its cut-off; high-pass multiplies by r^2.
float sectionGain (float f, float cutoff, float q, bool highPass) noexcept
{
    const float r = f / cutoff;
    const float qq = r / q;
    const float d = std::sqrt ((1.0f - r * r) * (1.0f - r * r) + qq * qq);
    // Written as a negation so that NaN also gives 0. At the cut-off r is 1 and the gain equals q,
    // so a q of 0.707 is 3 dB down.
    if (! (d > 1.0e-6f))
        return 0.0f;
    return (highPass ? r * r : 1.0f) / d;
}
} // namespace

bool StaticNoiseScope::Inputs::operator== (const Inputs& o) const noexcept
{
    return type == o.type && lpCut == o.lpCut && hpCut == o.hpCut && lpQ == o.lpQ && hpQ == o.hpQ && level == o.level;
}

StaticNoiseScope::StaticNoiseScope()
{
    bins.fill (floorDb);
    // Keeps the first tick from counting as a change; the curve still rises from the floor,
    // because the settling count starts full.
    lastInputs = currentInputs();
    startTimer (timerMs);
}

StaticNoiseScope::~StaticNoiseScope()
{
    stopTimer();
}

StaticNoiseScope::Inputs StaticNoiseScope::currentInputs() const noexcept
{
    return { noiseType, lowPassCutoff, highPassCutoff, lowPassQ, highPassQ, level };
}

int StaticNoiseScope::shownType() const noexcept
{
    return juce::jlimit (0, (int) std::size (colours) - 1, noiseType);
}

juce::String StaticNoiseScope::typeName (int type)
{
    return colours[juce::jlimit (0, (int) std::size (colours) - 1, type)].name;
}

float StaticNoiseScope::binFrequency (int bin) noexcept
{
    // The root gives high frequencies more bins: the middle of the range lies near 2.6 kHz, where
    // a plain log axis would have 632 Hz.
    return 20.0f * std::pow (10.0f, 3.0f * std::sqrt ((float) bin / (float) (numBins - 1)));
}

float StaticNoiseScope::levelAt (float f) const noexcept
{
    const auto& colour = colours[shownType()];
    const float p = sectionGain (f, lowPassCutoff, lowPassQ, false) * colour.tilt (f)
                    * sectionGain (f, highPassCutoff, highPassQ, true) * level;
    // Zero and NaN fail this test and go to the floor without reaching log10.
    const float db = p > 1.0e-5f ? 20.0f * std::log10 (p) : floorDb;
    return std::isfinite (db) ? db : floorDb;
}

void StaticNoiseScope::updateBins()
{
    const auto& colour = colours[shownType()];

    for (int i = 0; i < numBins; ++i)
    {
        float value = levelAt (binFrequency (i));
        value += (2.0f * random.nextFloat() - 1.0f) * colour.jitter * 0.5f;
        if (colour.sparks && random.nextFloat() < 0.06f)
            value += 0.6f * colour.jitter;

        // Limited before mixing, since levelAt can return values down to about -100 dB, which
        // would drag the average far below the floor.
        value = juce::jlimit (floorDb, ceilingDb, value);
        auto& bin = bins[(size_t) i];
        // ETHER keeps 0.85 of the old value per tick, so after 30 ticks less than 1 % of it
        // remains.
        bin = juce::jlimit (floorDb, ceilingDb, colour.smoothing * value + (1.0f - colour.smoothing) * bin);
    }
}

void StaticNoiseScope::advance()
{
    const auto now = currentInputs();
    bool changed = false;
    if (! (now == lastInputs))
    {
        // The name and the threshold of the curve show at once; the curve settles anew.
        changed = now.type != lastInputs.type || curveShown() != (lastInputs.level >= 0.005f);
        lastInputs = now;
        ticksToSettle = settleTicks;
    }

    if (ticksToSettle > 0)
    {
        --ticksToSettle;
        updateBins();
        // The bins keep moving while the curve is hidden, but that alone asks for no repaint.
        changed = changed || curveShown();
    }

    if (changed)
        repaint();
}

void StaticNoiseScope::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    if (w < 4.0f || h < 4.0f)
        return;

    const float base = 0.95f * h;
    // At a height of 100 the base is 95 and the span 63, so -60 dB sits at y 95, 0 dB at 42.5 and
    // 12 dB at 32.
    const float span = (base - 0.05f * h) * 0.7f;
    const auto& colour = colours[shownType()];
    const auto typeColour = juce::Colour (colour.argb);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    g.fillRect (juce::Rectangle<float> (0.0f, std::trunc (base), w, 1.0f));

    // Centred where the curve sits, but wide and tall enough for the longest name at this
    // height: a narrower box makes the fitted text give up and print an ellipsis.
    const juce::Rectangle<int> nameArea ((int) (0.08f * w), (int) (0.04f * h), (int) (0.84f * w), (int) (0.92f * h));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 26));
    g.setFont (juce::Font (0.92f * h, juce::Font::bold));
    g.drawFittedText (colour.name, nameArea, juce::Justification::centred, 1);
    g.setColour (typeColour.withAlpha ((juce::uint8) 153));
    g.setFont (juce::Font (0.9f * h, juce::Font::bold));
    g.drawFittedText (colour.name, nameArea, juce::Justification::centred, 1);

    if (! curveShown())
        return;

    juce::Path curve;
    for (int i = 0; i < numBins; ++i)
    {
        const float x = (float) i / (float) (numBins - 1) * w;
        const float y = base - ((juce::jlimit (floorDb, ceilingDb, bins[(size_t) i]) - floorDb) / (ceilingDb - floorDb)) * span;
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }

    juce::Path area (curve);
    area.lineTo (w, base);
    area.lineTo (0.0f, base);
    area.closeSubPath();

    // This wash dims the name and the base line behind the curve; with the curve hidden, paint has
    // already returned and they keep their full strength.
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.setColour (typeColour.withAlpha ((juce::uint8) 102));
    g.fillPath (area);
    g.setColour (typeColour.withAlpha ((juce::uint8) 230));
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}
