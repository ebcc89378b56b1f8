/*
 * Exercises the connection bookkeeping of the input modules without rendering audio. connect adds
 * a source under an id, setAmount and disconnect find entries by that id, and getOutput and
 * releaseOutput keep a count of the output's users. Each test builds its own modules, so the
 * static instance count is the state they share.
 */
#include "engine/AuxInputModules.h"
#include "engine/SmoothedInputModule.h"

#include <gtest/gtest.h>

#include <memory>

TEST (AuxInputModules, SeventeenConnectsFillOneInput)
{
    FiveInputModule m;
    OutputPort src;
    std::vector<int> results;
    for (int i = 0; i < 17; ++i)
        results.push_back (m.connect (2, &src, (uint32_t) (10 + i), 0, 0));
    // An input holds 15 connections: ids 10 to 24 are stored and return 0, while 25 and 26 are
    // refused with 1.
    EXPECT_EQ (std::vector<int> (results.begin(), results.begin() + 15), std::vector<int> (15, 0));
    EXPECT_EQ (results[15], 1);
    EXPECT_EQ (results[16], 1);
    EXPECT_EQ (m.connectionCount (2), 15);
}

TEST (AuxInputModules, StartInitialisedAndReadAsSilence)
{
    // Built with the voice and never prepared: every list empty, the output a block of zeros.
    auto m = std::make_unique<ThirteenInputModule>();
    for (int i = 0; i < ThirteenInputModule::kInputs; ++i)
    {
        ASSERT_EQ (m->connectionCount (i), 0);
        // Even an unconnected slot must point at a source.
        EXPECT_NE (m->input (i)->slots[0].source, nullptr);
    }
    auto* out = m->getOutput();
    ASSERT_NE (out->data, nullptr);
    for (int s = 0; s < auxinput::kBlockSize; ++s)
        EXPECT_EQ (out->data[s], 0.0f);
}

TEST (AuxInputModules, AmountsAndRemovalByKey)
{
    NineInputModule m;
    OutputPort src;
    m.connect (0, &src, 5, 0, 0);
    m.connect (0, &src, 6, 0, 0);
    m.connect (0, &src, 5, 0, 0);
    // The id comes before the input index here; connect and disconnect take the index first.
    m.setAmount (5, 0, 0.5f);
    EXPECT_EQ (m.input (0)->slots[0].targetAmount, 0.5f);
    EXPECT_EQ (m.input (0)->slots[1].targetAmount, 0.0f);
    // Removes both entries with id 5, and the remaining id 6 moves down into slot 0.
    m.disconnect (0, 5);
    EXPECT_EQ (m.connectionCount (0), 1);
    EXPECT_EQ (m.input (0)->slots[0].sourceId, 6u);
}

TEST (AuxInputModules, InputIndicesOutsideEitherBoundChangeNothing)
{
    // connect on a missing input stores nothing and returns its mode argument.
    TwoInputModule m;
    SmoothedInputModule smoothed;
    OutputPort src;
    // 2 is the first index past a two-input module, so it catches an off-by-one bound.
    for (int bad : { -1, 2, 1000 })
    {
        EXPECT_EQ (m.connect (bad, &src, 1, 0, 0), 0);
        EXPECT_EQ (m.connect (bad, &src, 1, 2, 0), 2);
        EXPECT_EQ (smoothed.connect (bad, &src, 1, 1, 0), 1);
        m.setAmount (1, bad, 1.0f);
        m.disconnect (bad, 1);
    }
    EXPECT_EQ (m.connectionCount (0) + m.connectionCount (1), 0);
    EXPECT_EQ (smoothed.connectionCount(), 0);
}

TEST (AuxInputModules, UseCountingSwitchesTheOutput)
{
    FiveInputModule five;
    TwoInputModule two;
    five.getOutput();
    five.getOutput();
    two.getOutput();
    two.getOutput();
    EXPECT_EQ (five.getUseCount(), 2);
    five.releaseOutput();
    two.releaseOutput();
    // Two uses minus one release leaves one, which keeps the output on.
    EXPECT_TRUE (five.isOutputOn());
    EXPECT_TRUE (two.isOutputOn());
    five.releaseOutput();
    two.releaseOutput();
    five.releaseOutput(); // never below zero
    EXPECT_EQ (five.getUseCount(), 0);
    EXPECT_FALSE (five.isOutputOn());
    EXPECT_FALSE (two.isOutputOn());
}

TEST (AuxInputModules, InstanceCountsFollowConstruction)
{
    // Compared relative to this value, so instances alive elsewhere do not matter.
    const int before = NineInputModule::instanceCount();
    {
        NineInputModule a, b, c;
        EXPECT_EQ (NineInputModule::instanceCount(), before + 3);
    }
    EXPECT_EQ (NineInputModule::instanceCount(), before);
}

TEST (AuxInputModules, SmoothedInputHoldsOneCountedConnection)
{
    SmoothedInputModule m;
    OutputPort src;
    EXPECT_EQ (m.connect (0, &src, 3, 0, 0), 0);
    EXPECT_EQ (m.connect (0, &src, 4, 0, 0), 1);
    EXPECT_EQ (m.connectionCount(), 1);
    // Input 1 does not exist, so this 0 is the mode argument handed back, not a stored connection;
    // the count reaching 0 after id 3 is removed confirms it.
    EXPECT_EQ (m.connect (1, &src, 4, 0, 0), 0);
    m.disconnect (0, 3);
    EXPECT_EQ (m.connectionCount(), 0);
}
