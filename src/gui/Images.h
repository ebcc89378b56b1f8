#pragma once
// Placeholder until the looks branch lands (merge takes theirs).
#include <juce_graphics/juce_graphics.h>
namespace images
{
inline juce::Image get (const char*) { return {}; }
}
