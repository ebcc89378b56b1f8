#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The matrix editor's slide between its closed and open places on the main panel. The main
    panel starts it from the view toggle's click and calls step from its 20 ms slide timer
    until it returns false; a resize puts the matrix at its final place at once (placeFinal).
    Each tick every edge moves 0.35 of its remaining distance; the slide ends on the target
    once all four remaining distances are below one pixel. */
class ModMatrixSlide
{
public:
    static constexpr int timerMs = 20;
    static constexpr float designWidth = 2066.0f, designHeight = 1308.0f; // the artwork grid

    // Design rectangles on the artwork grid.
    static juce::Rectangle<float> closedDesign() noexcept { return { 1365.0f, 585.0f, 502.0f, 590.0f }; }
    static juce::Rectangle<float> openDesign() noexcept { return { 1210.0f, 529.0f, 651.0f, 770.0f }; }

    /** A design rectangle in the pixels of a main panel of this size (not yet truncated). */
    static juce::Rectangle<float> toPanel (juce::Rectangle<float> design, int panelWidth, int panelHeight) noexcept;

    /** Where the matrix sits when open or closed, for the panel's size. */
    static juce::Rectangle<int> finalBounds (bool open, int panelWidth, int panelHeight) noexcept;

    /** Begins a slide from the matrix's bounds now towards the open or the closed place. */
    void start (juce::Rectangle<int> currentBounds, bool open, int panelWidth, int panelHeight) noexcept;

    /** One tick: moves the matrix and returns whether the slide goes on. */
    bool step (juce::Component& matrix) noexcept;

    /** Ends any slide and puts the matrix at its final place (what a resize does). */
    void placeFinal (juce::Component& matrix, bool open, int panelWidth, int panelHeight) noexcept;

    bool isSliding() const noexcept { return sliding; }
    juce::Rectangle<float> getCurrent() const noexcept { return current; }
    juce::Rectangle<float> getTarget() const noexcept { return target; }

private:
    juce::Rectangle<float> current, target;
    bool sliding = false;
};
