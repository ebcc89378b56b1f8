#pragma once
// The main panel's small right-click popups: "Copy from" (one button, two for the envelopes)
// and the arpeggiator's label lists (hold mode, octave range). They are plain containers; the
// main panel fills, places and answers them.
#include "gui/ButtonLAF.h"
#include "gui/MToggleButton.h"

#include <array>
#include <memory>
#include <vector>

// A "Copy from" popup. Its buttons do not toggle; each has its own look, so that one can be
// drawn pressed while the other is not.
struct CopyPopup : juce::Component
{
    explicit CopyPopup (int numberOfButtons);

    /** Upper half and lower rest for two buttons; one button fills the popup. */
    void resized() override;

    /** The button at index, or null. */
    MToggleButton* buttonAt (int index) noexcept;
    int indexOf (const juce::Button* button) const noexcept;

    const int buttonCount;
    std::array<LAFs::ButtonLAF, 2> looks { LAFs::ButtonLAF { 21, 0, false }, LAFs::ButtonLAF { 21, 0, false } };
    std::array<MToggleButton, 2> buttons;
    std::array<juce::StringArray, 2> sources;   // by button
    juce::StringArray target;
};

// A column of centred labels, one per line, black on light grey; a pressed line turns dark.
struct LabelPopup : juce::Component
{
    explicit LabelPopup (int numberOfLines);

    static juce::Colour normalColour() noexcept { return juce::Colour (0xFFD3D3D3).withAlpha ((juce::uint8) 230); }
    static juce::Colour pressedColour() noexcept { return juce::Colour (0xFF555555).withAlpha ((juce::uint8) 230); }

    /** The line of a label of this popup, or -1. */
    int lineOf (const juce::Component* component) const noexcept;

    std::vector<std::unique_ptr<juce::Label>> lines;
};
