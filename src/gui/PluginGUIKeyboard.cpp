// The main panel's shortcuts: arrow keys walk the four switchable sections and their
// variants under a fading white frame; Ctrl+Alt hover mutes a level or amount control.
#include "gui/PluginGUI.h"

#include "core/PluginProcessor.h"
#include "gui/SectionNavigation.h"

namespace
{
constexpr int focusFadeIntervalMs = 50;
constexpr float focusFadeStep = 0.01f;   // about five seconds from full to gone
constexpr float mutedOpacity = 0.5f;
} // namespace

//==============================================================================
juce::Rectangle<float> PluginGUI::getSelectedSectionBounds() const
{
    // The variants of a section share one rectangle.
    switch (pluginProcessor.selectedSection)
    {
        case sectionnav::vco: return vco1Panel.getBounds().toFloat();
        case sectionnav::vcf: return vcf1Panel.getBounds().toFloat();
        case sectionnav::eg: return eg1Panel.getBounds().toFloat();
        case sectionnav::lfo: return lfo1Panel.getBounds().toFloat();
        default: return {};
    }
}

void PluginGUI::wrapSectionSelection()
{
    pluginProcessor.selectedSection = sectionnav::wrapSection (pluginProcessor.selectedSection);
    pluginProcessor.selectedVariant = (int) getSectionSwitch (pluginProcessor.selectedSection).getValue() - 1;
    wrapVariantSelection();
}

void PluginGUI::wrapVariantSelection()
{
    pluginProcessor.selectedVariant = sectionnav::wrapVariant (pluginProcessor.selectedSection, pluginProcessor.selectedVariant);
}

void PluginGUI::applyVariantSelection()
{
    const int section = pluginProcessor.selectedSection;
    if (focusOpacity > 0.0f && section >= sectionnav::vco && section <= sectionnav::lfo)
        getSectionSwitch (section).setValue ((double) pluginProcessor.selectedVariant + 1.0, juce::sendNotificationAsync);
}

bool PluginGUI::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const bool vertical = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    const bool horizontal = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;

    if (! vertical && ! horizontal)
    {
        repaint();
        return false;   // travels on to the host
    }

    if (vertical)
    {
        // The old frame's area, stroke included.
        const auto old = getSelectedSectionBounds().toNearestInt();
        repaint (old.getX() - 5, old.getY() - 5, juce::jmax (0, old.getWidth() + 10), juce::jmax (0, old.getHeight() + 10));
        pluginProcessor.selectedSection += code == juce::KeyPress::downKey ? 1 : -1;
        wrapSectionSelection();
    }
    else
    {
        pluginProcessor.selectedVariant += code == juce::KeyPress::rightKey ? 1 : -1;
        wrapVariantSelection();
    }

    startTimer (focusFadeTimer, focusFadeIntervalMs);
    focusOpacity = 1.0f;

    if (horizontal)
        applyVariantSelection();

    return true;
}

void PluginGUI::paint (juce::Graphics& g)
{
    // The editor draws the artwork beneath; the panel draws only the keyboard focus frame.
    if (focusOpacity <= 0.0f)
        return;

    const auto bounds = getSelectedSectionBounds();
    g.setColour (juce::Colour (0xFFFFFFFF).withAlpha (juce::jlimit (0.0f, 1.0f, focusOpacity)));
    g.drawRoundedRectangle (bounds, 0.02f * bounds.getHeight(), 4.0f);
}

void PluginGUI::stepFocusFade()
{
    if (focusOpacity <= 0.0f)
    {
        stopTimer (focusFadeTimer);
        return;
    }

    focusOpacity = juce::jmax (0.0f, focusOpacity - focusFadeStep);
    repaint();
}

void PluginGUI::takeKeyboardFocusOnce()
{
    // Once the face is on screen, and only when its window already has the focus and
    // nothing in it holds the keys: the host's keyboard is never taken from it.
    if (keyboardFocusOffered || ! isShowing())
        return;

    keyboardFocusOffered = true;
    if (auto* peer = getPeer(); peer != nullptr && peer->isFocused() && juce::Component::getCurrentlyFocusedComponent() == nullptr)
        grabKeyboardFocus();
}

//==============================================================================
void PluginGUI::collectMutableControls()
{
    for (const auto& id : sectionnav::mutableControls())
    {
        MSlider* found = findGlobalSlider (id);
        for (SectionPanel* panel : std::initializer_list<SectionPanel*> {
                 &vco1Panel, &vco2Panel, &vco3Panel, &vcf1Panel, &vcf2Panel, &noisePanel, &lfo1Panel, &lfo2Panel })
            if (found == nullptr)
                found = panel->findSlider (id);

        if (found != nullptr)
            mutableControls.push_back (found);
    }
}

MSlider* PluginGUI::findMutableControl (const juce::String& parameterID) const noexcept
{
    for (auto* control : mutableControls)
        if (control->getName() == parameterID)
            return control;
    return nullptr;
}

void PluginGUI::disableWhileHovered (juce::Component& control)
{
    const auto& mods = juce::ModifierKeys::currentModifiers;
    if (! (mods.isCtrlDown() && mods.isAltDown()) || ! control.isMouseOverOrDragging (true)
        || ! pluginProcessor.isParameterEnabled (control.getName()))
        return;

    pluginProcessor.setParameterEnabled (control.getName(), false);
    control.setAlpha (mutedOpacity);
    control.setEnabled (false);
    control.repaint();
}

void PluginGUI::reenableControls (juce::Component& control)
{
    const auto& mods = juce::ModifierKeys::currentModifiers;
    if (mods.isCtrlDown() || mods.isAltDown() || pluginProcessor.isParameterEnabled (control.getName()))
        return;

    pluginProcessor.setParameterEnabled (control.getName(), true);
    control.setAlpha (1.0f);
    control.setEnabled (true);
    control.repaint();
}

void PluginGUI::updateHoverMutes()
{
    // All the mutes first, then the releases, on every display tick.
    for (auto* control : mutableControls)
        disableWhileHovered (*control);
    for (auto* control : mutableControls)
        reenableControls (*control);
}
