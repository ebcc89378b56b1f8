/*
 * Lets the user pick one modulation source and tick the destinations it drives, with tags that
 * show the connections. The processor's currentModSource is the shared state: choosing a source
 * stores it there, then refills the target list, the marks and the tags, and the amount and
 * unipolar lookups read it on demand. Ticking targets writes the connections back to the processor
 * and raises routingDirty. After the processor's state has changed from elsewhere,
 * refreshFromProcessor rebuilds the view from it.
 */
#include "gui/panels/ModMatrixComponent.h"

#include "BinaryData.h"
#include "core/ModRoutingTable.h"
#include "core/PluginProcessor.h"
#include "gui/Images.h"

namespace
{
// The sources offered, in list order, with the names the list shows. "None", "O2" and "O3"
// of the engine's source list are never offered.
struct SourceEntry
{
    // The name used in the routing table and the processor's calls; changing it would break those
    // lookups.
    const char* id;
    // Shown in the list only, so "ARP" can appear as "Accent" without touching the routing.
    const char* displayName;
};

constexpr SourceEntry offeredSources[] = {
    { "LFO1", "LFO1" },      { "LFO2", "LFO2" },      { "EG1", "EG1" },   { "EG2", "EG2" },
    { "EG3", "EG3" },        { "VELO", "Velocity" },  { "WHEEL", "Mod Wheel" },
    { "AT", "Aftertouch" },  { "ARP", "Accent" },     { "KB", "KBD" },
};

// Used at construction when the processor names neither a last nor a current source.
const char* const fallbackSource = "LFO1";
} // namespace

juce::String ModMatrixComponent::sourceDisplayName (const juce::String& source)
{
    for (const auto& entry : offeredSources)
        if (source == entry.id)
            return entry.displayName;
    // An ID that is not offered is shown as it stands: "O2" gives "O2".
    return source;
}

ModMatrixComponent::ModMatrixComponent (PluginProcessor& p) : juce::AudioProcessorEditor (p), pluginProcessor (p)
{
    headerImage = Images::fromMemory (BinaryData::matrix_header_png, BinaryData::matrix_header_pngSize);
    startTimer (popupWatchMs);
    setOpaque (false);
    // Clicks on the bare area pass through to what lies behind, while the child components still
    // receive theirs.
    setInterceptsMouseClicks (false, true);

    addAndMakeVisible (targetTagViewport);
    // The false leaves ownership of the content with this class, so the viewport will not delete
    // it.
    targetTagViewport.setViewedComponent (&targetTagsContent, false);
    targetTagViewport.setScrollBarsShown (true, false);
    targetTagViewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
    targetTagViewport.setOpaque (false);
    targetTagsContent.setOpaque (false);

    addAndMakeVisible (sources);
    addAndMakeVisible (targets);
    sources.setOwner (this);
    targets.setOwner (this);

    sources.singleChoice = true;
    sources.setAmountKnobsHidden (true);
    sources.setSearchDisabled (true);
    targets.singleChoice = false;
    targets.setAmountKnobsHidden (false);
    targets.setSearchDisabled (false);
    sources.getHeaderButton().setButtonText ("Sources");

    juce::Array<MultiSelectDropdown::Item> sourceItems;
    for (const auto& entry : offeredSources)
    {
        // Items and sourceIds are filled in the same pass and so share one order.
        sourceItems.add ({ entry.id, entry.displayName });
        sourceIds.add (entry.id);
    }
    sources.setItems (sourceItems);

    targets.parameterTree = &pluginProcessor.getValueTreeState();
    // Both lookups read the current source when called, so they follow a change of source without
    // being set again.
    targets.getAmountParamId = [this] (const juce::String& d) { return amountParamIdFor (d); };
    targets.isUnipolarItem = [this] (const juce::String& d) { return isTargetFlagged (d); };

    sources.onSelectionChanged = [this] (const juce::StringArray& s) { onSourcesChanged (s); };
    targets.onSelectionChanged = [this] (const juce::StringArray& t) { onTargetsChanged (t); };

    if (pluginProcessor.currentModSource.isNotEmpty())
    {
        sources.setSelectedIds ({ pluginProcessor.currentModSource });
        onSourcesChanged ({ pluginProcessor.currentModSource });
    }

    // If there was a current source, onSourcesChanged has just passed it to setLastModSource, so
    // this read comes after that write. Otherwise the remembered source is tried first, then the
    // current one, then the fallback.
    juce::String start = pluginProcessor.getLastModSource();
    if (start.isEmpty())
        start = pluginProcessor.currentModSource;
    if (start.isEmpty())
        start = fallbackSource;

    pluginProcessor.currentModSource = start;
    sources.setSelectedIds ({ start });
    onSourcesChanged ({ start });

    // Set after the first selection, whose refresh ran without it, so the marks are refreshed once
    // more below.
    sources.isItemMarked = [this] (const juce::String& s) { return sourceHasConnection (s); };
    refreshSourcesMarks();
}

ModMatrixComponent::~ModMatrixComponent()
{
    // The timer stops first so that no tick meets a half-dismantled component. The viewport lets
    // go of its content last, before the members themselves are destroyed.
    stopTimer();
    clearSourceTags();
    clearTargetTags();
    targetTagViewport.setViewedComponent (nullptr, false);
}

//==============================================================================================
juce::String ModMatrixComponent::amountParamIdFor (const juce::String& destination) const
{
    // Without a source there is no parameter to name, and the empty string says so.
    if (pluginProcessor.currentModSource.isEmpty())
        return {};
    return makeModAmountParamID (pluginProcessor.currentModSource, destination);
}

bool ModMatrixComponent::isTargetFlagged (const juce::String& destination) const
{
    if (pluginProcessor.currentModSource.isEmpty())
        return false;

    // A source may have no routings, hence the pointer test. The first entry for the destination
    // decides, and an unlisted destination counts as not unipolar.
    if (const auto* routings = pluginProcessor.modRoutingTable.findRoutings (pluginProcessor.currentModSource))
        for (const auto& r : *routings)
            if (r.destination == destination)
                return r.unipolar == 1;

    return false;
}

bool ModMatrixComponent::sourceHasConnection (const juce::String& source) const
{
    // Only permitted destinations are asked about, and the first connected one settles the answer.
    for (const auto& destination : findModRouting (pluginProcessor.modRoutingTable, source))
        if (pluginProcessor.isModConnected (source, destination))
            return true;
    return false;
}

juce::Array<MultiSelectDropdown::Item> ModMatrixComponent::targetItemsFor (const juce::String& source) const
{
    juce::Array<MultiSelectDropdown::Item> result;
    // The destination's name serves as both its ID and its label.
    for (const auto& destination : findModRouting (pluginProcessor.modRoutingTable, source))
        result.add ({ destination, destination });
    return result;
}

void ModMatrixComponent::refreshSourcesMarks()
{
    sources.refreshMarks();
    sources.updateHeaderText();
}

// The Targets list of a source: its permitted destinations, the connected ones ticked.
void ModMatrixComponent::showTargetsOf (const juce::String& source)
{
    // The list is closed before its items are replaced, and the ticks are set last because they
    // refer to the new items.
    const auto items = targetItemsFor (source);
    targets.closePopup();
    targets.setItems (items);
    targets.setSelectedIds (pluginProcessor.getConnectedModTargets (source));
}

//==============================================================================================
void ModMatrixComponent::onSourcesChanged (const juce::StringArray& selection)
{
    // An empty selection changes nothing, so the previous source stays current.
    if (selection.isEmpty())
        return;

    // The focused target belonged to the previous source's view, so its source tags are emptied
    // too.
    focusedTarget.clear();
    rebuildSourceTags ({});

    const juce::String s = selection[0];
    // Stored before the lists are rebuilt, because the amount and unipolar lookups read it; set
    // later, they would answer for the old source.
    pluginProcessor.currentModSource = s;
    pluginProcessor.setLastModSource (s);

    showTargetsOf (s);
    refreshSourcesMarks();
    rebuildTargetTags();
}

void ModMatrixComponent::onTargetsChanged (const juce::StringArray& ticked)
{
    const juce::String s = pluginProcessor.currentModSource;
    if (s.isEmpty())
        return;

    // Every permitted destination is written, the unticked ones as false.
    for (const auto& t : findModRouting (pluginProcessor.modRoutingTable, s))
        pluginProcessor.setModConnection (s, t, ticked.contains (t));

    // Follows the writes, since the marks are worked out from the stored connections.
    refreshSourcesMarks();
    // Raised only after the whole loop, so that a reader acting on the flag does not start from a
    // half-written set of connections.
    pluginProcessor.routingDirty.store (true);
    rebuildTargetTags();
    if (focusedTarget.isNotEmpty())
        rebuildSourceTags (focusedTarget);
}

void ModMatrixComponent::onTargetTagClicked (const juce::String& destination)
{
    focusedTarget = destination;
    rebuildSourceTags (destination);
    layoutTargetTags();
    // Called directly because the bounds have not changed, so the framework would not call it by
    // itself.
    resized();
    repaint();
}

void ModMatrixComponent::onSourceTagClicked (const juce::String& source)
{
    // Takes the same path as a choice in the list, so the current source, targets and marks all
    // follow the tag.
    sources.setSelectedIds ({ source });
    onSourcesChanged ({ source });
    rebuildTargetTags();
    if (focusedTarget.isNotEmpty())
        rebuildSourceTags (focusedTarget);
    resized();
    repaint();
}

//==============================================================================================
void ModMatrixComponent::refreshFromProcessor()
{
    refreshSourcesMarks();

    juce::String s;
    // The list's own selection comes first here, then the last source, then the current one.
    // Unlike the constructor, this has no fallback: with none of them set it returns early.
    const auto selection = sources.getSelectedIds();
    if (! selection.isEmpty())
    {
        s = selection[0];
        pluginProcessor.currentModSource = s;
        pluginProcessor.setLastModSource (s);
    }
    else
    {
        s = pluginProcessor.getLastModSource();
        if (s.isEmpty())
            s = pluginProcessor.currentModSource;
        if (s.isEmpty())
            return;
    }

    pluginProcessor.currentModSource = s;
    sources.setSelectedIds ({ s });
    showTargetsOf (s);

    refreshSourcesMarks();
    rebuildTargetTags();
    // The focused target is kept, unlike in onSourcesChanged, so a refresh does not close the tags
    // the user was looking at.
    rebuildSourceTags (focusedTarget);
    repaint();
}

//==============================================================================================
void ModMatrixComponent::paint (juce::Graphics& g)
{
    if (headerImage.isValid())
        g.drawImage (headerImage, juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 0.31f * (float) getHeight()),
                     juce::RectanglePlacement::stretchToFit);
}

void ModMatrixComponent::resized()
{
    const double w = getWidth();
    const double h = getHeight();

    // The two dropdowns share the width 40 to 60: at 500 wide, sources cover 0 to 200 and targets
    // 200 to 500. Their bounds reach down almost the full height, over the tag areas.
    sources.setBounds (0, (int) (0.025 * h), (int) (0.4 * w), (int) (0.975 * h));
    targets.setBounds ((int) (0.4 * w), (int) (0.025 * h), (int) (0.6 * w), (int) (0.975 * h));
    targetTagViewport.setBounds ((int) (0.04 * w), (int) (0.105 * h), (int) (0.92 * w), (int) (0.105 * h));
    // The tag strip overlaps the dropdowns' bounds, so it must lie behind the sources list or it
    // would cover it when open.
    targetTagViewport.toBehind (&sources);

    layoutTargetTags();
    sourceTagStrip = { (int) (0.05 * w), (int) (0.225 * h), (int) (0.95 * w), (int) (0.06 * h) };
    layoutSourceTags();
}

//==============================================================================================
bool ModMatrixComponent::anyTargetKnobActive() const
{
    for (int i = 0; i < targets.getNumRows(); ++i)
    {
        // The true argument includes the knob's child components, so hovering over a part of the
        // knob counts as well.
        auto& knob = targets.getRow (i)->getKnob();
        if (knob.isMouseButtonDown (true) || knob.isMouseOver (true))
            return true;
    }
    return false;
}

// Closes an open list when the mouse is pressed outside it, except while an amount knob in
// the Targets list is dragged or hovered. The button state is the one the framework last saw.
void ModMatrixComponent::watchPopups()
{
    // Comes before the outside-press test, so that dragging an amount knob beyond the list's
    // bounds does not close it.
    if (targets.isPopupShowing() && anyTargetKnobActive())
        return;

    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return;

    // Relative to this component, the same space as the children's getBounds, so the two can be
    // compared directly.
    const auto mouse = getMouseXYRelative();

    // The button test spares a press that began inside the dropdown and was dragged out of its
    // bounds.
    if (sources.isPopupShowing() && ! sources.isMouseButtonDown (true) && ! sources.getBounds().contains (mouse))
        sources.closePopup();

    if (targets.isPopupShowing() && ! targets.isMouseButtonDown (true) && ! targets.getBounds().contains (mouse))
        targets.closePopup();
}
