/*
 * Checks the translation of the engine's flat port ids into a module, an instance of it and a
 * local port number. Inputs and outputs are numbered separately: id 0 is local 7 as an input but
 * local 0 as an output of the same oscillator. Each list of cases runs through one parameterized
 * test, and ids that belong to no module must give Module::none. The last test feeds translated
 * inputs to takesAmount, so it depends on the same mapping.
 */
#include "engine/VoicePortMap.h"

#include <gtest/gtest.h>

using voiceports::Module;

// One id with its expected translation. For Module::none the last two fields are fillers and are
// not compared.
struct MapCase
{
    int id;
    Module module;
    int instance;
    int local;
};

// Inputs need a suite of their own, because a value list runs through every test of the suite it
// is attached to.
class VoiceInputMap : public ::testing::TestWithParam<MapCase> {};

TEST_P (VoiceInputMap, Translates)
{
    const auto& c = GetParam();
    const auto t = voiceports::input (engineids::PortId { c.id });
    EXPECT_EQ (t.module, c.module);
    if (c.module != Module::none)
    {
        EXPECT_EQ (t.instance, c.instance);
        EXPECT_EQ (t.local, c.local);
    }
}

// The distance from a module's first id gives the instance, but the remainder is not the local
// number. Gains fit groups of three from 80: 84 is 4 further on, so stage 1 with remainder 1,
// which is local 2, while 100 gives stage 6 with remainder 2, which is local 1. Envelopes fit
// groups of twelve from 217: 241 is 24 further on, so envelope 2, and 253 is 36 further on, past
// the last. The oscillators differ among themselves: id 1 is local 8, but its counterparts 12 and
// 22 are local 9.
INSTANTIATE_TEST_SUITE_P (Ids, VoiceInputMap,
                          ::testing::Values (MapCase { 0, Module::vco, 0, 7 }, MapCase { 1, Module::vco, 0, 8 },
                                             MapCase { 3, Module::vco, 0, 15 }, MapCase { 10, Module::vco, 0, 13 },
                                             MapCase { 11, Module::vco, 1, 7 }, MapCase { 12, Module::vco, 1, 9 },
                                             MapCase { 17, Module::vco, 1, 6 }, MapCase { 21, Module::vco, 2, 7 },
                                             MapCase { 22, Module::vco, 2, 9 }, MapCase { 30, Module::vco, 2, 13 },
                                             MapCase { 31, Module::none, 0, 0 }, MapCase { 79, Module::none, 0, 0 },
                                             MapCase { 80, Module::gain, 0, 0 }, MapCase { 81, Module::gain, 0, 2 },
                                             MapCase { 84, Module::gain, 1, 2 }, MapCase { 100, Module::gain, 6, 1 },
                                             MapCase { 103, Module::fiveInput, 0, 1 }, MapCase { 106, Module::none, 0, 0 },
                                             MapCase { 131, Module::vca, 0, 0 }, MapCase { 137, Module::vca, 0, 3 },
                                             MapCase { 139, Module::vca, 1, 4 }, MapCase { 144, Module::vca, 1, 3 },
                                             MapCase { 145, Module::none, 0, 0 }, MapCase { 181, Module::nineInput, 0, 4 },
                                             MapCase { 203, Module::thirteenInput, 0, 6 }, MapCase { 217, Module::envelope, 0, 21 },
                                             MapCase { 218, Module::envelope, 0, 20 }, MapCase { 228, Module::envelope, 0, 19 },
                                             MapCase { 241, Module::envelope, 2, 21 }, MapCase { 253, Module::none, 0, 0 },
                                             MapCase { 295, Module::lfo, 0, 4 }, MapCase { 296, Module::lfo, 0, 3 },
                                             MapCase { 300, Module::lfo, 1, 4 }, MapCase { 302, Module::none, 0, 0 },
                                             MapCase { 325, Module::smoothedInput, 0, 0 }, MapCase { 326, Module::none, 0, 0 },
                                             MapCase { 328, Module::vcf, 0, 1 }, MapCase { 333, Module::vcf, 1, 2 },
                                             MapCase { 336, Module::none, 0, 0 }, MapCase { 358, Module::twoInput, 0, 1 },
                                             MapCase { 359, Module::none, 0, 0 }, MapCase { 361, Module::none, 0, 0 },
                                             MapCase { -1, Module::none, 0, 0 }));

class VoiceOutputMap : public ::testing::TestWithParam<MapCase> {};

TEST_P (VoiceOutputMap, Translates)
{
    const auto& c = GetParam();
    const auto t = voiceports::output (engineids::OutputId { c.id });
    EXPECT_EQ (t.module, c.module);
    if (c.module != Module::none)
    {
        EXPECT_EQ (t.instance, c.instance);
        EXPECT_EQ (t.local, c.local);
    }
}

// Oscillators have six outputs each, so 12 starts the third and 18 is past the end. Envelope
// outputs fit groups of four from 65, with locals starting at 24: 70 is 5 further on, so envelope
// 1, local 25. The LFO ids 128 and 129 are crossed, leading to locals 10 and 9.
INSTANTIATE_TEST_SUITE_P (Ids, VoiceOutputMap,
                          ::testing::Values (MapCase { 0, Module::vco, 0, 0 }, MapCase { 5, Module::vco, 0, 5 },
                                             MapCase { 6, Module::vco, 1, 0 }, MapCase { 12, Module::vco, 2, 0 },
                                             MapCase { 18, Module::none, 0, 0 }, MapCase { 36, Module::none, 0, 0 },
                                             MapCase { 42, Module::gain, 0, 0 }, MapCase { 48, Module::gain, 6, 0 },
                                             MapCase { 49, Module::fiveInput, 0, 0 }, MapCase { 56, Module::vca, 1, 0 },
                                             MapCase { 57, Module::none, 0, 0 }, MapCase { 65, Module::envelope, 0, 24 },
                                             MapCase { 70, Module::envelope, 1, 25 }, MapCase { 76, Module::envelope, 2, 27 },
                                             MapCase { 100, Module::none, 0, 0 }, MapCase { 125, Module::lfo, 0, 5 },
                                             MapCase { 128, Module::lfo, 0, 10 }, MapCase { 129, Module::lfo, 0, 9 },
                                             MapCase { 130, Module::lfo, 1, 5 }, MapCase { 140, Module::none, 0, 0 },
                                             MapCase { 153, Module::smoothedInput, 0, 0 }, MapCase { 157, Module::vcf, 1, 0 },
                                             MapCase { 165, Module::twoInput, 0, 0 }, MapCase { 166, Module::none, 0, 0 },
                                             MapCase { 167, Module::none, 0, 0 }, MapCase { -3, Module::none, 0, 0 }));

TEST (VoicePortMap, GateAndSingleSourceInputsTakeNoAmount)
{
    // In the first envelope, 217 to 220 refuse an amount and 221 is the first id to take one. The
    // ids 229, 232, 241 and 244 check both ends of the same range 12 and 24 further on.
    for (int id : { 7, 8, 17, 18, 27, 28, 217, 218, 219, 220, 229, 232, 241, 244, 295, 296, 300, 301 })
        EXPECT_FALSE (voiceports::takesAmount (voiceports::input (engineids::PortId { id }))) << id;
    for (int id : { 0, 1, 11, 81, 137, 221, 228, 292, 329, 357 })
        EXPECT_TRUE (voiceports::takesAmount (voiceports::input (engineids::PortId { id }))) << id;
}
