/*
 * Saves and restores whole processor instances and checks that nothing is lost or half applied.
 * The tests take a state as bytes from getStateInformation and feed bytes back through
 * setStateInformation, so comparing two memory blocks compares everything the state holds at once.
 * A few direct reads of properties, parameters and routing flags cover what byte equality alone
 * would not show.
 */
#include "core/PluginProcessor.h"
#include "core/NameTables.h"
#include "core/StateBinary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
struct ProcessorState : ::testing::Test
{
    // A fixture member, so JUCE is up before a test body constructs its processors and goes down
    // only after those locals are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
};

juce::File defaultPresetFile()
{
    return juce::File (juce::String (std::getenv ("HOME")))
        .getChildFile ("Documents/Brisel Devices/KOLVO/Presets/Default.KLVPreset");
}
} // namespace

TEST_F (ProcessorState, NewInstanceStartsFromTheDefaultPreset)
{
    PluginProcessor processor;

    // The test never writes this file itself: it has to exist by the time the constructor returns.
    ASSERT_TRUE (defaultPresetFile().existsAsFile());
    EXPECT_EQ (processor.getStateValue (names::presetNameKey, names::extraChildType).toString(), "Default");
    EXPECT_EQ ((double) processor.getStateValue (names::editorWidthKey, names::extraChildType), 1033.0);
    EXPECT_EQ ((double) processor.getStateValue (names::editorHeightKey, names::extraChildType), 654.0);
    // Loading the starting state must leave no undo step, or the first undo would take away the
    // preset.
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // The file holds the state the instance now has.
    juce::MemoryBlock fileBytes, state;
    defaultPresetFile().loadFileAsData (fileBytes);
    processor.getStateInformation (state);
    EXPECT_EQ (fileBytes, state);
}

TEST_F (ProcessorState, StateHoldsEveryParameterAndRoundTripsExactly)
{
    PluginProcessor source;
    juce::Random random (5);
    for (auto* p : source.getParameters())
        p->setValueNotifyingHost (random.nextFloat());
    source.setModConnection ("LFO1", "VCO1 Tune", true);
    source.setLastModSource ("LFO1");
    // This property and the last modulation source have no check of their own; for them the test
    // relies on the byte comparison of the two states.
    source.setStateProperty (2, names::vcoVariantKey, names::extraChildType);

    juce::MemoryBlock first;
    source.getStateInformation (first);

    const auto xml = statebinary::parseStateXml (first.getData(), first.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KOLVO");
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        EXPECT_TRUE (source.getValueTreeState().getParameter (child->getStringAttribute ("id")) != nullptr);
    }
    // 263 in all. The lookup in the loop catches an unknown id, the total a missing or surplus
    // entry.
    EXPECT_EQ (params, 96 + 167);

    PluginProcessor target;
    target.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    target.getStateInformation (second);
    EXPECT_EQ (first, second);

    // Compares the live values without tolerance, so a float rounded on its way through the state
    // fails here.
    for (const auto& id : source.parameterIDs)
        EXPECT_EQ (target.getValueTreeState().getRawParameterValue (id)->load(),
                   source.getValueTreeState().getRawParameterValue (id)->load()) << id;

    EXPECT_TRUE (target.isModConnected ("LFO1", "VCO1 Tune"));
    EXPECT_EQ (target.getConnectedModTargets ("LFO1"), juce::StringArray ("VCO1 Tune"));
    // One target is connected and 24 are not, so the two lists together hold 25.
    EXPECT_EQ (target.getUnconnectedModTargets ("LFO1").size(), 24);
}

TEST_F (ProcessorState, StateLoadMarksRoutingDirtyAndTheNextBlockClearsIt)
{
    PluginProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    EXPECT_TRUE (processor.routingDirty.load());
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.routingDirty.load());

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Even a state identical to the current one has to raise the flag again.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (processor.routingDirty.load());

    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.routingDirty.load());
}

TEST_F (ProcessorState, BadStatesLeaveTheInstanceAsItWas)
{
    PluginProcessor processor;
    processor.getParameters()[10]->setValueNotifyingHost (0.3f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    juce::MemoryBlock random (4096);
    juce::Random r (11);
    r.fillBitsRandomly (random.getData(), random.getSize());

    // No bytes, noise from a fixed seed, and a valid state cut to half and to nine bytes: a good
    // beginning must not be enough for a partial load.
    const juce::MemoryBlock bad[] = {
        {}, random, juce::MemoryBlock (before.getData(), before.getSize() / 2),
        juce::MemoryBlock (before.getData(), 9),
    };

    for (const auto& b : bad)
    {
        processor.setStateInformation (b.getData(), (int) b.getSize());
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_EQ (after, before);
    }

    // Null data with a positive size, then good data with a negative one: these calls only have to
    // return.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (before.getData(), -5);
}
