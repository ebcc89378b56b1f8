// The pixel font: the default sans-serif face once installed, with the symbols the interface
// draws.
#include "gui/KolvoFont.h"

#include <gtest/gtest.h>

TEST (KolvoFont, EmbeddedTypefaceLoads)
{
    const auto face = KolvoFont::typeface();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (KolvoFont::typeface(), face) << "made once and shared";
}

TEST (KolvoFont, InstalledFaceIsWhatPlainFontsResolveTo)
{
    // The test environment installs it before any test runs, as the editor does before its
    // first text is measured.
    const juce::Font plain (17.0f);
    EXPECT_EQ (plain.getTypefacePtr(), KolvoFont::typeface());
    const juce::Font bold (12.0f, juce::Font::bold);
    EXPECT_EQ (bold.getTypefacePtr(), KolvoFont::typeface()) << "no separate bold face";

    juce::LookAndFeel_V4 other;
    KolvoFont::installAsDefault (&other);
    EXPECT_EQ (other.getTypefaceForFont (plain), KolvoFont::typeface());
}

TEST (KolvoFont, HasTheSymbolsTheInterfaceDraws)
{
    const auto face = KolvoFont::typeface();
    ASSERT_NE (face, nullptr);
    for (juce::juce_wchar c : { (juce::juce_wchar) 'A', (juce::juce_wchar) '0', (juce::juce_wchar) 0x2713,
                                (juce::juce_wchar) 0x2714, (juce::juce_wchar) 0x2718, (juce::juce_wchar) 0x2605,
                                (juce::juce_wchar) 0x2606 })
    {
        SCOPED_TRACE ((int) c);
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE (face->getOutlineForGlyph (glyphs[0], outline));
        EXPECT_FALSE (outline.isEmpty()) << "no glyph drawn for the character";
    }
}
