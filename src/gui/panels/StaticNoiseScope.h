#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The noise display: the noise colour's spectrum through the noise section's low-pass and
    high-pass filters, on a log axis from 20 Hz to 20 kHz, with the colour's name behind it.
    The main panel writes the fields; the display computes the curve from them, not from the
    audio. The curve shimmers for a moment after a value changed, then stands still, so an
    editor in which nothing changes repaints nothing. */
class StaticNoiseScope : public juce::Component,
                         private juce::Timer
{
public:
    static constexpr int numBins = 180;
    static constexpr int timerMs = 50;
    static constexpr int settleTicks = 30; // how long the curve keeps moving after a change

    StaticNoiseScope();
    ~StaticNoiseScope() override;

    // Written by the main panel.
    int noiseType = 0;            // 0 WHITE, 1 PINK, 2 ETHER, 3 FRAY
    float lowPassCutoff = 20000.0f;
    float highPassCutoff = 20.0f;
    float lowPassQ = 0.707f;
    float highPassQ = 0.707f;
    float level = 0.8f;           // 0..1

    void paint (juce::Graphics&) override;

    /** One tick: follows changed values, moves the bins while settling, repaints when the
        picture changed. */
    void advance();

    /** The filtered level of the current values at a frequency, in dB before jitter. */
    float levelAt (float frequency) const noexcept;

    static float binFrequency (int bin) noexcept;
    static juce::String typeName (int type);

    const std::array<float, numBins>& getBins() const noexcept { return bins; }
    bool isSettled() const noexcept { return ticksToSettle <= 0; }

private:
    void timerCallback() override { advance(); }
    void updateBins();
    int shownType() const noexcept;
    bool curveShown() const noexcept { return level >= 0.005f; }

    struct Inputs
    {
        int type;
        float lpCut, hpCut, lpQ, hpQ, level;
        bool operator== (const Inputs& o) const noexcept;
    };
    Inputs currentInputs() const noexcept;

    std::array<float, numBins> bins;
    juce::Random random;
    Inputs lastInputs {};
    int ticksToSettle = settleTicks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StaticNoiseScope)
};
