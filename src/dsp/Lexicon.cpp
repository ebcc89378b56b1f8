/*
 * Runs a recirculating network of delay lines one sample at a time. tick sends the input through
 * pre-delay, cut filters and diffuse, then around a loop of two tank halves, and sums taps along
 * that loop into the wet output. layOut turns the 29761 Hz tables into sample counts; the
 * constructor, setDelayLengths and rate changes all go through it, so a new size reaches the
 * lengths and taps only at the next layOut. prepare grows the buffers without laying anything out,
 * so the lengths stay as last set until one of those calls.
 */
#include "dsp/Lexicon.h"

#include <utility>

namespace stk
{
    namespace
    {
        // Rounds to float and widens again, so the variables stay double while chosen steps carry
        // single-precision rounding. Removing or merging calls changes the low bits, and the tank
        // feeds those back.
        inline double f32 (double x) noexcept { return (double) (float) x; }

        /** Line lengths at 29761 Hz: eight input diffusers, four tank all-passes, four tank delays. */
        constexpr double lineLengths[Lexicon::numLines] = { 142, 107, 379, 277, 142, 107, 379, 277,
                                                            672, 1800, 908, 2656, 4453, 3720, 4217, 3163 };

        /** Tank all-pass modulators: frequency and the line each one moves. */
        struct ModulatorSetting
        {
            double hz;
            int line;
        };
        constexpr ModulatorSetting modulatorSettings[4] = { { 2.1, 8 }, { 1.97, 10 }, { 0.93, 9 }, { 1.3, 11 } };

        /** Output taps at 29761 Hz: line, offset and sign. */
        struct Tap
        {
            int line;
            double offset;
            double sign;
        };
        constexpr Tap leftTapTable[7] = { { 14, 266, 1 }, { 14, 2974, 1 }, { 11, 1913, -1 }, { 15, 1996, 1 },
                                          { 12, 1990, -1 }, { 9, 187, -1 }, { 13, 1066, -1 } };
        constexpr Tap rightTapTable[7] = { { 12, 353, 1 }, { 12, 3327, 1 }, { 9, 1228, -1 }, { 13, 2673, 1 },
                                           { 14, 2111, -1 }, { 11, 335, -1 }, { 15, 121, -1 } };

        constexpr unsigned long lineCapacity = 4095; // grown to 44100 by prepare

        template <size_t... I>
        std::array<DelayL, sizeof... (I)> makeLines (DSPContext* ctx, std::index_sequence<I...>)
        {
            // The index is discarded and serves to repeat the expression, building each DelayL
            // directly in the array without needing a default constructor.
            return { { ((void) I, DelayL (ctx, 0.0, lineCapacity))... } };
        }

        // Noise gain by size (below 1, at 1, above 1), and the noise ceiling.
        constexpr float noiseGainSmall = 3.1622776e-05f; // 10^-4.5
        constexpr float noiseGainUnit = 1.0e-4f;         // 10^-4
        constexpr float noiseGainLarge = 3.1622776e-04f; // 10^-3.5
        constexpr float noiseCeiling = 0.031622775f;     // 10^-1.5
    }

    Lexicon::Lexicon (DSPContext* ctx)
        : Effect (ctx),
          preDelayL (ctx, 0.0, lineCapacity),
          preDelayR (ctx, 0.0, lineCapacity),
          lines (makeLines (ctx, std::make_index_sequence<numLines>())),
          modulators { { Modulator (ctx), Modulator (ctx), Modulator (ctx), Modulator (ctx) } },
          highCutL (ctx), highCutR (ctx),
          lowCutL (ctx), lowCutR (ctx),
          dampingL (ctx), dampingR (ctx),
          noise (ctx, 0),
          noiseFilter (ctx)
    {
        lastFrame_.resize (1, 2, 0.0);
        noiseFilter.a = OnePoleLP::coefficientFor (1000.0, ctx->sampleRate);

        // The lines are still short here; prepare grows them, so clamping now is expected.
        layOut (workingRate(), true);
        // Registered last, so a rate change finds the lines and modulators already laid out. The
        // context keeps this pointer and must outlive the object, as the destructor calls it too.
        ctx->addClient (this);
    }

    Lexicon::~Lexicon()
    {
        context->removeClient (this);
    }

    double Lexicon::workingRate() const noexcept
    {
        // A divisor of zero or less counts as 1. A context at 48000 with divisor 2 gives 24000.
        const int divisor = context->rateDivisor > 0 ? context->rateDivisor : 1;
        return f32 (context->sampleRate / (double) divisor);
    }

    float Lexicon::contextCoefficient (double hz) const noexcept
    {
        const int divisor = context->rateDivisor > 0 ? context->rateDivisor : 1;
        // The pole is exp (-2 pi hz / rate): 12000 Hz at 44100 gives about 0.18, and a lower
        // cutoff moves it towards 1. The divided rate stays in double here, unlike in workingRate.
        return (float) std::exp (f32 (hz) * -kTwoPi / (context->sampleRate / (double) divisor));
    }

    void Lexicon::sampleRateChanged (double, double)
    {
        // Before the first prepare the lines are still short (prepare's own rate change
        // comes first): clamping then is expected, not worth a message.
        layOut (workingRate(), ! prepared);
    }

    void Lexicon::setDelayLengths (double rate)
    {
        layOut (rate, false);
    }

    void Lexicon::layOut (double rate, bool quietly)
    {
        scale = rate / 29761.0 * size;
        excursion = scale * 8.0;
        rateF32 = rate;

        for (int i = 0; i < numLines; ++i)
        {
            auto& line = lines[(size_t) i];
            if (quietly)
                line.setTargetDelayQuietly (scale * lineLengths[i]);
            else
                line.setTargetDelay (scale * lineLengths[i]);
        }

        for (size_t m = 0; m < modulators.size(); ++m)
        {
            modulators[m].sine.setFrequency (modulatorSettings[m].hz);
            // tankAllpass swings the delay around this centre, so it must come from the same scale
            // as the line's own length.
            modulators[m].centre = scale * lineLengths[modulatorSettings[m].line];
        }

        // These coefficients follow the context's rate, not the rate argument. The cut filter
        // values last until the next tick, which replaces them from the smoothed cutoffs; damping
        // is not smoothed and stays.
        dampingL.a = dampingR.a = contextCoefficient (damping);
        highCutL.a = highCutR.a = contextCoefficient (highCut);
        lowCutL.a = lowCutR.a = contextCoefficient (lowCut);

        for (int t = 0; t < 7; ++t)
        {
            // The fraction is dropped: offset 266 at scale 1.4818 is 394.16 and reads tap 394.
            leftTaps[t] = (uint32_t) (scale * leftTapTable[t].offset);
            rightTaps[t] = (uint32_t) (scale * rightTapTable[t].offset);
        }
    }

    void Lexicon::prepare (const juce::dsp::ProcessSpec& setup)
    {
        decaySmoother.prepare (setup);
        decaySmoother.setTime ((double) 1.0e-4f);

        const double rate = (std::isfinite (setup.sampleRate) && setup.sampleRate > 0.0) ? setup.sampleRate
                                                                                         : context->sampleRate;
        // 48000 Hz gives 384000 samples. The cap of 6144000 bounds the allocation and keeps the
        // conversion to unsigned in range for huge rates.
        const auto preDelayCapacity = (unsigned) std::min (rate * 8.0, 8.0 * 768000.0); // eight seconds

        preDelayL.prepare (setup);
        preDelayL.setMaximumDelay (preDelayCapacity);
        preDelayL.smoothDelay = true;
        preDelayR.smoothDelay = true;
        preDelayR.prepare (setup);
        preDelayR.setMaximumDelay (preDelayCapacity);

        for (int group = 0; group < 4; ++group)
        {
            for (int side = 0; side < 4; ++side)
                lines[(size_t) (group + 4 * side)].prepare (setup);

            for (int side = 0; side < 4; ++side)
            {
                auto& line = lines[(size_t) (group + 4 * side)];
                line.smoothDelay = true;
                line.setMaximumDelay (44100);
            }
        }

        highCutSmoother.prepare (setup);
        lowCutSmoother.prepare (setup);
        // Set last, so rate changes arriving during the first prepare still take the quiet path.
        prepared = true;
    }

    void Lexicon::setDamping (float hz)
    {
        if (! std::isfinite (hz))
            return;
        damping = hz;
        dampingL.a = dampingR.a = contextCoefficient (hz);
    }

    void Lexicon::setPreDelay (float seconds)
    {
        if (! std::isfinite (seconds))
            return;
        preDelay = seconds;
        // Seconds become samples at the rate of this moment: 0.02 s at 48000 is 960 samples.
        preDelayL.setTargetDelay (workingRate() * seconds);
        preDelayR.setTargetDelay (workingRate() * seconds);
    }

    double Lexicon::diffuse (double v, int firstLine, int lastLine) noexcept
    {
        for (int i = firstLine; i <= lastLine; ++i)
        {
            auto& line = lines[(size_t) i];
            const double c = diffusion[i];
            const double e = f32 (line.lastOut());
            const double w = f32 (f32 (e * c) + v);
            line.tick (w);
            v = f32 (e - w * c);
        }
        return v;
    }

    void Lexicon::tankAllpass (int line, int modulator, double w) noexcept
    {
        auto& mod = modulators[(size_t) modulator];
        // Retargets the line on each sample. The caller must read lastOut before this call,
        // because the tick below replaces it, and must pass the modulator whose table entry names
        // this line, or the delay would swing around another line's centre.
        lines[(size_t) line].setTargetDelayQuietly (f32 (mod.sine.tick() * excursion) + mod.centre);
        lines[(size_t) line].tick (w);
    }

    double Lexicon::tick (double inL, double inR, bool stereo) noexcept
    {
        const double rate = rateF32;

        // 1. Input filter cutoffs and decay, each filter taking its own smoother step.
        lowCutL.a = lowCutCoefficient[0].get ((float) lowCutSmoother.next (lowCut), rate);
        // The right filter takes a second step of the shared smoother, so a moving cutoff advances
        // twice per sample and the two sides differ slightly until it settles.
        lowCutR.a = lowCutCoefficient[1].get ((float) lowCutSmoother.next (lowCut), rate);
        highCutL.a = highCutCoefficient[0].get ((float) highCutSmoother.next (highCut), rate);
        highCutR.a = highCutCoefficient[1].get ((float) highCutSmoother.next (highCut), rate);
        const double d = f32 (decaySmoother.next (decay));

        // 2. A faint noise on the left input, growing with the size; it never subtracts.
        if (! std::isnan (size))
        {
            const double n = noiseFilter.step (f32 (inL));
            const float g = size < 1.0 ? noiseGainSmall : (size == 1.0 ? noiseGainUnit : noiseGainLarge);
            const double z = (double) g * noise.tick();
            // Negative noise is clamped to zero, and the rest is multiplied by the low-passed
            // input, so it fades with the signal. The altered inL feeds both the reverb and the
            // dry mix.
            inL = inL + n * std::min ((double) noiseCeiling, std::max (0.0, z)) * noiseAmount;
        }

        // 3-5. Pre-delay, low cut, high cut and four diffusers per input.
        const auto inputChain = [this] (DelayL& preDelayLine, OnePoleHP& lowCutFilter, OnePoleLP& highCutFilter,
                                        double in, int firstLine)
        {
            const double x = f32 (preDelayLine.tick (in));
            // Subtracting the filter's low-pass state from the input leaves the high-pass part.
            const double h = f32 (x - (double) lowCutFilter.stepState (x));
            const double v = highCutFilter.step (h);
            return diffuse (v, firstLine, firstLine + 3);
        };

        const double vL = inputChain (preDelayL, lowCutL, highCutL, inL, 0);
        // In mono the right pre-delay, filters and diffusers do not advance; they keep their
        // contents until stereo returns.
        const double vR = stereo ? inputChain (preDelayR, lowCutR, highCutR, inR, 4) : vL;

        // 6. Left tank half.
        const double a8 = f32 (lines[8].lastOut());
        const double w8 = f32 (d * lines[15].lastOut() + vR + f32 (a8 * decayDiffusion1));
        tankAllpass (8, 0, w8);
        const double o12 = lines[12].tick (f32 (a8 - w8 * decayDiffusion1));
        const double s = dampingL.step (f32 (o12));

        const double a9 = f32 (lines[9].lastOut());
        const double w9 = f32 (f32 (a9 * decayDiffusion2) + f32 (s * d));
        tankAllpass (9, 2, w9);
        const double o13 = lines[13].tick (f32 (a9 - w9 * decayDiffusion2));

        // 7. Right tank half.
        const double a10 = f32 (lines[10].lastOut());
        const double w10 = f32 (f32 (f32 (f32 (o13) * d + vL)) + f32 (a10 * decayDiffusion1));
        tankAllpass (10, 1, w10);
        const double o14 = lines[14].tick (f32 (a10 - w10 * decayDiffusion1));
        const double s2 = dampingR.step (f32 (o14));

        const double a11 = f32 (lines[11].lastOut());
        const double w11 = f32 (f32 (a11 * decayDiffusion2) + f32 (s2 * d));
        tankAllpass (11, 3, w11);
        lines[15].tick (f32 (a11 - w11 * decayDiffusion2));

        // 8. Seven taps per output, each partial sum in single precision.
        double l = 0.0, r = 0.0;
        for (int t = 0; t < 7; ++t)
        {
            // Taps are read after every tank line has ticked, so they all see the same sample.
            l = f32 (l + leftTapTable[t].sign * (0.6 * lines[(size_t) leftTapTable[t].line].tapOut (leftTaps[t])));
            r = f32 (r + rightTapTable[t].sign * (0.6 * lines[(size_t) rightTapTable[t].line].tapOut (rightTaps[t])));
        }

        // 9. Wet/dry mix.
        const double dry = f32 (1.0 - effectMix);
        const double outL = l * effectMix + dry * inL;
        // In mono the right output takes its dry part from the left input but keeps its own wet
        // taps, so the reverb remains stereo.
        const double outR = stereo ? dry * inR + r * effectMix : r * effectMix + dry * inL;
        lastFrame_[0] = outL;
        lastFrame_[1] = outR;
        return outL;
    }

    size_t Lexicon::memoryBytes() const noexcept
    {
        size_t bytes = sizeof (*this) + preDelayL.memoryBytes() + preDelayR.memoryBytes();
        for (const auto& line : lines)
            bytes += line.memoryBytes();
        return bytes;
    }
}
