#include "presets/PresetOrder.h"

#include "presets/PresetNames.h"

#include <algorithm>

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
    const auto rank = [defaultFirst] (const juce::File& f)
    {
        if (! defaultFirst || ! hasDefaultName (f))
            return 2;

        return isExactDefault (f) ? 0 : 1;
    };

    std::sort (files.begin(), files.end(), [&rank] (const juce::File& a, const juce::File& b)
    {
        const int ra = rank (a), rb = rank (b);
        return ra != rb ? ra < rb : comparePresets (a, b) < 0;
    });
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
            int na = 0, nb = 0;
            while (isAsciiDigit (*ea)) { ++ea; ++na; }
            while (isAsciiDigit (*eb)) { ++eb; ++nb; }

            if (na != nb)
                return na < nb ? -1 : 1;

            for (; pa != ea; ++pa, ++pb)
                if (*pa != *pb)
                    return *pa < *pb ? -1 : 1;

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

    return pa.isEmpty() ? -1 : 1;
}

int compareFolders (const juce::File& a, const juce::File& b)
{
    if (const int natural = naturalCompare (a.getFileName(), b.getFileName()))
        return natural;

    return sign (a.getFileName().compare (b.getFileName()));
}
} // namespace presets
