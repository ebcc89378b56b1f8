#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The interface's embedded pixel font.
namespace KolvoFont
{
// The typeface made from the embedded TrueType file, created once and shared.
juce::Typeface::Ptr typeface();

// Makes the pixel font the default sans-serif typeface of the given look-and-feel and of
// JUCE's default look-and-feel. Call it before anything measures text: a font keeps the
// typeface it first resolved for as long as it lives.
void installAsDefault (juce::LookAndFeel* alsoThisOne = nullptr);
} // namespace KolvoFont
