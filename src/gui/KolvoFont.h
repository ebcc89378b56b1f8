#pragma once
// Placeholder until the looks branch lands (merge takes theirs).
#include <juce_graphics/juce_graphics.h>
namespace kolvofont
{
inline juce::Typeface::Ptr typeface() { return {}; }
}
