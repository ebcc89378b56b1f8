#include "KolvoFont.h"

#include <BinaryData.h>

namespace KolvoFont
{
juce::Typeface::Ptr typeface()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (BinaryData::kolvo_pixel_ttf,
                                                 (size_t) BinaryData::kolvo_pixel_ttfSize);
    return face;
}

void installAsDefault (juce::LookAndFeel* alsoThisOne)
{
    auto face = typeface();
    if (face == nullptr)
        return;
    // Setting the typeface clears JUCE's typeface cache, so fonts made from now on resolve
    // to the pixel font.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (face);
    if (alsoThisOne != nullptr)
        alsoThisOne->setDefaultSansSerifTypeface (face);
}
} // namespace KolvoFont
