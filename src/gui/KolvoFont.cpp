#include "KolvoFont.h"

#include <BinaryData.h>

namespace KolvoFont
{
namespace
{
// Goes with JUCE's shutdown, like the look-and-feels that hold the face.
struct FaceHolder : juce::DeletedAtShutdown
{
    FaceHolder()
        : face (juce::Typeface::createSystemTypefaceFor (BinaryData::kolvo_pixel_ttf,
                                                         (size_t) BinaryData::kolvo_pixel_ttfSize))
    {
    }
    ~FaceHolder() override { clearSingletonInstance(); }

    juce::Typeface::Ptr face;
    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (FaceHolder)
};
} // namespace

JUCE_IMPLEMENT_SINGLETON (FaceHolder)

juce::Typeface::Ptr typeface()
{
    return FaceHolder::getInstance()->face;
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
