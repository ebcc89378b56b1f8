/*
 * Fills audio buffers from a table-lookup sine oscillator and a seeded noise source. Oscillators
 * share one sine table and register with their context for as long as they live. Block ticks call
 * the single-sample tick once per frame.
 */
#include "dsp/Generators.h"

#include <ctime>

namespace stk
{
    const double* SineWave::sineTable() noexcept
    {
        struct Table
        {
            Table()
            {
                // The factor is 2 pi / 2048, so entry 512 holds sin(pi / 2) = 1.
                for (int i = 0; i <= tableLength; ++i)
                    values[i] = std::sin ((double) i * 6.28318530717958 * 0.00048828125);
            }
            double values[tableLength + 1];
        };

        static const Table table; // built once, by the first oscillator, thread-safely
        return table.values;
    }

    SineWave::SineWave (DSPContext* ctx) : Generator (ctx), table (sineTable())
    {
        context->addClient (this);
    }

    SineWave::~SineWave()
    {
        context->removeClient (this);
    }

    void SineWave::sampleRateChanged (double newRate, double oldRate)
    {
        // Keeps the pitch: a rate of 20 at 44100 Hz becomes 10 at 88200 Hz.
        if (! context->ignoreSampleRateChange)
            rate = oldRate * rate / newRate;
    }

    void SineWave::wrapTime() noexcept
    {
        constexpr double length = (double) tableLength;

        // NaN would pass both loops unwrapped.
        if (! std::isfinite (time))
        {
            time = 0.0;
            return;
        }

        // Far outside one period (a huge rate) the loops would run for ever.
        if (std::abs (time) > 16.0 * length)
            time = std::fmod (time, length);

        while (time < 0.0)
            time += length;
        // Must come second: adding length to a tiny negative time can round to length itself.
        while (time >= length)
            time -= length;
    }

    void SineWave::tick (StkFrames& frames, unsigned channel)
    {
        const unsigned step = frames.channels();
        // An out-of-range channel leaves the buffer untouched.
        if (channel >= step)
            return;

        for (uint64_t i = 0; i < frames.frames(); ++i)
            frames[(size_t) (i * step + channel)] = tick();
    }

    Noise::Noise (DSPContext* ctx, unsigned seed) : Generator (ctx)
    {
        setSeed (seed);
    }

    void Noise::setSeed (unsigned seed)
    {
        // Zero seeds from the clock in whole seconds, so generators made within one second share a
        // seed.
        random.seed (seed != 0 ? seed : (uint32_t) std::time (nullptr));
    }

    void Noise::tick (StkFrames& frames, unsigned channel)
    {
        const unsigned step = frames.channels();
        if (channel >= step)
            return;

        for (uint64_t i = 0; i < frames.frames(); ++i)
            frames[(size_t) (i * step + channel)] = tick();
    }
}
