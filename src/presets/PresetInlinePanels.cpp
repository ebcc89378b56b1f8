/*
 * Builds, lays out and paints two panels, one for a message and one for entering a name. Both
 * start hidden, are opened by showMessage or showWithText, and pass the answer to callbacks set by
 * their owner. Confirming never hides a panel, and cancelling does so only when no onCancel is
 * set, so an owner with handlers closes the panel itself.
 */
#include "presets/PresetInlinePanels.h"

namespace
{
const juce::String checkMark (juce::CharPointer_UTF8 ("\xe2\x9c\x94"));
const juce::String ballotX (juce::CharPointer_UTF8 ("\xe2\x9c\x98"));

void setupButton (juce::Component& parent, juce::ToggleButton& button, LAFs::ButtonLAF& look, const juce::String& text,
                  const juce::String& tooltip)
{
    button.setButtonText (text);
    button.setTooltip (tooltip);
    // The button does not own its look, which must outlive it; both panels declare the looks
    // before the buttons, so the buttons are destroyed first.
    button.setLookAndFeel (&look);
    parent.addAndMakeVisible (button);
}

void fillPanel (juce::Graphics& g, juce::Component& panel)
{
    // Black first makes the panel opaque; the translucent grey over it then gives a very dark grey
    // instead of letting the browser show through.
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colour (0x4c555555));
    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawRect (panel.getLocalBounds(), 1);
}

// Turns fractions of the component's size into pixels, cutting off decimals: in a 333 by 155
// panel, 0.5, 0.7, 0.2, 0.25 gives x 166, y 108, width 66, height 38.
juce::Rectangle<int> part (juce::Component& c, float x, float y, float w, float h)
{
    const auto W = (float) c.getWidth(), H = (float) c.getHeight();
    return { (int) (x * W), (int) (y * H), (int) (w * W), (int) (h * H) };
}
} // namespace

//==============================================================================================
PresetWarningPanel::PresetWarningPanel()
{
    setupButton (*this, confirmButton, confirmLook, checkMark, "Save");
    setupButton (*this, cancelButton, cancelLook, ballotX, "Cancel");
    confirmButton.onClick = [this] { if (onConfirm) onConfirm(); };
    cancelButton.onClick = [this]
    {
        if (onCancel)
            onCancel();
        else
            setVisible (false);
    };
    setVisible (false);
}

void PresetWarningPanel::setInfoOnly (bool only)
{
    infoOnly = only;
    // Called directly because JUCE calls resized() only when the size changes, and the buttons
    // must move now. The mode lasts until the next setInfoOnly; showMessage does not reset it.
    resized();
    repaint();
}

void PresetWarningPanel::showMessage (const juce::String& text)
{
    setVisible (true);
    message = text;
    repaint();
}

void PresetWarningPanel::paint (juce::Graphics& g)
{
    g.setFont (juce::Font ((float) getHeight() * 0.18f));
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colour (0x4c555555));
    g.setColour (juce::Colours::white);
    g.drawFittedText (message, part (*this, 0.0f, 0.3f, 1.0f, 0.2f), juce::Justification::centred, 1);
    g.setColour (juce::Colour (0xffd3d3d3));
    g.drawRect (getLocalBounds(), 1);
}

void PresetWarningPanel::resized()
{
    cancelButton.setVisible (! infoOnly);

    if (infoOnly)
        confirmButton.setBounds (part (*this, 0.4f, 0.7f, 0.2f, 0.25f));
    else
    {
        // The pair spans 0.3 to 0.7 of the width and meets in the middle, where the single button
        // of a notice is centred.
        cancelButton.setBounds (part (*this, 0.3f, 0.7f, 0.2f, 0.25f));
        confirmButton.setBounds (part (*this, 0.5f, 0.7f, 0.2f, 0.25f));
    }
}

//==============================================================================================
PresetNamePanel::PresetNamePanel()
{
    addAndMakeVisible (editor);
    editor.setSelectAllWhenFocused (true);
    editor.setTextToShowWhenEmpty ("Preset name", juce::Colour (0xff808080));
    editor.onReturnKey = [this] { confirm(); };
    editor.onEscapeKey = [this] { cancel(); };

    setupButton (*this, confirmButton, confirmLook, checkMark, "Save");
    setupButton (*this, cancelButton, cancelLook, ballotX, "Cancel");
    confirmButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
    setVisible (false);
}

// Hands over the text as typed, unchecked; the panel stays open, so a refused name can be
// corrected.
void PresetNamePanel::confirm()
{
    if (onSave)
        onSave (editor.getText());
}

void PresetNamePanel::cancel()
{
    if (onCancel)
        onCancel();
    else
        setVisible (false);
}

void PresetNamePanel::showWithText (const juce::String& text)
{
    editor.setText (text, false);
    editor.selectAll();
    // Must come before the focus calls, as a hidden component cannot take the keyboard.
    setVisible (true);
    grabKeyboardFocus();
    editor.grabKeyboardFocus();
}

void PresetNamePanel::paint (juce::Graphics& g)
{
    fillPanel (g, *this);
}

void PresetNamePanel::resized()
{
    // setFont alone would leave text already in the editor at its old size.
    editor.applyFontToAllText (juce::Font ((float) getHeight() * 0.15f), true);
    editor.setFont (juce::Font ((float) getHeight() * 0.15f));
    editor.setBounds (part (*this, 0.2f, 0.2f, 0.6f, 0.2f));
    cancelButton.setBounds (part (*this, 0.3f, 0.7f, 0.2f, 0.25f));
    confirmButton.setBounds (part (*this, 0.5f, 0.7f, 0.2f, 0.25f));
}
