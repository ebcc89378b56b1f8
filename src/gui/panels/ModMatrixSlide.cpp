/*
 * Eases a component's bounds towards one of two design rectangles scaled to the panel. start
 * stores both ends, each step moves a float position and writes it to the component in whole
 * pixels, and placeFinal jumps there and stops. Keeping the position in floats between ticks stops
 * the truncated fractions from adding up.
 */
#include "gui/panels/ModMatrixSlide.h"

#include <cmath>

namespace
{
constexpr float share = 0.35f;   // of the remaining distance per tick
constexpr float closeEnough = 1.0f;
} // namespace

juce::Rectangle<float> ModMatrixSlide::toPanel (juce::Rectangle<float> d, int panelWidth, int panelHeight) noexcept
{
    const float sx = (float) panelWidth / designWidth;
    const float sy = (float) panelHeight / designHeight;
    return { d.getX() * sx, d.getY() * sy, d.getWidth() * sx, d.getHeight() * sy };
}

juce::Rectangle<int> ModMatrixSlide::finalBounds (bool open, int panelWidth, int panelHeight) noexcept
{
    const auto r = toPanel (open ? openDesign() : closedDesign(), panelWidth, panelHeight);
    return { (int) r.getX(), (int) r.getY(), (int) r.getWidth(), (int) r.getHeight() };
}

void ModMatrixSlide::start (juce::Rectangle<int> currentBounds, bool open, int panelWidth, int panelHeight) noexcept
{
    current = currentBounds.toFloat();
    target = toPanel (open ? openDesign() : closedDesign(), panelWidth, panelHeight);
    sliding = true;
}

bool ModMatrixSlide::step (juce::Component& matrix) noexcept
{
    if (! sliding)
        return false;

    float c[] = { current.getX(), current.getY(), current.getWidth(), current.getHeight() };
    const float t[] = { target.getX(), target.getY(), target.getWidth(), target.getHeight() };
    bool arrived = true;
    for (int i = 0; i < 4; ++i)
    {
        c[i] += (t[i] - c[i]) * share;
        // Measured after the move: a side 100 pixels off is 65 off after one tick and below one
        // pixel after eleven.
        arrived = arrived && std::abs (t[i] - c[i]) < closeEnough;
    }

    if (arrived)
    {
        current = target;
        sliding = false;
        // Truncates the exact target just as finalBounds does, so a finished slide and a resize
        // give the same pixels.
        matrix.setBounds ((int) t[0], (int) t[1], (int) t[2], (int) t[3]);
        return false;
    }

    current = { c[0], c[1], c[2], c[3] };
    matrix.setBounds ((int) c[0], (int) c[1], (int) c[2], (int) c[3]);
    return true;
}

void ModMatrixSlide::placeFinal (juce::Component& matrix, bool open, int panelWidth, int panelHeight) noexcept
{
    sliding = false;
    matrix.setBounds (finalBounds (open, panelWidth, panelHeight));
    current = target = matrix.getBounds().toFloat();
}
