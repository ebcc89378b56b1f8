#pragma once

#include "engine/SharedLookupTables.h"
#include "engine/vco-vcf/VcoModule.h"

#include <vector>

// An oscillator patched directly, as the engine would with its own module set: outputs taken,
// the voice's default settings, switched on; renders into vectors per output.
struct PatchedVco
{
    SharedLookupTables tables;
    VcoModule vco;
    float sampleRate;

    explicit PatchedVco (float fs = 44100.0f, const LookupTable* sine = nullptr) : sampleRate (fs)
    {
        vco.prepare (fs, 1, sine != nullptr ? sine : SharedLookupTables::getTable (0));
        vco.setDrift (0.0f, 0.0f);   // no pitch drift, corner exactly at half the cycle
        vco.configure (1, 1, 0, 1, 1, 0, 0, 0, 0);
        vco.setWaveLevel (1.0f, 0);
        for (int o : { 1, 2, 3, 4, 11 })
            vco.setWaveLevel (1.0f, o);
        vco.setWidth (0.5f, 0, 0);
    }

    const OutputPort* take (int output) { return vco.getOutput (output); }

    /** Renders `blocks` blocks and appends each requested output's samples. */
    void render (int blocks, const std::vector<const OutputPort*>& outs, std::vector<std::vector<float>>& into)
    {
        into.resize (outs.size());
        for (int b = 0; b < blocks; ++b)
        {
            if (vco.isActive())
                vco.render();
            for (size_t k = 0; k < outs.size(); ++k)
                into[k].insert (into[k].end(), outs[k]->data, outs[k]->data + VcoModule::kBlockSize);
        }
    }

    std::vector<float> renderOne (const OutputPort* out, int blocks)
    {
        std::vector<std::vector<float>> v;
        render (blocks, { out }, v);
        return v[0];
    }

    /** The frequency the oscillator really runs at: whole ticks per cycle. */
    static double tickExactFrequency (double f, double fs)
    {
        const int stride = fs <= 44100.0 ? 512 : (fs <= 48000.0 ? 1024 : 2048);
        const double period = std::floor ((double) stride * fs / f + 0.5);
        return (double) stride * fs / period;
    }
};
