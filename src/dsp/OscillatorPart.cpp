#include "dsp/OscillatorPart.h"

#include "dsp/FastTanh.h"

#include <atomic>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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

    /** Keeps the table choice a read pass made; the phase and jitter stay as advanced. */
    void keepChoice (WTableOsc& osc, const WTableOsc::Running& read) noexcept
    {
        WTableOsc::Running kept = read;
        kept.phase = osc.getRunning().phase;
        kept.jitter = osc.getRunning().jitter;
        kept.increment = osc.getRunning().increment;
        osc.setRunning (kept);
    }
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

namespace
{
    /** The four oscillators' phases and jitter smoothers, in the order of their draws. */
    struct FourPhases
    {
        double phase[4];
        float jitter[4];
        WTableOsc::Smoothing smoothing[4];
    };

    constexpr int kMaxChunk = 64;

    /** Runs n samples of the four advances, writing the phase each sample starts at. */
    void advanceFour (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                      double (*phases)[kMaxChunk]) noexcept
    {
#if defined(__SSE2__)
        // Two oscillators per register: the same operations in the same precision, lane by lane.
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d zero = _mm_setzero_pd();
        const __m128d reciprocal = _mm_set1_pd (1.0 / 32767.0);
        const __m128d k32768 = _mm_set1_pd (32768.0);
        const __m128d half = _mm_set1_pd (0.5);
        const __m128d quarter = _mm_set1_pd (0.25);

        const auto& sm = four.smoothing;
        const __m128 aA = _mm_setr_ps (sm[0].a, sm[1].a, 0.0f, 0.0f);
        const __m128 aB = _mm_setr_ps (sm[2].a, sm[3].a, 0.0f, 0.0f);
        const __m128d oneMinusA_A = _mm_setr_pd (sm[0].oneMinusA, sm[1].oneMinusA);
        const __m128d oneMinusA_B = _mm_setr_pd (sm[2].oneMinusA, sm[3].oneMinusA);

        __m128d pA = _mm_loadu_pd (&four.phase[0]);
        __m128d pB = _mm_loadu_pd (&four.phase[2]);
        __m128 yA = _mm_setr_ps (four.jitter[0], four.jitter[1], 0.0f, 0.0f);
        __m128 yB = _mm_setr_ps (four.jitter[2], four.jitter[3], 0.0f, 0.0f);

        // WTableOsc::rawJitter, converted back to double as the smoother takes it.
        const auto rawJitter = [&] (__m128d r, __m128d inc) noexcept
        {
            const __m128d q = _mm_mul_pd (r, reciprocal);
            const __m128d remainder = _mm_add_pd (_mm_sub_pd (r, _mm_mul_pd (q, k32768)), q);
            const __m128d unit = _mm_add_pd (q, _mm_mul_pd (remainder, reciprocal));
            const __m128d raw = _mm_mul_pd (_mm_sub_pd (_mm_mul_pd (unit, half), quarter), inc);
            return _mm_cvtps_pd (_mm_cvtpd_ps (raw));
        };
        // WTableOsc::smoothJitter.
        const auto smooth = [] (__m128 y, __m128d raw, __m128 a, __m128d oneMinusA) noexcept
        {
            return _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (oneMinusA, raw), _mm_cvtps_pd (_mm_mul_ps (a, y))));
        };
        // WTableOsc::wrapOnce.
        const auto wrapOnce = [&] (__m128d p) noexcept
        {
            return _mm_sub_pd (p, _mm_and_pd (_mm_cmpge_pd (p, one), one));
        };
        const auto wrappedMask = [&] (__m128d p) noexcept
        {
            return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (p, zero), _mm_cmplt_pd (p, one)));
        };

        for (int i = 0; i < n; ++i)
        {
            _mm_storel_pd (&phases[0][i], pA);
            _mm_storeh_pd (&phases[1][i], pA);
            _mm_storel_pd (&phases[2][i], pB);
            _mm_storeh_pd (&phases[3][i], pB);

            const __m128d inc = _mm_set1_pd (increments[i]);
            const __m128i r = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws[i]));
            pA = _mm_add_pd (pA, inc);
            pB = _mm_add_pd (pB, inc);
            yA = smooth (yA, rawJitter (_mm_cvtepi32_pd (r), inc), aA, oneMinusA_A);
            yB = smooth (yB, rawJitter (_mm_cvtepi32_pd (_mm_unpackhi_epi64 (r, r)), inc), aB, oneMinusA_B);
            pA = wrapOnce (_mm_add_pd (pA, _mm_cvtps_pd (yA)));
            pB = wrapOnce (_mm_add_pd (pB, _mm_cvtps_pd (yB)));

            if ((wrappedMask (pA) & wrappedMask (pB)) != 3)
            {
                double p[4];
                _mm_storeu_pd (&p[0], pA);
                _mm_storeu_pd (&p[2], pB);
                for (auto& v : p)
                    v = WTableOsc::mendPhase (v);
                pA = _mm_loadu_pd (&p[0]);
                pB = _mm_loadu_pd (&p[2]);
            }
        }

        _mm_storeu_pd (&four.phase[0], pA);
        _mm_storeu_pd (&four.phase[2], pB);
        float y[4];
        _mm_storeu_ps (y, yA);
        four.jitter[0] = y[0];
        four.jitter[1] = y[1];
        _mm_storeu_ps (y, yB);
        four.jitter[2] = y[0];
        four.jitter[3] = y[1];
#else
        for (int i = 0; i < n; ++i)
        {
            const double inc = increments[i];
            for (int k = 0; k < 4; ++k)
            {
                phases[k][i] = four.phase[k];
                four.jitter[k] = WTableOsc::smoothJitter (four.jitter[k], WTableOsc::rawJitter (draws[i][k], inc), four.smoothing[k]);
                four.phase[k] = WTableOsc::wrapPhase ((four.phase[k] + inc) + (double) four.jitter[k]);
            }
        }
#endif
    }
}

template <unsigned Needed>
void OscillatorPart::runBlock (const float* frequencyHz, const float* widths, int numSamples,
                               double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = numSamples - done < kChunk ? numSamples - done : kChunk;
        runChunk<Needed> (frequencyHz + done, widths != nullptr ? widths + done : nullptr, n,
                          sawOut + done, triangleOut + done, sineOut + done, pwmOut + done);
        done += n;
    }
}

/*  A chunk runs in passes, each a tight loop over the samples: the increments, the jitter
    draws (in the order saw, triangle, sine, PWM per sample), the four phases (their
    smoothers and phase sums interleave, so no one chain waits on another), then the table
    reads of the waves that are needed. The arithmetic is that of one sample at a time.
*/
template <unsigned Needed>
void OscillatorPart::runChunk (const float* frequencyHz, const float* widths, int n,
                               double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    constexpr bool wantSaw = (Needed & sawMask) != 0;
    constexpr bool wantTriangle = (Needed & triangleMask) != 0;
    constexpr bool wantSine = (Needed & sineMask) != 0;
    constexpr bool wantPwm = (Needed & pwmMask) != 0;
    static_assert (kChunk == kMaxChunk, "the phase pass writes chunks of this size");

    using Osc = WTableOsc;

    // The increments, and the width each sample's square reads.
    double increments[kChunk];
    float pwmWidths[kChunk];
    {
        const float inverseRate = inverseSampleRate;
        for (int i = 0; i < n; ++i)
        {
            float f = frequencyHz[i];
            if (! (f >= 0.1f))
                f = 0.1f;
            else if (f > 16000.0f)
                f = 16000.0f;

            const float inc = inverseRate * f;
            increments[i] = (double) (inc < 0.0f ? 0.0f : (inc > 1.0f ? 1.0f : inc));
        }

        float w = width;
        if (widths != nullptr)
        {
            for (int i = 0; i < n; ++i)
            {
                if (std::isfinite (widths[i]))
                    w = widths[i];
                if constexpr (wantPwm)
                    pwmWidths[i] = w;
            }
        }
        else if constexpr (wantPwm)
        {
            for (int i = 0; i < n; ++i)
                pwmWidths[i] = w;
        }
        width = w;
        pwm->setWidth ((double) w);
    }

    // Every oscillator draws one value per sample, all from the part's one generator.
    int draws[kChunk][4];
    {
        Rand15 rng = random;
        for (int i = 0; i < n; ++i)
            rng.nextFour (draws[i]);
        random = rng;
    }

    // The phases each sample reads at, then the advance by increment and smoothed jitter.
    double phases[4][kChunk];
    {
        WTableOsc* const oscs[4] = { &*saw, &*triangle, &*sine, &*pwm }; // in the order of the draws
        FourPhases four;
        for (int k = 0; k < 4; ++k)
        {
            four.phase[k] = oscs[k]->getRunning().phase;
            four.jitter[k] = oscs[k]->getRunning().jitter;
            four.smoothing[k] = oscs[k]->getSmoothing();
        }

        advanceFour (four, increments, draws, n, phases);

        for (int k = 0; k < 4; ++k)
        {
            Osc::Running r = oscs[k]->getRunning();
            r.phase = four.phase[k];
            r.jitter = four.jitter[k];
            r.increment = increments[n - 1];
            oscs[k]->setRunning (r);
        }
    }

    // The reads. The table choice moves only when the increment does; the square takes over
    // the sawtooth's choice when both read the same set.
    if constexpr (wantSaw || wantPwm)
    {
        Osc::Running sawState = saw->getRunning(), pwmState = pwm->getRunning();
        const WaveTableSet* const sawTables = saw->getTables();
        const WaveTableSet* const pwmTables = pwm->getTables();
        for (int i = 0; i < n; ++i)
        {
            const double inc = increments[i];
            if constexpr (wantSaw)
            {
                sawState.increment = inc;
                Osc::choose (sawTables, sawState);
                sawOut[i] = Osc::read (sawState, phases[0][i]);
            }
            if constexpr (wantPwm)
            {
                pwmState.increment = inc;
                if (pwmState.chosenFor != inc)
                {
                    if constexpr (wantSaw)
                        Osc::shareChoice (pwmTables, pwmState, sawTables, sawState);
                    Osc::choose (pwmTables, pwmState);
                }
                pwmState.phase = phases[3][i];
                pwmOut[i] = -Osc::readTwoPhase (pwmState, Osc::clampWidth ((double) pwmWidths[i]));
            }
        }
        keepChoice (*saw, sawState);
        keepChoice (*pwm, pwmState);
    }

    if constexpr (wantTriangle)
    {
        Osc::Running state = triangle->getRunning();
        const WaveTableSet* const tables = triangle->getTables();
        for (int i = 0; i < n; ++i)
        {
            state.increment = increments[i];
            Osc::choose (tables, state);
            triangleOut[i] = Osc::read (state, phases[1][i]);
        }
        keepChoice (*triangle, state);
    }

    if constexpr (wantSine)
    {
        Osc::Running state = sine->getRunning();
        const WaveTableSet* const tables = sine->getTables();
        const float peak = sinePeakFor (oscillatorNumber);
        for (int i = 0; i < n; ++i)
        {
            state.increment = increments[i];
            Osc::choose (tables, state);
            sineOut[i] = -stk::tanhSingle (1.2f * Osc::read (state, phases[2][i])) * peak;
        }
        keepChoice (*sine, state);
    }

    // A wave that is not needed reads 0.
    for (int i = 0; i < n; ++i)
    {
        if constexpr (! wantSaw)
            sawOut[i] = 0.0;
        if constexpr (! wantTriangle)
            triangleOut[i] = 0.0;
        if constexpr (! wantSine)
            sineOut[i] = 0.0;
        if constexpr (! wantPwm)
            pwmOut[i] = 0.0;
    }

    lastOutputs[sawWave] = (float) sawOut[n - 1];
    lastOutputs[pwmWave] = (float) pwmOut[n - 1];
    lastOutputs[triangleWave] = (float) triangleOut[n - 1];
    lastOutputs[sineWave] = (float) sineOut[n - 1];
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
