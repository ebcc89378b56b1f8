#pragma once

#include "dsp/DspContext.h"
#include "dsp/Rand15.h"

#include <cmath>

namespace stk
{
    /*  Table-lookup sine of one shared 2049-point table. `rate` is in table steps per
        sample, so it follows rate changes through its context registration.
    */
    class SineWave final : public Generator
    {
    public:
        static constexpr int tableLength = 2048;

        explicit SineWave (DSPContext* ctx);
        ~SineWave() override;

        void setFrequency (double hz) noexcept
        {
            if (std::isfinite (hz))
                rate = hz * (double) tableLength / context->sampleRate;
        }

        void sampleRateChanged (double newRate, double oldRate) override;

        double tick() noexcept
        {
            if (! (time >= 0.0 && time < (double) tableLength)) // also a time that is not a number
                wrapTime();

            index = (uint32_t) time;
            fraction = time - (double) index;
            const double out = table[index] + (table[index + 1] - table[index]) * fraction;
            time += rate;
            lastFrame_[0] = out;
            return out;
        }

        void tick (StkFrames& frames, unsigned channel) override;

        void setTime (double t) noexcept { time = t; }
        double getTime() const noexcept { return time; }
        double getRate() const noexcept { return rate; }

        /** table[i] = sin(i × 2π / 2048) for i = 0..2048, built once per process. */
        static const double* sineTable() noexcept;

    private:
        void wrapTime() noexcept;

        const double* table;
        double time = 0.0;
        double rate = 1.0;
        uint32_t index = 0;
        double fraction = 0.0;
    };

    /** White noise from -1 to just below 1, drawn from the block's own 15-bit generator. */
    class Noise final : public Generator
    {
    public:
        /** Seed 0 seeds from the clock. */
        Noise (DSPContext* ctx, unsigned seed = 0);

        void setSeed (unsigned seed);

        double tick() noexcept
        {
            lastFrame_[0] = 2.0 * (double) random.next() * (1.0 / 32768.0) - 1.0;
            return lastFrame_[0];
        }

        void tick (StkFrames& frames, unsigned channel) override;

    private:
        Rand15 random;
    };
}
