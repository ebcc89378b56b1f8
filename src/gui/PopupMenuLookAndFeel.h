#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor menu's look: JUCE's dark V4 look with a font height the editor sets to follow
// the window, item sizes derived from it, and a smaller submenu arrow.
class PopupMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PopupMenuLookAndFeel() = default;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    /** The item width for a text of this width (in the default font) at the current height. */
    int itemWidthForTextWidth (double textWidth) const;

    float menuFontHeight = 18.0f;
};
