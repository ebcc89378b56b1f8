#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// One place that turns an embedded PNG into a decoded image. Every caller of the same data
// gets the same decoded image (JUCE's image cache, keyed by the data's address), so the many
// looks of one style decode their strip once; frames are sub-images that share its pixels.
namespace Images
{
// The decoded image of an embedded PNG; a null image when the data is missing or does not decode.
juce::Image fromMemory (const void* data, int size);

// The same, by the embedded resource's name as the resource compiler writes it
// ("knob_standard_png"); a null image for an unknown name.
juce::Image named (const char* resourceName);

// Cuts a vertical strip into frameCount frames of height (strip height / frameCount),
// frame 0 at the top. The frames share the strip's pixels. A null strip or a frame count
// below 1 gives frameCount null images (none for a count below 1).
std::vector<juce::Image> cutStrip (const juce::Image& strip, int frameCount);

// The top and bottom halves of a two-state picture (off, then on).
std::vector<juce::Image> cutHalves (const juce::Image& picture);
} // namespace Images
