/*
 * Checks the context that tells its clients about rate changes and handles messages, and the small
 * classes built on it: sample frames, the effect mix and the one-pole filters. RecordingClient
 * writes each notice into a shared list, so order and content can be compared at once, and
 * messages are checked by capturing stderr around the call. Each test owns its context, so
 * switching off warnings or errors in one does not reach another.
 */
#include "dsp/DspContext.h"

#include <gtest/gtest.h>

namespace
{
    struct RecordingClient : stk::DSPClient
    {
        RecordingClient (DSPContext* ctx, std::vector<std::string>& journal, std::string clientName)
            : stk::DSPClient (ctx), log (&journal), name (std::move (clientName)) {}

        void sampleRateChanged (double newRate, double oldRate) override
        {
            // An entry reads name, new rate, old rate, as in "a 48000 44100"; fractions are cut
            // off.
            log->push_back (name + " " + std::to_string ((int) newRate) + " " + std::to_string ((int) oldRate));
        }

        // Points at the test's own list, which is declared before the clients and so outlives
        // them.
        std::vector<std::string>* log;
        std::string name;
    };

    struct Mix : stk::Effect
    {
        using stk::Effect::Effect;
        void clear() override {}
    };
}

TEST (DSPContext, NotifiesRegisteredClientsOfRealRateChangesInOrder)
{
    DSPContext context;
    std::vector<std::string> log;
    RecordingClient a (&context, log, "a"), b (&context, log, "b"), c (&context, log, "c");

    context.addClient (&a);
    context.addClient (&b);
    // Adding a client twice must count once, or a would be told twice below.
    context.addClient (&a);
    context.addClient (&c);
    EXPECT_EQ (context.numClients(), 3u);

    // 44100 is the rate already set and the others are no usable rates; none may change the
    // context or reach a client.
    for (double ignored : { 44100.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
        context.setSampleRate (ignored);
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (context.sampleRate, 44100.0);

    // The second removal finds nothing and must leave a and c in their places.
    context.removeClient (&b);
    context.removeClient (&b);
    context.setSampleRate (48000.0);
    EXPECT_EQ (log, (std::vector<std::string> { "a 48000 44100", "c 48000 44100" }));
}

TEST (DSPContext, MessagesByType)
{
    DSPContext context;

    testing::internal::CaptureStderr();
    context.handleError ("dropped", 2);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    context.handleError ("a warning", 1);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "\na warning\n\n");

    context.showWarnings = false;
    testing::internal::CaptureStderr();
    context.handleError ("a quiet warning", 0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    // Type 5 must still be thrown with printing off; the flag silences the text, not the
    // exception.
    context.printErrors = false;
    testing::internal::CaptureStderr();
    try
    {
        context.handleError ("an error", 5);
        ADD_FAILURE() << "errors are thrown";
    }
    catch (stk::StkError& e)
    {
        EXPECT_EQ (e.getType(), 5);
        EXPECT_EQ (e.getMessage(), "an error");
    }
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

TEST (StkFrames, ShrinkingKeepsTheAllocationAndGrowingReplacesIt)
{
    stk::StkFrames frames (8, 2);
    EXPECT_EQ (frames.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ (frames[i], 0.0);

    // A marker at the last index that is still inside after shrinking to 2 × 2.
    frames[3] = 7.0;
    const double* before = frames.getData();
    frames.resize (2, 2);
    EXPECT_EQ (frames.getData(), before);
    EXPECT_EQ (frames.size(), 4u);
    EXPECT_EQ (frames.capacity(), 16u);
    EXPECT_EQ (frames[3], 7.0);

    // 5 elements fit into the 16 allocated, so index 5 can still be read and shows its old 0.
    frames.resize (5, 1, 0.5);
    EXPECT_EQ (frames.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (frames[i], 0.5);
    EXPECT_EQ (frames[5], 0.0) << "only size elements are filled";

    // 10 × 2 = 20 exceeds the capacity of 16, so this one must allocate.
    frames.resize (10, 2, 1.0);
    EXPECT_EQ (frames.capacity(), 20u);
}

TEST (StkEffect, MixIsClampedWithAWarning)
{
    DSPContext context;
    Mix mix (&context);

    testing::internal::CaptureStderr();
    mix.setEffectMix (-0.5);
    EXPECT_EQ (mix.getEffectMix(), 0.0);
    mix.setEffectMix (1.5);
    EXPECT_EQ (mix.getEffectMix(), 1.0);
    // The mix stands at 1 here, so 0 is the answer to NaN and not a leftover.
    mix.setEffectMix (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (mix.getEffectMix(), 0.0);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE (warnings.find ("less than zero"), std::string::npos);
    EXPECT_NE (warnings.find ("greater than 1.0"), std::string::npos);

    testing::internal::CaptureStderr();
    mix.setEffectMix (1.0);
    EXPECT_EQ (mix.getEffectMix(), 1.0);
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
}

TEST (OnePole, StepsTowardTheInputAtTheCornerRate)
{
    DSPContext context;
    OnePoleLP lowpass (&context);
    lowpass.setCutoff (100.0, 44100.0);
    EXPECT_FLOAT_EQ (lowpass.a, (float) std::exp (-2.0 * 3.141592653589793 * 100.0 / 44100.0));

    // One time constant (rate / 2π fc samples) closes 1 - 1/e of the gap.
    const int tau = (int) std::lround (44100.0 / (2.0 * 3.141592653589793 * 100.0));
    // tau is 70.19 rounded to 70, after which y should be near 0.632.
    for (int i = 0; i < tau; ++i)
        lowpass.step (1.0);
    EXPECT_NEAR (lowpass.y, 1.0 - std::exp (-1.0), 0.01);

    OnePoleHP highpass (&context);
    highpass.setCutoff (100.0, 44100.0);
    float out = 0.0f;
    // stepState returns the state, which closes in on the input; input minus state is the
    // high-passed signal, and it must vanish for a constant.
    for (int i = 0; i < 44100; ++i)
        out = 1.0f - highpass.stepState (1.0);
    EXPECT_NEAR (out, 0.0f, 1e-5f);
}
