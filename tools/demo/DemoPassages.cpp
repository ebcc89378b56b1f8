/*
 * Builds a fixed table of passages and turns any of them into plug-in state bytes, a one-track
 * MIDI file or a note sequence in seconds. The table is made once, from literal settings and two
 * helpers that lay out notes, and is then shared read-only. Sound and notes go separate ways:
 * makeState applies the settings to a temporary processor and saves it, while makeMidi and
 * timeline read only the notes and the tempo. Note times stay in beats until one of those two
 * converts them.
 */
#include "DemoPassages.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace demo
{
namespace
{
    // Every passage starts from these: the Default's white noise silenced, oscillator 3 out of
    // the filter unless a passage wants it. "Playing Mode" 0 (the Default's) is mono.
    const std::vector<Setting> common {
        { "bd_klv_noilevel_s", -90.0f },
        { "bd_klv_vco3tof1_b", 0.0f },
    };

    // The keys of one inner vector start together, and chord c starts at beat c * beatsEach. Each
    // chord stops 0.1 beat before the next, so a key found in both, such as 64 in the pad, is
    // released before it is struck again: with 4 beats each, the first ends at 3.9 and the second
    // starts at 4.0. beatsEach must be above 0.1.
    std::vector<Note> chords (const std::vector<std::vector<int>>& keys, double beatsEach, float velocity)
    {
        std::vector<Note> notes;
        for (size_t c = 0; c < keys.size(); ++c)
            for (int key : keys[c])
                notes.push_back ({ (double) c * beatsEach, beatsEach - 0.1, key, velocity });
        return notes;
    }

    // Spacing and length are separate, so a line can be detached (the bass holds 0.42 of every 0.5
    // beat) or overlapping (the lead holds 1.08 of every 1.0).
    std::vector<Note> line (const std::vector<int>& keys, double beatsEach, double lengthEach, float velocity)
    {
        std::vector<Note> notes;
        for (size_t i = 0; i < keys.size(); ++i)
            notes.push_back ({ (double) i * beatsEach, lengthEach, keys[i], velocity });
        return notes;
    }

    std::vector<Passage> makePassages()
    {
        std::vector<Passage> list;

        // Setting values are in each parameter's own units; apply normalises them. The two chords
        // of 4 beats fill the 8 beats given as the length.
        list.push_back ({ "pad", "two detuned saws, slow envelope, the plate wide open", 84.0, 8.0,
            {
                { "bd_klv_playingmode_s", 1.0f }, // poly
                { "bd_klv_vco1tof1_b", 1.0f }, { "bd_klv_vco1range_s", 2.0f }, { "bd_klv_vco1wave_s", 0.0f },
                { "bd_klv_vco1gain_s", -6.0f },
                { "bd_klv_vco2tof1_b", 1.0f }, { "bd_klv_vco2range_s", 2.0f }, { "bd_klv_vco2wave_s", 0.0f },
                { "bd_klv_vco2tune_s", 0.12f }, { "bd_klv_vco2gain_s", -6.0f },
                { "bd_klv_vcf1freq_s", 1600.0f }, { "bd_klv_vcf1res_s", 0.2f },
                { "bd_klv_eg1atck_s", 900.0f }, { "bd_klv_eg1dcy_s", 2000.0f }, { "bd_klv_eg1stn_s", 0.8f },
                { "bd_klv_eg1rls_s", 1200.0f },
                { "bd_klv_plate_s", 75.0f }, { "bd_klv_output_s", -6.0f },
            },
            chords ({ { 48, 55, 59, 64 }, { 45, 52, 60, 64 } }, 4.0, 0.7f) });

        // Sixteen notes half a beat apart make the 8 beats, which last 4 seconds at 120 bpm.
        list.push_back ({ "bass", "saw and square an octave down, mono, the filter opened by envelope 2", 120.0, 8.0,
            {
                { "bd_klv_vco1tof1_b", 1.0f }, { "bd_klv_vco1range_s", 1.0f }, { "bd_klv_vco1wave_s", 0.0f },
                { "bd_klv_vco2tof1_b", 1.0f }, { "bd_klv_vco2range_s", 1.0f }, { "bd_klv_vco2wave_s", 0.33f },
                { "bd_klv_vco2tune_s", 0.07f }, { "bd_klv_vco2gain_s", -4.0f },
                { "bd_klv_vcf1freq_s", 220.0f }, { "bd_klv_vcf1res_s", 0.55f }, { "bd_klv_vcf1env_s", 0.65f },
                { "bd_klv_eg2atck_s", 1.0f }, { "bd_klv_eg2dcy_s", 240.0f }, { "bd_klv_eg2stn_s", 0.05f },
                { "bd_klv_eg2rls_s", 120.0f },
                { "bd_klv_eg1atck_s", 1.0f }, { "bd_klv_eg1dcy_s", 400.0f }, { "bd_klv_eg1stn_s", 0.85f },
                { "bd_klv_eg1rls_s", 90.0f },
                { "bd_klv_output_s", -2.0f },
            },
            line ({ 40, 40, 52, 40, 43, 40, 45, 47, 40, 40, 52, 40, 50, 47, 45, 43 }, 0.5, 0.42, 0.9f) });

        // The notes are one chord held for 15.9 beats; the stepping comes from the arpeggiator
        // settings, not from the MIDI.
        list.push_back ({ "arpeggio", "a held chord stepped in sixteenths at the host's tempo", 128.0, 16.0,
            {
                { "bd_klv_arpon_b", 1.0f }, { "bd_klv_arpsync_b", 1.0f }, { "bd_klv_arprate_s", 8.13f },
                { "bd_klv_arpmodrange_s", 1.0f }, { "bd_klv_arpmode_s", 0.0f },
                { "bd_klv_vco1tof1_b", 1.0f }, { "bd_klv_vco1range_s", 2.0f }, { "bd_klv_vco1wave_s", 0.33f },
                { "bd_klv_vco1width_s", 0.3f },
                { "bd_klv_vcf1freq_s", 2400.0f }, { "bd_klv_vcf1res_s", 0.35f },
                { "bd_klv_eg1atck_s", 1.0f }, { "bd_klv_eg1dcy_s", 160.0f }, { "bd_klv_eg1stn_s", 0.35f },
                { "bd_klv_eg1rls_s", 140.0f },
                { "bd_klv_plate_s", 35.0f },
            },
            chords ({ { 57, 60, 64 } }, 16.0, 0.8f) });

        list.push_back ({ "lead", "a mono saw pair gliding between legato notes", 100.0, 10.0,
            {
                { "bd_klv_glide_s", 2.0f }, { "bd_klv_glide_time_s", 0.5f },
                { "bd_klv_vco1tof1_b", 1.0f }, { "bd_klv_vco1range_s", 2.0f }, { "bd_klv_vco1wave_s", 0.0f },
                { "bd_klv_vco2tof1_b", 1.0f }, { "bd_klv_vco2range_s", 2.0f }, { "bd_klv_vco2wave_s", 0.0f },
                { "bd_klv_vco2tune_s", 0.1f }, { "bd_klv_vco2gain_s", -3.0f },
                { "bd_klv_vcf1freq_s", 3200.0f }, { "bd_klv_vcf1res_s", 0.3f },
                { "bd_klv_eg1atck_s", 15.0f }, { "bd_klv_eg1dcy_s", 500.0f }, { "bd_klv_eg1stn_s", 0.85f },
                { "bd_klv_eg1rls_s", 300.0f },
                { "bd_klv_plate_s", 40.0f }, { "bd_klv_output_s", -4.0f },
            },
            // Each note overlaps the next a little, so the mono voice glides instead of restarting.
            line ({ 69, 72, 76, 74, 72, 71, 72, 64, 67, 69 }, 1.0, 1.08, 0.8f) });

        // The common settings go in front because apply works in order: a passage that sets one of
        // the same IDs is applied later and wins.
        for (auto& p : list)
            p.settings.insert (p.settings.begin(), common.begin(), common.end());
        return list;
    }
}

const std::vector<Passage>& passages()
{
    // Built on the first call and kept until exit, so references into the list stay valid. It
    // copies common, which is filled during static initialisation, so call this only once main is
    // running.
    static const std::vector<Passage> list = makePassages();
    return list;
}

// Stops at the first unknown ID and leaves the settings before it in place, so a processor that
// got false is only partly set.
bool apply (const Passage& passage, PluginProcessor& processor)
{
    auto& tree = processor.getValueTreeState();
    for (const auto& s : passage.settings)
    {
        auto* parameter = tree.getParameter (s.id);
        if (parameter == nullptr)
            return false;
        // The host-facing setter takes a value from 0 to 1, so the parameter's own range converts
        // the plain one first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.plain));
    }
    return true;
}

// A new processor for each call keeps one passage's settings out of the next. When apply fails the
// block is left untouched, and its emptiness is the error signal callers test.
juce::MemoryBlock makeState (const Passage& passage)
{
    PluginProcessor processor;
    juce::MemoryBlock state;
    if (apply (passage, processor))
        processor.getStateInformation (state);
    return state;
}

juce::MidiMessageSequence timeline (const Passage& passage)
{
    // At the lead's 100 bpm a beat is 0.6 s, so its second note runs from 0.6 s to (1 + 1.08) *
    // 0.6 = 1.248 s.
    const double secondsPerBeat = 60.0 / passage.bpm;
    juce::MidiMessageSequence sequence;
    for (const auto& n : passage.notes)
    {
        auto on = juce::MidiMessage::noteOn (1, n.key, n.velocity);
        on.setTimeStamp (n.startBeat * secondsPerBeat);
        auto off = juce::MidiMessage::noteOff (1, n.key);
        off.setTimeStamp ((n.startBeat + n.lengthBeats) * secondsPerBeat);
        sequence.addEvent (on);
        sequence.addEvent (off);
    }
    sequence.sort();
    // Pairing searches forward from each note-on for its note-off, so it has to follow the sort.
    sequence.updateMatchedPairs();
    return sequence;
}

juce::MidiFile makeMidi (const Passage& passage)
{
    constexpr int ticksPerBeat = 960;
    juce::MidiMessageSequence track;
    // MIDI stores tempo as whole microseconds per quarter note: 84 bpm becomes 714,286.
    auto tempo = juce::MidiMessage::tempoMetaEvent ((int) std::lround (60.0e6 / passage.bpm));
    tempo.setTimeStamp (0.0);
    track.addEvent (tempo);
    for (const auto& n : passage.notes)
    {
        auto on = juce::MidiMessage::noteOn (1, n.key, n.velocity);
        on.setTimeStamp (std::round (n.startBeat * ticksPerBeat));
        auto off = juce::MidiMessage::noteOff (1, n.key);
        // MIDI ticks are whole numbers. The end is rounded from its own beat position, not added
        // to a rounded start, so errors do not build up: the bass's second note runs from tick 480
        // to 883 (883.2 rounded).
        off.setTimeStamp (std::round ((n.startBeat + n.lengthBeats) * ticksPerBeat));
        track.addEvent (on);
        track.addEvent (off);
    }
    track.sort();
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerBeat);
    file.addTrack (track);
    return file;
}
}
