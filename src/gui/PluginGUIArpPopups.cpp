// The arpeggiator's right-click popups: the hold mode ("Switch to Stack" / "Switch to
// Classic") on the key-hold switch and the octave range on the mode area. Neither parameter
// has a control of its own on the panel.
#include "gui/PluginGUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginProcessor.h"
#include "gui/SectionNavigation.h"

namespace
{
constexpr int pressedLookMs = 100;
constexpr int actionDelayMs = 150;

// The line of the current range carries a check mark; the pixel font has the glyph.
juce::String octaveLineText (int line, int currentRange)
{
    const auto prefix = line == currentRange ? juce::String::fromUTF8 ("\xe2\x9c\x93 ") : juce::String ("  ");
    return prefix + juce::String (line) + " Oct";
}

void setParameterNormalised (juce::RangedAudioParameter& parameter, float normalised)
{
    // No gesture: these are single choices, not drags.
    parameter.setValue (normalised);
    parameter.setValueNotifyingHost (normalised);
}
} // namespace

juce::Rectangle<int> PluginGUI::arpModeArea() const
{
    // The mode switch and its three selectors; a control with no area adds nothing.
    juce::Rectangle<int> area;
    const auto& rows = arpPanel.getControlRows();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* control = arpPanel.getControl (i);
        if (rows[i].parameterID != ParamIDs::arpMode || control == nullptr || control->getBounds().isEmpty())
            continue;

        const auto bounds = getLocalArea (&arpPanel, control->getBounds());
        area = area.isEmpty() ? bounds : area.getUnion (bounds);
    }

    return area;
}

void PluginGUI::showHoldModePopup (int x, int y)
{
    auto& label = *holdModePopup.lines[0];
    const bool stack = parameterValue (ParamIDs::arpHoldMode) > 0.5f;
    label.setText (stack ? "Switch to Stack" : "Switch to Classic", juce::dontSendNotification);
    label.setColour (juce::Label::backgroundColourId, LabelPopup::normalColour());

    const auto row = sectionnav::popupRow (getWidth(), getHeight());
    holdModePopup.setBounds (row.withPosition (sectionnav::popupOrigin ({ x, y }, row, getLocalBounds())));
    label.setBounds (holdModePopup.getLocalBounds());
    holdModePopup.setVisible (true);
    holdModePopup.toFront (false);
}

void PluginGUI::showOctavePopup (int x, int y)
{
    const int current = (int) parameterValue (ParamIDs::arpRange);
    const auto row = sectionnav::popupRow (getWidth(), getHeight());
    const int lineHeight = row.getHeight();

    for (int k = 0; k < (int) octavePopup.lines.size(); ++k)
    {
        auto& label = *octavePopup.lines[(size_t) k];
        label.setText (octaveLineText (k, current), juce::dontSendNotification);
        label.setColour (juce::Label::backgroundColourId, LabelPopup::normalColour());
        label.setBounds (0, k * lineHeight, row.getWidth(), lineHeight);
    }

    // The list keeps 0.4 of a line of room above the bottom edge.
    const juce::Rectangle<int> size (row.getWidth(), 4 * lineHeight);
    const auto origin = sectionnav::popupOrigin ({ x, y }, size, getLocalBounds(), (int) (4.4 * lineHeight));
    octavePopup.setBounds (size.withPosition (origin));
    octavePopup.setVisible (true);
    octavePopup.toFront (false);
}

void PluginGUI::labelClicked (LabelPopup& popup, int line)
{
    auto& label = *popup.lines[(size_t) line];
    label.setColour (juce::Label::backgroundColourId, LabelPopup::pressedColour());
    label.repaint();

    juce::Component::SafePointer<juce::Label> safeLabel (&label);
    juce::Timer::callAfterDelay (pressedLookMs, [safeLabel]
    {
        if (safeLabel == nullptr)
            return;
        safeLabel->setColour (juce::Label::backgroundColourId, LabelPopup::normalColour());
        safeLabel->repaint();
    });

    // What to set is fixed now, at the click.
    juce::String parameterID;
    float normalised = 0.0f;

    if (&popup == &holdModePopup)
    {
        parameterID = ParamIDs::arpHoldMode;
        normalised = parameterValue (ParamIDs::arpHoldMode) > 0.5f ? 0.0f : 1.0f;
    }
    else if (auto* range = pluginProcessor.getValueTreeState().getParameter (ParamIDs::arpRange))
    {
        parameterID = ParamIDs::arpRange;
        normalised = range->convertTo0to1 ((float) line);
    }

    juce::Component::SafePointer<PluginGUI> safePanel (this);
    juce::Component::SafePointer<juce::Component> safePopup (&popup);
    juce::Timer::callAfterDelay (actionDelayMs, [safePanel, safePopup, parameterID, normalised]
    {
        if (safePanel == nullptr)
            return;
        if (auto* parameter = safePanel->pluginProcessor.getValueTreeState().getParameter (parameterID))
            setParameterNormalised (*parameter, normalised);
        if (safePopup != nullptr)
            safePopup->setVisible (false);
    });
}
