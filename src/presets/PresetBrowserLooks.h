#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's two looks: the name editors' translucent field, and the folder tree's
// open/close arrows in place of boxes, without connecting lines.
class TreeEditorLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

class LookAndFeel_MTree : public juce::LookAndFeel_V4
{
public:
    void drawTreeviewPlusMinusBox (juce::Graphics&, const juce::Rectangle<float>& area,
                                   juce::Colour backgroundColour, bool isOpen, bool isMouseOver) override;
    bool areLinesDrawnForTreeView (juce::TreeView&) override { return false; }
    int getTreeViewIndentSize (juce::TreeView&) override { return 18; }
};
