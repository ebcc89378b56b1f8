// The processor's side of the parameter dispatch: what marks the preset modified, where LFO
// rate ranges change, the editor's mutes, and parameters moving under a rendering thread.
#include "core/PluginProcessor.h"
#include "core/NameTables.h"
#include "core/ParameterIDs.h"
#include "dsp/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
float normalised (const juce::AudioProcessorParameter& p) { return p.getValue(); }

// A play head that reports a fixed tempo.
struct TempoPlayHead : juce::AudioPlayHead
{
    double bpm = 120.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};

struct ProcessorDispatch : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    TempoPlayHead playHead;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;

    static constexpr double rate = 48000.0;

    void SetUp() override
    {
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, 512);
    }

    void TearDown() override { processor.setPlayHead (nullptr); }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void set (const juce::String& id, float plain)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }

    juce::AudioParameterFloat& floatParameter (const juce::String& id)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&parameter (id));
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    void renderBlock()
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    // RMS of the left channel over `blocks` blocks.
    double render (int blocks)
    {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            renderBlock();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        return std::sqrt (sum / (blocks * buffer.getNumSamples()));
    }

    // A plain sounding patch: oscillator 1 into filter 1, wide open.
    void soundingPatch()
    {
        set (ParamIDs::vco1ToF1, 1);
        set (ParamIDs::vcf1Freq, 12000);
        set (ParamIDs::eg1Sustain, 1);
        set (ParamIDs::noiseLevel, -90);
        renderBlock();
    }
};
} // namespace

TEST_F (ProcessorDispatch, InternalResendsDoNotMarkThePresetModified)
{
    processor.startTimer (0, 1000000);
    EXPECT_FALSE (processor.presetDirty.load());

    processor.prepareToPlay (rate, 512);
    EXPECT_FALSE (processor.presetDirty.load()) << "prepareToPlay's re-send";

    renderBlock();
    playHead.bpm = 90.0;   // the tempo change re-sends the three BPM switches
    renderBlock();
    EXPECT_EQ (processor.tempoBpm, 90.0);
    EXPECT_FALSE (processor.presetDirty.load()) << "the tempo change's re-send";

    processor.setParameterEnabled (ParamIDs::vco1Gain, false);
    renderBlock();
    EXPECT_FALSE (processor.presetDirty.load()) << "a mute";

    set (ParamIDs::vcf1Freq, 500);
    EXPECT_TRUE (processor.presetDirty.load()) << "a real change";

    processor.timerCallback (0);
    EXPECT_FALSE (processor.presetDirty.load());
    EXPECT_TRUE (processor.presetModifiedMark.load());
    EXPECT_EQ ((int) processor.getStateValue (names::modifiedMarkKey, names::extraChildType), 1);

    // Changes while timer 0 is stopped (a preset load) do not count.
    processor.stopTimer (0);
    set (ParamIDs::vcf1Freq, 700);
    EXPECT_FALSE (processor.presetDirty.load());
}

TEST_F (ProcessorDispatch, PrepareToPlayLeavesEverySlotAtItsParameterLimitedValue)
{
    // The fixture's instance is fresh and prepared: defaults that lie outside their ranges
    // (PB Range 0, ARP Rate 0, VCO3 Range 5, LFO rates 0) are held as the range limits them.
    int checked = 0;
    for (const auto& row : parameters::table())
    {
        if (row.slot < 0)
            continue;
        const auto& p = parameter (row.id);
        const auto& range = p.getNormalisableRange();
        const float limited = PluginProcessor::limitedPlainValue (p);
        EXPECT_GE (limited, range.start) << row.id;
        EXPECT_LE (limited, range.end) << row.id;
        EXPECT_EQ (processor.paramValues.get (row.slot), limited) << row.id;
        ++checked;
    }
    EXPECT_EQ (checked, 96);

    EXPECT_EQ (processor.paramValues.get (95), 1.0f) << "PB Range";
    EXPECT_EQ (processor.paramValues.get (61), 0.1f) << "ARP Rate";
    EXPECT_EQ (processor.paramValues.get (33), 4.0f) << "VCO3 Range";

    // A value set since is what the next prepare sends, not the slot's old content.
    set (ParamIDs::pbRange, 7);
    processor.paramValues[95].store (0.0f);
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (processor.paramValues.get (95), 7.0f);
}

TEST_F (ProcessorDispatch, LfoRateSkewChangesOnlyOnTheMessageThreadWhenTheSwitchChanges)
{
    auto& rate1 = floatParameter (ParamIDs::lfo1Rate);
    set (ParamIDs::lfo1Rate, 1.0f);
    renderBlock();
    ASSERT_EQ (rate1.range.skew, 0.55f);
    EXPECT_EQ (processor.updateRateRanges(), 0) << "nothing to follow yet";

    // The switch changes; the audio thread's blocks, a tempo change and prepareToPlay
    // re-send it, but none of them touches the range.
    set (ParamIDs::lfo1Sync, 1);
    renderBlock();
    playHead.bpm = 140.0;
    renderBlock();
    processor.prepareToPlay (rate, 512);
    EXPECT_EQ (rate1.range.skew, 0.55f);

    // The message thread follows: new skew, same plain value, new normalised position, and
    // the move is no edit of the preset.
    processor.startTimer (0, 1000000);
    const float normalisedBefore = normalised (rate1);
    EXPECT_EQ (processor.updateRateRanges(), 1);
    EXPECT_EQ (rate1.range.skew, 1.0f);
    EXPECT_NEAR (rate1.get(), 1.0f, 0.005f);
    EXPECT_NEAR (normalised (rate1), rate1.range.convertTo0to1 (1.0f), 1.0e-6f);
    EXPECT_NE (normalised (rate1), normalisedBefore);
    EXPECT_FALSE (processor.presetDirty.load());

    // Only a real change of the skew replaces the range again.
    EXPECT_EQ (processor.updateRateRanges(), 0);
    playHead.bpm = 100.0;
    renderBlock();
    EXPECT_EQ (processor.updateRateRanges(), 0);

    set (ParamIDs::lfo1Sync, 0);
    EXPECT_EQ (processor.updateRateRanges(), 1);
    EXPECT_EQ (rate1.range.skew, 0.55f);
    EXPECT_EQ (floatParameter (ParamIDs::lfo2Rate).range.skew, 0.55f);
}

TEST_F (ProcessorDispatch, SetRateParameterRangeLeavesOtherParametersAlone)
{
    auto& freq = floatParameter (ParamIDs::vcf1Freq);
    const auto before = freq.range;
    processor.setRateParameterRange ("bd_klv_nothing_s", 1.0f, true);
    processor.setRateParameterRange (ParamIDs::lfo1Sync, 1.0f, true);   // a switch, not a float
    EXPECT_EQ (freq.range.skew, before.skew);

    processor.setRateParameterRange (ParamIDs::lfo2Rate, 2.0f, true);
    EXPECT_EQ (floatParameter (ParamIDs::lfo2Rate).range.skew, 1.0f);
    EXPECT_NEAR (floatParameter (ParamIDs::lfo2Rate).get(), 2.0f, 0.005f);
    EXPECT_EQ (PluginProcessor::rateSkewFor (true), 1.0f);
    EXPECT_EQ (PluginProcessor::rateSkewFor (false), 0.55f);
}

TEST_F (ProcessorDispatch, EnableFlagsByIDInAnyLetterCase)
{
    EXPECT_TRUE (processor.isParameterEnabled (ParamIDs::plate));
    processor.setParameterEnabled ("BD_KLV_PLATE_S", false);
    EXPECT_FALSE (processor.isParameterEnabled (ParamIDs::plate));
    EXPECT_FALSE (processor.paramEnabled[7].load());
    processor.setParameterEnabled (ParamIDs::plate, true);
    EXPECT_TRUE (processor.isParameterEnabled ("bd_klv_Plate_s"));

    processor.setParameterEnabled (ParamIDs::vcf1Freq, false);   // no flag: ignored
    EXPECT_TRUE (processor.isParameterEnabled (ParamIDs::vcf1Freq));
    for (auto& flag : processor.paramEnabled)
        EXPECT_TRUE (flag.load());
}

TEST_F (ProcessorDispatch, VcaOutAppliesItsDecibelsAndUnityWhileMuted)
{
    soundingPatch();
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    render (20);
    const double unity = render (20);
    ASSERT_GT (unity, 1.0e-3) << "the patch sounds";

    set (ParamIDs::output, -6.0f);
    const double down = render (20);
    EXPECT_NEAR (20.0 * std::log10 (down / unity), -6.0, 0.3);

    processor.setParameterEnabled (ParamIDs::output, false);
    EXPECT_NEAR (20.0 * std::log10 (render (20) / unity), 0.0, 0.3);
    processor.setParameterEnabled (ParamIDs::output, true);
    EXPECT_NEAR (20.0 * std::log10 (render (20) / unity), -6.0, 0.3);
}

TEST_F (ProcessorDispatch, ParametersChangingOnAnotherThreadWhileRendering)
{
    soundingPatch();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);

    // The changer runs for as long as the blocks are rendered.
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };
    std::thread changer ([&]
    {
        juce::Random random (17);
        const auto& parameters = processor.getParameters();
        while (! stop.load())
            for (auto* p : parameters)
            {
                p->setValueNotifyingHost (random.nextFloat());
                ++changes;
            }
    });

    bool finite = true;
    const int blocks = 300;
    for (int block = 0; block < blocks; ++block)
    {
        renderBlock();
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
        if (block % 20 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.8f), 0);
        if (block % 20 == 10)
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (block - 10) % 24), 0);
    }
    stop = true;
    changer.join();

    EXPECT_GT (changes.load(), parameters::numParameters);
    EXPECT_TRUE (finite);
}

TEST_F (ProcessorDispatch, AutomatingEveryParameterAndRenderingAllocatesNothing)
{
    soundingPatch();
    midi.ensureSize (256);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    render (4);

    const auto& parameters = processor.getParameters();
    std::vector<float> values;
    juce::Random random (3);
    for (int i = 0; i < 3 * parameters.size(); ++i)
        values.push_back (random.nextFloat());

    juce::AudioBuffer<double> doubles (2, 512);
    size_t allocated = 0;
    for (int round = 0; round < 3; ++round)
    {
        playHead.bpm = 100.0 + 20.0 * round;   // tempo changes re-send the BPM switches
        const allocations::Scope scope;
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (values[(size_t) (round * parameters.size() + i)]);
        processor.processBlock (buffer, midi);
        processor.processBlock (doubles, midi);
        allocated += scope.count();
    }

    EXPECT_EQ (allocated, 0u);
}

// The editor's step display reads the arpeggiator's step while the audio thread moves it:
// under ThreadSanitizer (scripts/tsan-stress.sh) a plain variable there is a reported race.
TEST_F (ProcessorDispatch, ArpeggiatorStepReadWhileRendering)
{
    soundingPatch();
    set (ParamIDs::arpOn, 1);
    set (ParamIDs::arpRate, 12.0f);
    set (ParamIDs::arpLastStep, 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 0);

    std::atomic<bool> done { false };
    std::atomic<int> seenMask { 0 };
    std::thread display ([&]
    {
        while (! done.load())
        {
            const int step = processor.engineHost.getEngine().getArpStep();
            if (step >= 0 && step < 5)
                seenMask.fetch_or (1 << step);
            std::this_thread::yield();
        }
    });

    // At least 300 blocks, and on a loaded machine on until the reader has had its turn at
    // every step (the steps keep coming round while the notes are held).
    for (int b = 0; b < 300 || (seenMask.load() != 0x1f && b < 20000); ++b)
        renderBlock();
    done = true;
    display.join();

    EXPECT_EQ (seenMask.load(), 0x1f) << "the reader saw every step";
}
