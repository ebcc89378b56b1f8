#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One permitted modulation connection of a source.
struct ModRouting
{
    juce::String destination; // an entry of names::modDestinationNames
    int unipolar = 0;         // 1: amount 0..1000, otherwise bipolar -1000..1000
};

// The fixed vocabulary of permitted modulation connections: for each source the
// destinations it may reach, in a fixed order. Read-only after construction, so any thread
// may read it.
class ModRoutingTable
{
public:
    struct SourceRoutings
    {
        juce::String source;
        juce::Array<ModRouting> routings;
        juce::StringArray destinations; // the same destinations, names only
    };

    ModRoutingTable();

    void fillModRoutingTables();

    // Replaces the source's entries (creating the source if it is new).
    void setModRouting (const juce::String& source, std::initializer_list<ModRouting> entries);

    // The source's permitted destinations (exact, case-sensitive key); an empty list for a
    // source without entries.
    const juce::StringArray& findModRouting (const juce::String& source) const;

    // The source's entries, or nullptr.
    const juce::Array<ModRouting>* findRoutings (const juce::String& source) const;

    // Every source with entries, in the order the amount parameters follow
    // (VELO, LFO1, LFO2, AT, WHEEL, EG1, EG2, EG3, ARP, KB), not the order of filling.
    const std::vector<SourceRoutings>& permittedRoutings() const noexcept { return sources; }

    int getNumRoutings() const noexcept;

private:
    SourceRoutings* findSource (const juce::String& source);
    const SourceRoutings* findSource (const juce::String& source) const;

    std::vector<SourceRoutings> sources; // kept in walk order
};

// Free-function form used by the editor and the state accessors.
inline const juce::StringArray& findModRouting (const ModRoutingTable& table, const juce::String& source)
{
    return table.findModRouting (source);
}

// LFO1 and LFO2 onto the oscillators' pitch take the signed 1.5 power curve (names compared
// ignoring letter case).
bool takesPitchCurve (const juce::String& source, const juce::String& destination);

// "klv_amt_" + sanitised source + "__" + sanitised destination.
juce::String makeModAmountParamID (const juce::String& source, const juce::String& destination);

// Keeps letters and digits, turns everything else into "_" and collapses runs of "_", so
// the "__" between source and destination stays unambiguous.
juce::String sanitiseParamIDPart (const juce::String& name);
