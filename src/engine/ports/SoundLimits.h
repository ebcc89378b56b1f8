#pragma once

// The instrument's fixed sizes, shared by the DSP blocks, the engine and the processor.
namespace soundlimits
{
    /** The voices the engine plays. */
    constexpr int kVoices = 16;

    /** Samples in one engine block: every module renders this many at a time, whatever the
        host's block size. */
    constexpr int kEngineBlock = 44;
}
