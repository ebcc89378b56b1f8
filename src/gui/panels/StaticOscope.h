#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The oscillator and LFO display: a morphing waveform (saw, square, triangle, sine) drawn from
    the values the main panel writes, or a scrolling staircase of random steps for the LFO's
    sample-and-hold. It draws from parameter values, never from the audio, and repaints only
    when what it shows has changed: a changed value, or a new random step scrolled in. */
class StaticOscope : public juce::Component,
                     private juce::Timer
{
public:
    static constexpr int numSteps = 500;
    static constexpr int timerMs = 33;

    StaticOscope();
    ~StaticOscope() override;

    /** Speed as given (cycles shown = max (2 x speed, 0.25)); level and shape limited to 0..1;
        width limited to 0.01..0.99. The next tick repaints if what is drawn changed. */
    void setParams (float newSpeed, float newLevel, float newShape, float newWidth);

    /** 0 triangle, 1 sine, 2 square (each leaving the random steps); 3 random steps, filling
        the buffer with fresh values when the mode is entered; any other value does nothing. */
    void setShapeMode (int mode);

    /** The waveform at phase p (0..1) for a shape position (0 saw .. 1 sine) and square width. */
    static float waveValue (float shape, float phase, float pulseWidth) noexcept;

    void paint (juce::Graphics&) override;

    float getSpeed() const noexcept { return speed; }
    float getLevel() const noexcept { return level; }
    float getShape() const noexcept { return shape; }
    float getPulseWidth() const noexcept { return width; }
    bool isRandomStepMode() const noexcept { return randomStepMode; }
    const std::array<float, numSteps>& getSteps() const noexcept { return steps; }

    /** One tick (what the timer does every 33 ms): scrolls the random steps, and repaints
        when what would be drawn differs from what was last drawn or asked for. */
    void advance();

private:
    struct Drawn
    {
        float speed = -1.0f, level = -1.0f, shape = -1.0f, width = -1.0f;
        bool randomSteps = false;
        juce::uint32 generation = 0;
        bool operator== (const Drawn&) const noexcept;
    };

    void timerCallback() override { advance(); }
    void scrollRandomSteps();
    Drawn drawnState() const noexcept;
    void fillSteps();
    void shiftInStep();

    float speed = 1.0f;
    float level = 1.0f;
    float shape = 1.0f;
    float width = 0.5f;
    bool randomStepMode = false;
    float scrollPhase = 0.0f;
    std::array<float, numSteps> steps {};
    juce::Random random;
    juce::uint32 stepGeneration = 0; // counts changes of the step buffer
    Drawn requested;                 // what the last paint drew or the last repaint asked for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticOscope)
};
