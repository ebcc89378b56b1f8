// The parameter table's shape, and the processor's layout built from it.
#include "core/ParameterDispatch.h"
#include "core/ParameterIDs.h"
#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// Fixes the layout by position: 96 named rows come first, then 167 amounts, 263 in all. Adding,
// removing or moving a row means changing the counts and indices here.
TEST (ParameterTable, NamedThenAmounts)
{
    const auto& rows = parameters::table();
    // Stops the test on a wrong size, because rows[96] and rows[262] are read without a bounds
    // check further down.
    ASSERT_EQ ((int) rows.size(), 263);

    std::set<int> slots;
    std::set<juce::String> ids;
    int toggles = 0;

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        // The second member of insert's result is false when the id is already present, so a
        // duplicate fails at the row that repeats it.
        EXPECT_TRUE (ids.insert (row.id).second) << row.id;
        // The boundary is sharp: row 95 must be named and row 96 an amount.
        EXPECT_EQ (row.isAmount(), i >= 96) << row.id;

        if (! row.isAmount())
        {
            EXPECT_TRUE (slots.insert (row.slot).second) << row.id;
            toggles += row.isToggle() ? 1 : 0;
            EXPECT_TRUE (row.id.startsWith ("bd_klv_") || row.id == "bd_kolvo_mtune_s") << row.id;
        }
        else
        {
            EXPECT_TRUE (row.id.startsWith ("klv_amt_")) << row.id;
            EXPECT_EQ (row.end, 1000.0f);
            // An amount runs either from 0 to 1000 or from -1000 to 1000. In a JUCE range with
            // symmetric skew 0.5, position 0.75 of the two-sided kind lies halfway up the upper
            // half, and 0.5 squared is 0.25, so it gives 250; position 0.25 gives -250.
            EXPECT_TRUE (row.start == 0.0f || row.start == -1000.0f);
            EXPECT_TRUE (row.symmetricSkew);
            EXPECT_EQ (row.skew, 0.5f);
        }
    }

    EXPECT_EQ (toggles, 25);
    // These four checks together fix the slot set. The range 0 to 96 allows 97 numbers, and with
    // 74 absent the 96 distinct ones must be all the rest.
    EXPECT_EQ (slots.count (74), 0u);
    EXPECT_EQ ((int) slots.size(), 96);
    EXPECT_EQ (*slots.begin(), 0);
    EXPECT_EQ (*slots.rbegin(), 96);

    // Both ends of the amount section are fixed by id, so a reordering there shows up. The id
    // joins source and destination with two underscores, and the space in VCA OUT becomes a single
    // one. The first row is one-sided, the last two-sided.
    EXPECT_EQ (rows[96].id, "klv_amt_VELO__VCA_OUT");
    EXPECT_EQ (rows[96].name, "VELO->VCA OUT Amt");
    EXPECT_EQ (rows[96].start, 0.0f);
    EXPECT_EQ (rows[262].id, "klv_amt_KB__EG2_AM");
    EXPECT_EQ (rows[262].start, -1000.0f);
}

// Spot checks on single rows, plus what the two lookups return when nothing matches.
TEST (ParameterTable, DistinctiveRows)
{
    // The VCO2 switches come before its toF routing switches, against slot order.
    EXPECT_EQ (parameters::table()[28].id, ParamIDs::vco2Trig);
    EXPECT_EQ (parameters::table()[31].id, ParamIDs::vco2ToF1);
    // The comparison is exact, so the trailing space belongs to the expected name.
    EXPECT_EQ (parameters::find (ParamIDs::plate)->name, "Plate ");
    EXPECT_EQ (parameters::find (ParamIDs::vcf2KeyTrack)->interval, 0.001f);
    EXPECT_EQ (parameters::find (ParamIDs::vcf1KeyTrack)->interval, 0.01f);
    EXPECT_EQ (parameters::find (ParamIDs::vco3Range)->defaultValue, 5.0f);
    EXPECT_EQ (parameters::find (ParamIDs::arpHoldMode)->defaultValue, 1.0f);
    EXPECT_TRUE (parameters::find ("bd_klv_vco1fm_s")->isToggle());
    EXPECT_TRUE (parameters::find ("bd_klv_playingmode_s")->isToggle());
    EXPECT_TRUE (parameters::find ("bd_klv_glide_type_s")->isToggle());
    // A failed lookup gives a null pointer, not a fallback row. Slot 74 is the gap inside the
    // range, 97 lies just past the last slot and -1 just before the first.
    EXPECT_EQ (parameters::find ("nope"), nullptr);
    EXPECT_EQ (parameters::findBySlot (74), nullptr);
    EXPECT_EQ (parameters::findBySlot (97), nullptr);
    EXPECT_EQ (parameters::findBySlot (-1), nullptr);
    EXPECT_EQ (parameters::findBySlot (96)->id, ParamIDs::plate);

    // Exactly one toggle may start switched on, so a new one that defaults to on has to change
    // this number.
    int onByDefault = 0;
    for (const auto& row : parameters::table())
        onByDefault += (row.isToggle() && row.defaultValue != 0.0f) ? 1 : 0;
    EXPECT_EQ (onByDefault, 1);
}

// The run-time table, the dispatch bindings, the slot lookups and the mute flags' slots are
// all derived from the named rows: each must give back what its row says.
TEST (ParameterTable, DerivedTablesAgreeWithTheRows)
{
    using namespace paramdispatch;
    const auto& rows = parameters::table();
    const auto& binds = bindings();
    // The bindings run parallel to the rows, so one index serves both. Unequal sizes stop the test
    // before that indexing starts.
    ASSERT_EQ (binds.size(), rows.size());

    // Counting uses, rather than just noting them, lets the checks below tell a slot or target
    // that was missed from one claimed twice.
    std::map<int, int> rowsOfSlot;
    std::map<std::pair<int, int>, int> rowsOfTarget;   // (send, unit) -> rows
    for (int i = 0; i < parameters::numNamed; ++i)
    {
        // The first numNamed entries of the run-time table must keep the order of namedRows, since
        // both are read with the same i.
        const auto& named = parameters::namedRows[(size_t) i];
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.id);

        EXPECT_EQ (row.id, *named.id);
        EXPECT_EQ (row.slot, named.slot);
        EXPECT_EQ (row.defaultValue, named.defaultValue);
        // A row may point to another parameter as its rate switch. The run-time row holds that
        // parameter's slot, or -1 when the pointer is null.
        EXPECT_EQ (row.rateSwitchSlot, named.rateSwitch != nullptr ? parameters::slotOf (*named.rateSwitch) : -1);
        EXPECT_EQ (binds[(size_t) i].send, named.send);
        EXPECT_EQ (binds[(size_t) i].unit, named.unit);
        EXPECT_EQ (binds[(size_t) i].slot, named.slot);
        EXPECT_EQ (parameterIndexOfSlot (named.slot), i);
        // Compares addresses: the lookup has to return the very element in table(), not an equal
        // copy.
        EXPECT_EQ (parameters::findBySlot (named.slot), &row);
        EXPECT_EQ (parameters::slotDefault (named.slot), named.defaultValue);
        // The id is passed in upper case, so the flag lookup must accept that spelling too.
        EXPECT_EQ (enableFlagFor (row.id.toUpperCase()), named.muteFlag);

        ++rowsOfSlot[named.slot];
        ++rowsOfTarget[{ (int) named.send, named.unit }];
    }

    // Every parameter has exactly one slot, and only slot 74 is nobody's.
    EXPECT_EQ ((int) rowsOfSlot.size(), parameters::numSlots - 1);
    EXPECT_EQ (rowsOfSlot.count (74), 0u);
    for (const auto& [slot, n] : rowsOfSlot)
        EXPECT_EQ (n, 1) << "slot " << slot;

    // Every flag mutes the one row that names it.
    for (int flag = 0; flag < numEnableFlags; ++flag)
    {
        // Goes from flag to slot to row and must arrive back at the flag it began with. The null
        // check has to stop the test, as the line after it reads through the pointer.
        const auto* row = parameters::findBySlot (enableFlagSlots[(size_t) flag]);
        ASSERT_NE (row, nullptr) << "flag " << flag;
        EXPECT_EQ (row->muteFlag, flag) << row->id;
    }

    // Every dispatch target is reached: each unit of each send, one parameter's unit once.
    for (int s = 0; s < (int) Send::amount; ++s)
        for (int unit = 0; unit < unitsOf ((Send) s); ++unit)
        {
            // For a target that no row named, operator[] adds a zero count, so the gap fails the
            // next check. A unit may collect several rows, except in a send that carries a single
            // parameter.
            const int n = rowsOfTarget[{ s, unit }];
            EXPECT_GE (n, 1) << "send " << s << " unit " << unit;
            if (isSingleParameterSend ((Send) s))
            {
                EXPECT_EQ (n, 1) << "send " << s << " unit " << unit;
            }
        }

    // The amounts reach amount 0..166 once each, in order.
    for (int i = parameters::numNamed; i < parameters::numParameters; ++i)
    {
        // With 96 named rows, row 96 is unit 0 and row 262 is unit 166.
        EXPECT_EQ (binds[(size_t) i].send, Send::amount);
        EXPECT_EQ (binds[(size_t) i].unit, i - parameters::numNamed);
        EXPECT_EQ (rows[(size_t) i].unit, i - parameters::numNamed);
    }

    // The dispatch groups read the slots of their own rows, and of no other group's.
    const auto expectGroup = [&] (Send send, int unit, std::set<int> slots)
    {
        // Gathers the slots straight from the rows and compares whole sets, so a slot too few and
        // a slot too many both fail.
        std::set<int> fromRows;
        for (const auto& named : parameters::namedRows)
            if (named.send == send && named.unit == unit)
                fromRows.insert (named.slot);
        // A field of -1 has no slot and matches no row, so it is dropped before the comparison.
        slots.erase (-1);
        EXPECT_EQ (fromRows, slots) << "send " << (int) send << " unit " << unit;
    };
    for (int u = 0; u < 3; ++u)
    {
        const auto& e = envelopeSlots[u];
        expectGroup (Send::envelope, u, { e.attack, e.decay, e.sustain, e.release });
    }
    for (int u = 0; u < 2; ++u)
    {
        const auto& f = filterSlots[u];
        const auto& l = lfoSlots[u];
        auto filter = std::set<int> { f.type, f.cutoff, f.resonance, f.keyTracking, f.envAmount, f.pan };
        // The mode slot belongs to the first filter's group alone; expecting it for the second
        // would demand a row that isn't there.
        if (u == 0)
            filter.insert (vcf1ToF2ModeSlot);
        expectGroup (Send::filter, u, filter);
        expectGroup (Send::lfo, u, { l.wave, l.rate, l.delay, l.depth, l.sync, l.trigger, l.mono });
    }
    const auto& n = noiseSlots;
    const auto& a = arpSlots;
    expectGroup (Send::noise, 0, { n.type, n.hpf, n.hpfResonance, n.lpf, n.lpfResonance, n.level, n.pan });
    expectGroup (Send::arpeggiator, 0, { a.rate, a.on, a.keyHold, a.holdMode, a.range, a.sync, a.mode });
    expectGroup (Send::arpSteps, 0, { a.lastStep, a.steps[0], a.steps[1], a.steps[2], a.steps[3], a.steps[4] });
    expectGroup (Send::glide, 0, { glideTypeSlot, glideTimeSlot, glideCurveSlot });
    expectGroup (Send::voices, 0, { playingModeSlot, unisonSlot, voiceDetuneSlot });
    expectGroup (Send::fm, 0, { fmModeSlot, fmAmountSlot });
    expectGroup (Send::oscillator2Sync, 0, { vco2TriggerSlot, vco2SyncSlot });
    expectGroup (Send::oscillator3, 0, { oscillatorSlots[2].range, oscillatorSlots[2].wave });
    for (int u = 0; u < 6; ++u)
        expectGroup (Send::routing, u, { routingSwitchSlots[u] });
}

TEST (ProcessorLayout, IdsSlotsAndSkews)
{
    // Declared before the processor, so JUCE is running when the processor is built and shuts down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    ASSERT_EQ (processor.parameterIDs.size(), 263);
    for (int i = 0; i < 263; ++i)
        EXPECT_EQ (processor.parameterIDs[i], parameters::table()[(size_t) i].id);

    EXPECT_EQ (processor.getParameters().size(), 263);
    // Runs over all 97 slots, the unused 74 included, so slotDefault must answer for that one too.
    for (int slot = 0; slot < parameters::numSlots; ++slot)
        EXPECT_EQ (processor.paramValues[slot].load(), parameters::slotDefault (slot)) << slot;
    // Literal values back up the loop, which would still pass if the processor and slotDefault
    // shared a wrong number.
    EXPECT_EQ (processor.paramValues[74].load(), 0.0f);
    EXPECT_EQ (processor.paramValues[33].load(), 5.0f);

    for (const auto& id : { ParamIDs::lfo1Rate, ParamIDs::lfo2Rate })
    {
        // The cast gives null if the id is missing or belongs to another parameter class, and the
        // assertion then stops before range is read.
        auto* rate = dynamic_cast<juce::AudioParameterFloat*> (processor.getValueTreeState().getParameter (id));
        ASSERT_NE (rate, nullptr);
        EXPECT_EQ (rate->range.skew, 0.55f);
    }

    EXPECT_EQ (processor.getName(), "Kolvo");
    EXPECT_EQ (processor.getBypassParameter(), processor.getValueTreeState().getParameter (ParamIDs::bypass));
    // A JUCE processor starts in single precision, so this holds only if construction switches it
    // to double.
    EXPECT_TRUE (processor.isUsingDoublePrecision());
    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "KOLVO");
}

TEST (ProcessorLayout, RateTextsFollowTheirBpmSwitch)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    auto& tree = processor.getValueTreeState();
    auto* rate = tree.getParameter (ParamIDs::lfo1Rate);
    auto* arp = tree.getParameter (ParamIDs::arpRate);

    // getText expects a normalised value, so the plain one is converted first; 100 is the maximum
    // text length.
    const auto at = [] (juce::RangedAudioParameter* p, float plain) { return p->getText (p->convertTo0to1 (plain), 100); };
    EXPECT_EQ (at (rate, 1.5f), "1.50");
    EXPECT_EQ (at (arp, 0.7f), "0.70");

    // Normalised 1.0 is on. From here the two rates must read as note lengths: the arpeggiator's
    // 0.7 changes from 0.70 to 1/1.
    tree.getParameter (ParamIDs::lfo1Sync)->setValueNotifyingHost (1.0f);
    tree.getParameter (ParamIDs::arpSync)->setValueNotifyingHost (1.0f);
    EXPECT_EQ (at (rate, 30.0f), "1/64T");
    EXPECT_EQ (at (arp, 0.7f), "1/1");
    EXPECT_EQ (at (tree.getParameter (ParamIDs::lfo2Rate), 1.5f), "1.50"); // LFO2's switch is still off

    // Text to value and back: getValueForText returns a normalised value, which is turned into
    // plain units because the helper normalises it again.
    EXPECT_EQ (at (rate, rate->convertFrom0to1 (rate->getValueForText ("1/4"))), "1/4");
}

TEST (ProcessorLayout, FixedAnswersAndBuses)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default"); // the preset loaded at start-up names the one program
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());

    // A bypassed block is left as the host passed it.
    juce::AudioBuffer<float> buffer (2, 16);
    // JUCE's default bypass clears output channels that have no matching input, and this processor
    // has no inputs, so the sample survives only if the processor overrides it.
    buffer.setSample (0, 3, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}
