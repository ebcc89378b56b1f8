/*
 * Blurs an image by weighting seven neighbours along each row and then seven along each column.
 * The row pass writes unrounded sums to a float buffer, and the column pass reads that buffer and
 * writes the new image, so the source is never changed. An invalid source gives a null image.
 */
#include "gui/FaceBlur.h"

#include <array>
#include <cmath>
#include <vector>

namespace faceblur
{
namespace
{
constexpr int taps = 7;
constexpr int half = taps / 2;

std::array<float, taps> weights()
{
    // exp (-d^2 / (2 r^2)) with r = 3, normalised: the 2-D kernel's sum of 1 is the square
    // of this row's.
    std::array<float, taps> w {};
    double sum = 0.0;
    // The distance runs from -3 to 3, so the raw weights go from 0.607 at the ends to 1 in the
    // middle; after division by their sum, about 5.706, the middle one is 0.175.
    for (int i = 0; i < taps; ++i)
        sum += (w[(size_t) i] = (float) std::exp (-1.0 / (3.0 * 3.0 * 2.0) * (i - half) * (i - half)));
    for (auto& v : w)
        v = (float) (v / sum);
    return w;
}
} // namespace

juce::Image blurred (const juce::Image& source)
{
    if (! source.isValid())
        return {};

    // ARGB gives four bytes per pixel with the colours premultiplied by alpha, so all four
    // channels can be weighted alike.
    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const int width = argb.getWidth(), height = argb.getHeight();
    const auto w = weights();

    // Rows into a float buffer, then columns into the result, four channels per pixel.
    std::vector<float> rows ((size_t) width * (size_t) height * 4);
    {
        const juce::Image::BitmapData src (argb, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
        {
            const juce::uint8* line = src.getLinePointer (y);
            float* out = rows.data() + (size_t) y * (size_t) width * 4;

            for (int x = 0; x < width; ++x)
            {
                float c[4] = {};
                for (int k = 0; k < taps; ++k)
                {
                    const int sx = x + k - half;
                    // Skipped taps are not made up for, so edges fade: at x = 0 four taps remain,
                    // with weights adding up to about 0.588.
                    if (sx < 0 || sx >= width)
                        continue;
                    const juce::uint8* p = line + (size_t) sx * (size_t) src.pixelStride;
                    for (int ch = 0; ch < 4; ++ch)
                        c[ch] += w[(size_t) k] * (float) p[ch];
                }
                for (int ch = 0; ch < 4; ++ch)
                    out[x * 4 + ch] = c[ch];
            }
        }
    }

    // Left uncleared because the loops below write every pixel.
    juce::Image result (juce::Image::ARGB, width, height, false);
    const juce::Image::BitmapData dest (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
    {
        juce::uint8* line = dest.getLinePointer (y);

        for (int x = 0; x < width; ++x)
        {
            float c[4] = {};
            for (int k = 0; k < taps; ++k)
            {
                const int sy = y + k - half;
                if (sy < 0 || sy >= height)
                    continue;
                const float* p = rows.data() + ((size_t) sy * (size_t) width + (size_t) x) * 4;
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] += w[(size_t) k] * p[ch];
            }
            juce::uint8* q = line + (size_t) x * (size_t) dest.pixelStride;
            // The only rounding in the two passes; the limit keeps the result within a byte.
            for (int ch = 0; ch < 4; ++ch)
                q[ch] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (c[ch]));
        }
    }

    return result;
}
} // namespace faceblur
