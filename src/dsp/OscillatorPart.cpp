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

void OscillatorPart::process (float frequencyHz, double& sawOut, double& triangleOut, double& sineOut, double& pwmOut, unsigned needed) noexcept
{
    if (! saw.has_value())
    {
        sawOut = lastOutputs[sawWave];
        triangleOut = lastOutputs[triangleWave];
        sineOut = lastOutputs[sineWave];
        pwmOut = lastOutputs[pwmWave];
        return;
    }

    float f = frequencyHz;
    if (! (f >= 0.1f))
        f = 0.1f;
    else if (f > 16000.0f)
        f = 16000.0f;

    float inc = inverseSampleRate * f;
    inc = inc < 0.0f ? 0.0f : (inc > 1.0f ? 1.0f : inc);
    saw->setIncrement (inc);
    triangle->setIncrement (inc);
    sine->setIncrement (inc);
    pwm->setIncrement (inc);

    // A wave that is not needed only advances, so the jitter draws keep their order.
    auto tickOrAdvance = [] (WTableOsc& osc, bool wanted) noexcept
    {
        if (wanted)
            return osc.tick();
        osc.advancePhase();
        return 0.0f;
    };

    const float sawValue = tickOrAdvance (*saw, (needed & sawMask) != 0);
    const float triangleValue = tickOrAdvance (*triangle, (needed & triangleMask) != 0);

    float sineValue = 0.0f;
    if ((needed & sineMask) != 0)
        sineValue = -stk::tanhSingle (1.2f * sine->tick()) * sinePeakFor (oscillatorNumber);
    else
        sine->advancePhase();

    pwm->shareChoiceOf (*saw);
    pwm->setWidth ((double) width);
    const float pwmValue = (needed & pwmMask) != 0 ? -pwm->tickTwoPhase() : 0.0f;
    pwm->advancePhase();

    lastOutputs[sawWave] = sawValue;
    lastOutputs[pwmWave] = pwmValue;
    lastOutputs[triangleWave] = triangleValue;
    lastOutputs[sineWave] = sineValue;

    sawOut = sawValue;
    triangleOut = triangleValue;
    sineOut = sineValue;
    pwmOut = pwmValue;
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
