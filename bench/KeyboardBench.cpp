/*
 * Sets up one keyboard outside the timing, then averages 200000 rounds of controller change,
 * arpeggiator tick and event clearing, with a note event in every fiftieth.
 */
#include "BenchRegistry.h"
#include "engine/KeyboardModule.h"
#include "engine/ports/SoundLimits.h"

#include <cstdio>

// The keyboard's per-block work: note events, the arpeggiator tick, controllers and glide.
KOLVO_BENCH (benchKeyboardBlock, "keyboard: one engine block, 16 voices gliding, arpeggiator on")
{
    KeyboardModule kb;
    kb.prepare (44100.0f, 44, {});
    for (int v = 0; v < soundlimits::kVoices; ++v)
        kb.addVoice (v);
    kb.setNoteRange (12, 127, -1);
    kb.setVoiceMode (1, 1);
    kb.setArpFreeRun (1);
    kb.setGlide (-1, 500.0f, 1, 0, 0);
    kb.getOutput (12, 0, 0);
    kb.getOutput (11, 0, 0);
    kb.setArpRequested (1);
    kb.setArpConfig (2, 3, 0);
    kb.setArpTiming (12.0, 1.0, 120.0, 0, 0.0f, 1.0f, 1);

    constexpr int kBlocks = 200000;
    const double s = bench::secondsFor ([&] {
        for (int b = 0; b < kBlocks; ++b)
        {
            // Block 0 sends note 48 with 0 in the second field, blocks 50 and 100 send 49 and 50
            // with 1, block 150 sends 51 with 0; block 1200 is back at 48.
            if (b % 50 == 0)
                kb.handleNoteEvent ({ 48 + (b / 50) % 24, (b / 50) % 3 != 0 ? 1 : 0, 100, 0 });
            kb.setPitchBend ((b % 400) < 200 ? 0.5f : -0.5f, -1);
            kb.tickArpeggiator();
            kb.clearVoiceEvents();
        }
    });
    // A block of 44 samples lasts about 997.7 us, so 1000 ns per block would print as 0.1002%.
    std::printf ("%.1f ns per block (%.4f%% of a 44-sample block at 44.1 kHz)\n",
                 s * 1.0e9 / kBlocks, 100.0 * (s / kBlocks) / (44.0 / 44100.0));
}
