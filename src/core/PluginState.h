#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The instance's whole state is the parameter tree's ValueTree "KOLVO": one PARAM child per
// parameter (kept by the framework), EXTRA children holding the non-parameter values (preset
// name, editor size, modified mark, section variants, version) and one MODMATRIX child with
// the modulation connections. PluginState reads and writes it; the processor forwards its
// state operations here.
namespace statenames
{
inline const juce::Identifier paramChildType { "PARAM" };
inline const juce::Identifier extraTypeId { "EXTRA" };
inline const juce::Identifier modMatrixType { "MODMATRIX" };
inline const juce::Identifier sourceChildType { "SRC" };
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" };
inline const juce::Identifier lastSourceProperty { "lastSource" };
inline const juce::Identifier sourceProperty { "src" };
inline const char* const connectionPrefix = "con_";
} // namespace statenames

/** A modulation name made safe for an identifier: every character that is not a letter or
    digit becomes '_', and runs of '_' collapse into one. */
juce::String sanitiseModName (const juce::String& name);

class PluginState
{
public:
    PluginState (juce::AudioProcessorValueTreeState& parameterTree, juce::UndoManager& undoManager);

    //==========================================================================================
    /** The state in its binary form: pending parameter values flushed, the tree copied under
        the parameter tree's lock, written as binary XML (destData's old content replaced). */
    void save (juce::MemoryBlock& destData) const;

    /** Replaces the state with the one in the bytes and clears the undo history. Bytes that
        are not a state of this type (any root other than the tree's type, ignoring case)
        change nothing. Parameter values that are not finite numbers load as the parameter's
        default, values outside a range are limited to it, and parameters the state lacks
        load their defaults. Returns true when the state was replaced. */
    bool load (const void* data, size_t sizeInBytes);

    //==========================================================================================
    /** Sets "value" of every child of childType whose "id" is key (both ignoring case), or
        appends one such child; through the undo manager. */
    void setStateProperty (const juce::var& value, const juce::String& key, const juce::String& childType);

    /** "value" of the first child of childType whose "id" is key, or "INVALID". */
    juce::var getStateValue (const juce::String& key, const juce::String& childType) const;

    //==========================================================================================
    juce::ValueTree getModMatrixState() const;
    juce::ValueTree getOrCreateModMatrixState();

    juce::String getLastModSource() const;
    void setLastModSource (const juce::String& source);

    void setModConnection (const juce::String& source, const juce::String& destination, bool connected);
    bool isModConnected (const juce::String& source, const juce::String& destination) const;

    /** The raw value of the parameter with this id, 0 when there is none. */
    float getRawParameterValue (const juce::String& parameterID) const;

    juce::ValueTree& root() const { return parameterTree.state; }

private:
    juce::ValueTree findSourceChild (const juce::String& source) const;
    void completeParameters (juce::ValueTree& newState) const;
    static void removeNonFiniteExtras (juce::ValueTree& newState);

    juce::AudioProcessorValueTreeState& parameterTree;
    juce::UndoManager& undoManager;
};
