/*
 * Draws a dim, see-through text field background and an arrow that points down for an open tree
 * item and right for a closed one.
 */
#include "presets/PresetBrowserLooks.h"

void TreeEditorLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0x4c000000));
    g.fillRect (0, 0, width, height);
}

void LookAndFeel_MTree::drawTreeviewPlusMinusBox (juce::Graphics& g, const juce::Rectangle<float>& area, juce::Colour,
                                                  bool isOpen, bool isMouseOver)
{
    // The arrow scales with the smaller side: a 20 by 20 area gives s = 7, and an open arrow from
    // x = 3 to 17.
    const float s = 0.35f * juce::jmin (area.getWidth(), area.getHeight());
    const auto c = area.getCentre();
    juce::Path arrow;

    if (isOpen)
    {
        arrow.startNewSubPath (c.x - s, c.y - 0.5f * s);
        arrow.lineTo (c.x, c.y + 0.6f * s);
        arrow.lineTo (c.x + s, c.y - 0.5f * s);
    }
    else
    {
        arrow.startNewSubPath (c.x - 0.4f * s, c.y - s);
        arrow.lineTo (c.x + 0.6f * s, c.y);
        arrow.lineTo (c.x - 0.4f * s, c.y + s);
    }

    // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous with the
    // float one.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (isMouseOver ? 0xff : 0xe6)));
    g.strokePath (arrow, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
