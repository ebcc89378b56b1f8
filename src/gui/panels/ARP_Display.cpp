/*
 * Shows a row of cells with the engine's current step lit. A timer calls poll, which asks for a
 * repaint when the step has moved, and paint reads the step again and records what it drew. The
 * two remembered steps, shown and pending, link these halves and keep one change from causing a
 * repaint request on every tick.
 */
#include "gui/panels/ARP_Display.h"

#include "BinaryData.h"
#include "core/PluginProcessor.h"
#include "gui/Images.h"

ARP_Display::ARP_Display (PluginProcessor& p, float x, float y, float width, float height)
    : juce::AudioProcessorEditor (p), kolvo (p), designX (x), designY (y), designWidth (width), designHeight (height)
{
    for (int i = 0; i < numCells; ++i)
        cellImages.add (Images::fromMemory (BinaryData::arp_step_cell_png, BinaryData::arp_step_cell_pngSize));

    startTimer (pollTimerId, pollMs);
}

ARP_Display::~ARP_Display()
{
    stopTimer (pollTimerId);
}

int ARP_Display::readStep() const
{
    return kolvo.engineHost.getEngine().getArpStep();
}

void ARP_Display::timerCallback (int timerID)
{
    if (timerID == pollTimerId)
        poll();
}

void ARP_Display::poll()
{
    const int step = readStep();
    // With 1 shown and the engine at 2, the first poll requests a repaint and later polls stay
    // quiet until paint has run or the step moves again.
    if (step != shownStep && step != pendingStep)
    {
        pendingStep = step;
        repaint();
    }
}

void ARP_Display::paint (juce::Graphics& g)
{
    const int step = readStep(); // once: every cell of this frame agrees on the step
    shownStep = step;
    pendingStep = step;

    const float w = (float) getWidth();
    const float h = (float) getHeight();

    for (int k = 0; k < cellImages.size(); ++k)
    {
        const auto& image = cellImages.getReference (k);
        if (! image.isValid())
            continue;

        // Each image holds two frames, one above the other: the upper is unlit, the lower lit. A
        // step outside 0 to 4 matches no cell, so all stay unlit.
        const int half = image.getHeight() / 2;
        const juce::Rectangle<int> frame (0, k == step ? half : 0, image.getWidth(), half);
        // At width 360 each cell is 72 wide, and cell 2 starts at 144.
        const juce::Rectangle<float> cell ((float) k * w / (float) numCells, 0.0f, w / (float) numCells, h);
        g.drawImage (image.getClippedImage (frame), cell, juce::RectanglePlacement::stretchToFit);
    }
}
