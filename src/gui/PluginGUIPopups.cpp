// The main panel's "Copy from" popups on the section switches, and the routing of right
// clicks and popup clicks. The copy itself and the lists live in SectionCopy.
#include "gui/PluginGUI.h"

#include "core/PluginProcessor.h"
#include "gui/SectionCopy.h"
#include "gui/SectionNavigation.h"

namespace
{
// A popup item shows its pressed look this long; the action follows a little later, so the
// press is seen before the popup goes away.
constexpr int pressedLookMs = 100;
constexpr int actionDelayMs = 150;

// Right clicks in the right part of the VCO switch (over the third segment) open nothing.
constexpr double vcoCopyAreaShare = 0.7;

// The clicked component is the control or a part of it (a slider's text box).
bool isOn (const juce::Component* clicked, const juce::Component& control)
{
    return clicked == &control || control.isParentOf (clicked);
}
} // namespace

void PluginGUI::initPopups()
{
    for (auto* popup : { &egCopyPopup, &vcoCopyPopup, &vcfCopyPopup, &lfoCopyPopup })
    {
        for (int i = 0; i < popup->buttonCount; ++i)
            popup->buttons[(size_t) i].addListener (this);
        addChildComponent (*popup);
    }

    const char* const octaveTexts[] = { "0 Oct", "1 Oct", "2 Oct", "3 Oct" };
    for (size_t k = 0; k < octavePopup.lines.size(); ++k)
        octavePopup.lines[k]->setText (octaveTexts[k], juce::dontSendNotification);

    addChildComponent (holdModePopup);
    addChildComponent (octavePopup);
}

CopyPopup& PluginGUI::getCopyPopup (int section) noexcept
{
    switch (section)
    {
        case sectionnav::vcf: return vcfCopyPopup;
        case sectionnav::eg: return egCopyPopup;
        case sectionnav::lfo: return lfoCopyPopup;
        default: return vcoCopyPopup;
    }
}

void PluginGUI::hideAllPopups()
{
    for (juce::Component* popup : std::initializer_list<juce::Component*> {
             &egCopyPopup, &vcoCopyPopup, &vcfCopyPopup, &lfoCopyPopup, &holdModePopup, &octavePopup })
        popup->setVisible (false);
}

void PluginGUI::hideCopyPopupFor (int section)
{
    if (section >= sectionnav::vco && section <= sectionnav::lfo)
        getCopyPopup (section).setVisible (false);
}

//==============================================================================
void PluginGUI::showCopyPopup (CopyPopup& popup, int x, int y, float heightInEditorUnits)
{
    const auto row = sectionnav::popupRow (getWidth(), getHeight());
    const juce::Rectangle<int> size (row.getWidth(), (int) (heightInEditorUnits * (double) getHeight() / 654.0));
    const auto origin = sectionnav::popupOrigin ({ x, y }, size, getLocalBounds());
    popup.setBounds (size.withPosition (origin));
    popup.setVisible (true);
    popup.toFront (false);
}

void PluginGUI::showOneButtonCopyMenu (CopyPopup& popup, sectioncopy::Section section, const juce::Slider& sectionSwitch,
                                       int x, int y)
{
    auto copy = sectioncopy::oneButtonCopyFor (section, (int) sectionSwitch.getValue());
    popup.sources[0] = copy.source;
    popup.target = copy.target;
    popup.buttons[0].setButtonText (copy.buttonText);
    showCopyPopup (popup, x, y, 20.0f);
}

void PluginGUI::showVcoCopyMenu (int x, int y) { showOneButtonCopyMenu (vcoCopyPopup, sectioncopy::Section::vco, vcoSwitch, x, y); }
void PluginGUI::showVcfCopyMenu (int x, int y) { showOneButtonCopyMenu (vcfCopyPopup, sectioncopy::Section::vcf, vcfSwitch, x, y); }
void PluginGUI::showLfoCopyMenu (int x, int y) { showOneButtonCopyMenu (lfoCopyPopup, sectioncopy::Section::lfo, lfoSwitch, x, y); }

void PluginGUI::showEgCopyMenu (int x, int y)
{
    const int shown = (int) egSwitch.getValue();
    auto copy = sectioncopy::envelopeCopyFor (shown);

    // A value outside the three envelopes keeps the lists of the last opening.
    if (shown >= 1 && shown <= 3)
    {
        egCopyPopup.sources[0] = copy.upperSource;
        egCopyPopup.sources[1] = copy.lowerSource;
        egCopyPopup.target = copy.target;
    }

    egCopyPopup.buttons[0].setButtonText (copy.upperText);
    egCopyPopup.buttons[1].setButtonText (copy.lowerText);
    showCopyPopup (egCopyPopup, x, y, 40.0f);
}

void PluginGUI::copyButtonClicked (CopyPopup& popup, int index)
{
    auto& look = popup.looks[(size_t) index];
    auto& button = popup.buttons[(size_t) index];
    look.highlighted = true;
    button.repaint();

    // The look lives as long as its button: both belong to the popup.
    juce::Component::SafePointer<juce::Component> safeButton (&button);
    juce::Timer::callAfterDelay (pressedLookMs, [safeButton, lookPointer = &look]
    {
        if (safeButton == nullptr)
            return;
        lookPointer->highlighted = false;
        safeButton->repaint();
    });

    // The lists are copied now: a popup opened again before the action must not change it.
    juce::Component::SafePointer<PluginGUI> safePanel (this);
    juce::Component::SafePointer<juce::Component> safePopup (&popup);
    juce::Timer::callAfterDelay (actionDelayMs, [safePanel, safePopup, source = popup.sources[(size_t) index], target = popup.target]
    {
        if (safePanel == nullptr)
            return;
        sectioncopy::copyParameters (safePanel->pluginProcessor, source, target);
        if (safePopup != nullptr)
            safePopup->setVisible (false);
    });
}

//==============================================================================
bool PluginGUI::handleRightClick (const juce::MouseEvent& event)
{
    const auto at = event.getEventRelativeTo (this).getPosition();
    const auto* clicked = event.eventComponent;

    if (isOn (clicked, egSwitch))
    {
        hideAllPopups();
        showEgCopyMenu (at.x, at.y);
        return true;
    }

    if (isOn (clicked, vcoSwitch) || isOn (clicked, routeIndicators[0]) || isOn (clicked, routeIndicators[1]))
    {
        const int shown = (int) vcoSwitch.getValue();
        const int xOnSwitch = event.getEventRelativeTo (&vcoSwitch).getPosition().x;

        if ((shown == 1 || shown == 2) && xOnSwitch < vcoCopyAreaShare * vcoSwitch.getWidth())
        {
            hideAllPopups();
            showVcoCopyMenu (at.x, at.y);
            return true;
        }
    }
    else if (isOn (clicked, vcfSwitch))
    {
        hideAllPopups();
        showVcfCopyMenu (at.x, at.y);
        return true;
    }
    else if (isOn (clicked, lfoSwitch))
    {
        hideAllPopups();
        showLfoCopyMenu (at.x, at.y);
        return true;
    }

    if (auto* keyHold = arpPanel.findButton ("bd_klv_arpkhold_b");
        keyHold != nullptr && getLocalArea (keyHold->getParentComponent(), keyHold->getBounds()).contains (at))
    {
        hideAllPopups();
        showHoldModePopup (at.x, at.y);
        return true;
    }

    if (arpModeArea().contains (at))
    {
        hideAllPopups();
        showOctavePopup (at.x, at.y);
        return true;
    }

    return false;
}

bool PluginGUI::isPartOfPopup (const juce::Component* component) const
{
    for (const juce::Component* popup : std::initializer_list<const juce::Component*> {
             &egCopyPopup, &vcoCopyPopup, &vcfCopyPopup, &lfoCopyPopup, &holdModePopup, &octavePopup })
        if (component == popup || popup->isParentOf (component))
            return true;

    return false;
}

bool PluginGUI::handlePopupClick (const juce::MouseEvent& event)
{
    const auto* clicked = event.eventComponent;

    for (auto* popup : { &holdModePopup, &octavePopup })
        if (const int line = popup->lineOf (clicked); line >= 0 && popup->isVisible())
        {
            labelClicked (*popup, line);
            return true;
        }

    // The "Copy from" buttons act through buttonClicked; a click on them keeps the popups.
    return isPartOfPopup (clicked);
}
