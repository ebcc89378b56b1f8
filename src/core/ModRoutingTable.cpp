/*
 * Holds the fixed list of which source may modulate which destination, and builds the IDs of the
 * matching amount parameters. The constructor fills the table through setModRouting, which keeps
 * the sources sorted by walkRank whatever the order of the calls. Lookups then go through
 * findSource and return the destinations in the order written here, which is also the order in
 * which ModRoutingPublisher walks them. The free functions at the end decide which routes get the
 * pitch curve and turn a pair of names into a parameter ID.
 */
#include "core/ModRoutingTable.h"

#include "core/NameTables.h"

#include <cwctype>

namespace
{
    // Order in which sources are walked (and so the order of the amount parameters).
    const char* const sourceWalkOrder[] = { "VELO", "LFO1", "LFO2", "AT", "WHEEL", "EG1", "EG2", "EG3", "ARP", "KB" };

    // The rank is the position in sourceWalkOrder: "VELO" gives 0, "EG1" gives 5, and a name not
    // in the list gives 10, one past the last.
    int walkRank (const juce::String& source)
    {
        int rank = 0;
        for (auto* name : sourceWalkOrder)
        {
            if (source == name)
                return rank;
            ++rank;
        }
        return rank; // unknown sources go last, in order of creation
    }

    // Source names are stored as the list's own strings too.
    const juce::String& source (const char* name)
    {
        const auto index = names::modSourceNames.indexOf (name);
        // The assertion rejects both a missing name (-1) and the list's first entry, "None" (0).
        // getReference needs an index inside the list, so the names used below must match it
        // exactly, including case.
        jassert (index > 0);
        return names::modSourceNames.getReference (index);
    }

    // Destination names are stored as the list's own strings.
    ModRouting to (const char* destination, int unipolar = 0)
    {
        const auto index = names::modDestinationNames.indexOf (destination);
        jassert (index > 0);
        return { names::modDestinationNames[index], unipolar };
    }

    // Entries without this mark keep the default 0. The mark belongs to the route, not the
    // destination: "VCF1 Res" carries it for EG2 but not for LFO1.
    constexpr int u = 1; // unipolar mark
}

ModRoutingTable::ModRoutingTable()
{
    fillModRoutingTables();
}

void ModRoutingTable::fillModRoutingTables()
{
    // Emptying the table first makes a repeated fill start afresh, so no source from an earlier
    // fill is left behind.
    sources.clear();

    // The order of these calls does not fix the stored order: LFO1 is set first but ends up behind
    // VELO. The order inside each list does matter, as lookups return it unchanged.
    setModRouting (source ("LFO1"), {
        to ("VCO1 Tune"), to ("VCO2 Tune"), to ("VCO3 Tune"), to ("VCO1 PWM"), to ("VCO2 PWM"),
        to ("FM Amt", u), to ("VCO1 Gain", u), to ("VCO2 Gain", u), to ("VCO3 Gain", u), to ("Noise LVL", u),
        to ("Noise HPF"), to ("Noise LPF"), to ("Noise HPRes"), to ("Noise LPRes"), to ("Noise Pan"),
        to ("VCF1 Freq"), to ("VCF2 Freq"), to ("VCF1 Res"), to ("VCF2 Res"), to ("VCF1 Pan"), to ("VCF2 Pan"),
        to ("LFO2 RATE"), to ("LFO2 AM", u), to ("VCO1 Wave"), to ("VCO2 Wave") });

    // Mirrors the LFO1 list, except that each LFO targets the other one's rate and amplitude and
    // not its own.
    setModRouting (source ("LFO2"), {
        to ("VCO1 Tune"), to ("VCO2 Tune"), to ("VCO3 Tune"), to ("VCO1 PWM"), to ("VCO2 PWM"),
        to ("FM Amt", u), to ("VCO1 Gain", u), to ("VCO2 Gain", u), to ("VCO3 Gain", u), to ("Noise LVL", u),
        to ("Noise HPF"), to ("Noise LPF"), to ("Noise HPRes"), to ("Noise LPRes"), to ("Noise Pan"),
        to ("VCF1 Freq"), to ("VCF2 Freq"), to ("VCF1 Res"), to ("VCF2 Res"), to ("VCF1 Pan"), to ("VCF2 Pan"),
        to ("LFO1 RATE"), to ("LFO1 AM", u), to ("VCO1 Wave"), to ("VCO2 Wave") });

    setModRouting (source ("EG1"), {
        to ("Noise HPF"), to ("Noise LPF"), to ("Noise HPRes"), to ("Noise LPRes"), to ("Noise Pan") });

    setModRouting (source ("EG2"), {
        to ("VCF1 Res", u), to ("VCF2 Res", u), to ("Noise LVL", u),
        to ("Noise HPF"), to ("Noise LPF"), to ("Noise HPRes"), to ("Noise LPRes") });

    // Here the filter frequencies and resonances are unipolar, while the LFO lists leave them
    // unmarked.
    setModRouting (source ("EG3"), {
        to ("VCO1 Tune"), to ("VCO2 Tune"), to ("VCO3 Tune"), to ("FM Amt", u),
        to ("VCO1 Gain", u), to ("VCO2 Gain", u), to ("VCO3 Gain", u), to ("Noise LVL", u),
        to ("Noise HPF"), to ("Noise LPF"), to ("Noise HPRes"), to ("Noise LPRes"), to ("Noise Pan"),
        to ("VCF1 Freq", u), to ("VCF2 Freq", u), to ("VCO1 PWM"), to ("VCO2 PWM"), to ("VCO1 Wave"), to ("VCO2 Wave"),
        to ("LFO1 RATE", u), to ("LFO1 AM", u), to ("LFO2 RATE", u), to ("LFO2 AM", u),
        to ("VCF1 Res", u), to ("VCF2 Res", u) });

    setModRouting (source ("VELO"), {
        to ("VCA OUT", u), to ("VCF1 EG AMT"), to ("VCF2 EG AMT"), to ("VCO1 Tune"), to ("VCO2 Tune"),
        to ("VCO3 Tune"), to ("VCF1 Res"), to ("VCF2 Res"), to ("EG3 AM"), to ("EG1 Att"), to ("EG2 Att"),
        to ("EG3 Att"), to ("EG1 Dec"), to ("EG2 Dec"), to ("Noise LVL"), to ("Noise HPF"), to ("Noise LPF") });

    setModRouting (source ("WHEEL"), {
        to ("FM Amt", u), to ("VCA OUT", u), to ("EG2 AM"), to ("EG3 AM"), to ("VCF1 Freq"), to ("VCF2 Freq"),
        to ("VCF1 Res"), to ("VCF2 Res"), to ("LFO1 AM"), to ("LFO2 AM"), to ("LFO1 RATE"), to ("LFO2 RATE"),
        to ("Noise HPF"), to ("Noise LPF"), to ("EG1 Att"), to ("EG1 Dec"), to ("EG2 Att"), to ("EG2 Dec") });

    setModRouting (source ("AT"), {
        to ("FM Amt", u), to ("VCA OUT", u), to ("EG2 AM"), to ("EG3 AM"), to ("VCF1 Freq"), to ("VCF2 Freq"),
        to ("VCF1 Res"), to ("VCF2 Res"), to ("VCO1 Tune"), to ("VCO2 Tune"), to ("VCO3 Tune"),
        to ("LFO1 RATE"), to ("LFO2 RATE"), to ("LFO1 AM"), to ("LFO2 AM"), to ("VCO3 Gain", u) });

    setModRouting (source ("ARP"), {
        to ("VCF1 Freq"), to ("VCF2 Freq"), to ("VCF1 Res"), to ("VCF2 Res"), to ("VCA OUT", u), to ("FM Amt", u),
        to ("VCO1 Gain", u), to ("VCO2 Gain", u), to ("VCO3 Gain", u), to ("Noise LVL", u),
        to ("VCO1 Tune"), to ("VCO2 Tune"), to ("VCO3 Tune"), to ("VCO1 PWM"), to ("VCO2 PWM") });

    // No route of this source is marked unipolar, not even the gains and "FM Amt", which are
    // marked for the LFOs. These 14 entries bring the table to 167 routes, the size of maxRoutes
    // in ModRoutingPush.h.
    setModRouting (source ("KB"), {
        to ("Noise HPF"), to ("Noise LPF"), to ("Noise HPRes"), to ("Noise LPRes"), to ("Noise LVL"),
        to ("VCO1 Gain"), to ("VCO2 Gain"), to ("VCO3 Gain"), to ("VCF1 Res"), to ("VCF2 Res"),
        to ("LFO1 RATE"), to ("LFO2 RATE"), to ("FM Amt"), to ("EG2 AM") });
}

// Replaces the whole list of a source: calling it again for the same name discards the earlier
// entries and does not merge them.
void ModRoutingTable::setModRouting (const juce::String& sourceName, std::initializer_list<ModRouting> entries)
{
    auto* entry = findSource (sourceName);

    if (entry == nullptr)
    {
        const auto rank = walkRank (sourceName);
        // Finds the first stored source of higher rank and inserts before it. With LFO1 (1), LFO2
        // (2) and EG1 (5) stored, WHEEL (4) goes between LFO2 and EG1. The strict comparison puts
        // equal ranks behind one another, so unknown sources keep their order of creation.
        auto pos = std::find_if (sources.begin(), sources.end(),
                                 [rank] (const SourceRoutings& s) { return walkRank (s.source) > rank; });
        // The address is taken from the result of insert, so it refers to the new element in its
        // final place.
        entry = &*sources.insert (pos, SourceRoutings { sourceName, {}, {} });
    }

    entry->routings.clearQuick();
    entry->destinations.clearQuick();

    // Both arrays are filled in step, so an index means the same route in each; destinations
    // exists so that findModRouting can return a ready StringArray.
    for (const auto& routing : entries)
    {
        entry->routings.add (routing);
        entry->destinations.add (routing.destination);
    }
}

const juce::StringArray& ModRoutingTable::findModRouting (const juce::String& sourceName) const
{
    if (auto* entry = findSource (sourceName))
        return entry->destinations;

    // A static empty list lets the function return a reference even for an unknown source, so
    // callers can loop over it without a check.
    static const juce::StringArray none;
    return none;
}

// Unlike findModRouting, this tells an unknown source (null) from a known one with no routes. The
// pointer refers into the table, so it should not be kept across a refill.
const juce::Array<ModRouting>* ModRoutingTable::findRoutings (const juce::String& sourceName) const
{
    auto* entry = findSource (sourceName);
    return entry != nullptr ? &entry->routings : nullptr;
}

int ModRoutingTable::getNumRoutings() const noexcept
{
    int count = 0;
    for (auto& s : sources)
        count += s.routings.size();
    return count;
}

// The match is exact and case-sensitive.
ModRoutingTable::SourceRoutings* ModRoutingTable::findSource (const juce::String& sourceName)
{
    for (auto& s : sources)
        if (s.source == sourceName)
            return &s;
    return nullptr;
}

const ModRoutingTable::SourceRoutings* ModRoutingTable::findSource (const juce::String& sourceName) const
{
    // Casting const away is harmless here because the other overload only searches, and the result
    // becomes const again on return.
    return const_cast<ModRoutingTable*> (this)->findSource (sourceName);
}

//==============================================================================
bool takesPitchCurve (const juce::String& source, const juce::String& destination)
{
    // Only the two LFOs into the three oscillator tunings qualify; EG3 into "VCO1 Tune", for
    // example, stays linear. Case is ignored here, unlike in findSource.
    return (source.equalsIgnoreCase ("LFO1") || source.equalsIgnoreCase ("LFO2"))
        && (destination.equalsIgnoreCase ("VCO1 Tune") || destination.equalsIgnoreCase ("VCO2 Tune")
            || destination.equalsIgnoreCase ("VCO3 Tune"));
}

juce::String sanitiseParamIDPart (const juce::String& name)
{
    juce::String result;
    // Reserves room for the UTF-8 bytes plus the terminator; a replaced character takes one byte,
    // so the result does not outgrow it.
    result.preallocateBytes ((size_t) name.getNumBytesAsUTF8() + 1);

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Only the low 16 bits are classified, so the test also works where wint_t is 16 bits
        // wide. The full character is what gets appended.
        const auto low16 = (wint_t) ((juce::uint32) c & 0xffffu);
        result += std::iswalnum (low16) ? juce::String::charToString (c) : juce::String ("_");
    }

    // One pass can leave pairs behind, hence the loop: three spaces become "___", then "__", then
    // "_".
    while (result.contains ("__"))
        result = result.replace ("__", "_");

    return result;
}

// LFO1 with "VCO1 Tune" gives "klv_amt_LFO1__VCO1_Tune". Neither part can contain a double
// underscore, so the one in the middle marks the split. Parameters are looked up by this string,
// so a changed name or rule changes the ID.
juce::String makeModAmountParamID (const juce::String& source, const juce::String& destination)
{
    return "klv_amt_" + sanitiseParamIDPart (source) + "__" + sanitiseParamIDPart (destination);
}
