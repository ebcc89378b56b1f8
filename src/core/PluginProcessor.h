#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "core/DefaultPresetLoader.h"
#include "core/ModRoutingPublisher.h"
#include "core/ModRoutingTable.h"
#include "core/PluginState.h"
#include "core/ParameterTable.h"
#include "core/ParameterDispatch.h"
#include "core/ParameterValueSlots.h"
#include "core/RateRangeFollower.h"
#include "engine/SynthEngine.h"
#include "dsp/DspChain.h"
#include "engine/ChangeFlags.h"
#include "engine/EngineHost.h"

#include <atomic>

// The plug-in instance. The editor and its panels reach the public members directly; they
// live here so that they keep their values while no editor exists.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::MultiTimer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    // Parameter tree listener: on whichever thread changed the value.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback (int timerID) override;

    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // Panic from the editor: every voice silent. Any thread; the audio thread takes the
    // request at the start of its next block, so a reset never lands inside one.
    void requestPanic() noexcept { panicRequested.store (true, std::memory_order_release); }
    bool isPanicPending() const noexcept { return panicRequested.load (std::memory_order_acquire); }

    // Fills wrapperTypeName and osName.
    void updateWrapperInfo();

    //==============================================================================
    // State tree accessors (message thread).
    void setStateProperty (const juce::var& value, const juce::String& key, const juce::String& childType);
    juce::var getStateValue (const juce::String& key, const juce::String& childType) const;
    juce::ValueTree getModMatrixState() const;
    juce::ValueTree getOrCreateModMatrixState();
    juce::String getLastModSource() const;
    void setLastModSource (const juce::String& source);
    void setModConnection (const juce::String& source, const juce::String& destination, bool connected);
    bool isModConnected (const juce::String& source, const juce::String& destination) const;
    juce::StringArray getConnectedModTargets (const juce::String& source) const;
    juce::StringArray getUnconnectedModTargets (const juce::String& source) const;
    juce::Array<ModTargetAmount> getConnectedModAmounts (const juce::String& source) const;
    juce::Array<ModTargetAmount> getUnconnectedModAmounts (const juce::String& source) const;
    float getModAmount (const juce::String& source, const juce::String& destination) const;

    // Writes the editor size into the Default preset(s) ("Set Default Size").
    void storeDefaultSize (float width, float height);

    // Modulation routes to the engine host. refreshModRouting runs at the start of every
    // audio block and pushes every route while routingDirty is set.
    void refreshModRouting() noexcept;
    void setModRoute (modrouting::SourceIndex sourceIndex, modrouting::DestinationIndex destinationIndex, float amount, int enabled) noexcept;
    void setModRouteAmount (modrouting::SourceIndex sourceIndex, modrouting::DestinationIndex destinationIndex, float amount) noexcept;

    // The editor's per-control mutes (Ctrl+Alt), by parameter ID in any letter case. Other
    // IDs are ignored and read as enabled.
    void setParameterEnabled (juce::String parameterID, bool enabled);
    bool isParameterEnabled (juce::String parameterID) const;

    // Message thread: an LFO rate's range with the skew for its BPM switch (see RateRangeFollower).
    void setRateParameterRange (const juce::String& parameterID, float plainValue, bool synced);
    static float rateSkewFor (bool synced) noexcept { return RateRangeFollower::rateSkewFor (synced); }

    // Timer 0 belongs to the preset manager, which starts and stops it through these. They
    // mirror its state in an atomic, because parameterChanged (also on the audio thread)
    // must not ask MultiTimer, which takes a lock.
    void startTimer (int timerID, int intervalInMilliseconds) noexcept;
    void stopTimer (int timerID) noexcept;

    /** A parameter's current plain value in the tree, limited to its range: what
        prepareToPlay sends for it. */
    static float limitedPlainValue (const juce::RangedAudioParameter& parameter);

    // Message thread: follows LFO rate skews now rather than at the follower's next tick.
    int updateRateRanges() { return rateRanges.update(); }

    //==============================================================================
    juce::String wrapperTypeName;
    juce::String osName;
    juce::String stateVersionText;
    DefaultPresetLoader defaultPresetLoader;
    std::atomic<bool> presetDirty { false };
    bool defaultSizeStored = false;
    juce::dsp::ProcessSpec processSpec { 44100.0, 512, 2 };
    juce::MemoryBlock stateSlotA, stateSlotB;
    juce::int32 stateSlotBActive = 0;
    std::atomic<bool> matrixViewShown { false };
    EngineHost engineHost;
    double tempoBpm = 120.0;
    std::atomic<juce::int32> vcf2FollowState { 0 };
    double semitoneFactor = 1.0;
    ParameterValueSlots paramValues;
    std::atomic<bool> presetModifiedMark { false };
    // Counts the states loaded (host, preset, A/B): the editor re-reads what it shows of the
    // state, such as the matrix's ticks, when this moves.
    std::atomic<juce::uint32> stateLoadCount { 0 };
    ModRoutingTable modRoutingTable;
    juce::String currentModSource;
    std::atomic<bool> routingDirty { true };
    juce::Array<juce::String> parameterIDs;
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;
    PluginState pluginState { valueTreeState, undoManager };
    ModRoutingPublisher modRouting { valueTreeState, pluginState, modRoutingTable, routingDirty };
    DspChain dspChain { DspChain::effectPart };   // the output stage: shapers and plate
    std::array<std::atomic<bool>, 15> paramEnabled;
    juce::AudioBuffer<double> workBuffer;
    juce::int32 shownVcoVariant = 0, shownLfoVariant = 0;
    juce::int32 selectedSection = -1;
    juce::int32 selectedVariant = 0;
    bool sectionFocusShown = false;

private:
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi);
    void renderBlock (juce::AudioBuffer<double>& buffer, bool playing) noexcept;
    bool followHostTransport() noexcept;

    // Parameter changes reach the sound on the audio thread only: parameterChanged stores
    // the value and raises the parameter's flag; the next block applies every raised one.
    void applyPendingParameterChanges() noexcept;
    void dispatchParameter (int parameterIndex) noexcept;

    ChangeFlags pendingParameterChanges { parameters::numParameters };
    paramdispatch::ParameterDispatcher<EngineHost, DspChain> parameterDispatch { engineHost, dspChain, paramValues,
                                                                                 paramEnabled, vcf2FollowState };
    RateRangeFollower rateRanges { valueTreeState, paramValues };
    std::atomic<bool> presetTimerRunning { false };
    juce::String startupProgramName;   // written once by the constructor
    std::atomic<bool> panicRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
