#pragma once

#include <juce_graphics/juce_graphics.h>

// The blur behind the About box: a 7 x 7 Gaussian of radius 3, the kernel JUCE's
// ImageConvolutionKernel::createGaussianBlur (3) makes, applied as two 7-tap passes (the
// kernel is the product of one row and one column). Pixels beyond the edges count as
// transparent black, as in JUCE's convolution. The result is an ARGB image of the same size.
namespace faceblur
{
juce::Image blurred (const juce::Image& source);
}
