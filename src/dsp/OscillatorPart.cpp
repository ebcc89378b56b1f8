#include "dsp/OscillatorPart.h"

#include "dsp/FastTanh.h"

#include <atomic>

namespace
{
    /** Every part gets its own jitter sequence, so no two oscillators wander in step. */
    uint32_t nextJitterSeed() noexcept
    {
        static std::atomic<uint32_t> parts { 0 };
        return 0x9e3779b9u * (parts.fetch_add (1, std::memory_order_relaxed) + 1u);
    }

    /** The sine's peak factor per oscillator number. */
    float sinePeakFor (int oscillatorNumber) noexcept
    {
        switch (oscillatorNumber)
        {
            case 1:  return 1.0f;
            case 2:  return 1.005f;
            default: return 1.001f;
        }
    }
}

OscillatorPart::OscillatorPart() : random (nextJitterSeed()) {}

OscillatorPart::~OscillatorPart() = default;

void OscillatorPart::prepare (int sampleRate)
{
    const int rate = sampleRate > 0 ? sampleRate : (int) context.sampleRate;

    context.setSampleRate ((double) rate);
    if (bank == nullptr)
        bank = WaveTableBank::shared();
    createOscillators();
    inverseSampleRate = 1.0f / (float) rate;
}

void OscillatorPart::createOscillators()
{
    for (auto* osc : { &saw, &pwm, &triangle, &sine })
        osc->emplace (&context, random);

    saw->bind (bank->find ("Sawtooth"));
    if (bank->find ("Square") != nullptr)
        pwm->bind (bank->find ("Sawtooth")); // the square is made from two sawtooth reads
    triangle->bind (bank->find ("Triangle"));
    sine->bind (bank->find ("Sine"));
}

namespace
{
    using BlockRunner = void (OscillatorPart::*) (const float*, const float*, int, double*, double*, double*, double*);
}

void OscillatorPart::processBlock (const float* frequencyHz, const float* widths, int numSamples,
                                   double* sawOut, double* triangleOut, double* sineOut, double* pwmOut, unsigned needed) noexcept
{
    if (numSamples <= 0)
        return;

    if (! saw.has_value())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            sawOut[i] = lastOutputs[sawWave];
            triangleOut[i] = lastOutputs[triangleWave];
            sineOut[i] = lastOutputs[sineWave];
            pwmOut[i] = lastOutputs[pwmWave];
        }
        return;
    }

    // One loop per combination of needed waves, chosen once per block.
    static constexpr BlockRunner runners[16] = {
        &OscillatorPart::runBlock<0>,  &OscillatorPart::runBlock<1>,  &OscillatorPart::runBlock<2>,  &OscillatorPart::runBlock<3>,
        &OscillatorPart::runBlock<4>,  &OscillatorPart::runBlock<5>,  &OscillatorPart::runBlock<6>,  &OscillatorPart::runBlock<7>,
        &OscillatorPart::runBlock<8>,  &OscillatorPart::runBlock<9>,  &OscillatorPart::runBlock<10>, &OscillatorPart::runBlock<11>,
        &OscillatorPart::runBlock<12>, &OscillatorPart::runBlock<13>, &OscillatorPart::runBlock<14>, &OscillatorPart::runBlock<15>
    };
    (this->*runners[needed & allWaves]) (frequencyHz, widths, numSamples, sawOut, triangleOut, sineOut, pwmOut);
}

template <unsigned Needed>
void OscillatorPart::runBlock (const float* frequencyHz, const float* widths, int numSamples,
                               double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    constexpr bool wantSaw = (Needed & sawMask) != 0;
    constexpr bool wantTriangle = (Needed & triangleMask) != 0;
    constexpr bool wantSine = (Needed & sineMask) != 0;
    constexpr bool wantPwm = (Needed & pwmMask) != 0;

    using Osc = WTableOsc;

    // The whole state in locals for the loop, written back after it.
    Rand15 rng = random;
    Osc::Running sawState = saw->getRunning();
    Osc::Running triangleState = triangle->getRunning();
    Osc::Running sineState = sine->getRunning();
    Osc::Running pwmState = pwm->getRunning();
    const Osc::Smoothing sawSmoothing = saw->getSmoothing();
    const Osc::Smoothing triangleSmoothing = triangle->getSmoothing();
    const Osc::Smoothing sineSmoothing = sine->getSmoothing();
    const Osc::Smoothing pwmSmoothing = pwm->getSmoothing();
    const WaveTableSet* const sawTables = saw->getTables();
    const WaveTableSet* const triangleTables = triangle->getTables();
    const WaveTableSet* const sineTables = sine->getTables();
    const WaveTableSet* const pwmTables = pwm->getTables();
    const float inverseRate = inverseSampleRate;
    const float sinePeak = sinePeakFor (oscillatorNumber);
    float w = width;

    float sawValue = 0.0f, triangleValue = 0.0f, sineValue = 0.0f, pwmValue = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        float f = frequencyHz[i];
        if (! (f >= 0.1f))
            f = 0.1f;
        else if (f > 16000.0f)
            f = 16000.0f;

        float inc = inverseRate * f;
        inc = inc < 0.0f ? 0.0f : (inc > 1.0f ? 1.0f : inc);
        const double increment = (double) inc;
        sawState.increment = increment;
        triangleState.increment = increment;
        sineState.increment = increment;
        pwmState.increment = increment;

        if (widths != nullptr && std::isfinite (widths[i]))
            w = widths[i];

        // A wave that is not needed only advances, so the jitter draws keep their order.
        if constexpr (wantSaw)
        {
            Osc::choose (sawTables, sawState);
            sawValue = Osc::read (sawState, sawState.phase);
        }
        Osc::advance (sawState, rng, sawSmoothing);

        if constexpr (wantTriangle)
        {
            Osc::choose (triangleTables, triangleState);
            triangleValue = Osc::read (triangleState, triangleState.phase);
        }
        Osc::advance (triangleState, rng, triangleSmoothing);

        if constexpr (wantSine)
        {
            Osc::choose (sineTables, sineState);
            sineValue = -stk::tanhSingle (1.2f * Osc::read (sineState, sineState.phase)) * sinePeak;
        }
        Osc::advance (sineState, rng, sineSmoothing);

        if constexpr (wantPwm)
        {
            if (pwmState.chosenFor != increment)
            {
                Osc::shareChoice (pwmTables, pwmState, sawTables, sawState);
                Osc::choose (pwmTables, pwmState);
            }
            pwmValue = -Osc::readTwoPhase (pwmState, Osc::clampWidth ((double) w));
        }
        Osc::advance (pwmState, rng, pwmSmoothing);

        sawOut[i] = sawValue;
        triangleOut[i] = triangleValue;
        sineOut[i] = sineValue;
        pwmOut[i] = pwmValue;
    }

    random = rng;
    saw->setRunning (sawState);
    triangle->setRunning (triangleState);
    sine->setRunning (sineState);
    pwm->setRunning (pwmState);
    width = w;
    pwm->setWidth ((double) w);

    lastOutputs[sawWave] = sawValue;
    lastOutputs[pwmWave] = pwmValue;
    lastOutputs[triangleWave] = triangleValue;
    lastOutputs[sineWave] = sineValue;
}

void OscillatorPart::resetPhases() noexcept
{
    for (auto* osc : { &saw, &pwm, &triangle, &sine })
    {
        if (osc->has_value())
        {
            (*osc)->setPhase (0.0);
            (*osc)->setWidth (0.0);
        }
    }
}

const WTableOsc* OscillatorPart::getOscillator (Waveform which) const noexcept
{
    switch (which)
    {
        case sawWave:      return saw ? &*saw : nullptr;
        case pwmWave:      return pwm ? &*pwm : nullptr;
        case triangleWave: return triangle ? &*triangle : nullptr;
        case sineWave:     return sine ? &*sine : nullptr;
    }
    return nullptr;
}

const WaveTableBank& OscillatorPart::getBank() const noexcept
{
    static const WaveTableBank empty;
    return bank != nullptr ? *bank : empty;
}

size_t OscillatorPart::memoryBytes() const noexcept
{
    const size_t holders = bank != nullptr ? (size_t) bank.use_count() : 1;
    const size_t tableShare = bank != nullptr ? bank->memoryBytes() / holders : 0;
    return sizeof (*this) + tableShare;
}
