#pragma once

#include "gui/panels/ModMatrixComponent.h"
#include "gui/panels/PanelTestSupport.h"

#include "core/ModRoutingTable.h"
#include "core/PluginProcessor.h"

#include <memory>

namespace paneltest
{
/** A real processor with the matrix editor at a size the main panel could give it. */
struct MatrixTest : GuiTest
{
    static constexpr int width = 1000, height = 600;

    void SetUp() override
    {
        GuiTest::SetUp();
        processor = std::make_unique<PluginProcessor>();
    }

    void TearDown() override
    {
        matrix.reset();
        processor.reset();
    }

    void open()
    {
        matrix = std::make_unique<ModMatrixComponent> (*processor);
        matrix->setSize (width, height);
    }

    MultiSelectDropdown& sources() { return matrix->getSourcesDropdown(); }
    MultiSelectDropdown& targets() { return matrix->getTargetsDropdown(); }

    /** Picks a source as the user does: its row in the Sources list. */
    void pickSource (const juce::String& source) { sources().toggleItem (source); }

    /** Ticks or unticks a destination as the user does: its row in the Targets list. */
    void toggleTarget (const juce::String& destination) { targets().toggleItem (destination); }

    MultiSelectDropdown::Row* targetRow (const juce::String& destination)
    {
        for (int i = 0; i < targets().getNumRows(); ++i)
            if (targets().getRow (i)->identifier == destination)
                return targets().getRow (i);
        return nullptr;
    }

    float amount (const juce::String& source, const juce::String& destination)
    {
        return processor->getValueTreeState().getRawParameterValue (makeModAmountParamID (source, destination))->load();
    }

    juce::StringArray tagNames (bool sourceTags)
    {
        juce::StringArray names;
        const int n = sourceTags ? matrix->getNumSourceTags() : matrix->getNumTargetTags();
        for (int i = 0; i < n; ++i)
            names.add ((sourceTags ? matrix->getSourceTag (i) : matrix->getTargetTag (i))->getButtonText());
        return names;
    }

    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<ModMatrixComponent> matrix;
};
} // namespace paneltest
