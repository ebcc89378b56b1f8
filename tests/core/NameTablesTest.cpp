// The global name lists and the modulation routing table.
#include "core/ModRoutingTable.h"
#include "core/NameTables.h"

#include <gtest/gtest.h>

TEST (NameTables, ListSizesAndBounds)
{
    EXPECT_EQ (names::modSourceNames.size(), 13);
    EXPECT_EQ (names::modDestinationNames.size(), 43);
    EXPECT_EQ (names::modSourceNames[0], "None");
    EXPECT_EQ (names::modDestinationNames[0], "None");
    // An index past the end or below zero yields an empty string, so a failed lookup can be used
    // as an index without a check.
    EXPECT_EQ (names::modSourceNames[13], "");
    EXPECT_EQ (names::modDestinationNames[43], "");
    EXPECT_EQ (names::modDestinationNames[-1], "");
    EXPECT_EQ (names::sectionNames.size(), 4);

    EXPECT_EQ (names::syncDivisionNames.size(), 30);
    EXPECT_EQ (names::syncDivisionNamesByLength.size(), 21);
    EXPECT_EQ (names::syncDivisionNames[15], "1/4");
    // The multiplier tables run parallel to the name lists: the LFO's to syncDivisionNames, the
    // arpeggiator's to the list sorted by length. "1/4" is therefore entry 15 in one pair and
    // entry 7 in the other.
    EXPECT_EQ (names::lfoSyncMultipliers[15], 1.0f);
    EXPECT_EQ (names::syncDivisionNamesByLength[7], "1/4");
    EXPECT_EQ (names::arpSyncMultipliers[7], 1.0f);
    EXPECT_EQ (names::lfoSyncMultipliers[1], -48.0f);  // "8D"
    EXPECT_EQ (names::lfoSyncMultipliers[29], 24.0f);  // "1/64T"
    EXPECT_EQ (names::lfoSyncMultipliers[2], -21.333334f);
}

// Both division tables code the same periods (in quarter notes) for the same names.
TEST (NameTables, DivisionCodesAgreeOnPeriods)
{
    // A positive code counts divisions per quarter note, so 24 is a period of 1/24. A negative
    // code is the period itself with its sign turned, so -48 is 48 quarter notes.
    auto period = [] (float code) { return code > 0.0f ? 1.0 / code : (double) -code; };

    for (int i = 0; i < names::syncDivisionNamesByLength.size(); ++i)
    {
        // The lists are ordered differently, so entries are matched by name and not by index.
        const auto j = names::syncDivisionNames.indexOf (names::syncDivisionNamesByLength[i]);
        ASSERT_GE (j, 0) << names::syncDivisionNamesByLength[i];
        EXPECT_NEAR (period (names::arpSyncMultipliers[(size_t) i]), period (names::lfoSyncMultipliers[(size_t) j]), 1e-5)
            << names::syncDivisionNamesByLength[i];

        if (i > 0) // longest period first
        {
            EXPECT_LT (period (names::arpSyncMultipliers[(size_t) i]), period (names::arpSyncMultipliers[(size_t) i - 1]));
        }
    }
}

TEST (ModRoutingTable, CountsAndOrder)
{
    const ModRoutingTable table;
    struct Count { const char* source; int entries; };
    // Listed in the table's own order, which is not that of the source names. The entries add up
    // to the 167 checked below.
    const Count counts[] = { { "VELO", 17 }, { "LFO1", 25 }, { "LFO2", 25 }, { "AT", 16 }, { "WHEEL", 18 },
                             { "EG1", 5 }, { "EG2", 7 }, { "EG3", 25 }, { "ARP", 15 }, { "KB", 14 } };

    ASSERT_EQ ((int) table.permittedRoutings().size(), 10);
    for (size_t i = 0; i < std::size (counts); ++i)
    {
        EXPECT_EQ (table.permittedRoutings()[i].source, counts[i].source);
        EXPECT_EQ (table.findModRouting (counts[i].source).size(), counts[i].entries) << counts[i].source;
    }
    EXPECT_EQ (table.getNumRoutings(), 167);

    for (const auto& source : table.permittedRoutings())
    {
        // At least 1 rules out both an unknown name, which is negative, and "None" at 0.
        EXPECT_GE (names::modSourceNames.indexOf (source.source), 1);
        for (const auto& r : source.routings)
            EXPECT_GE (names::modDestinationNames.indexOf (r.destination), 1) << r.destination;
    }
}

TEST (ModRoutingTable, LookupsAndPolarity)
{
    const ModRoutingTable table;
    EXPECT_TRUE (table.findModRouting ("O2").isEmpty());
    EXPECT_TRUE (table.findModRouting ("None").isEmpty());
    // Names compare exactly, including case.
    EXPECT_TRUE (table.findModRouting ("lfo1").isEmpty());
    EXPECT_EQ (table.findModRouting ("EG1"),
               juce::StringArray ({ "Noise HPF", "Noise LPF", "Noise HPRes", "Noise LPRes", "Noise Pan" }));

    for (const auto& r : *table.findRoutings ("KB"))
        EXPECT_EQ (r.unipolar, 0) << r.destination;
    for (const auto& r : *table.findRoutings ("EG1"))
        EXPECT_EQ (r.unipolar, 0) << r.destination;
    // The comparison decides first, then picks 0 or 1: EG2 is bipolar onto the Noise destinations
    // apart from "Noise LVL", so "Noise LPF" gives 0 and "VCF1 Res" gives 1.
    for (const auto& r : *table.findRoutings ("EG2"))
        EXPECT_EQ (r.unipolar, r.destination.startsWith ("Noise") && r.destination != "Noise LVL" ? 0 : 1)
            << r.destination;

    EXPECT_EQ (table.findRoutings ("VELO")->getFirst().destination, "VCA OUT");
    EXPECT_EQ (table.findRoutings ("VELO")->getFirst().unipolar, 1);
}

TEST (ModRoutingTable, RefillingKeepsTheTable)
{
    ModRoutingTable table;
    // The constructor has filled the table already, so a second fill must replace the entries;
    // appending would give 334.
    table.fillModRoutingTables();
    EXPECT_EQ (table.getNumRoutings(), 167);
    // Replaces the source's whole list, from five destinations down to one.
    table.setModRouting ("EG1", { { "Noise Pan", 1 } });
    EXPECT_EQ (table.findModRouting ("EG1"), juce::StringArray ({ "Noise Pan" }));
    EXPECT_EQ (table.permittedRoutings()[5].source, "EG1"); // keeps its place in the walk
}

TEST (ModRoutingTable, AmountIDs)
{
    // The double underscore divides source from destination. It stays unambiguous because
    // sanitising leaves no double underscore inside either part.
    EXPECT_EQ (makeModAmountParamID ("LFO1", "VCO1 Tune"), "klv_amt_LFO1__VCO1_Tune");
    EXPECT_EQ (makeModAmountParamID ("VELO", "VCF1 EG AMT"), "klv_amt_VELO__VCF1_EG_AMT");
    EXPECT_EQ (makeModAmountParamID ("KB", "Noise HPRes"), "klv_amt_KB__Noise_HPRes");
    EXPECT_EQ (sanitiseParamIDPart ("A  B"), "A_B");
    EXPECT_EQ (sanitiseParamIDPart ("S&H"), "S_H");
    // Runs shrink to one underscore, also at the two ends, where they are kept and not trimmed.
    EXPECT_EQ (sanitiseParamIDPart ("__x___y__"), "_x_y_");
    // A character outside ASCII followed by two spaces: three replaceable characters in a row must
    // not leave a double underscore.
    EXPECT_FALSE (sanitiseParamIDPart (juce::String::fromUTF8 ("a\xc3\xa9  b")).contains ("__"));
}
