// The matrix editor's two rows of tags: the destinations connected to the current source, and
// the sources connected to the destination whose tag was clicked.
#include "gui/panels/ModMatrixComponent.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"

namespace
{
constexpr int tagLookStyle = 23;

// Width of the text on one line in the default font at this height, trailing spaces included; -1
// takes in all glyphs.
float textWidth (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (height), text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void setTagArea (LAFs::ButtonLAF& look, int w, int h)
{
    look.setDrawArea ((float) w, (float) h, (float) w, (float) h, (float) w * 0.5f, (float) h * 0.5f);
}
} // namespace

// Buttons go before their looks: a button must never be left with a deleted look.
void ModMatrixComponent::clearTargetTags()
{
    targetTagsContent.removeAllChildren();
    targetTags.clear();
    targetTagLooks.clear();
}

void ModMatrixComponent::clearSourceTags()
{
    // These tags are children of the editor itself, next to the dropdowns, so they are taken off
    // one by one; removing all children would take the dropdowns too.
    for (auto* tag : sourceTags)
        removeChildComponent (tag);
    sourceTags.clear();
    sourceTagLooks.clear();
}

// Makes one look and one tag per connected destination, added in step so that layoutTargetTags can
// pair them by index.
void ModMatrixComponent::rebuildTargetTags()
{
    clearTargetTags();

    const juce::String source = pluginProcessor.currentModSource;
    if (source.isEmpty())
    {
        layoutTargetTags();
        repaint();
        return;
    }

    const auto connected = pluginProcessor.getConnectedModTargets (source);
    for (const auto& destination : connected)
    {
        auto* look = targetTagLooks.add (new LAFs::ButtonLAF (tagLookStyle, 0, false));
        auto* tag = targetTags.add (new MToggleButton (destination));
        tag->setClickingTogglesState (true);
        tag->setLookAndFeel (look);
        // The destination is captured by value, since the connected list is gone by the time of a
        // click.
        tag->onClick = [this, destination] { onTargetTagClicked (destination); };
        targetTagsContent.addAndMakeVisible (tag);
    }

    // The focused destination may have lost its connection to this source or belong to another
    // one; then the second row is emptied. A focus that is still connected keeps its source tags
    // as they are.
    if (focusedTarget.isNotEmpty() && ! connected.contains (focusedTarget))
    {
        focusedTarget.clear();
        rebuildSourceTags ({});
    }

    targetTagViewport.setViewPosition (0, 0);
    layoutTargetTags();
    repaint();
}

// Shows the sources in the order of the name table, not in the order they were connected. An empty
// destination just clears the row.
void ModMatrixComponent::rebuildSourceTags (const juce::String& destination)
{
    clearSourceTags();

    if (destination.isNotEmpty())
    {
        for (const auto& name : names::modSourceNames)
        {
            if (! pluginProcessor.isModConnected (name, destination))
                continue;

            auto* look = sourceTagLooks.add (new LAFs::ButtonLAF (tagLookStyle, 0, false));
            auto* tag = sourceTags.add (new MToggleButton (name));
            tag->setLookAndFeel (look);

            // The click rebuilds these tags, this one included, so it must not run inside the
            // tag's own handler: it is posted, with the name copied, and dropped when this
            // editor has gone in the meantime.
            const juce::String sourceName = name;
            tag->onClick = [safe = juce::Component::SafePointer<ModMatrixComponent> (this), sourceName]
            {
                juce::MessageManager::callAsync ([safe, sourceName]
                {
                    if (auto* matrix = safe.getComponent())
                        matrix->onSourceTagClicked (sourceName);
                });
            };

            addAndMakeVisible (tag);
            // A new child goes on top of its siblings; moved behind the Sources list, the tag
            // cannot cover that list when it is open.
            tag->toBehind (&sources);
        }
    }

    resized();
    repaint();
}

//==============================================================================================
void ModMatrixComponent::layoutTargetTags()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const int gap = (int) (0.015f * w);
    const int tagHeight = (int) (0.045f * h);
    // The floor of 1 keeps the content's width positive while the viewport has no size yet.
    const int available = std::max (1, targetTagViewport.getWidth());

    int x = gap, y = gap;
    for (int i = 0; i < targetTags.size(); ++i)
    {
        auto* tag = targetTags[i];
        // The text is measured at 0.7 of the tag's height and widened by half for padding: 40
        // pixels of text give a 60 pixel tag.
        const int tagWidth = (int) (1.5f * textWidth (tag->getButtonText(), 0.7f * (float) tagHeight));
        // Keeps one gap free at the right edge. With 300 available and a gap of 6 the limit is
        // 294, so a 100 pixel tag at x 200 starts a new row at x 6.
        if (available - gap < x + tagWidth)
        {
            y += tagHeight + gap;
            x = gap;
        }
        tag->setBounds (x, y, tagWidth, tagHeight);
        setTagArea (*targetTagLooks[i], tagWidth, tagHeight);
        x += tagWidth + gap;
    }

    // The content keeps its position, which is the scroll offset, and is never shorter than the
    // viewport. Two rows of 20 pixel tags with a gap of 6 need 6 + 26 + 20 + 6 = 58 pixels.
    targetTagsContent.setBounds (targetTagsContent.getX(), targetTagsContent.getY(), available,
                                 std::max (targetTagViewport.getHeight(), y + tagHeight + gap));
}

// Source tags are not clipped to their strip: further rows continue below it.
void ModMatrixComponent::layoutSourceTags()
{
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const int gap = (int) (0.015f * w);
    const int tagHeight = (int) (0.045f * h);
    const auto strip = sourceTagStrip;

    int x = strip.getX();
    // Centres the first row in the strip: a 20 pixel tag in a 40 pixel strip starts 10 below its
    // top.
    int y = strip.getY() + (strip.getHeight() - tagHeight) / 2;
    for (int i = 0; i < sourceTags.size(); ++i)
    {
        auto* tag = sourceTags[i];
        const int tagWidth = (int) (2.5f * textWidth (tag->getButtonText(), 0.5f * (float) tagHeight));
        // The limit here is the strip's right edge itself, without a spare gap; a tag that ends
        // exactly on it stays in the row.
        if (strip.getX() + strip.getWidth() < x + tagWidth)
        {
            y += gap + tagHeight;
            x = strip.getX();
        }
        tag->setBounds (x, y, tagWidth, tagHeight);
        setTagArea (*sourceTagLooks[i], tagWidth, tagHeight);
        x += gap + tagWidth;
    }
}
