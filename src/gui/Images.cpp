#include "Images.h"

#include <BinaryData.h>

namespace Images
{
juce::Image fromMemory (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Image named (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    return fromMemory (data, size);
}

std::vector<juce::Image> cutStrip (const juce::Image& strip, int frameCount)
{
    std::vector<juce::Image> frames;
    if (frameCount < 1)
        return frames;
    frames.resize ((size_t) frameCount);
    if (! strip.isValid())
        return frames;

    const int frameHeight = strip.getHeight() / frameCount;
    if (frameHeight < 1)
        return frames;
    for (int i = 0; i < frameCount; ++i)
        frames[(size_t) i] = strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight });
    return frames;
}

std::vector<juce::Image> cutHalves (const juce::Image& picture)
{
    std::vector<juce::Image> halves (2);
    if (! picture.isValid() || picture.getHeight() < 2)
        return halves;
    const int half = picture.getHeight() / 2;
    halves[0] = picture.getClippedImage ({ 0, 0, picture.getWidth(), half });
    halves[1] = picture.getClippedImage ({ 0, half, picture.getWidth(), half });
    return halves;
}
} // namespace Images
