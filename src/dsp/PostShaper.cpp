/*
 * Shapes one sample at a time: the channel's ramp supplies the drive, the scaled sample goes
 * through the clip or the sine curve, and the result is added to the reduced dry signal. The ramps
 * and trackers hold state per channel, while the trackers' cutoff is shared by all shapers.
 */
#include "dsp/PostShaper.h"

#include <cmath>

std::atomic<float> PostShaper::sharedCutoff { 3.0f };

PostShaper::PostShaper (DSPContext* ctx)
    : context (ctx), tracker0 (ctx), tracker1 (ctx)
{
    // This is the sine curve's value for silence, so the trackers start at its resting offset.
    tracker0.y = tracker1.y = rawSineCurve (0.0f); // about -0.259043
}

float PostShaper::trackerCoefficient (float hz) const noexcept
{
    const auto divisor = (float) (context->rateDivisor > 0 ? context->rateDivisor : 1);
    // The rate comes from the context, not from prepare's setup: 3 Hz at 48000 Hz with a divisor
    // of 1 gives about 0.99961.
    return (float) std::exp ((double) hz * -kTwoPi / (context->sampleRate / (double) divisor));
}

void PostShaper::prepare (const juce::dsp::ProcessSpec& setup)
{
    // A rate that would not fit an int, or is not a number, leaves the previous one in place.
    if (std::isfinite (setup.sampleRate) && setup.sampleRate >= 1.0 && setup.sampleRate < 2147483647.0)
        sampleRate = (int) setup.sampleRate;

    tracker0.a = tracker1.a = trackerCoefficient (getSharedCutoff());

    for (auto* ramp : { &driveRamp0, &driveRamp1 })
    {
        ramp->reset ((double) sampleRate, 0.05);
        ramp->setCurrentAndTargetValue (0.0);
    }
}

void PostShaper::setDrive (float drive) noexcept
{
    double d = 0.0;
    // NaN fails this comparison and so switches the shaper off.
    driven = drive > 0.0001f;
    if (driven)
        d = std::min (1.0, (double) drive);

    driveRamp0.setTargetValue (d);
    driveRamp1.setTargetValue (d);
}

void PostShaper::setMode (int newMode) noexcept
{
    if (newMode == mode)
        return;

    mode = newMode;
    if (newMode == 1)
        sineCurve = true;
    else if (newMode == 0)
        sineCurve = false;
}

void PostShaper::setFilterCutoff (float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    // Other shapers keep their old coefficient until their next prepare reads this value.
    sharedCutoff.store (hz, std::memory_order_relaxed);
    tracker0.a = tracker1.a = trackerCoefficient (hz);
}

void PostShaper::processDriven (double& sample, int channel) noexcept
{
    if (channel != 0 && channel != 1)
        return;

    auto& ramp = channel == 0 ? driveRamp0 : driveRamp1;
    const float d = (float) ramp.getNextValue();
    // The drive is both the curve's input gain and the share taken from the dry signal: at d = 0.5
    // a sample of 0.4 sends 0.2 to each.
    const float xd = (float) ((double) d * sample);
    const double shaped = sineCurve ? shapeSine (xd, channel) : shapeClip (xd);
    sample = (double) (1.0f - d) * sample + shaped;
}

double PostShaper::shapeClip (double x) noexcept
{
    float z = (float) x;
    // Within -1..1 the cubic stays in that range; beyond it the curve would turn back, 2 giving
    // -1. An input of 0.5 becomes 0.6875, 0.869, then 0.975.
    z = (float) std::fmin (std::fmax ((double) z, -1.0), 1.0);

    // 1.5 z - 0.5 z³, three times.
    for (int i = 0; i < 3; ++i)
    {
        const float z2 = z * z;
        z = (float) ((1.0 - (double) z2 / 3.0) * ((double) z * 3.0 * 0.5));
    }

    return (double) (z * stk::minus2dB);
}

float PostShaper::rawSineCurve (float x) noexcept
{
    float s = std::sin (x);
    // Even powers ignore the sign of s, which makes the curve lopsided and creates the offset the
    // trackers remove.
    float u = s * s * s * s * s * s * s * s + s - 0.1f;
    s = std::sin (u);
    u = s * s * s * s + s - 0.1f;
    s = std::sin (u);
    return s * s + s - 0.1f;
}

double PostShaper::shapeSine (double x, int channel) noexcept
{
    float v = rawSineCurve ((float) x);

    // Each call advances the channel's tracker, so call it once per sample.
    if (channel == 0)
        v = v - tracker0.step (v);
    else if (channel == 1)
        v = v - tracker1.step (v);

    return (double) (v * stk::plus2dB);
}
