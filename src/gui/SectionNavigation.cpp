/*
 * Holds the arithmetic for section and variant stepping and for popup placement, plus a fixed list
 * of control identifiers. The functions keep no selection or panel state: callers pass in the
 * current numbers and store the result.
 */
#include "gui/SectionNavigation.h"

namespace sectionnav
{
    int wrapSection (int section) noexcept
    {
        if (section > numSections - 1)
            return 0;
        if (section < 0)
            return numSections - 1;
        return section;
    }

    int wrapVariant (int section, int variant) noexcept
    {
        // Variants count from 0 here, so 2 is the third. Stepping up from 2 in vco gives 3, which
        // wraps to 0, while in vcf 2 already wraps.
        const int last = (section == vco || section == eg) ? 2 : 1;
        if (variant > last)
            return 0;
        if (variant < 0)
            return last;
        return variant;
    }

    juce::Point<int> popupOrigin (juce::Point<int> click, juce::Rectangle<int> popup, juce::Rectangle<int> panel,
                                  int heightForLimit) noexcept
    {
        const int limitHeight = heightForLimit >= 0 ? heightForLimit : popup.getHeight();
        // Only the panel's size is used, not its position. In a panel 1033 wide, a popup 100 wide
        // clicked at x 1000 opens at 933. The inner jmax yields 0 for a popup larger than the
        // panel.
        const int x = click.x < 0 ? 0 : juce::jmin (click.x, juce::jmax (panel.getWidth() - popup.getWidth(), 0));
        const int y = click.y < 0 ? 0 : juce::jmin (click.y, juce::jmax (panel.getHeight() - limitHeight, 0));
        return { x, y };
    }

    juce::Rectangle<int> popupRow (int panelWidth, int panelHeight) noexcept
    {
        // Fractions are cut off: a panel of 1549 x 981 gives 149.95 and 30, so a row of 149 x 30.
        return { (int) (100.0 * panelWidth / 1033.0), (int) (20.0 * panelHeight / 654.0) };
    }

    const juce::StringArray& mutableControls()
    {
        static const juce::StringArray ids {
            "bd_klv_vco1gain_s", "bd_klv_vco2gain_s", "bd_klv_vco3gain_s", "bd_klv_noilevel_s",
            "bd_klv_lfo1depth_s", "bd_klv_lfo2depth_s", "bd_klv_output_s", "bd_klv_plate_s",
            "bd_klv_vcf1env_s", "bd_klv_vcf1keyb_s", "bd_klv_vcf2env_s", "bd_klv_vcf2keyb_s",
            "bd_klv_vco1amtfm_s", "bd_klv_noihpres_s", "bd_klv_noilpres_s"
        };
        return ids;
    }
}
