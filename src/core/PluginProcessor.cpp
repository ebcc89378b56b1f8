/*
 * Sets up and tears down the plug-in instance and answers the host's questions about it.
 * Construction runs from the parameter tree through the engine and the listeners to the Default
 * preset, and the later steps rely on the earlier ones. Parameter changes made after that reach
 * the sound through parameterChanged and the next audio block.
 */
#include "core/PluginProcessor.h"

#include "core/NameTables.h"
#include "core/ParameterIDs.h"
#include "core/ParameterLayout.h"
#include "engine/SynthEngine.h"
#include "gui/PluginEditor.h"

#include <cmath>

// Members are built in the order the class declares them, not the order written here. undoManager,
// parameterIDs and paramValues must stay declared above valueTreeState, whose construction
// receives the undo manager and this processor.
PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, &undoManager, juce::Identifier (names::stateTypeName), createParameterLayout (*this))
{
    // The layout read its defaults from paramValues, which the member initialisers wrote first.
    for (auto& flag : paramEnabled)
        flag.store (true);

    // The engine must start at the same tempo as tempoBpm: followHostTransport passes a tempo on
    // only when it differs, so a host at 120 would otherwise go unheard.
    tempoBpm = 120.0;
    engineHost.initialise (processSpec.sampleRate);
    engineHost.getEngine().setTempo (tempoBpm);

    semitoneFactor = std::pow (2.0, 1.0 / 12.0);
    vcf2FollowState = 0;

    // Must come before the AAX test below, which reads wrapperTypeName.
    updateWrapperInfo();

    // Listening starts before the preset loads, so that the values it changes are reported to
    // parameterChanged.
    for (const auto& id : parameterIDs)
        if (valueTreeState.getParameter (id) != nullptr)
            valueTreeState.addParameterListener (id, this);

    // Every instance starts from the Default preset (under AAX the editor loads it).
    if (! wrapperTypeName.equalsIgnoreCase ("AAX"))
    {
        defaultPresetLoader.setValueTreeState (&valueTreeState);
        defaultPresetLoader.setUndoManager (&undoManager);
        defaultPresetLoader.loadDefaultPreset (*this);
    }

    setProcessingPrecision (doublePrecision);
}

PluginProcessor::~PluginProcessor()
{
    // Runs in the body, while the other members still exist.
    engineHost.destroyModules();
}

void PluginProcessor::updateWrapperInfo()
{
    wrapperTypeName = getWrapperTypeDescription (wrapperType);
    osName = juce::SystemStats::getOperatingSystemName();
}

//==============================================================================
const juce::String PluginProcessor::getName() const               { return names::productName; }
bool PluginProcessor::supportsDoublePrecisionProcessing() const    { return true; }
double PluginProcessor::getTailLengthSeconds() const               { return 0.0; }
bool PluginProcessor::acceptsMidi() const                          { return true; }
bool PluginProcessor::producesMidi() const                         { return false; }
bool PluginProcessor::isMidiEffect() const                         { return false; }
int PluginProcessor::getNumPrograms()                              { return 1; }
int PluginProcessor::getCurrentProgram()                           { return 0; }
void PluginProcessor::setCurrentProgram (int)                      {}
const juce::String PluginProcessor::getProgramName (int)           { return {}; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}

// The host's own bypass drives the Bypass parameter.
juce::AudioProcessorParameter* PluginProcessor::getBypassParameter() const
{
    // Given this parameter, JUCE's wrappers keep calling processBlock, so its Bypass branch can go
    // on following the MIDI.
    return valueTreeState.getParameter (ParamIDs::bypass);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    // A disabled output matches neither set and is refused. renderBlock passes the engine a null
    // right channel for mono.
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

//==============================================================================
juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // The caller owns the editor, which refers back to this processor and so must be deleted
    // first.
    return new PluginEditor (*this);
}

bool PluginProcessor::hasEditor() const { return true; }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
