#pragma once

#include <juce_graphics/juce_graphics.h>

// The main panel's arrow-key walk through the switchable sections and their variants, the
// placement of its small popups, and the controls that Ctrl+Alt hover takes out of the sound.
namespace sectionnav
{
    enum Section { none = -1, vco = 0, vcf = 1, eg = 2, lfo = 3 };
    constexpr int numSections = 4;

    /** Up/down past either end wraps round the four sections. */
    int wrapSection (int section) noexcept;

    /** VCO and EG have three variants, the others two (also with no section selected). */
    int wrapVariant (int section, int variant) noexcept;

    /** Where a popup of the given size opens for a click at `click` (panel coordinates):
        at the click, pushed left and up to stay inside the panel, never negative.
        `reservedRows` > 0 keeps that much extra room below (the octave list keeps 0.4 of
        a row: its height counts as 4.4 rows). */
    juce::Point<int> popupOrigin (juce::Point<int> click, juce::Rectangle<int> popup, juce::Rectangle<int> panel,
                                  int heightForLimit = -1) noexcept;

    /** A popup row's size at the panel's current size: 100 x 20 editor units. */
    juce::Rectangle<int> popupRow (int panelWidth, int panelHeight) noexcept;

    /** The fifteen level and amount controls that Ctrl+Alt hover mutes. */
    const juce::StringArray& mutableControls();
}
