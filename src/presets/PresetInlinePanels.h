#pragma once

#include "gui/ButtonLAF.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The browser's questions and name entry, drawn over the middle of the open browser rather
// than in windows of their own: nothing waits for them, and the browser stays usable.

/** A one-line message with a confirm and a cancel button (only confirm for a notice). */
class PresetWarningPanel : public juce::Component
{
public:
    PresetWarningPanel();

    void setInfoOnly (bool infoOnly);
    bool isInfoOnly() const noexcept { return infoOnly; }
    void showMessage (const juce::String& message);
    const juce::String& getMessage() const noexcept { return message; }

    std::function<void()> onConfirm, onCancel;

    juce::Button& getConfirmButton() noexcept { return confirmButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    LAFs::ButtonLAF confirmLook { 22, 0, false };
    LAFs::ButtonLAF cancelLook { 22, 0, false };
    juce::ToggleButton confirmButton, cancelButton;
    juce::String message;
    bool infoOnly = false;
};

/** A name editor with a confirm and a cancel button; Return confirms, Escape cancels. */
class PresetNamePanel : public juce::Component,
                        public juce::TextEditor::Listener
{
public:
    PresetNamePanel();

    /** Puts text into the editor, selects it all, shows the panel and focuses the editor. */
    void showWithText (const juce::String& text);

    std::function<void (const juce::String&)> onSave;
    std::function<void()> onCancel;

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::Button& getConfirmButton() noexcept { return confirmButton; }
    juce::Button& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void confirm();
    void cancel();

    juce::TextEditor editor;
    LAFs::ButtonLAF confirmLook { 22, 0, false };
    LAFs::ButtonLAF cancelLook { 22, 0, false };
    juce::ToggleButton confirmButton, cancelButton;
};
