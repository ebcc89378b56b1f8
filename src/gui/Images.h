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

// A PNG decoded as fromMemory does, but afresh at each call; a strip stored packed (its
// frames' boxes only) comes back whole. A null image for data that does not decode.
juce::Image decode (const void* data, int size);

// Every embedded picture decoded into the image cache at once, spread over a few threads, so
// the looks built next find their strips decoded. Byte-identical pictures under two names (the
// two large knobs, say) decode once and share one image. The result holds the images until the
// caller lets go; by then the looks hold what they use.
std::vector<juce::Image> decodeAll();

// The same, by the embedded resource's name as the resource compiler writes it
// ("knob_standard_png"); a null image for an unknown name.
juce::Image named (const char* resourceName);

// Cuts a vertical strip into frameCount frames of height (strip height / frameCount),
// frame 0 at the top. The frames share the strip's pixels. A null strip or a frame count
// below 1 gives frameCount null images (none for a count below 1).
std::vector<juce::Image> cutStrip (const juce::Image& strip, int frameCount);

// The top and bottom halves of a two-state picture (off, then on).
std::vector<juce::Image> cutHalves (const juce::Image& picture);

// Draws a picture stretched to fill dest. The picture is resampled once to the size it takes
// in device pixels and kept, so that later paints of the same frame at that size are a plain
// copy; a knob repaints far more often than its value changes. Its transparent margins are
// left out of the drawing.
void drawStretched (juce::Graphics&, const juce::Image& picture, juce::Rectangle<float> dest);

// The picture resampled to width x height, from the cache of drawStretched. Pictures with the
// same pixels (frames cut twice from one strip) share an entry.
juce::Image resampled (const juce::Image& picture, int width, int height);

// Bytes held by resampled pictures, and a way to drop them (the cache also drops everything
// when it grows past its limit).
size_t resampledBytes();
void clearResampled();

// Drops the resampled copies of pictures that nothing but the cache still holds; the looks
// call it when they go, so a closed editor leaves no strips behind.
void dropUnusedResampled();
} // namespace Images
