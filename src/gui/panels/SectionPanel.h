#pragma once

#include "gui/ButtonLAF.h"
#include "gui/MSlider.h"
#include "gui/MToggleButton.h"
#include "gui/SliderLAF.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class PluginProcessor;

namespace panels
{
    // A rectangle on the 2066 x 1308 grid of the background artwork.
    struct DesignRect
    {
        int x = 0, y = 0, w = 0, h = 0;
    };

    enum class ControlKind
    {
        knob,       // an MSlider drawn by a slider look, attached to its parameter
        toggle,     // an MToggleButton drawn by a button look, attached to its parameter
        selector    // an invisible, unnamed click area that jumps a knob of the panel to a value
    };

    enum ControlFlags
    {
        noValueLabel    = 1 << 0,   // switches and selectors show no value label
        noHitWhileRight = 1 << 1    // a held right button passes through to the panel
    };

    // The picture geometry that some small knobs take: drawn size in design units, centre
    // as factors of the drawn picture. All zero means "fill the control".
    struct DrawnGeometry
    {
        float width = 0.0f, height = 0.0f, centreX = 0.0f, centreY = 0.0f;
    };

    // One control of a panel: one row of the panel's table.
    struct ControlRow
    {
        ControlKind kind = ControlKind::knob;
        juce::String parameterID;   // the bound parameter; for a selector, the knob's parameter
        DesignRect rect;
        int style = 0;
        int mode = 0;               // slider looks only
        float value = 0.0f;         // selectors: the value they give the knob
        int flags = 0;
        DrawnGeometry drawn;
    };

    ControlRow knob (const juce::String& id, DesignRect rect, int style, int mode = 0, int flags = 0,
                     DrawnGeometry drawn = {});
    ControlRow toggle (const juce::String& id, DesignRect rect, int style, int flags = 0);
    ControlRow selector (const juce::String& knobID, float value, DesignRect rect, int flags = 0);

    // The section panels' placement rule: a design rectangle relative to the panel's design
    // rectangle, scaled by the panel's current size over its design size, each coordinate
    // truncated toward zero. Widths and heights take the integer product first.
    juce::Rectangle<int> placeInPanel (DesignRect control, juce::Rectangle<float> panelDesign, int panelWidth,
                                       int panelHeight) noexcept;
}

// The frame that every section panel shares: it builds the controls of the panel's table with
// their looks and attachments, places them by the design grid and handles the selectors. The
// panel draws nothing itself; the editor's background artwork carries the labels.
class SectionPanel : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     public juce::Slider::Listener,
                     public juce::MultiTimer
{
public:
    ~SectionPanel() override;

    PluginProcessor& getProcessor() const noexcept { return pluginProcessor; }
    juce::Rectangle<float> getDesignBounds() const noexcept { return design; }

    // The panel's table, in placing order, and the control of each row (null for a row left
    // out, such as LFO 1's mono switch).
    const std::vector<panels::ControlRow>& getControlRows() const noexcept { return rows; }
    juce::Component* getControl (size_t row) const noexcept;

    // The bound control of a parameter, or null.
    MSlider* findSlider (const juce::String& parameterID) const noexcept;
    MToggleButton* findButton (const juce::String& parameterID) const noexcept;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    void timerCallback (int) override {}

protected:
    SectionPanel (PluginProcessor&, float x, float y, float width, float height, std::vector<panels::ControlRow>);

    // Replaces a knob's attachment with a fresh one, which copies the parameter's current
    // range into the knob.
    void reattachSlider (const juce::String& parameterID);

    // Polls of the panels that need them run on this timer.
    static constexpr int pollTimerID = 2;
    static constexpr int pollIntervalMs = 50;

    PluginProcessor& pluginProcessor;

private:
    struct Control
    {
        // Declared so that the attachment goes first and the look last.
        std::unique_ptr<LAFs::SliderLAF> sliderLook;
        std::unique_ptr<LAFs::ButtonLAF> buttonLook;
        std::unique_ptr<MSlider> slider;
        std::unique_ptr<MToggleButton> button;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
        int target = -1;            // selectors: the row of the knob they set
    };

    void build();
    void initSlider (Control&, const panels::ControlRow&);
    void initButton (juce::Button&, juce::LookAndFeel&);
    void placeSlider (Control&, const panels::ControlRow&);
    void placeButton (Control&, const panels::ControlRow&);
    const Control* controlOf (const juce::String& parameterID, panels::ControlKind) const noexcept;

    const juce::Rectangle<float> design;
    const std::vector<panels::ControlRow> rows;

    // Every selector shares this one invisible look; it outlives the controls.
    LAFs::ButtonLAF selectorLook { 34, 0, false };
    std::vector<Control> controls;

    JUCE_DECLARE_NON_COPYABLE (SectionPanel)
};
