/*
 * Checks sound settings, converts them to what the modules take and writes them to the voices,
 * usually to each of them in a loop. Most setters refuse a bad index or a value that is not finite
 * before touching a module, so a refused call changes nothing. Choices such as filter type, range
 * and wave go through tables, and levels in decibels become plain gains. Filter amounts and
 * panning can be locked by a flag, while the LFO setter also reads the stored tempo and updates
 * the retrigger connections.
 */
#include "engine/SynthEngineImpl.h"

#include "engine/EngineIds.h"

#include <cmath>
#include <initializer_list>

// Sound settings of the engine's own modules, applied to every voice.

namespace
{
    using namespace engineids;

    // The twelfth root of two, so twelve steps double a frequency.
    constexpr double kSemitone = 1.059463094;

    // One NaN or infinity among the values refuses the whole group, which keeps a setter from
    // applying half of its settings.
    bool finite (std::initializer_list<float> values) noexcept
    {
        for (float v : values)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    // Filter resonance: 11 points at 0.0, 0.1, ..., 1.0.
    constexpr float kResonanceCurve[] { 0.1f, 0.2f, 0.3f, 0.7f, 1.0f, 1.5f, 2.5f, 3.0f, 3.5f, 3.7f, 4.0f };

    // Filter type choice -> model; an unknown choice plays the 24 dB low-pass.
    constexpr int kFilterModels[] { VcfModule::lowPass12, VcfModule::lowPass24, VcfModule::highPass,
                                    VcfModule::variableQBandPass, VcfModule::bandPass };
    constexpr int kDefaultFilterModel = VcfModule::lowPass24;
    constexpr int kOscillatorLevelStage[] { stage::vco1Level, stage::vco2Level, stage::vco3Level };
    // Range choice -> the oscillators' multiple of the reference frequency, 1/8 to 4.
    constexpr int kRangeModes[] { SynthVoice::referenceEighth, SynthVoice::referenceQuarter, SynthVoice::referenceHalf,
                                  SynthVoice::reference, SynthVoice::referenceTwice, SynthVoice::referenceFourTimes };
    constexpr int kNoiseTypes[] { NoiseModule::typeWhite, NoiseModule::typePink, NoiseModule::typeGradient,
                                  NoiseModule::typeFractal, NoiseModule::typeNone };

    struct WaveFlags { int sine, triangle, rampUp, rampDown, square, sampleHold; };
    constexpr WaveFlags kLfoWaves[] {
        { 0, 1, 0, 0, 0, 0 }, // triangle
        { 1, 0, 0, 0, 0, 0 }, // sine
        { 0, 0, 0, 0, 1, 0 }, // square
        { 0, 0, 0, 0, 0, 1 }, // sample and hold
    };
}

// Interpolates linearly between the two nearest points: 0.45 gives i = 4 and t = 0.5, halfway
// between 1.0 and 1.5, so 1.25. The first check keeps i + 1 inside the table, and the negated
// second one also sends NaN to 0.1.
float SynthEngineImpl::filterResonance (float res) noexcept
{
    if (res >= 1.0f)
        return 4.0f;
    if (! (res > 0.0f))
        return 0.1f;
    const int i = (int) (res * 10.0f);
    const float t = res * 10.0f - (float) i;
    return kResonanceCurve[i] * (1.0f - t) + kResonanceCurve[i + 1] * t;
}

void SynthEngineImpl::setEnvelope (int n, int v, float attack, float decay, float sustain, float release, int resetFlag) noexcept
{
    if (n < 0 || n >= SynthVoice::kEnvelopes || v < -1 || v >= kNumVoices || ! finite ({ attack, decay, sustain, release }))
        return;
    // A voice of -1 runs the loop over every voice; a voice of 3 runs it from 3 to below 4, so
    // just once.
    for (int i = v < 0 ? 0 : v; i < (v < 0 ? kNumVoices : v + 1); ++i)
    {
        auto* e = voices[i].envelope (n);
        e->setAttack (attack);
        e->setDecay (decay);
        e->setSustain (sustain);
        e->setRelease (release);
        e->setAttackResetFlag (resetFlag);
    }
}

void SynthEngineImpl::configureEnvelope (int n, int v, int a, int b, int c, float d, float e, float f, float g) noexcept
{
    if (n < 0 || n >= SynthVoice::kEnvelopes || v < -1 || v >= kNumVoices || ! finite ({ d, e, f, g }))
        return;
    for (int i = v < 0 ? 0 : v; i < (v < 0 ? kNumVoices : v + 1); ++i)
        voices[i].envelope (n)->configure (a, b, c, 0, 0, d, e, f, g);
}

void SynthEngineImpl::setFilterFollow (int on) noexcept
{
    for (auto& v : voices)
        v.setFilterFollow (on);
}

void SynthEngineImpl::setFilter (int f, int type, float cutoff, float res, float keyTracking, float envAmount, float pan) noexcept
{
    if (f < 0 || f > 1 || ! finite ({ cutoff, res, keyTracking, envAmount, pan }))
        return;

    const int model = type >= 0 && type <= 4 ? kFilterModels[type] : kDefaultFilterModel;
    const float resonance = filterResonance (res);
    for (auto& v : voices)
    {
        v.setFilterParameters (f, cutoff, resonance, model, 1.0f, 0.0f, 0);
        // The envelope amount is the level of a gain stage ahead of the cutoff input. The
        // connection behind it gets the fixed envAmountScale below, so the two multiply.
        v.gainStage (f == 0 ? stage::vcf1Envelope : stage::vcf2Envelope)->setParameter (envAmount, GainModule::levelIndex0);
    }

    // With the flag set, cutoff, resonance, type and envelope level have already been applied;
    // only the connection amounts and the panning stay as they were.
    if (filterSetFlag != 0)
        return;

    // Linear panning whose two sides add up to 1: a pan of -1 gives 1 and 0, the centre 0.5 and
    // 0.5, and 0.5 gives 0.25 and 0.75.
    const float left = (1.0f - pan) / 2.0f;
    const float right = (1.0f + pan) / 2.0f;
    if (f == 0)
    {
        for (int v = 0; v < kNumVoices; ++v)
        {
            voices[v].setAmount (in::vcfCutoff (0), out::vcf1EnvelopeStage, 0, envAmountScale);
            voices[v].setAmount (in::vcfCutoff (0), out::keyTracking, 0, keyTrackScale * keyTracking);
        }
    }
    else
    {
        setRoute (2, out::vcf2EnvelopeStage, in::vcfCutoff (1), envAmountScale, 0, -1, 0, 0);
        setRoute (2, out::keyTracking, in::vcfCutoff (1), keyTrackScale * keyTracking, 0, -1, 0, 0);
    }
    for (auto& v : voices)
    {
        // Each filter's number is also its input number on both amplifiers.
        v.amplifier (0)->setParameter (left, f);
        v.amplifier (1)->setParameter (right, f);
    }
}

void SynthEngineImpl::setLfoShape (int n, float value) noexcept
{
    if (n < 0 || n >= SynthVoice::kLfos || ! std::isfinite (value))
        return;
    for (auto& v : voices)
    {
        // The symmetry returns to 0.5 on every call; the value itself moves only the depth offset.
        v.lfo (n)->setSymmetry (0.5f);
        v.lfo (n)->setDepthOffset (value);
    }
}

void SynthEngineImpl::setNoise (int type, float a, float b, float c, float d, float levelDb, float pan) noexcept
{
    if (! finite ({ a, b, c, d, levelDb, pan }))
        return;

    // Decibels to gain: -20 gives 0.1 and 0 gives 1. Unlike the oscillator levels, a positive
    // value is not capped here and raises the gain above 1.
    const float g = (float) std::pow (10.0, 0.05 * (double) levelDb);
    for (auto& v : voices)
    {
        v.gainStage (stage::noise)->setParameter (g, GainModule::levelIndex7);
        v.amplifier (0)->setParameter ((1.0f - pan) / 2.0f, path::noise);
        v.amplifier (1)->setParameter ((1.0f + pan) / 2.0f, path::noise);
    }

    // An unknown type keeps the current noise. The type is set per voice, but the filter values
    // after it go to the module once.
    if (type >= 0 && type <= 4)
        for (int v = 0; v < kNumVoices; ++v)
            noise.setNoiseType (kNoiseTypes[type], v);
    noise.setFilters (a, b, c, d);
}

void SynthEngineImpl::setMasterTune (double semitones) noexcept
{
    if (! std::isfinite (semitones))
        return;
    // A ratio for the voices' frequencies: 0 semitones gives 1, 12 gives about 2 and -12 about
    // 0.5.
    const float ratio = (float) std::pow (kSemitone, semitones);
    for (auto& v : voices)
        v.setMasterTune (ratio, 0.0);
}

void SynthEngineImpl::setOscillatorLevel (int n, float db) noexcept
{
    // Only NaN is refused, because minus infinity is a useful level: it becomes a gain of 0.
    // Anything above 0 dB is capped at 1, and -20 gives 0.1.
    if (n < 0 || n > 2 || std::isnan (db))
        return;
    float g = (float) std::pow (10.0, (double) db / 20.0);
    g = g > 1.0f ? 1.0f : g;
    for (auto& v : voices)
        v.gainStage (kOscillatorLevelStage[n])->setParameter (g, GainModule::levelIndex0);
}

void SynthEngineImpl::setOscillatorWave (int n, float value) noexcept
{
    // The range check has to come first, since oscillator returns null for an index outside the
    // voice.
    if (n < 0 || n >= SynthVoice::kOscillators || ! std::isfinite (value))
        return;
    for (auto& v : voices)
        v.oscillator (n)->setWaveOffset (value);
}

void SynthEngineImpl::setOscillatorRange (int n, int choice) noexcept
{
    if (n < 0 || n >= SynthVoice::kOscillators || choice < 0 || choice > 5)
        return;
    for (auto& v : voices)
        v.setFrequencyMode (n, kRangeModes[choice]);
}

void SynthEngineImpl::setOscillatorTune (int n, float ratio) noexcept
{
    for (auto& v : voices)
        v.setTune (n, ratio);
}

void SynthEngineImpl::setVoiceTuning (int v, float ratio) noexcept
{
    if (! isVoice (v))
        return;
    // Detunes one voice as a whole by giving its oscillators the same ratio.
    for (int n = 0; n < SynthVoice::kOscillators; ++n)
        voices[v].setVoiceTuning (n, ratio);
}

void SynthEngineImpl::setOscillatorWidth (int n, float width) noexcept
{
    if (n < 0 || n >= SynthVoice::kOscillators || ! std::isfinite (width))
        return;
    for (auto& v : voices)
        v.oscillator (n)->setWidth (width, 0, 0);
}

// Inputs 0 and 1 are the ones setFilter pans as well, so the later of the two calls decides.
void SynthEngineImpl::setPan (int input, float pan) noexcept
{
    if (input < 0 || input > 2 || ! std::isfinite (pan))
        return;
    for (auto& v : voices)
    {
        v.amplifier (0)->setParameter ((1.0f - pan) / 2.0f, input);
        v.amplifier (1)->setParameter ((1.0f + pan) / 2.0f, input);
    }
}

void SynthEngineImpl::setLfo (int n, int wave, float rate, float delay, int sync, double syncValue, int retrigger, int mono) noexcept
{
    if (n < 0 || n >= SynthVoice::kLfos || ! finite ({ rate, delay }) || ! std::isfinite (syncValue))
        return;

    // Only the second LFO has a mono mode; for the first one the retrigger update ignores the
    // argument.
    if (n == 1)
        lfo2Mono = mono != 0 ? 1u : 0u;

    for (auto& v : voices)
    {
        auto* lfo = v.lfo (n);
        lfo->setRate (rate, syncValue);
        // The LFO receives the tempo stored at this moment, so a tempo set later needs another
        // call to arrive through here.
        lfo->setSync (sync, (float) tempo);
        lfo->setDelay (0.0f, delay);
        // An unknown wave leaves the flags alone while rate, sync and delay still change.
        if (wave >= 0 && wave <= 3)
        {
            const auto& w = kLfoWaves[wave];
            lfo->setWaveFlags (w.sine, w.triangle, w.rampUp, w.rampDown, w.square, w.sampleHold);
        }
    }

    updateLfoRetrigger (n, retrigger != 0, mono != 0);
}
