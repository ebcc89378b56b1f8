/*
 * Copies the preset's name out of the state tree at construction and at each
 * updatePresetNameDisplay, and paint draws that copy, so a name changed in the tree alone stays
 * unseen until the next such call.
 */
#include "gui/MPresetManager.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"

MPresetManager::MPresetManager (PluginProcessor& p) : processor (p)
{
    // The collapsed manager leaves its region usable: clicks go to what lies beneath.
    setInterceptsMouseClicks (false, true);
    updatePresetNameDisplay();
}

void MPresetManager::updatePresetNameDisplay()
{
    const auto stored = processor.getStateValue (names::presetNameKey, names::extraChildType).toString();
    // Only the last path piece is kept, so "Bass/Deep\Sub" shows as "Sub"; an empty name, or one
    // ending in a separator, leaves the earlier name standing.
    const auto baseName = stored.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    if (baseName.isNotEmpty())
        shownName = baseName;

    repaint();
}

void MPresetManager::clearModifiedIndicator()
{
    processor.setStateProperty (0, names::modifiedMarkKey, names::extraChildType);
    processor.presetModifiedMark.store (false);
    processor.stopTimer (0);
    processor.presetDirty.store (false);
    repaint();
}

bool MPresetManager::hasExtraStateTree (const juce::ValueTree& state)
{
    return state.getChildWithName (juce::Identifier (names::extraChildType)).isValid();
}

void MPresetManager::setBrowserVisible (bool show)
{
    browserVisible = show;
    repaint();
}

void MPresetManager::paint (juce::Graphics& g)
{
    // The name sits in the header row at the top centre of the manager's region.
    const auto row = getLocalBounds().removeFromTop (juce::jmax (1, getHeight() / 13)).reduced (getWidth() / 4, 0);
    // In a region 650 high the row is 50 and the font 35.
    g.setColour (juce::Colour (0xffe8e2d4));
    g.setFont (juce::Font ((float) row.getHeight() * 0.7f));
    g.drawFittedText (shownName, row, juce::Justification::centred, 1);
}
