/*
 * Runs a VST3 bundle inside the test process: load creates the instance and its play head, prepare
 * applies layout, precision and rate, and rendering feeds the plug-in block by block. The play
 * head reads the host's transport, position and sample rate by reference, so it reports what they
 * hold at the moment the plug-in asks. State passes through two layers: the host blob is XML
 * holding the plug-in's own bytes as base64, and those bytes are decoded as XML in turn. Without a
 * loaded plug-in, rendering gives silence and the state and parameter calls do nothing or return
 * empty, null, false or NaN results.
 */
#include "host/PluginHost.h"

#include "core/ParameterTable.h"

#include <gtest/gtest.h>

namespace testhost
{
namespace
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;

    // JUCE is shut down when the test run ends, before static destruction begins: its
    // shutdown deletes objects that statics elsewhere still point into.
    struct JuceEnvironment : ::testing::Environment
    {
        void TearDown() override { juceInitialiser.reset(); }
    };

    // Registration happens during static initialisation, so it is in place before the tests run.
    // GoogleTest takes ownership of the environment and deletes it.
    [[maybe_unused]] auto* const juceEnvironment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
}

void ensureJuceInitialised()
{
    // Later calls find the initialiser and do nothing. There is no lock, so the first call belongs
    // on the thread that is to be the message thread.
    if (juceInitialiser == nullptr)
        juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void pumpMessages (int milliseconds)
{
    ensureJuceInitialised();
    // The dispatch loop has to run on the message thread, the one that first initialised JUCE.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

//==============================================================================
class PluginHost::PlayHead : public juce::AudioPlayHead
{
public:
    PlayHead (const Transport& t, const juce::int64& pos, const double& rate)
        : transport (t), position (pos), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty Optional tells the plug-in that the position is unknown, which differs from
        // having no play head.
        if (! transport.hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (transport.playing);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);

        if (transport.hasTempo)
        {
            info.setBpm (transport.bpm);
            // Seconds times beats per minute over 60 gives quarter notes: position 24000 at 48000
            // Hz is 0.5 s, which at 120 BPM is 1.0.
            info.setPpqPosition ((double) position / sampleRate * transport.bpm / 60.0);
        }

        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

private:
    // References, not copies: a test can change the transport between renders without rebuilding
    // the play head. They stay valid because PluginHost can be neither copied nor moved.
    const Transport& transport;
    const juce::int64& position;
    const double& sampleRate;
};

//==============================================================================
PluginHost::PluginHost()
{
    ensureJuceInitialised();
}

PluginHost::~PluginHost()
{
    unload();
}

bool PluginHost::load (const juce::String& bundlePath, const Setup& newSetup)
{
    // Unloading first means that a failed load leaves no earlier plug-in behind. It also sets the
    // sample position back to 0; the transport settings are kept.
    unload();
    error.clear();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);

    if (types.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundlePath;
        return false;
    }

    // Only the first type found in the bundle is used. JUCE writes its reason for a failure into
    // error.
    plugin = format.createInstanceFromDescription (*types[0], newSetup.sampleRate, newSetup.blockSize, error);

    if (plugin == nullptr)
    {
        if (error.isEmpty())
            error = "could not create an instance of " + bundlePath;
        return false;
    }

    // Binds to the member setup, not to newSetup, which may be a temporary. prepare assigns the
    // new values into that same member, so the play head sees the new rate.
    playHead = std::make_unique<PlayHead> (transport, samplePosition, setup.sampleRate);
    prepare (newSetup);
    // A refused layout or precision makes this false although the plug-in stays loaded, so
    // isLoaded can be true after a failed load.
    return error.isEmpty();
}

void PluginHost::unload()
{
    if (plugin != nullptr)
    {
        plugin->releaseResources();
        plugin.reset();
    }

    // Goes after the plug-in, which may hold a raw pointer to the play head from the last render.
    playHead.reset();
    samplePosition = 0;
}

juce::AudioPluginInstance& PluginHost::getPlugin()
{
    // A precondition: load must have created an instance first.
    jassert (plugin != nullptr);
    return *plugin;
}

void PluginHost::prepare (const Setup& newSetup)
{
    if (plugin == nullptr)
        return;

    // Layout and precision may change only while the plug-in is not prepared, so resources are
    // released first and prepareToPlay comes last.
    plugin->releaseResources();
    setup = newSetup;

    // Any count other than 1 asks for stereo. Only output buses are filled in, so the requested
    // layout has no inputs.
    const auto channels = setup.outputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (channels);

    // A refusal is recorded, but preparation goes on with the layout the plug-in already has.
    if (! plugin->setBusesLayout (layout))
        error = "the plug-in refused the output layout " + channels.getDescription();

    if (setup.doublePrecision)
    {
        if (plugin->supportsDoublePrecisionProcessing())
            plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
        else
            error = "the plug-in does not process in double precision";
    }
    else
    {
        plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    }

    plugin->setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    plugin->prepareToPlay (setup.sampleRate, setup.blockSize);
}

//==============================================================================
juce::AudioBuffer<float> PluginHost::render (int numSamples, int blockSize, const juce::MidiBuffer& midi)
{
    return renderImpl<float> (numSamples, blockSize, midi);
}

juce::AudioBuffer<double> PluginHost::renderDouble (int numSamples, int blockSize, const juce::MidiBuffer& midi)
{
    jassert (setup.doublePrecision);
    return renderImpl<double> (numSamples, blockSize, midi);
}

template <typename Sample>
juce::AudioBuffer<Sample> PluginHost::renderImpl (int numSamples, int blockSize, const juce::MidiBuffer& midi)
{
    const int channels = juce::jmax (1, setup.outputChannels);
    juce::AudioBuffer<Sample> out (channels, juce::jmax (0, numSamples));
    // A new AudioBuffer holds uninitialised samples. Clearing it here makes the early return below
    // give silence.
    out.clear();

    if (plugin == nullptr || numSamples <= 0)
        return out;

    if (blockSize <= 0)
        blockSize = setup.blockSize;

    // Set again for each render so that a changed hasPlayHead takes effect; null means no play
    // head at all.
    plugin->setPlayHead (transport.hasPlayHead ? playHead.get() : nullptr);

    // Wide enough for the plug-in's outputs even when it has more channels than the setup asks
    // for, as after a refused layout. Only the first `channels` are copied out.
    juce::AudioBuffer<Sample> block (juce::jmax (channels, plugin->getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer blockMidi;

    // With 1000 samples and a block size of 512, the blocks are 512 and 488 long. An event at 600
    // goes into the second one at offset 88.
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numSamples - start);
        // The last flag keeps the existing allocation when the final block is shorter.
        block.setSize (block.getNumChannels(), n, false, false, true);
        block.clear();

        // processBlock may leave its MIDI output in this buffer, so it is emptied before each
        // block's events go in.
        blockMidi.clear();
        for (const auto meta : midi)
            if (meta.samplePosition >= start && meta.samplePosition < start + n)
                blockMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition - start);

        plugin->processBlock (block, blockMidi);

        for (int ch = 0; ch < channels; ++ch)
            out.copyFrom (ch, start, block, ch, 0, n);

        // Advances after processBlock, so the play head reports the start of the current block. It
        // advances whether or not the transport is playing.
        samplePosition += n;
    }

    return out;
}

template juce::AudioBuffer<float> PluginHost::renderImpl (int, int, const juce::MidiBuffer&);
template juce::AudioBuffer<double> PluginHost::renderImpl (int, int, const juce::MidiBuffer&);

//==============================================================================
juce::Array<juce::AudioProcessorParameter*> PluginHost::getParameters()
{
    juce::Array<juce::AudioProcessorParameter*> result;

    if (plugin != nullptr)
        for (auto* p : plugin->getParameters())
            if (! p->getName (1024).startsWith ("MIDI CC "))
                result.add (p);

    return result;
}

juce::uint32 PluginHost::vst3ParamIDFor (const juce::String& parameterID)
{
    // The wrapper hashes the string ID and clears the top bit (some hosts dislike
    // negative IDs).
    return ((juce::uint32) parameterID.hashCode()) & 0x7fffffffu;
}

juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& parameterID)
{
    // The hosted parameter's ID is the numeric VST3 ID written in decimal, so the hash is turned
    // into text before comparing.
    const auto wanted = juce::String (vst3ParamIDFor (parameterID));

    if (plugin != nullptr)
        for (auto* p : plugin->getParameters())
            if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withID->getParameterID() == wanted)
                    return p;

    return nullptr;
}

namespace
{
    juce::NormalisableRange<float> rangeOf (const ParameterSpec& row)
    {
        // Step 1 makes a toggle read back as 0 or 1: 0.7 snaps to 1.
        if (row.isToggle())
            return { 0.0f, 1.0f, 1.0f };
        return { row.start, row.end, row.interval, row.skew, row.symmetricSkew };
    }
}

bool PluginHost::setParameterPlain (const juce::String& parameterID, float plainValue)
{
    auto* row = parameters::find (parameterID);
    auto* parameter = findParameter (parameterID);

    if (row == nullptr || parameter == nullptr)
        return false;

    // setValue takes a normalised 0 to 1 value, and convertTo0to1 limits a plain value outside the
    // range to its nearest end.
    parameter->setValue (rangeOf (*row).convertTo0to1 (plainValue));
    return true;
}

float PluginHost::getParameterPlain (const juce::String& parameterID)
{
    auto* row = parameters::find (parameterID);
    auto* parameter = findParameter (parameterID);

    if (row == nullptr || parameter == nullptr)
        return std::numeric_limits<float>::quiet_NaN();

    const auto range = rangeOf (*row);
    // Snapping removes the small rounding error of the trip through 0 to 1 and puts the value back
    // on the range's steps.
    return range.snapToLegalValue (range.convertFrom0to1 (parameter->getValue()));
}

//==============================================================================
juce::MemoryBlock PluginHost::getHostState()
{
    juce::MemoryBlock block;
    if (plugin != nullptr)
        plugin->getStateInformation (block);
    return block;
}

void PluginHost::setHostState (const juce::MemoryBlock& state)
{
    if (plugin != nullptr)
        plugin->setStateInformation (state.getData(), (int) state.getSize());
}

juce::MemoryBlock PluginHost::getPluginState()
{
    const auto hostState = getHostState();

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
    {
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            juce::MemoryBlock bytes;
            // This is JUCE's own base64 form, which starts with the byte count, so a standard
            // decoder cannot replace it. A missing component or unreadable text falls through to
            // an empty block.
            if (bytes.fromBase64Encoding (component->getAllSubText()))
                return bytes;
        }
    }

    return {};
}

void PluginHost::setPluginState (const juce::MemoryBlock& bytes)
{
    juce::XmlElement state ("VST3PluginState");
    // Builds the same wrapping that getPluginState takes apart, with only the component part in
    // it.
    state.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    setHostState (hostState);
}

std::unique_ptr<juce::XmlElement> PluginHost::getStateXml()
{
    const auto bytes = getPluginState();
    // Null when the bytes are not in JUCE's binary XML form, which includes the empty block
    // returned when no component state is found.
    return juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
}

void PluginHost::setStateXml (const juce::XmlElement& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (xml, bytes);
    setPluginState (bytes);
}

double PluginHost::stateValueOf (const juce::XmlElement& state, const juce::String& parameterID)
{
    // Looks at direct children only, and the first matching id wins. An entry without a value
    // attribute also gives NaN.
    for (auto* child : state.getChildWithTagNameIterator ("PARAM"))
        if (child->getStringAttribute ("id") == parameterID)
            return child->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());

    return std::numeric_limits<double>::quiet_NaN();
}
}
