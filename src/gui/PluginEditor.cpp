#include "gui/PluginEditor.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "gui/EditorSize.h"
#include "gui/Images.h"
#include "gui/KolvoFont.h"

namespace
{
constexpr int refreshTimer = 0;      // 30 ms: version window and preset refresh
constexpr int secondTimer = 2;       // 50 ms

// A design value in editor units (1033 x 654) at the current size.
float scaledX (float v, int width) { return v * (float) width / (float) editorsize::designWidth; }
float scaledY (float v, int height) { return v * (float) height / (float) editorsize::designHeight; }
} // namespace

PluginEditor::DefaultTypefaceInstaller::DefaultTypefaceInstaller()
{
    KolvoFont::installAsDefault();
}

PluginEditor::PluginEditor (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      mainPanel (p),
      versionWindow (p),
      pluginProcessor (p)
{
    if (pluginProcessor.wrapperTypeName.equalsIgnoreCase ("AAX")
        && ! MPresetManager::hasExtraStateTree (pluginProcessor.getValueTreeState().state))
    {
        pluginProcessor.defaultPresetLoader.setValueTreeState (&pluginProcessor.getValueTreeState());
        pluginProcessor.defaultPresetLoader.setUndoManager (&pluginProcessor.getUndoManager());
        pluginProcessor.defaultPresetLoader.loadDefaultPreset (pluginProcessor);
        mainPanel.getPresetManager().updatePresetNameDisplay();
    }

    // The editor's own look resolves to the default one unless a host gave it another.
    KolvoFont::installAsDefault (&getLookAndFeel());

    pluginProcessor.stateVersionText = pluginProcessor.getStateValue (names::versionKey, names::extraChildType).toString();

    findManualFiles();
    restoreSize();
    initMenuButton();

    addChildComponent (versionWindow);
    versionWindow.setVisible (false);

    startTimer (refreshTimer, 30);
    startTimer (secondTimer, 50);

    pluginProcessor.setStateProperty (juce::String (editorVersionText), names::versionKey, names::extraChildType);

    addMouseListener (this, true);
}

PluginEditor::~PluginEditor()
{
    pluginProcessor.setStateProperty (getWidth(), names::editorWidthKey, names::extraChildType);
    pluginProcessor.setStateProperty (getHeight(), names::editorHeightKey, names::extraChildType);
    removeMouseListener (this);
    // The corner belongs to the base class and outlives the look it was given.
    if (resizableCorner != nullptr)
        resizableCorner->setLookAndFeel (nullptr);
}

//==============================================================================
void PluginEditor::restoreSize()
{
    const double storedWidth = pluginProcessor.getStateValue (names::editorWidthKey, names::extraChildType);
    const double storedHeight = pluginProcessor.getStateValue (names::editorHeightKey, names::extraChildType);
    const auto maximum = editorsize::maximumSizeFor (editorsize::displaysBoundingBox());
    const auto size = editorsize::restoredSize (storedWidth, storedHeight, maximum);

    setSize (size.x, size.y);
    setResizable (true, true);
    setResizeLimits (editorsize::designWidth, editorsize::designHeight, maximum.x, maximum.y);
    styleResizeCorner();

    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio (editorsize::aspectRatio);

    mainPanel.setVisible (true);
    addAndMakeVisible (mainPanel);
}

void PluginEditor::initMenuButton()
{
    menuButton.setClickingTogglesState (true);
    menuButton.setLookAndFeel (&menuButtonLook);
    menuButton.setVisible (true);
    addAndMakeVisible (menuButton);
    menuButton.addListener (this);
}

// The base class makes a new corner whenever the limits or the constrainer change, each with
// the default look; this gives the one it has now the face's grip.
void PluginEditor::styleResizeCorner()
{
    if (resizableCorner != nullptr && &resizableCorner->getLookAndFeel() != &cornerLook)
        resizableCorner->setLookAndFeel (&cornerLook);
}

void PluginEditor::resized()
{
    styleResizeCorner();
    const int w = getWidth(), h = getHeight();
    mainPanel.setBounds (0, 0, w, h);

    versionWindow.setBounds ((int) scaledX (206.5f, w), (int) scaledY (130.5f, h),
                             (int) scaledX (619.5f, w), (int) scaledY (392.0f, h));

    menuButton.setBounds ((int) scaledX (975.5f, w), (int) scaledY (5.5f, h),
                          (int) scaledX (22.5f, w), (int) scaledY (24.0f, h));
    menuButtonLook.setDrawArea ((float) menuButton.getWidth(), (float) menuButton.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

//==============================================================================
juce::Rectangle<int> PluginEditor::artworkArea() const
{
    // The artwork's own aspect decides the height; an image that failed to decode has no
    // width to divide by, so the window's height stands in.
    const auto& background = mainPanel.getBackgroundImage();
    const int w = getWidth();

    if (background.getWidth() <= 0 || background.getHeight() <= 0)
        return { 0, 0, w, getHeight() };

    return { 0, 0, w, (int) ((juce::int64) w * background.getHeight() / background.getWidth()) };
}

void PluginEditor::paint (juce::Graphics& g)
{
    const auto area = artworkArea().toFloat();
    const int w = getWidth(), h = getHeight();

    if (versionWindowRequested != 0)
    {
        if (aboutBackdrop.isValid())
            g.drawImage (aboutBackdrop, area);

        g.setColour (backdropTint.withAlpha (0.2f));
        g.fillAll();
        return;
    }

    const auto& background = mainPanel.getBackgroundImage();

    if (background.isValid())
        Images::drawStretched (g, background, area);
    else
        g.fillAll (juce::Colour (0xff1e2024));

    const auto drawOverlay = [&g] (const juce::Image& image, juce::Rectangle<float> target)
    {
        if (image.isValid())
            Images::drawStretched (g, image, target);
    };

    const juce::Rectangle<float> vcoArea (0.0f, 0.0f, (float) (w * 354 / 1033), (float) (h * 284 / 654));

    switch (mainPanel.getShownVcoVariant())
    {
        case 2: drawOverlay (mainPanel.getVco2Overlay(), vcoArea); break;
        case 3: drawOverlay (mainPanel.getVco3Overlay(), vcoArea); break;
        default: break;
    }

    if (mainPanel.getShownVcfVariant() == 2)
        drawOverlay (mainPanel.getVcf2Overlay(), { 0.0f, 0.0f, (float) (w * 678 / 1033), (float) (h * 286 / 654) });
}

void PluginEditor::applyPresetRefresh()
{
    // After a preset has been loaded or named: the panels that depend on the loaded state
    // follow it. Runs on the timer rather than in paint, so painting changes no state.
    auto& presets = mainPanel.getPresetManager();

    if (! presets.editorRefreshPending)
        return;

    presets.editorRefreshPending = false;
    presets.clearModifiedIndicator();
    mainPanel.refreshAfterPresetLoad();
    repaint();
}

//==============================================================================
void PluginEditor::timerCallback (int timerID)
{
    if (timerID == refreshTimer)
        applyPresetRefresh();

    if (versionWindowRequested != versionWindowShown)
    {
        const bool show = versionWindowRequested != 0;
        versionWindow.setVisible (show);
        menuButton.setVisible (! show);
        mainPanel.setVisible (! show);
        versionWindowShown = versionWindowRequested;
        repaint();
    }
}

void PluginEditor::mouseDown (const juce::MouseEvent&)
{
    if (versionWindowRequested != 0 && ! versionWindow.linkButton.isMouseOver (true))
        versionWindowRequested = 0;
}

int PluginEditor::getControlParameterIndex (juce::Component& component)
{
    // Bound controls carry their parameter's ID as their name. The host asks for the
    // innermost component under the mouse, which may be a knob's value label, so the
    // control's ancestors answer for it.
    for (auto* c = &component; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* parameter = pluginProcessor.getValueTreeState().getParameter (c->getName()))
            return parameter->getParameterIndex();

    return -1;
}
