#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PluginProcessor;

/** The filter response display of one filter section: the magnitude of a biquad designed
    from the section's cutoff, resonance and type (low-pass, band-pass, high-pass, notch) at
    96 kHz, drawn on a log frequency axis from 5 Hz to 48 kHz and a level axis of +-24 dB.
    It polls its three parameters every 33 ms and rebuilds and repaints only when one changed. */
class Responscope : public juce::Component,
                    private juce::Timer
{
public:
    static constexpr double designRate = 96000.0;
    static constexpr int timerMs = 33;

    Responscope (PluginProcessor& pluginProcessor, const juce::String& frequencyID, const juce::String& resonanceID,
                 const juce::String& typeID);
    ~Responscope() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    float getFrequency() const noexcept;
    float getQ() const noexcept;
    int getType() const noexcept;

    void updateCoefficients();
    void updatePath();
    static double mapDecibels (std::pair<double, double> range, double decibels) noexcept;
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& source);

    /** One poll (what the timer does): true when something changed and the curve was redrawn. */
    bool poll();

    const juce::Path& getPath() const noexcept { return path; }
    const juce::dsp::IIR::Coefficients<float>& getCoefficients() const noexcept { return *filter.coefficients; }

private:
    void timerCallback() override { poll(); }
    static float read (std::atomic<float>* value) noexcept;

    PluginProcessor& pluginProcessor;
    juce::dsp::IIR::Filter<float> filter;
    float frequencyCache = -1.0f, qCache = -1.0f;
    int typeCache = -1;
    juce::Path path;
    juce::String frequencyID, resonanceID, typeID;
    std::atomic<float>* frequencyValue = nullptr;
    std::atomic<float>* resonanceValue = nullptr;
    std::atomic<float>* typeValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Responscope)
};
