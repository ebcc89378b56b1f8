/*
 * Builds the buttons or labels of two popups and maps a component back to its index by address,
 * with -1 for one not in use there.
 */
#include "gui/MainPanelPopups.h"

// The arrays hold two buttons, so a request for 0 gives 1 and one for 5 gives 2.
CopyPopup::CopyPopup (int numberOfButtons)
    : buttonCount (juce::jlimit (1, 2, numberOfButtons))
{
    for (int i = 0; i < buttonCount; ++i)
    {
        auto& button = buttons[(size_t) i];
        button.setClickingTogglesState (false);
        // The looks are declared before the buttons, so they are destroyed after them and outlast
        // their use.
        button.setLookAndFeel (&looks[(size_t) i]);
        addAndMakeVisible (button);
    }
}

void CopyPopup::resized()
{
    if (buttonCount == 1)
    {
        buttons[0].setBounds (getLocalBounds());
        return;
    }

    // The lower button takes the odd pixel: a height of 41 splits into 20 and 21.
    const int upper = getHeight() / 2;
    buttons[0].setBounds (0, 0, getWidth(), upper);
    buttons[1].setBounds (0, upper, getWidth(), getHeight() - upper);
}

MToggleButton* CopyPopup::buttonAt (int index) noexcept
{
    return index >= 0 && index < buttonCount ? &buttons[(size_t) index] : nullptr;
}

int CopyPopup::indexOf (const juce::Button* button) const noexcept
{
    for (int i = 0; i < buttonCount; ++i)
        if (button == &buttons[(size_t) i])
            return i;
    return -1;
}

//==============================================================================
LabelPopup::LabelPopup (int numberOfLines)
{
    for (int i = 0; i < numberOfLines; ++i)
    {
        auto label = std::make_unique<juce::Label>();
        label->setJustificationType (juce::Justification::centred);
        label->setInterceptsMouseClicks (true, false);
        label->setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
        label->setColour (juce::Label::backgroundColourId, normalColour());
        addAndMakeVisible (*label);
        // The move leaves the label at its address, so the popup's child pointer stays valid.
        lines.push_back (std::move (label));
    }
}

int LabelPopup::lineOf (const juce::Component* component) const noexcept
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (component == lines[i].get())
            return (int) i;
    return -1;
}
