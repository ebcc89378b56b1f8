/*
 * Shows a morphing waveform or a staircase of random steps, drawn from stored values. setParams
 * and setShapeMode only store; the timer calls advance, which scrolls the steps, then compares
 * drawnState with the last requested state and repaints on a difference. Both setters can write
 * the shape, so the later call decides it. The step buffer runs from oldest to newest, and
 * stepGeneration stands for its contents in the comparison.
 */
#include "gui/panels/StaticOscope.h"

#include <cmath>

namespace
{
using Wave = float (*) (float phase, float pulseWidth);

float saw (float p, float) { return 2.0f * p - 1.0f; }
float square (float p, float pw) { return p < pw ? 1.0f : -1.0f; }
float triangle (float p, float) { return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p; }
float sine (float p, float) { return std::sin (6.2831855f * p); }

// The shape position morphs between neighbouring waves: saw -> square -> triangle -> sine.
struct Blend
{
    float start, span;
    Wave from, to;
};

// Sorted by start, which the backward search in waveValue relies on; each span reaches the next
// start, and the last one reaches 1.
constexpr Blend blends[] = {
    { 0.0f, 0.33f, saw, square },
    { 0.33f, 0.33f, square, triangle },
    { 0.66f, 0.33999997f, triangle, sine },
};

// setShapeMode's fixed wave positions for modes 0..2.
constexpr float modeShapes[] = { 0.66f, 1.0f, 0.33f };

float limit01 (float v) noexcept { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }

juce::Colour white (juce::uint8 alpha) { return juce::Colours::white.withAlpha (alpha); }
} // namespace

StaticOscope::StaticOscope()
{
    startTimer (timerMs);
}

StaticOscope::~StaticOscope()
{
    stopTimer();
}

void StaticOscope::setParams (float newSpeed, float newLevel, float newShape, float newWidth)
{
    const float newW = std::isfinite (newWidth) ? juce::jlimit (0.01f, 0.99f, newWidth) : 0.5f;
    const float newS = std::isfinite (newSpeed) ? newSpeed : 0.0f;
    const float newL = limit01 (newLevel);
    const float newSh = limit01 (newShape);

    speed = newS;
    level = newL;
    shape = newSh;
    width = newW;
}

void StaticOscope::setShapeMode (int mode)
{
    if (mode >= 0 && mode < (int) std::size (modeShapes))
    {
        shape = modeShapes[mode];
        randomStepMode = false;
    }
    else if (mode == 3 && ! randomStepMode)
    {
        // Set and refilled on entry only, so repeating mode 3 keeps the steps that are scrolling.
        randomStepMode = true;
        fillSteps();
        ++stepGeneration;
    }
}

float StaticOscope::waveValue (float s, float p, float pw) noexcept
{
    // The negated test also sends NaN to the saw.
    if (! (s > 0.0f))
        return saw (p, pw);
    if (s >= 1.0f)
        return sine (p, pw);

    for (int i = (int) std::size (blends) - 1; i >= 0; --i)
    {
        const auto& b = blends[i];
        if (s >= b.start)
        {
            // Shape 0.5 falls in the square to triangle row at 0.17 / 0.33, about 0.52; at phase
            // 0.25 and width 0.5 that mixes 1 and 0 into about 0.48.
            const float a = b.from (p, pw);
            return a + (b.to (p, pw) - a) * (s - b.start) / b.span;
        }
    }

    return saw (p, pw);
}

void StaticOscope::fillSteps()
{
    for (auto& v : steps)
        v = 2.0f * random.nextFloat() - 1.0f;
}

void StaticOscope::shiftInStep()
{
    // The ranges overlap, which a forward move allows because each target lies before its source.
    std::move (steps.begin() + 1, steps.end(), steps.begin());
    steps.back() = 2.0f * random.nextFloat() - 1.0f;
}

StaticOscope::Drawn StaticOscope::drawnState() const noexcept
{
    return { speed, level, shape, width, randomStepMode, randomStepMode ? stepGeneration : 0u };
}

bool StaticOscope::Drawn::operator== (const Drawn& o) const noexcept
{
    return speed == o.speed && level == o.level && shape == o.shape && width == o.width && randomSteps == o.randomSteps
           && generation == o.generation;
}

void StaticOscope::advance()
{
    // Runs before the comparison, so a step scrolled in now is repainted in this same tick.
    scrollRandomSteps();

    // The main panel writes the values on every tick of its own timer, often passing through
    // other values on the way (the LFO's shape 0, then its wave): only what would be drawn
    // decides whether to repaint.
    const auto now = drawnState();
    if (! (now == requested))
    {
        requested = now;
        repaint();
    }
}

void StaticOscope::scrollRandomSteps()
{
    if (! randomStepMode)
        return;

    // With about 30 ticks a second, this scrolls roughly speed steps per second. A speed of 45
    // adds 1.5 per tick: one shift, with 0.5 carried over.
    scrollPhase += speed / 30.0f;
    if (! std::isfinite (scrollPhase) || scrollPhase < 0.0f)
    {
        // A negative speed ends up here, and the steps stand still.
        scrollPhase = 0.0f;
        return;
    }

    // More than a full buffer per tick only replaces the whole buffer.
    int shifts = 0;
    while (scrollPhase >= 1.0f && shifts < numSteps)
    {
        scrollPhase -= 1.0f;
        shiftInStep();
        ++shifts;
    }
    if (scrollPhase >= 1.0f)
        scrollPhase = std::fmod (scrollPhase, 1.0f);

    if (shifts > 0)
        ++stepGeneration;
}

void StaticOscope::paint (juce::Graphics& g)
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    if (w < 2.0f || h < 2.0f)
        return;

    // Recorded here too, so that a paint asked for by something else spares the next tick a
    // repaint.
    requested = drawnState();
    const float m = h / 2.0f;
    g.setColour (white (178));
    g.fillRect (juce::Rectangle<float> (0.0f, std::trunc (m), w, 1.0f));

    const float cycles = std::max (2.0f * speed, 0.25f);
    juce::Path path;

    if (! randomStepMode)
    {
        const int columns = (int) w;
        for (int x = 0; x < columns; ++x)
        {
            const float p = std::fmod ((float) x / w * cycles, 1.0f);
            const float y = m - waveValue (shape, p, width) * level * m;
            if (x == 0)
                path.startNewSubPath ((float) x + 0.5f, y);
            else
                path.lineTo ((float) x + 0.5f, y);
        }
    }
    else
    {
        // The minimum is taken before the cast, as a huge float does not fit an int. Speed 15
        // gives 30 cycles, hence 30 steps: entries 470 to 499, with the newest at the right.
        const int n = juce::jlimit (20, numSteps, (int) std::ceil (std::min (cycles, (float) numSteps)));
        const float s = w / (float) n;
        for (int k = 0; k < n; ++k)
        {
            const float y = m - level * steps[(size_t) (numSteps - n + k)] * m;
            if (k == 0)
                path.startNewSubPath (0.0f, y);
            else
                path.lineTo ((float) k * s, y);
            // The limit keeps rounding from taking the last step past the right edge.
            path.lineTo (std::min ((float) (k + 1) * s, w), y);
        }
    }

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.setColour (white (230));
    g.strokePath (path, juce::PathStrokeType (1.5f, randomStepMode ? juce::PathStrokeType::mitered : juce::PathStrokeType::curved,
                                              juce::PathStrokeType::butt));
}
