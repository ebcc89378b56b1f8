/*
 * Joins a parameter tree, its undo manager and a PluginState in one processor, so that a state can
 * be saved and loaded without the plug-in. A test changes parameters with setValue, takes a blob
 * with saved or the host call getStateInformation, feeds one back through setStateInformation and
 * reads the result with value. Both values are in plain units, not in the host's 0 to 1.
 */
#pragma once

#include "core/SilentTestProcessor.h"
#include "core/PluginState.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A small processor whose parameter tree has the shape of the plug-in's (type "KOLVO", float,
// switch and modulation-amount parameters), so the state code is tested on its own.
class StateTestProcessor : public SilentTestProcessor
{
public:
    StateTestProcessor()
        : SilentTestProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          tree (*this, &undoManager, "KOLVO", createLayout()),
          state (tree, undoManager)
    {
    }

    // Static because the constructor calls it while the members are still being initialised.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bd_klv_bypass_b", 1 }, "Bypass", false));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "bd_klv_vcf1freq_s", 1 }, "VCF1 Freq",
                                                                 juce::NormalisableRange<float> (1.0f, 20000.0f, 0.01f, 0.28f), 1000.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "bd_klv_output_s", 1 }, "VCA OUT",
                                                                 juce::NormalisableRange<float> (-12.0f, 12.0f, 0.01f), 0.0f));
        // The final true makes the skew symmetric about the centre, so 0 sits at normalised 0.5.
        // With the exponent 0.5, a plain 250 lies a quarter of the way from the centre to the end
        // and becomes 0.75.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "klv_amt_LFO1__VCO1_Tune", 1 }, "LFO1->VCO1 Tune Amt",
                                                                 juce::NormalisableRange<float> (-1000.0f, 1000.0f, 1.0f, 0.5f, true), 0.0f));
        return layout;
    }

    // The id must be one from createLayout, since the returned pointer is dereferenced unchecked.
    float value (const juce::String& id) const { return tree.getRawParameterValue (id)->load(); }

    // The host interface takes normalised values, so the plain one is converted first. The id must
    // exist here too.
    void setValue (const juce::String& id, float plain)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    juce::MemoryBlock saved() const
    {
        juce::MemoryBlock block;
        state.save (block);
        return block;
    }

    const juce::String getName() const override { return "StateTest"; }
    void getStateInformation (juce::MemoryBlock& dest) override { state.save (dest); }
    // Null data and sizes of zero or less leave the state untouched. The test comes before the
    // cast, which would turn a negative size into a huge one.
    void setStateInformation (const void* data, int size) override
    {
        if (data != nullptr && size > 0)
            state.load (data, (size_t) size);
    }

    // The declaration order matters: the tree takes the undo manager's address and the state takes
    // both, so each must be built before its users and destroyed after them.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState tree;
    PluginState state;
};
