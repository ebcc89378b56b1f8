#pragma once

#include "dsp/DspContext.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/*  Per-sample waveshaper with a driven dry/wet blend: a 50 ms drive ramp per channel and
    one of two curves, a triple cubic soft clip (mode 0) or a folded sine with a DC tracker
    per channel (mode 1). Only channels 0 and 1 are shaped; others pass unchanged.
*/
class PostShaper
{
public:
    explicit PostShaper (DSPContext* ctx);
    virtual ~PostShaper() = default;

    PostShaper (const PostShaper&) = delete;
    PostShaper& operator= (const PostShaper&) = delete;

    /** Recomputes the trackers from the shared cutoff and restarts both drive ramps at 0. */
    void prepare (const juce::dsp::ProcessSpec& setup);

    void process (double& sample, int channel) noexcept
    {
        if (driven)
            processDriven (sample, channel);
    }

    /** Above 0.0001 the shaper drives with min(1, drive); otherwise it is off. */
    void setDrive (float drive) noexcept;

    /** 0 soft clip, 1 folded sine; other values are stored and change nothing. */
    void setMode (int newMode) noexcept;

    /** Sets the trackers' cutoff shared by every shaper and this shaper's trackers. */
    void setFilterCutoff (float hz) noexcept;

    bool isDriven() const noexcept { return driven; }
    int getMode() const noexcept { return mode; }

    /** The two curves, exposed for their tests. */
    static double shapeClip (double x) noexcept;
    double shapeSine (double x, int channel) noexcept;

    /** The sine curve before its DC tracker. */
    static float rawSineCurve (float x) noexcept;

    static float getSharedCutoff() noexcept { return sharedCutoff.load (std::memory_order_relaxed); }

private:
    void processDriven (double& sample, int channel) noexcept;
    float trackerCoefficient (float hz) const noexcept;

    bool driven = false;
    bool sineCurve = false;
    int mode = 0;
    DSPContext* context;
    OnePoleLP tracker0, tracker1;
    int sampleRate = 44100;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> driveRamp0, driveRamp1;

    // Written by every shaper's prepare (always the same value); atomic so that plug-in
    // instances prepared on different threads do not race.
    static std::atomic<float> sharedCutoff;
};
