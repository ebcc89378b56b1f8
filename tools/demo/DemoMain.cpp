// kolvo_demo: the demo's sounds and notes, and the joined demo.
//
//   kolvo_demo states <folder>            writes <name>.state (the plug-in's state bytes) and
//                                         <name>.mid for every passage, and passages.txt
//                                         listing their names in order
//   kolvo_demo join <out.wav> <a.wav>...  joins rendered passages, each cut a quarter of a second
//                                         after it falls below -80 dBFS, with half a second between
//                                         them and prints each one's length, peak and RMS
#include "DemoPassages.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
    // Returns the process exit code. The first failure ends the run and leaves the files of
    // earlier passages on disk; passages.txt is written last, so a failed run does not update the
    // list.
    int writeStates (const juce::File& folder)
    {
        if (! folder.createDirectory())
        {
            std::cerr << "kolvo_demo: cannot create " << folder.getFullPathName() << "\n";
            return 1;
        }

        juce::StringArray names;
        for (const auto& passage : demo::passages())
        {
            const auto state = demo::makeState (passage);
            if (state.isEmpty())
            {
                std::cerr << "kolvo_demo: passage " << passage.name << " names an unknown parameter\n";
                return 1;
            }

            const auto stateFile = folder.getChildFile (juce::String (passage.name) + ".state");
            const auto midiFile = folder.getChildFile (juce::String (passage.name) + ".mid");
            // JUCE opens an existing file for appending, so an old MIDI file has to go first or
            // the new bytes would land behind it.
            midiFile.deleteFile();
            auto stream = midiFile.createOutputStream();
            // The null test comes before the dereference of the stream. The 0 asks for MIDI type
            // 0, which fits the single track makeMidi builds.
            if (! stateFile.replaceWithData (state.getData(), state.getSize()) || stream == nullptr
                || ! demo::makeMidi (passage).writeTo (*stream, 0))
            {
                std::cerr << "kolvo_demo: cannot write passage " << passage.name << " into " << folder.getFullPathName() << "\n";
                return 1;
            }
            names.add (passage.name);
        }

        if (! folder.getChildFile ("passages.txt").replaceWithText (names.joinIntoString ("\n") + "\n", false, false, "\n"))
            return 1;
        return 0;
    }

    // The floor turns silence into -240 dB instead of minus infinity: 20 * log10(1e-12) = -240.
    double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

    // Reads, trims and measures every input first, holding them all in memory, and touches the
    // output file only after the last one has passed. A bad input therefore leaves an earlier
    // output as it was.
    int join (const juce::File& out, const juce::StringArray& inputs)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();

        double rate = 0.0;
        int channels = 0;
        std::vector<juce::AudioBuffer<float>> parts;
        for (const auto& path : inputs)
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            // The upper limit of 67,108,864 samples, about 23 minutes at 48 kHz, keeps the length
            // well inside an int for the casts below.
            if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 26))
            {
                std::cerr << "kolvo_demo: cannot read " << file.getFullPathName() << "\n";
                return 1;
            }
            // A rate of zero means no file has been accepted yet. The first sets the format and
            // the rest must match it, because samples are copied later without resampling or
            // channel mapping.
            if (rate == 0.0)
            {
                rate = reader->sampleRate;
                channels = (int) reader->numChannels;
            }
            else if (reader->sampleRate != rate || (int) reader->numChannels != channels)
            {
                std::cerr << "kolvo_demo: " << file.getFullPathName() << " differs in rate or channels\n";
                return 1;
            }

            juce::AudioBuffer<float> buffer (channels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

            // The render's tail runs well past the last release: keep a quarter of a second
            // after the passage has fallen below -80 dBFS, so the demo has no silent stretches.
            int sounding = 0;
            // Scans each channel backwards for its last sample above 1e-4, which is -80 dBFS. The
            // end found so far is the lower bound for the next channel: if channel 0 last sounds
            // at sample 999, sounding is 1000 and channel 1 is searched only down to 1000. The
            // negated comparison makes a NaN count as sound, so it is not trimmed away unseen.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = buffer.getNumSamples(); --i >= sounding;)
                    if (! (std::abs (buffer.getSample (ch, i)) <= 1.0e-4f))
                    {
                        sounding = i + 1;
                        break;
                    }
            // At 48 kHz a passage sounding for 100,000 samples keeps 112,000, or its whole length
            // if that is shorter. The minimum of one sample keeps the RMS division below from
            // dividing by zero.
            buffer.setSize (channels, std::max (1, std::min (buffer.getNumSamples(), sounding + (int) (0.25 * rate))), true);

            double peak = 0.0, sum = 0.0;
            bool finite = true;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const double v = buffer.getSample (ch, i);
                    // std::max keeps the old peak when v is NaN, so the peak alone would not
                    // reveal it; this flag does.
                    finite = finite && std::isfinite (v);
                    peak = std::max (peak, std::abs (v));
                    sum += v * v;
                }
            // The mean runs over all channels together: a constant 1.0 in one of two channels and
            // silence in the other gives about 0.707, or -3.0 dB.
            const double rms = std::sqrt (sum / ((double) channels * buffer.getNumSamples()));
            std::cout << juce::String (file.getFileNameWithoutExtension()).paddedRight (' ', 10)
                      << juce::String (buffer.getNumSamples() / rate, 2) << " s   peak "
                      << juce::String (toDb (peak), 1) << " dBFS   RMS " << juce::String (toDb (rms), 1) << " dBFS"
                      << (finite ? "" : "   NOT FINITE") << "\n";
            // Tested after the printout, so the report still shows which passage failed.
            if (! finite)
                return 1;
            parts.push_back (std::move (buffer));
        }

        const int gap = (int) (0.5 * rate);
        int total = 0;
        for (const auto& p : parts)
            total += p.getNumSamples() + gap;
        // The loop counts a gap after every part, and the last one is taken off here. Three parts
        // of 1,000 samples at 48 kHz give 75,000 - 24,000 = 51,000.
        juce::AudioBuffer<float> all (channels, std::max (1, total - gap));
        // A new AudioBuffer is not zeroed, and the gaps are never written by the copies below.
        all.clear();
        int at = 0;
        for (const auto& p : parts)
        {
            for (int ch = 0; ch < channels; ++ch)
                all.copyFrom (ch, at, p, ch, 0, p.getNumSamples());
            at += p.getNumSamples() + gap;
        }

        out.getParentDirectory().createDirectory();
        out.deleteFile();
        auto stream = out.createOutputStream();
        juce::WavAudioFormat wav;
        // The writer takes over the stream only when creation succeeds; on failure the unique_ptr
        // still frees it. In JUCE's WAV format 32 bits means float samples.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream == nullptr ? nullptr : wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 32, {}, 0));
        if (writer == nullptr)
        {
            std::cerr << "kolvo_demo: cannot write " << out.getFullPathName() << "\n";
            return 1;
        }
        stream.release(); // the writer owns it now
        if (! writer->writeFromAudioSampleBuffer (all, 0, all.getNumSamples()))
            return 1;
        std::cout << "demo      " << juce::String (all.getNumSamples() / rate, 2) << " s in " << (int) parts.size()
                  << " passages\n";
        return 0;
    }

    void printUsage()
    {
        std::cerr << "usage: kolvo_demo states <folder>\n"
                     "       kolvo_demo join <out.wav> <passage.wav>...\n";
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Must outlive the processors that makeState creates, so it stays in scope until main returns.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (args.size() == 2 && args[0] == "states")
        return writeStates (cwd.getChildFile (args[1]));
    if (args.size() >= 3 && args[0] == "join")
        return join (cwd.getChildFile (args[1]), juce::StringArray (args.begin() + 2, args.size() - 2));

    // Exit code 2 marks a wrong command line, 1 a command that failed.
    printUsage();
    return 2;
}
