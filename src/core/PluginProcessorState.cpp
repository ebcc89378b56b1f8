#include "core/PluginProcessor.h"

#include "core/NameTables.h"

// The state is the parameter tree as XML in JUCE's binary form.
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = valueTreeState.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// Data that is not a state of ours (empty, unreadable, another root type) changes nothing.
void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (names::stateTypeName))
        return;

    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
    undoManager.clearUndoHistory();
}
