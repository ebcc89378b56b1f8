/*
 * Renders a MIDI file offline through a VST3 plug-in and writes the result as a float WAV.
 * parseArguments fills the Options that run then follows: read and merge the MIDI, load the
 * plug-in, restore its state, prepare it, render block by block and write the file. renderInto
 * does the audio work in either precision and moves a play head forward in step with the blocks,
 * so the plug-in sees a steady transport. Failures come back as a juce::Result with a message, or
 * as a problem string from the parser.
 */
#include "RenderSession.h"

#include <cmath>

namespace render
{
namespace
{
    // A play head that is always playing at the file's tempo.
    class FixedPlayHead : public juce::AudioPlayHead
    {
    public:
        FixedPlayHead (double bpmIn, double rateIn) : bpm (bpmIn), rate (rateIn) {}

        // Everything is derived from the sample position: at 48 kHz and 120 bpm, position 24,000
        // is 0.5 s and 1 quarter note. The tempo is constant, so the beat position follows from
        // time alone.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (bpm);
            info.setTimeInSamples (position);
            info.setTimeInSeconds ((double) position / rate);
            info.setPpqPosition ((double) position / rate * bpm / 60.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            return info;
        }

        // renderInto advances this after each block, so during processBlock it holds the block's
        // first sample.
        juce::int64 position = 0;

    private:
        double bpm, rate;
    };

    // Leaves value alone on failure. The character filter comes first because getDoubleValue turns
    // text such as "abc" into 0, which an option with a minimum of 0 would accept. An input such
    // as 1e999 passes the filter and is stopped by the finite test.
    bool readNumber (const juce::String& text, double minimum, double maximum, double& value)
    {
        const auto trimmed = text.trim();
        if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.+-eE"))
            return false;

        const auto v = trimmed.getDoubleValue();
        if (! std::isfinite (v) || v < minimum || v > maximum)
            return false;

        value = v;
        return true;
    }

    // Fills all of out, whose length sets how much is rendered. The plug-in must already be
    // prepared for options.blockSize and for the precision that Sample stands for, and the events
    // must be sorted by time.
    template <typename Sample>
    juce::Result renderInto (juce::AudioPluginInstance& plugin, const MidiTimeline& timeline, const Options& options,
                             juce::AudioBuffer<float>& out)
    {
        const auto total = out.getNumSamples();
        const auto channels = plugin.getTotalNumOutputChannels();

        FixedPlayHead playHead (timeline.bpm, options.sampleRate);
        plugin.setPlayHead (&playHead);

        juce::AudioBuffer<Sample> block (juce::jmax (1, channels), options.blockSize);
        juce::MidiBuffer midi;
        // Carries on from block to block, so each event is visited once.
        int next = 0;

        for (int start = 0; start < total; start += options.blockSize)
        {
            const int n = juce::jmin (options.blockSize, total - start);
            // Only the last block can be shorter: 1,000 samples in blocks of 512 give 512 and 488.
            // The final true reuses the memory already allocated.
            block.setSize (block.getNumChannels(), n, false, false, true);
            // The buffer is input as well as output, so without this the plug-in would be handed
            // its previous block.
            block.clear();
            midi.clear();

            for (; next < timeline.events.getNumEvents(); ++next)
            {
                const auto& message = timeline.events.getEventPointer (next)->message;
                const auto at = (juce::int64) std::llround (message.getTimeStamp() * options.sampleRate);
                // An event exactly on the block's end belongs to the next one, and next still
                // points at it. At 48 kHz with blocks of 512, an event at 0.02 s is sample 960:
                // the first block stops at it and the second takes it at offset 960 - 512 = 448.
                if (at >= start + n)
                    break;
                // Meta events such as tempo are file data, not messages for an instrument, so they
                // are passed over. The limits put an event timed before zero at the start of the
                // first block.
                if (! message.isMetaEvent())
                    midi.addEvent (message, (int) juce::jlimit ((juce::int64) 0, (juce::int64) n - 1, at - start));
            }

            plugin.processBlock (block, midi);

            for (int ch = 0; ch < out.getNumChannels(); ++ch)
            {
                const auto source = juce::jmin (ch, block.getNumChannels() - 1);
                for (int i = 0; i < n; ++i)
                {
                    const auto s = (float) block.getSample (source, i);
                    // A NaN or infinity is written as silence.
                    out.setSample (ch, start + i, std::isfinite (s) ? s : 0.0f);
                }
            }

            playHead.position += n;
        }

        // The play head is a local of this function, so the plug-in must let go of it before the
        // return.
        plugin.setPlayHead (nullptr);
        return juce::Result::ok();
    }
}

// Options are handled as they come: a repeated one overrides the earlier value, and a failure
// leaves options partly filled, to be used only when this returns true.
bool parseArguments (const juce::StringArray& args, Options& options, juce::String& problem)
{
    bool havePlugin = false, haveMidi = false, haveOut = false, haveRate = false, haveBlock = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& key = args[i];
        const auto hasValue = i + 1 < args.size();
        const auto value = hasValue ? args[i + 1] : juce::String();
        const auto cwd = juce::File::getCurrentWorkingDirectory();

        // Handled before the value check, since this flag takes no value and may be the last
        // argument.
        if (key == "--double")
        {
            options.doublePrecision = true;
            continue;
        }

        if (! hasValue)
        {
            problem = key + " needs a value";
            return false;
        }

        // Steps over the value; the loop's own increment then reaches the next key.
        ++i;
        double number = 0.0;

        if (key == "--plugin")      { options.plugin = cwd.getChildFile (value); havePlugin = true; }
        else if (key == "--midi")   { options.midi = cwd.getChildFile (value); haveMidi = true; }
        else if (key == "--out")    { options.out = cwd.getChildFile (value); haveOut = true; }
        else if (key == "--state")  { options.state = cwd.getChildFile (value); }
        else if (key == "--rate")
        {
            if (! readNumber (value, 8000.0, 384000.0, number))
                return (problem = "--rate must be a sample rate from 8000 to 384000 Hz", false);
            options.sampleRate = number;
            haveRate = true;
        }
        else if (key == "--block")
        {
            // 512 and 5.12e2 both pass, while 512.5 differs from its floor and is refused.
            if (! readNumber (value, 1.0, 8192.0, number) || number != std::floor (number))
                return (problem = "--block must be a whole number of samples from 1 to 8192", false);
            options.blockSize = (int) number;
            haveBlock = true;
        }
        else if (key == "--tail")
        {
            if (! readNumber (value, 0.0, 60.0, number))
                return (problem = "--tail must be from 0 to 60 seconds", false);
            options.tailSeconds = number;
        }
        else
        {
            problem = "unknown option " + key;
            return false;
        }
    }

    // --state, --tail and --double may be left out; they keep what Options held on entry.
    if (! (havePlugin && haveMidi && haveOut && haveRate && haveBlock))
    {
        problem = "--plugin, --midi, --rate, --block and --out are all needed";
        return false;
    }

    return true;
}

// Merges all tracks into one sorted sequence timed in seconds.
juce::Result readMidiFile (const juce::File& file, MidiTimeline& timeline)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return juce::Result::fail ("cannot open " + file.getFullPathName());

    juce::MidiFile midiFile;
    if (! midiFile.readFrom (stream))
        return juce::Result::fail (file.getFullPathName() + " is not a readable MIDI file");

    if (midiFile.getTimeFormat() == 0)
        return juce::Result::fail (file.getFullPathName() + " has no time format");

    // Has to run while the MidiFile still holds every track, because tempo events in one track
    // time the notes of the others. Later tempo changes thus shape the note times, though the play
    // head reports only the first tempo.
    midiFile.convertTimestampTicksToSeconds();

    // Clears old events and restores the default tempo, which stands when the file names none.
    timeline = {};
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        timeline.events.addSequence (*midiFile.getTrack (t), 0.0);
    timeline.events.sort();
    timeline.events.updateMatchedPairs();

    for (int i = 0; i < timeline.events.getNumEvents(); ++i)
    {
        const auto& m = timeline.events.getEventPointer (i)->message;
        if (m.isTempoMetaEvent())
        {
            const auto secondsPerQuarter = m.getTempoSecondsPerQuarterNote();
            // 0.5 s per quarter note gives 120 bpm. The first tempo event ends the search even
            // when its value is unusable.
            if (secondsPerQuarter > 0.0)
                timeline.bpm = juce::jlimit (1.0, 1000.0, 60.0 / secondsPerQuarter);
            break;
        }
    }

    timeline.lengthSeconds = juce::jmax (0.0, timeline.events.getEndTime());
    return juce::Result::ok();
}

juce::Result run (const Options& options)
{
    MidiTimeline timeline;
    if (auto r = readMidiFile (options.midi, timeline); r.failed())
        return r;

    // Long files are fine; an absurd one (hours) would exhaust memory for one buffer.
    const auto seconds = timeline.lengthSeconds + options.tailSeconds;
    // The limit includes the tail. At the highest rate the parser accepts, 3,600 * 384,000 =
    // 1,382,400,000 samples, which still fits the int length of the output buffer.
    if (seconds > 3600.0)
        return juce::Result::fail ("the MIDI file is longer than an hour");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.plugin.getFullPathName());
    if (types.isEmpty())
        return juce::Result::fail ("no VST3 plug-in in " + options.plugin.getFullPathName());

    juce::String error;
    // A bundle may list several plug-ins; the first one is used.
    auto plugin = format.createInstanceFromDescription (*types[0], options.sampleRate, options.blockSize, error);
    if (plugin == nullptr)
        return juce::Result::fail ("cannot load " + options.plugin.getFullPathName() + ": " + error);

    if (options.doublePrecision && ! plugin->supportsDoublePrecisionProcessing())
        return juce::Result::fail ("the plug-in does not process in double precision");

    // Precision has to be settled before prepareToPlay, as the plug-in sets up its processing
    // there.
    plugin->setProcessingPrecision (options.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                            : juce::AudioProcessor::singlePrecision);
    // A default File means no state was asked for, and the plug-in keeps its initial sound.
    if (options.state != juce::File())
    {
        // The plug-in's own bytes reach it as a VST3 host hands back a saved component state.
        juce::MemoryBlock bytes;
        if (! options.state.loadFileAsData (bytes) || bytes.isEmpty())
            return juce::Result::fail ("cannot read the state " + options.state.getFullPathName());
        // JUCE's VST3 host expects its own XML envelope, with the component's bytes in base64
        // under IComponent, so the raw file would not be recognised. copyXmlToBinary adds the
        // header the host looks for when it unpacks the XML.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
        plugin->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    // Set before preparing, so the plug-in can already take offline rendering into account there.
    plugin->setNonRealtime (true);
    plugin->setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    plugin->prepareToPlay (options.sampleRate, options.blockSize);

    const auto channels = juce::jmax (1, plugin->getTotalNumOutputChannels());
    // Rounding up keeps a final part-sample of time. One channel is the least, even for a plug-in
    // that reports no outputs.
    juce::AudioBuffer<float> out (channels, (int) std::ceil (seconds * options.sampleRate));

    const auto rendered = options.doublePrecision ? renderInto<double> (*plugin, timeline, options, out)
                                                  : renderInto<float> (*plugin, timeline, options, out);
    plugin->releaseResources();
    // The plug-in is finished with and unloaded before any file is written; format, declared
    // earlier, outlives it.
    plugin.reset();

    if (rendered.failed())
        return rendered;

    options.out.getParentDirectory().createDirectory();
    // An output stream on an existing file would append, leaving the old audio in front.
    options.out.deleteFile();

    auto stream = options.out.createOutputStream();
    if (stream == nullptr)
        return juce::Result::fail ("cannot write " + options.out.getFullPathName());

    // 32-bit float keeps the output as the plug-in made it, peaks above full scale included.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), options.sampleRate, (unsigned int) channels, 32, {}, 0));
    // On failure the stream still belongs to its unique_ptr, which closes it.
    if (writer == nullptr)
        return juce::Result::fail ("cannot create a WAV writer for " + options.out.getFullPathName());

    stream.release(); // the writer owns it now

    // The writer is destroyed on return, and that completes the WAV header with the final length.
    if (! writer->writeFromAudioSampleBuffer (out, 0, out.getNumSamples()))
        return juce::Result::fail ("writing " + options.out.getFullPathName() + " failed");

    return juce::Result::ok();
}
}
