/*
 * Derives each oscillator's frequency from its mode, its tune and voice tuning, and the voice-wide
 * reference, spread and master tune. Setters store a value first and then recompute, so the
 * oscillators are fed from the stored fields. A change of master tune or spread updates all
 * oscillators and also rescales the filters, which keeps cutoff in step with pitch.
 */
#include "engine/SynthVoice.h"

#include <cmath>

namespace
{
    // Multiplier of the reference frequency by frequency mode (modes 0 and 1 are absolute).
    constexpr float kModeMultiplier[] {
        1.0f, 1.0f,                                     // 0, 1: not used
        1.0f / 128.0f, 1.0f / 64.0f, 1.0f / 32.0f,      // 2, 3, 4
        1.0f / 16.0f, 1.0f / 8.0f, 1.0f / 4.0f,         // 5, 6, 7
        0.375f, 0.5f, 0.75f, 1.0f, 1.5f,                // 8 .. 12
        2.0f, 3.0f, 4.0f, 8.0f, 16.0f, 32.0f            // 13 .. 18
    };
}

float SynthVoice::getOscillatorFrequency (int n) const noexcept
{
    if (n < 0 || n >= kOscillators)
        return 0.0f;

    const int mode = frequencyMode[n];
    float f;
    if (mode == 0)
        f = tune[n] * voiceTuning[n];
    else if (mode == 1)
        f = tune[n] * 7.718f * voiceTuning[n] - 1.8616f;
    else
    {
        // Modes outside 2 to 18, negative ones included, use 1 instead of reading beyond the
        // table. Mode 9 with a reference of 261.62 Hz and both tunings at 1 gives 130.81 Hz before
        // spread and master tune.
        const float k = (mode >= 2 && mode <= 18) ? kModeMultiplier[mode] : 1.0f;
        f = voiceTuning[n] * referenceFrequency * k * tune[n];
    }
    return f * spreadTuning * masterTune;
}

void SynthVoice::recomputeFrequency (int n) noexcept
{
    if (n >= 0 && n < kOscillators)
        oscillators[n].setFrequency (getOscillatorFrequency (n));
}

void SynthVoice::setFrequencyMode (int n, int mode) noexcept
{
    if (n < 0 || n >= kOscillators)
        return;
    frequencyMode[n] = mode;
    recomputeFrequency (n);
}

void SynthVoice::setTune (int n, float value) noexcept
{
    if (n < 0 || n >= kOscillators || ! std::isfinite (value))
        return;
    tune[n] = value;
    recomputeFrequency (n);
}

void SynthVoice::setVoiceTuning (int n, float value) noexcept
{
    if (n < 0 || n >= kOscillators || ! std::isfinite (value))
        return;
    voiceTuning[n] = value;
    recomputeFrequency (n);
}

void SynthVoice::updateFilterScales() noexcept
{
    const float scale = (float) ((double) masterTune * (double) spreadTuning * referenceFactor);
    for (auto& f : filters)
        f.setCutoffScale (scale);
}

void SynthVoice::setMasterTune (float ratio, double offsetHz) noexcept
{
    if (! std::isfinite (ratio) || ! (ratio > 0.0f) || ! std::isfinite (offsetHz))
        return;
    masterTune = ratio;
    // An offset of 4 gives 436 / 440 = 0.9909 and a reference of about 259.24 Hz. Both must be
    // stored before the loop and updateFilterScales() read them.
    referenceFactor = (440.0 - offsetHz) / 440.0;
    referenceFrequency = (float) (261.62 * referenceFactor);
    for (int n = 0; n < kOscillators; ++n)
        recomputeFrequency (n);
    updateFilterScales();
}

void SynthVoice::applyRandomSpread (float spread) noexcept
{
    double x = nextSharedRandom();
    spreadTuning = (float) (1.0 - 2.0 * x * 0.001 * (double) spread);
    for (int n = 0; n < kOscillators; ++n)
        recomputeFrequency (n);
    updateFilterScales();

    // A second draw, so envelope, LFO and level spread do not follow the pitch spread. With x =
    // 0.5 and a spread of 1, e is -0.25 and the level spread truncates to 0.
    x = nextSharedRandom();
    const float e = (float) (x * -2.0) * spread * 0.25f;
    for (auto& env : envelopes)
        env.setSpread (e);
    for (auto& l : lfos)
        l.setSpread (e);

    // A whole number: 0 for every spread below 2, so the stages' levels stay exact.
    const float levelSpread = (float) (int) (x * -2.0 * (double) spread * 0.25);
    for (auto& g : gains)
        g.setSpread (levelSpread);
    for (auto& a : amplifiers)
        a.setSpread (levelSpread);
}

void SynthVoice::setOscillatorDrift (float depth) noexcept
{
    for (auto& o : oscillators)
        o.setDrift (depth, depth * 0.0001f);
}
