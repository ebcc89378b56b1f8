// The saved state as a VST3 host sees it: the plug-in's bytes followed by the wrapper's
// private block ("JUCEPrivateData" trailer). Round trips must be exact, and no corruption of
// the bytes, the trailer included, may crash the host or leave the instance unusable.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <functional>

namespace
{
struct HostedPlugin
{
    HostedPlugin()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, KOLVO_VST3_BUNDLE);

        if (found.isEmpty())
            return;

        juce::String error;
        instance = format.createInstanceFromDescription (*found[0], 44100.0, 512, error);
    }

    juce::MemoryBlock hostState() const
    {
        juce::MemoryBlock block;
        instance->getStateInformation (block);
        return block;
    }

    void load (const juce::MemoryBlock& block) { instance->setStateInformation (block.getData(), (int) block.getSize()); }

    // Renders a few blocks; false when the output holds a non-finite sample.
    bool rendersFinite()
    {
        instance->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        bool finite = true;

        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
        }

        instance->releaseResources();
        return finite;
    }

    juce::AudioProcessorParameter* parameter (const juce::String& id) const
    {
        for (auto* p : instance->getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withId->getParameterID() == id)
                    return p;
        return nullptr;
    }

    // RMS of one second of a held chord, after the state is in place.
    double renderChordRms()
    {
        instance->prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int note : { 48, 55, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        double sum = 0.0;
        long count = 0;

        for (int block = 0; block < 86; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            midi.clear();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i, ++count)
                    sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }

        instance->releaseResources();
        return std::sqrt (sum / (double) count);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// The component's own state inside the host's blob, and back.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostBlob)
{
    juce::MemoryBlock result;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            result.fromBase64Encoding (component->getAllSubText());
    return result;
}

juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlob, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize());
    auto* element = xml->getChildByName ("IComponent");
    element->deleteAllChildElements();
    element->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

void putSizeField (juce::MemoryBlock& component, juce::uint64 size)
{
    // Trailer: int64 0, private data, int64 size, "JUCEPrivateData".
    const auto at = component.getSize() - 15 - 8;
    for (int i = 0; i < 8; ++i)
        static_cast<juce::uint8*> (component.getData())[at + (size_t) i] = (juce::uint8) (size >> (8 * i));
}

// The VST3 wrapper's stand-ins for MIDI controllers; they hold no state of the plug-in.
bool isMidiControllerParameter (const juce::AudioProcessorParameter& p)
{
    return p.getName (64).startsWith ("MIDI CC ");
}

struct StateThroughHost : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
};
} // namespace

TEST_F (StateThroughHost, ComponentStateEndsWithTheWrapperTrailer)
{
    HostedPlugin plugin;
    ASSERT_NE (plugin.instance, nullptr);

    const auto component = componentState (plugin.hostState());
    ASSERT_GT (component.getSize(), 31u);
    const auto* bytes = static_cast<const char*> (component.getData());
    EXPECT_EQ (juce::String (bytes + component.getSize() - 15, 15), "JUCEPrivateData");
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
}

TEST_F (StateThroughHost, RoundTripGivesIdenticalBytes)
{
    HostedPlugin source, target;
    ASSERT_NE (source.instance, nullptr);
    ASSERT_NE (target.instance, nullptr);

    // Move a handful of parameters away from their defaults, to the ends of their ranges:
    // values every switch and stepped parameter holds as sent (a switch the host sets to
    // 0.25 stays off in the plug-in while the host's cache keeps 0.25).
    auto& params = source.instance->getParameters();
    for (int i = 0; i < params.size(); i += 7)
        params[i]->setValueNotifyingHost ((i / 7) % 2 == 0 ? 1.0f : 0.0f);

    const auto first = source.hostState();
    target.load (first);
    const auto second = target.hostState();

    EXPECT_EQ (componentState (first), componentState (second));

    // The wrapper's MIDI-controller parameters are not part of the state.
    for (int i = 0; i < params.size(); ++i)
        if (! isMidiControllerParameter (*params[i]))
        {
            EXPECT_FLOAT_EQ (target.instance->getParameters()[i]->getValue(), params[i]->getValue()) << i;
        }
}

TEST_F (StateThroughHost, RestoredStateSoundsTheSame)
{
    HostedPlugin source, target;
    ASSERT_NE (source.instance, nullptr);
    ASSERT_NE (target.instance, nullptr);

    juce::Random random (99);
    auto& params = source.instance->getParameters();
    for (int i = 0; i < params.size(); i += 3)
        params[i]->setValueNotifyingHost (random.nextFloat());

    target.load (source.hostState());
    const double a = source.renderChordRms();
    const double b = target.renderChordRms();

    EXPECT_TRUE (std::isfinite (a) && std::isfinite (b));
    EXPECT_NEAR (a, b, 0.05 * std::max (a, b) + 1e-9);
}

// A trailer whose size field claims more than the state holds used to wrap the wrapper's
// arithmetic and crash the host. Each mutation of the trailer must load without harm; where
// only the size is wrong, the plug-in's own bytes still load.
TEST_F (StateThroughHost, CorruptTrailersNeverCrash)
{
    HostedPlugin source;
    ASSERT_NE (source.instance, nullptr);
    auto& params = source.instance->getParameters();
    int probe = params.size() / 2;
    while (probe > 0 && isMidiControllerParameter (*params[probe]))
        --probe;
    params[probe]->setValueNotifyingHost (0.75f);

    const auto good = source.hostState();
    const auto component = componentState (good);
    const auto total = (juce::uint64) component.getSize();

    struct Case { const char* name; bool ownBytesLoad; std::function<void (juce::MemoryBlock&)> mutate; };
    const Case cases[] = {
        { "size 0x7fffffff", true, [] (juce::MemoryBlock& c) { putSizeField (c, 0x7fffffff); } },
        { "size all ones", true, [] (juce::MemoryBlock& c) { putSizeField (c, ~(juce::uint64) 0); } },
        { "size 2^63", true, [] (juce::MemoryBlock& c) { putSizeField (c, (juce::uint64) 1 << 63); } },
        { "size one past", true, [total] (juce::MemoryBlock& c) { putSizeField (c, total - 31 + 1); } },
        { "size whole state", true, [total] (juce::MemoryBlock& c) { putSizeField (c, total); } },
        { "size cuts own bytes", false, [] (juce::MemoryBlock& c) { putSizeField (c, 40); } },
        { "last 30 bytes zero", true, [] (juce::MemoryBlock& c) { std::memset (static_cast<char*> (c.getData()) + c.getSize() - 30, 0, 30); } },
        { "last 30 bytes 0xff", true, [] (juce::MemoryBlock& c) { std::memset (static_cast<char*> (c.getData()) + c.getSize() - 30, 0xff, 30); } },
        { "random last 30 bytes", false, [] (juce::MemoryBlock& c) {
              juce::Random r (42);
              for (size_t i = c.getSize() - 30; i < c.getSize(); ++i) static_cast<juce::uint8*> (c.getData())[i] = (juce::uint8) r.nextInt (256); } },
        { "trailer only", false, [] (juce::MemoryBlock& c) { c.removeSection (0, c.getSize() - 31); putSizeField (c, 0x7fffffff); } },
    };

    for (const auto& c : cases)
    {
        auto bad = component;
        c.mutate (bad);

        HostedPlugin target;
        ASSERT_NE (target.instance, nullptr);
        target.load (withComponentState (good, bad));

        if (c.ownBytesLoad)
        {
            EXPECT_FLOAT_EQ (target.instance->getParameters()[probe]->getValue(), params[probe]->getValue()) << c.name;
        }

        EXPECT_TRUE (target.rendersFinite()) << c.name;

        // Still a working instance: its state round-trips.
        const auto after = target.hostState();
        target.load (after);
        EXPECT_EQ (componentState (target.hostState()), componentState (after)) << c.name;
    }
}

TEST_F (StateThroughHost, RandomAndTruncatedComponentStatesNeverCrash)
{
    HostedPlugin source;
    ASSERT_NE (source.instance, nullptr);
    const auto good = source.hostState();
    const auto component = componentState (good);

    HostedPlugin target;
    ASSERT_NE (target.instance, nullptr);
    juce::Random r (7);

    for (int round = 0; round < 40; ++round)
    {
        auto bad = component;

        if (round % 2 == 0)
            bad.setSize ((size_t) r.nextInt ((int) component.getSize()));
        else
            for (int flips = 0; flips < 8; ++flips)
                static_cast<juce::uint8*> (bad.getData())[r.nextInt ((int) bad.getSize())] ^= (juce::uint8) (1 << r.nextInt (8));

        target.load (withComponentState (good, bad));

        for (auto* p : target.instance->getParameters())
            ASSERT_TRUE (std::isfinite (p->getValue())) << round;
    }

    EXPECT_TRUE (target.rendersFinite());
}
