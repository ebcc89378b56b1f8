/*
 * Renders sines through one filter module and measures how much comes out. gainDb is the basis: it
 * restarts the filter, fills the shared audio block, renders and compares levels, and the two
 * frequency searches call it repeatedly. Call set before measuring; a search costs one full render
 * run per frequency tried.
 */
#pragma once

#include "engine/SharedLookupTables.h"
#include "engine/ports/SoundLimits.h"
#include "engine/vco-vcf/VcfModule.h"

#include <cmath>
#include <vector>

// A filter patched directly: a source block on its audio input at amount 1, switched on.
struct PatchedVcf
{
    static constexpr int kBlock = soundlimits::kEngineBlock;

    SharedLookupTables tables;
    VcfModule vcf;
    float sampleRate;
    float audio[kBlock] {};
    OutputPort source;
    const OutputPort* out = nullptr;

    explicit PatchedVcf (float fs = 44100.0f, bool connectAudio = true) : sampleRate (fs)
    {
        vcf.prepare (fs, kBlock, SharedLookupTables::getTable (1), SharedLookupTables::getTable (4));
        // The source points into this object's own array, so a copied fixture would still read the
        // audio of the original. Construct each one in place.
        source.data = source.buffer = audio;
        if (connectAudio)
        {
            // Connect first, then set the amount: the 1 in both calls is the key that ties the
            // amount to this connection.
            vcf.connect (VcfModule::inAudio, &source, 1, 0, 0);
            vcf.setAmount (1, VcfModule::inAudio, 1.0f);
        }
        out = vcf.getOutput (0);
    }

    void set (float cutoff, float resonance, int type, float drive = 0.0f, int driveBefore = 0)
    {
        vcf.setParameters (cutoff, resonance, type, 1.0f, drive, driveBefore);
    }

    /** Gain in dB for a sine of `hz` at `amplitude`, measured after the filter settled. */
    double gainDb (double hz, double amplitude = 0.05, int blocks = 240)
    {
        vcf.setActive (0);
        vcf.reset();
        vcf.setActive (1);
        double phase = 0.0, energy = 0.0;
        int n = 0;
        const double step = 2.0 * 3.141592653589793 * hz / sampleRate;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                audio[i] = (float) (amplitude * std::sin (phase));
                // The phase runs on across blocks, so the sine has no jump at block boundaries
                // that would add other frequencies.
                phase += step;
            }
            vcf.render();
            // Only the second half counts: with 240 blocks, 120 to 239. At least one block is
            // needed, or n stays 0.
            if (b >= blocks / 2)
                for (int i = 0; i < kBlock; ++i)
                {
                    energy += (double) out->data[i] * out->data[i];
                    ++n;
                }
        }
        const double rms = std::sqrt (energy / n);
        // A sine's RMS is its amplitude over the square root of 2, about 0.0354 for 0.05, so an
        // unchanged level reads 0 dB. The floor keeps silence at -240 dB instead of minus
        // infinity.
        return 20.0 * std::log10 (std::max (rms / (amplitude / std::sqrt (2.0)), 1e-12));
    }

    /** Frequency (scanned on a log grid between lo and hi) where the gain is highest. */
    double peakFrequency (double lo, double hi, double& peakDb, int steps = 40)
    {
        double best = lo;
        peakDb = -1e9;
        for (int k = 0; k <= steps; ++k)
        {
            // Equal ratios between points: from 800 to 1200 Hz in 24 steps, k = 12 gives about 980
            // Hz. steps must be at least 1.
            const double f = lo * std::pow (hi / lo, (double) k / steps);
            const double g = gainDb (f);
            if (g > peakDb)
            {
                peakDb = g;
                best = f;
            }
        }
        return best;
    }

    /** Lowest frequency above `from` whose gain has fallen `dropDb` below `referenceDb`. */
    double frequencyBelow (double referenceDb, double dropDb, double from, double to)
    {
        double lo = from, hi = to;
        if (gainDb (hi) > referenceDb - dropDb)
            return hi;
        // Bisects on the geometric mean, halving the interval in octaves each time. The answer is
        // the lowest crossing only if the gain crosses the limit once between from and to.
        for (int k = 0; k < 18; ++k)
        {
            const double mid = std::sqrt (lo * hi);
            if (gainDb (mid) > referenceDb - dropDb)
                lo = mid;
            else
                hi = mid;
        }
        return std::sqrt (lo * hi);
    }
};
