/*
 * Draws an attack, decay, sustain and release envelope from four stored shares of 0..1. setADSR
 * turns times and level into shares and asks for a repaint; paint has segmentEnds spread the
 * shares over the width and joins five points. The constructor stores its arguments unmapped, so
 * they must already be shares, not milliseconds.
 */
#include "gui/panels/StaticADSROscope.h"

#include <cmath>

namespace
{
// jlimit passes NaN through, so non-finite input is caught first; infinity also gives 0, not 1.
float limit01 (float v) noexcept { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

// A time in ms mapped onto 0..1 over its range, bent so that short times keep room.
float timeShare (float ms, float shortest, float longest) noexcept
{
    // Limiting comes first because a negative base would give NaN. An attack of 100 ms is about
    // 0.01 of its range and becomes about 0.16.
    return std::pow (limit01 ((ms - shortest) / (longest - shortest)), 0.4f);
}

constexpr float sustainStretch = 0.25f; // the sustain segment's fixed share of the time axis
constexpr float shortestSegment = 0.05f;
} // namespace

StaticADSROscope::StaticADSROscope (float a, float d, float s, float r)
    : attack (a), decay (d), sustain (s), release (r)
{
}

void StaticADSROscope::setADSR (float attackMs, float decayMs, float sustainLevel, float releaseMs)
{
    const float a = timeShare (attackMs, 0.05f, 10000.0f);
    const float d = timeShare (decayMs, 1.0f, 20000.0f);
    const float s = limit01 (sustainLevel);
    const float r = timeShare (releaseMs, 1.0f, 20000.0f);

    if (a == attack && d == decay && s == sustain && r == release)
        return;

    attack = a;
    decay = d;
    sustain = s;
    release = r;
    repaint();
}

juce::Point<float> StaticADSROscope::segmentEnds (float w, float& sustainEnd) const noexcept
{
    const float a = std::max (attack, shortestSegment);
    const float d = std::max (decay, shortestSegment);
    const float r = std::max (release, shortestSegment);
    // Dividing by the total leaves the release ending at w. Shares of 0.1, 0.2 and 0.2 total 0.75
    // with the stretch, so a width of 300 puts the other ends at 40, 120 and 220.
    const float total = a + d + sustainStretch + r;
    const float x1 = a / total * w;
    const float x2 = x1 + d / total * w;
    sustainEnd = x2 + sustainStretch / total * w;
    return { x1, x2 };
}

void StaticADSROscope::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    if (w < 4.0f || h < 4.0f)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 76));
    g.fillRect (juce::Rectangle<float> (0.0f, std::trunc (0.95f * h), w, 1.0f));

    float x3 = 0.0f;
    const auto ends = segmentEnds (w, x3);
    const float top = 0.05f * h;
    const float bottom = 0.95f * h;
    const float ys = top + (1.0f - sustain) * (bottom - top);

    const juce::Point<float> points[] = { { 0.0f, bottom }, { ends.x, top }, { ends.y, ys }, { x3, ys }, { w, bottom } };

    juce::Path outline;
    outline.startNewSubPath (points[0]);
    for (size_t i = 1; i < std::size (points); ++i)
        outline.lineTo (points[i]);

    // A copy is closed along the bottom, so the stroked outline stays open there.
    juce::Path area (outline);
    area.closeSubPath();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.fillPath (area);

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 230));
    g.strokePath (outline, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}
