#pragma once

// A small VST3 host for end-to-end tests: loads the built KOLVO bundle through JUCE's
// VST3 hosting, renders blocks with MIDI and a transport, and reads and writes state.
//
//     testhost::PluginHost host;
//     ASSERT_TRUE (host.load()) << host.getError();
//     juce::MidiBuffer midi;
//     midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
//     auto out = host.render (48000, 512, midi);

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace testhost
{
    // Starts JUCE's GUI/message-manager support once per process, on the calling thread
    // (the test runner's main thread becomes JUCE's message thread).
    void ensureJuceInitialised();

    // Runs the message loop for a while so that pending asynchronous work is delivered.
    void pumpMessages (int milliseconds = 20);

    // What the play head reports for every block.
    struct Transport
    {
        bool hasPlayHead = true;   // false: the plug-in gets no play head at all
        bool hasPosition = true;   // false: the play head answers with no position
        bool hasTempo = true;      // false: the position carries no BPM
        double bpm = 120.0;
        bool playing = false;
    };

    struct Setup
    {
        double sampleRate = 48000.0;
        int blockSize = 512;
        int outputChannels = 2;   // 1 asks for a mono output bus
        bool doublePrecision = false;
    };

    class PluginHost
    {
    public:
        PluginHost();
        ~PluginHost();

        // Loads the bundle and prepares it with `setup`. False (see getError) on failure.
        bool load (const juce::String& bundlePath, const Setup& setup = {});

       #ifdef KOLVO_VST3_BUNDLE
        bool load (const Setup& wanted = {}) { return load (KOLVO_VST3_BUNDLE, wanted); }
       #endif

        void unload();
        bool isLoaded() const noexcept { return plugin != nullptr; }
        const juce::String& getError() const noexcept { return error; }

        juce::AudioPluginInstance& getPlugin();
        const Setup& getSetup() const noexcept { return setup; }

        // Re-prepares the loaded plug-in (releaseResources, then prepareToPlay).
        void prepare (const Setup& newSetup);

        //==============================================================================
        Transport transport;

        // Renders numSamples samples in blocks of at most blockSize (0: the setup's block
        // size; a larger one than prepared is passed on, as some hosts do). MIDI timestamps
        // count from the start of this call; each event goes to the block holding its
        // sample (events at or after numSamples are not sent). Float and double versions;
        // the double one needs a setup with doublePrecision.
        juce::AudioBuffer<float> render (int numSamples, int blockSize = 0, const juce::MidiBuffer& midi = {});
        juce::AudioBuffer<double> renderDouble (int numSamples, int blockSize = 0, const juce::MidiBuffer& midi = {});

        // Samples rendered since load (advances the play head's position).
        juce::int64 getSamplePosition() const noexcept { return samplePosition; }

        //==============================================================================
        // KOLVO's own parameters in creation order (the wrapper's MIDI-controller stand-in
        // parameters left out).
        juce::Array<juce::AudioProcessorParameter*> getParameters();

        // The parameter with this string ID, through the wrapper's ID hashing; or nullptr.
        juce::AudioProcessorParameter* findParameter (const juce::String& parameterID);

        // The VST3 parameter ID the wrapper gives a string ID.
        static juce::uint32 vst3ParamIDFor (const juce::String& parameterID);

        // Sets a parameter by its plain value (range from the parameter table), as host
        // automation would; it reaches the processor at once and with the next block.
        // False when the ID is unknown.
        bool setParameterPlain (const juce::String& parameterID, float plainValue);

        // The parameter's plain value as the host sees it; NaN for an unknown ID.
        float getParameterPlain (const juce::String& parameterID);

        //==============================================================================
        // The host's own state blob (what a DAW saves in its project).
        juce::MemoryBlock getHostState();
        void setHostState (const juce::MemoryBlock& state);

        // The plug-in's own state bytes, as its getStateInformation wrote them.
        juce::MemoryBlock getPluginState();
        // Hands the plug-in these bytes as its state (through the host's state path).
        void setPluginState (const juce::MemoryBlock& bytes);

        // The plug-in's state as XML, and back.
        std::unique_ptr<juce::XmlElement> getStateXml();
        void setStateXml (const juce::XmlElement& xml);

        // The plain "value" that the state stores for a parameter ID; NaN when absent.
        static double stateValueOf (const juce::XmlElement& state, const juce::String& parameterID);

    private:
        template <typename Sample>
        juce::AudioBuffer<Sample> renderImpl (int numSamples, int blockSize, const juce::MidiBuffer& midi);

        class PlayHead;

        std::unique_ptr<juce::AudioPluginInstance> plugin;
        std::unique_ptr<PlayHead> playHead;
        Setup setup;
        juce::String error;
        juce::int64 samplePosition = 0;
    };
}
