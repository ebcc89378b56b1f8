/*
 * Runs short scripts of writes on a KeyboardSignal and on a plain vector, and compares their bytes
 * after each step. The vector is always written in full, so it shows what the signal's block must
 * hold even where fill() may skip its write. The scripts put other writes between equal fills,
 * where a stale memory of the last value would show.
 */
#include "engine/KeyboardSignal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// A signal's fill may leave a block alone that already holds the value: every other write
// in between must make the next fill write again. Each case runs a list of writes on a signal
// and on a plain block, and compares the two (bit for bit) after every write.
namespace
{
    enum class Op { fill, setFirst, writeSamples, clear, allocate };

    struct Step
    {
        // The value is not used by clear and allocate; their entries carry 0 as a filler.
        Op op;
        float value;
    };

    struct SignalCase
    {
        const char* name;
        std::vector<Step> steps;
    };

    // GoogleTest finds this by the argument's namespace and prints the case name in place of raw
    // bytes.
    void PrintTo (const SignalCase& c, std::ostream* os) { *os << c.name; }

    constexpr int kBlock = 44;

    // Does one write to both sides. A new Op needs a branch here that leaves `plain` with the same
    // bytes and length as the signal's block.
    void apply (const Step& step, KeyboardSignal& signal, std::vector<float>& plain)
    {
        switch (step.op)
        {
            case Op::fill:
                signal.fill (step.value);
                plain.assign (plain.size(), step.value);
                break;
            case Op::setFirst:
                signal.setFirst (step.value);
                plain[0] = step.value;
                break;
            case Op::writeSamples: // a ramp from the value, as the smoothing writes its block
            {
                // Writing through this pointer goes past fill(), so the signal has to forget its
                // fill value when it hands the block out.
                float* out = signal.writeBlock();
                for (int i = 0; i < kBlock; ++i)
                    out[i] = plain[(size_t) i] = step.value + 0.01f * (float) i;
                break;
            }
            case Op::clear:
                signal.clear();
                plain.assign (plain.size(), 0.0f);
                break;
            case Op::allocate:
                // Allocating again must give a zeroed block, whatever was filled before.
                signal.allocate (kBlock, ports::polarityUnset);
                plain.assign (plain.size(), 0.0f);
                break;
        }
    }

    class KeyboardSignalFill : public ::testing::TestWithParam<SignalCase> {};
}

TEST_P (KeyboardSignalFill, BlockHoldsEveryWrite)
{
    KeyboardSignal signal;
    signal.allocate (kBlock, ports::polarityUnset);
    std::vector<float> plain ((size_t) kBlock, 0.0f);
    const auto& steps = GetParam().steps;
    for (size_t s = 0; s < steps.size(); ++s)
    {
        apply (steps[s], signal, plain);
        // Sizes must match first, since memcmp reads plain.size() floats from both blocks.
        ASSERT_EQ (signal.block.size(), plain.size());
        // Bytes are compared because 0.0f == -0.0f is true: a fill skipped on that test would pass
        // ==, but fails here in SignedZeros.
        EXPECT_EQ (0, std::memcmp (signal.block.data(), plain.data(), plain.size() * sizeof (float)))
            << "after step " << s;
        // Readers go through the port, so it must still point at the block after a new allocation.
        EXPECT_EQ (signal.port.data, signal.block.data());
    }
}

// In FillAfterClear the ramp starts at 0 and reaches 0.01 at the next sample, so looking at the
// first sample alone would not tell that the block needs clearing.
INSTANTIATE_TEST_SUITE_P (
    Writes, KeyboardSignalFill,
    ::testing::Values (
        SignalCase { "RepeatedFill", { { Op::fill, 0.5f }, { Op::fill, 0.5f }, { Op::fill, 0.25f }, { Op::fill, 0.5f } } },
        SignalCase { "FillAfterFirstSample", { { Op::fill, 0.5f }, { Op::setFirst, 1.0f }, { Op::fill, 0.5f } } },
        SignalCase { "FillAfterSamples", { { Op::fill, 0.5f }, { Op::writeSamples, 0.3f }, { Op::fill, 0.5f } } },
        SignalCase { "FillAfterClear", { { Op::fill, 0.0f }, { Op::setFirst, 1.0f }, { Op::clear, 0.0f },
                                         { Op::fill, 0.0f }, { Op::writeSamples, 0.0f }, { Op::clear, 0.0f } } },
        SignalCase { "SignedZeros", { { Op::fill, 0.0f }, { Op::fill, -0.0f }, { Op::fill, 0.0f } } },
        SignalCase { "GateOnOff", { { Op::fill, 1.0f }, { Op::fill, 1.0f }, { Op::clear, 0.0f }, { Op::fill, 1.0f } } },
        SignalCase { "FillAfterNewBlock", { { Op::fill, 0.75f }, { Op::allocate, 0.0f }, { Op::fill, 0.75f },
                                            { Op::allocate, 0.0f }, { Op::fill, 0.0f } } }),
    [] (const ::testing::TestParamInfo<SignalCase>& param) { return std::string (param.param.name); });
