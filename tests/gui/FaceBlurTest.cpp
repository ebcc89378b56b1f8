// The About view's blur gives what JUCE's 7 x 7 Gaussian convolution of radius 3 gives.
#include "gui/FaceBlur.h"

#include <gtest/gtest.h>

// Blurs one synthetic image with both JUCE's convolution kernel and the project's own blur, then
// compares them byte by byte and keeps the largest difference. An invalid image must give an
// invalid result.
TEST (FaceBlur, MatchesJucesGaussianConvolutionToARoundingStep)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (42);
    juce::Image source (juce::Image::ARGB, 61, 37, true);
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
        {
            // Flat patches with sharp edges, and noise, as a face has both.
            const bool patch = ((x / 9) + (y / 7)) % 2 == 0;
            source.setPixelAt (x, y, patch ? juce::Colour (0xffffb23e) : juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        }

    juce::Image expected (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    juce::ImageConvolutionKernel kernel (7);
    kernel.createGaussianBlur (3.0f);
    kernel.applyToImage (expected, source, source.getBounds());

    const auto actual = faceblur::blurred (source);
    // The loops below read both images at the source's coordinates through raw pointers, so a
    // smaller result must stop the test here.
    ASSERT_EQ (actual.getBounds(), source.getBounds());

    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            for (int ch = 0; ch < 4; ++ch)
                worst = juce::jmax (worst, std::abs ((int) a.getPixelPointer (x, y)[ch] - (int) e.getPixelPointer (x, y)[ch]));
    EXPECT_LE (worst, 1);

    EXPECT_FALSE (faceblur::blurred (juce::Image()).isValid());
}
