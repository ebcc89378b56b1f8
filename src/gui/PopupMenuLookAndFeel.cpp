/*
 * Sizes and draws the items of a popup menu, with one public font height, menuFontHeight, behind
 * both jobs. Measuring turns text into an ideal width and height through getIdealPopupMenuItemSize
 * and itemWidthForTextWidth. Drawing then works inside whatever rectangle it is handed, and
 * shrinks its own copy of the font when that rectangle is low. Both read the height at call time,
 * so a change shows in sizes measured and items drawn afterwards.
 */
#include "gui/PopupMenuLookAndFeel.h"

#include <cmath>

juce::Font PopupMenuLookAndFeel::getPopupMenuFont()
{
    return juce::Font (menuFontHeight, juce::Font::plain);
}

int PopupMenuLookAndFeel::itemWidthForTextWidth (double textWidth) const
{
    // The text width is measured in the default font, so it is scaled by the menu height here, and
    // 30 is added whatever the font. At height 18 a text 101 wide gives 0.63 * 101 + 30 = 93.63,
    // rounded up to 94.
    return (int) std::ceil (0.035 * (double) menuFontHeight * textWidth + 30.0);
}

void PopupMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                      int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }

    const auto font = getPopupMenuFont();
    // The standard height acts as a minimum: a font of 18 asks for ceil (10.8) = 11, so a standard
    // height of 20 wins.
    idealHeight = juce::jmax ((int) std::ceil (0.6 * (double) font.getHeight()), standardMenuItemHeight);

    juce::AttributedString attributed;
    attributed.append (text, juce::Font());
    juce::TextLayout layout;
    // The huge width limit keeps a long text from wrapping, so the layout's width is that of the
    // whole text on one line.
    layout.createLayout (attributed, 1.0e6f);
    idealWidth = itemWidthForTextWidth ((double) layout.getWidth());
}

void PopupMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                              bool hasSubMenu, const juce::String& text,
                                              const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                              const juce::Colour* textColourToUse)
{
    using namespace juce;

    // JUCE's V4 item drawing, with the submenu arrow at 0.27 of the ascent instead of 0.6:
    // at the large fonts of a big window the V4 arrow crowds the text.
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves the line in the middle row: an area 9 high drops 4 rows and fills the fifth.
        r.removeFromTop (roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));
        g.setColour (findColour (PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto textColour = textColourToUse == nullptr ? findColour (PopupMenu::textColourId) : *textColourToUse;
    auto r = area.reduced (1);

    // A disabled item gets no highlight under the mouse and keeps its half-strength text. The
    // colour chosen in these branches also serves the tick, the arrow and the shortcut, and a
    // highlighted item ignores textColourToUse.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    r.reduce (jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // Text may take up to 1/1.3 of the row: 26 pixels allow a font of 20, so 18 stays and 24 is
    // cut to 20.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // This column is taken off even without an icon or tick, so ticked and unticked items start
    // their text at the same x. An icon pushes the text half a column further and takes precedence
    // over a tick.
    auto iconArea = r.removeFromLeft (roundToInt (maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, RectanglePlacement::centred | RectanglePlacement::onlyReduceInSize, 1.0f);
        r.removeFromLeft (roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0).toFloat(), true));
    }

    if (hasSubMenu)
    {
        // Measured from the full menu font, not the capped copy above. An ascent of 20 gives an
        // arrow 5.4 high in a strip 5 wide.
        const auto arrowH = 0.27f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float> (r.removeFromRight ((int) arrowH).getX());
        const auto halfH = static_cast<float> (r.getCentreY());

        Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, Justification::centredRight, true);
    }
}
