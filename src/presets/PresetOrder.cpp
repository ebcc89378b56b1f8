/*
 * Puts presets and folders in a fixed order, working only from names and paths. The preset orders
 * go by base name without case, then exact file name, then full path; sortPresets computes those
 * keys once per file and sets a rank above them, while comparePresets works them out for a single
 * pair. Folders go through naturalCompare, and compareFolders adds the exact-name tie-break it
 * lacks. No state is kept between calls.
 */
#include "presets/PresetOrder.h"

#include "presets/PresetNames.h"

#include <algorithm>
#include <vector>

namespace presets
{
namespace
{
bool isAsciiDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

int sign (int v) { return (v > 0) - (v < 0); }

bool isExactDefault (const juce::File& f) { return f.getFileName() == "Default" + presetExtension(); }
} // namespace

int comparePresets (const juce::File& a, const juce::File& b)
{
    if (const int byBase = baseNameOf (a).compareIgnoreCase (baseNameOf (b)))
        return byBase;

    if (const int byName = a.getFileName().compare (b.getFileName()))
        return byName;

    return a.getFullPathName().compare (b.getFullPathName());
}

void sortPresets (juce::Array<juce::File>& files, bool defaultFirst)
{
    // Keys computed once per file: upper-cased base names compare as compareIgnoreCase does.
    struct Keyed
    {
        int rank;
        juce::String key, name, path;
        juce::File file;
    };

    std::vector<Keyed> keyed;
    keyed.reserve ((size_t) files.size());

    for (const auto& f : files)
    {
        const auto name = f.getFileName();
        // Lower ranks sort first: 0 for the exact default name, 1 for other names hasDefaultName
        // accepts, 2 for the rest. Without defaultFirst every file gets 2, so the rank decides
        // nothing.
        const int rank = ! defaultFirst || ! hasDefaultName (f) ? 2 : (isExactDefault (f) ? 0 : 1);
        keyed.push_back ({ rank, baseNameOf (f).toUpperCase(), name, f.getFullPathName(), f });
    }

    std::sort (keyed.begin(), keyed.end(), [] (const Keyed& a, const Keyed& b)
    {
        if (a.rank != b.rank)
            return a.rank < b.rank;

        if (const int byKey = a.key.compare (b.key))
            return byKey < 0;

        if (const int byName = a.name.compare (b.name))
            return byName < 0;

        return a.path.compare (b.path) < 0;
    });

    files.clearQuick();

    for (auto& k : keyed)
        files.add (std::move (k.file));
}

int naturalCompare (const juce::String& a, const juce::String& b)
{
    auto pa = a.getCharPointer(), pb = b.getCharPointer();

    while (! pa.isEmpty() && ! pb.isEmpty())
    {
        if (isAsciiDigit (*pa) && isAsciiDigit (*pb))
        {
            while (*pa == '0') ++pa;
            while (*pb == '0') ++pb;

            // Compared as digit strings, so runs of any length compare by value.
            auto ea = pa, eb = pb;
            // With leading zeros gone, the longer run is the larger number: "Pad 10" against "Pad
            // 9" gives 2 and 1, so the result is 1. Runs of zeros alone have length 0 and tie.
            int na = 0, nb = 0;
            while (isAsciiDigit (*ea)) { ++ea; ++na; }
            while (isAsciiDigit (*eb)) { ++eb; ++nb; }

            if (na != nb)
                return na < nb ? -1 : 1;

            for (; pa != ea; ++pa, ++pb)
                if (*pa != *pb)
                    return *pa < *pb ? -1 : 1;

            // Both pointers already stand just past their runs; falling through would compare and
            // skip the next characters without testing them for digits.
            continue;
        }

        const auto ca = juce::CharacterFunctions::toLowerCase (*pa);
        const auto cb = juce::CharacterFunctions::toLowerCase (*pb);

        if (ca != cb)
            return ca < cb ? -1 : 1;

        ++pa;
        ++pb;
    }

    if (pa.isEmpty() && pb.isEmpty())
        return 0;

    // The name that ends first leads, so "Pad" comes before "Pad 2".
    return pa.isEmpty() ? -1 : 1;
}

int compareFolders (const juce::File& a, const juce::File& b)
{
    if (const int natural = naturalCompare (a.getFileName(), b.getFileName()))
        return natural;

    // "Pad 01" and "Pad 1" tie above; here '0' is below '1', so the result is -1.
    return sign (a.getFileName().compare (b.getFileName()));
}
} // namespace presets
