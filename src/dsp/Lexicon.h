#pragma once

#include "dsp/DelayL.h"
#include "dsp/Generators.h"
#include "dsp/ParameterSmoother.h"

#include <array>

namespace stk
{
    /*  Stereo plate reverberator after Dattorro's figure-eight tank: a pre-delay, four
        input all-passes per side, two tank halves feeding each other (a modulated
        all-pass, a delay, damping, decay, a second all-pass and a second delay each) and
        seven output taps per side. Lengths are tuned at 29761 Hz and scaled to the working
        rate and the size. Extras: smoothed low- and high-cut filters on each input, sine
        modulation of the four tank all-passes and a faint noise on the left input.
    */
    class Lexicon final : public Effect
    {
    public:
        static constexpr int numLines = 16;

        explicit Lexicon (DSPContext* ctx);
        ~Lexicon() override;

        void clear() override {}
        void sampleRateChanged (double newRate, double oldRate) override;

        /** Grows the lines (the first time) and turns on delay smoothing. Not for the audio thread. */
        void prepare (const juce::dsp::ProcessSpec& setup);

        void setDelayLengths (double rate);

        void setDamping (float hz);
        /** Restarts the noise generator (seeded from the clock at construction). */
        void setNoiseSeed (unsigned seed) { noise.setSeed (seed); }
        void setPreDelay (float seconds);

        /** One stereo sample: returns the left output; lastFrame holds both. */
        double tick (double inL, double inR, bool stereo) noexcept;
        double lastOut (unsigned channel) const noexcept { return lastFrame_[channel & 1u]; }

        // Settings the plate unit writes directly (all doubles).
        double size = 1.0;
        double lowCut = 100.0;
        double highCut = 11000.0;
        double decay = (double) 0.8f;
        double decayDiffusion1 = (double) 0.7f;
        double decayDiffusion2 = 0.5;
        double noiseAmount = 1.0;

        /** The context's rate over its divisor, in single precision. */
        double workingRate() const noexcept;

        double getScale() const noexcept { return scale; }
        double getExcursion() const noexcept { return excursion; }
        double getPreDelay() const noexcept { return preDelay; }
        const DelayL& getLine (int index) const noexcept { return lines[(size_t) index]; }
        const DelayL& getPreDelayLine (int channel) const noexcept { return channel == 0 ? preDelayL : preDelayR; }
        size_t memoryBytes() const noexcept;

    private:
        /** A one-pole coefficient kept until its cutoff (or the rate) changes. */
        struct CachedCoefficient
        {
            float hz = -1.0f;
            double rate = -1.0;
            float a = 1.0f;

            float get (float cutoff, double workingRate) noexcept
            {
                if (cutoff != hz || workingRate != rate)
                {
                    hz = cutoff;
                    rate = workingRate;
                    a = (float) std::exp ((double) cutoff * -kTwoPi / workingRate);
                }
                return a;
            }
        };

        struct Modulator
        {
            explicit Modulator (DSPContext* ctx) : sine (ctx) {}
            SineWave sine;
            double centre = 0.0;
        };

        void layOut (double rate, bool quietly);
        float contextCoefficient (double hz) const noexcept;
        double diffuse (double v, int firstLine, int lastLine) noexcept;
        void tankAllpass (int line, int modulator, double w) noexcept;

        double scale = 1.0;
        double preDelay = 0.0;
        DelayL preDelayL, preDelayR;
        std::array<DelayL, numLines> lines;
        double damping = 12000.0;
        double diffusion[8] = { 0.75, 0.75, 0.625, 0.625, 0.75, 0.75, 0.625, 0.625 };
        std::array<Modulator, 4> modulators;
        double excursion = 8.0;
        OnePoleLP highCutL, highCutR;
        OnePoleHP lowCutL, lowCutR;
        OnePoleLP dampingL, dampingR;
        ParameterSmoother decaySmoother;
        Noise noise;
        OnePoleLP noiseFilter;
        ParameterSmoother highCutSmoother, lowCutSmoother;

        CachedCoefficient lowCutCoefficient[2], highCutCoefficient[2];
        uint32_t leftTaps[7] {}, rightTaps[7] {};
        double rateF32 = 44100.0;
        bool prepared = false;
    };
}
