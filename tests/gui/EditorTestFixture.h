#pragma once

// A processor and the editor a host would open for it, with the state's extra values at hand.
#include "EditorHarness.h"
#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "gui/PluginEditor.h"

#include <memory>

namespace EditorTest
{
class EditorFixture : public ::testing::Test
{
protected:
    // Every test starts from an instance whose state holds the design size, whatever an
    // earlier test left in the Default preset.
    EditorFixture()
    {
        setExtra (names::editorWidthKey, 1033);
        setExtra (names::editorHeightKey, 654);
    }

    std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();

    std::unique_ptr<PluginEditor> openEditor() { return std::make_unique<PluginEditor> (*processor); }

    void setExtra (const juce::String& key, const juce::var& value)
    {
        processor->setStateProperty (value, key, names::extraChildType);
    }

    juce::var extra (const juce::String& key) const
    {
        return processor->getStateValue (key, names::extraChildType);
    }

    // An EXTRA entry as the saved state (what a host stores) holds it; empty when absent.
    juce::String savedExtra (const juce::String& key)
    {
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
        if (xml == nullptr)
            return {};
        for (auto* child : xml->getChildWithTagNameIterator (names::extraChildType))
            if (child->getStringAttribute ("id") == key)
                return child->getStringAttribute ("value");
        return {};
    }

    float parameterPlain (const juce::String& id) const
    {
        return processor->getValueTreeState().getRawParameterValue (id)->load();
    }

    void setParameterPlain (const juce::String& id, float value)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
};
} // namespace EditorTest
