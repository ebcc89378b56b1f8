/*
 * Builds and runs a panel of knobs, switches and click areas from a table of rows. The vectors
 * rows and controls run in parallel: build() fills controls once, and placing, lookups and clicks
 * all rely on the shared index. Knobs and switches reach their parameters through attachments,
 * while a selector has none and sets the knob that carries the same ID. Rectangles are given in
 * design coordinates, and resized() scales them to the panel's current size.
 */
#include "gui/panels/SectionPanel.h"

#include "core/PluginProcessor.h"

namespace panels
{
    ControlRow knob (const juce::String& id, DesignRect rect, int style, int mode, int flags, DrawnGeometry drawn)
    {
        return { ControlKind::knob, id, rect, style, mode, 0.0f, flags, drawn };
    }

    ControlRow toggle (const juce::String& id, DesignRect rect, int style, int flags)
    {
        return { ControlKind::toggle, id, rect, style, 0, 0.0f, flags, {} };
    }

    // The ID names the knob to be set, not a parameter bound to the button itself; value is what a
    // click gives that knob.
    ControlRow selector (const juce::String& knobID, float value, DesignRect rect, int flags)
    {
        return { ControlKind::selector, knobID, rect, 34, 0, value, flags, {} };
    }

    // With a design panel at (100, 50) of 400 by 200, shown at 800 by 400, the rectangle (150, 75,
    // 60, 40) becomes (100, 50, 120, 80). Fractions are cut off, and the design panel's width and
    // height must not be zero.
    juce::Rectangle<int> placeInPanel (DesignRect r, juce::Rectangle<float> panel, int width, int height) noexcept
    {
        const float W = (float) width, H = (float) height;
        const float left = ((float) r.x - panel.getX()) * W / panel.getWidth();
        const float top = ((float) r.y - panel.getY()) * H / panel.getHeight();
        const float w = (float) (width * r.w) / panel.getWidth();
        const float h = (float) (height * r.h) / panel.getHeight();
        return { (int) left, (int) top, (int) w, (int) h };
    }

    namespace
    {
        // The lever switches drag sideways over their own width.
        bool dragsSideways (int style) noexcept { return style >= 9 && style <= 12; }
    }
}

using namespace panels;

SectionPanel::SectionPanel (PluginProcessor& p, float x, float y, float width, float height, std::vector<ControlRow> table)
    : juce::AudioProcessorEditor (p), pluginProcessor (p), design (x, y, width, height), rows (std::move (table))
{
    build();
}

SectionPanel::~SectionPanel()
{
    stopTimer (pollTimerID);
}

void SectionPanel::build()
{
    auto& tree = pluginProcessor.getValueTreeState();
    // Sized once before anything is created, so that each entry has the index of its row. A row
    // that is left out keeps an empty entry, which is why later code tests the pointers for null.
    controls.resize (rows.size());

    // Looks and controls; a row with an empty parameter is left out entirely.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto& control = controls[i];
        if (row.parameterID.isEmpty())
            continue;

        switch (row.kind)
        {
            case ControlKind::knob:
                control.sliderLook = std::make_unique<LAFs::SliderLAF> (row.style, row.mode);
                control.slider = std::make_unique<MSlider> (row.parameterID);
                break;
            case ControlKind::toggle:
                control.buttonLook = std::make_unique<LAFs::ButtonLAF> (row.style, 0, false);
                control.button = std::make_unique<MToggleButton> (row.parameterID);
                break;
            case ControlKind::selector:
                // A selector gets no buttonLook of its own. The steps below use that to tell it
                // from a bound switch, so giving it one would also give it the switch's treatment.
                control.button = std::make_unique<MToggleButton>();
                break;
        }
    }

    // Attachments, only for parameters the tree has: a stray ID leaves a working control
    // that moves nothing.
    for (auto& control : controls)
    {
        // The component's name serves as the parameter ID here, so it must not be changed before
        // this point.
        if (control.slider != nullptr && tree.getParameter (control.slider->getName()) != nullptr)
            control.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
                tree, control.slider->getName(), *control.slider);

        if (control.buttonLook != nullptr && tree.getParameter (control.button->getName()) != nullptr)
            control.buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
                tree, control.button->getName(), *control.button);
    }

    // Knobs first, then the bound switches, then the selectors, so that the click areas lie
    // above the knobs they overlap.
    for (size_t i = 0; i < rows.size(); ++i)
        if (controls[i].slider != nullptr)
            initSlider (controls[i], rows[i]);

    for (size_t i = 0; i < rows.size(); ++i)
        if (controls[i].buttonLook != nullptr)
            initButton (*controls[i].button, *controls[i].buttonLook);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& control = controls[i];
        if (rows[i].kind != ControlKind::selector || control.button == nullptr)
            continue;

        initButton (*control.button, selectorLook);
        // Links the selector to its knob by ID; with several knobs of the same ID the last one
        // wins. A negative target means that no knob was found: debug builds assert, and
        // buttonClicked() ignores the selector.
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k].kind == ControlKind::knob && rows[k].parameterID == rows[i].parameterID)
                control.target = (int) k;
        jassert (control.target >= 0);
    }

    for (size_t i = 0; i < rows.size(); ++i)
    {
        if ((rows[i].flags & noHitWhileRight) == 0)
            continue;
        if (auto* s = controls[i].slider.get())
            s->noHitWhileRightButton = true;
        if (auto* b = controls[i].button.get())
            b->noHitWhileRightButton = true;
    }
}

void SectionPanel::initSlider (Control& control, const ControlRow& row)
{
    auto& slider = *control.slider;
    slider.addListener (this);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    slider.setSliderStyle (juce::Slider::LinearVertical);

    // Style 0 remains a linear vertical slider without the custom look. Its sliderLook object
    // exists all the same, so the accesses here and in placeSlider() hold for every style.
    if (row.style != 0)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setLookAndFeel (control.sliderLook.get());
    }

    if ((row.flags & noValueLabel) != 0)
        control.sliderLook->valueLabelEnabled = false;

    addAndMakeVisible (slider);
}

void SectionPanel::initButton (juce::Button& button, juce::LookAndFeel& look)
{
    // The button attachment passes on the toggle state, so a click has to flip it for the
    // parameter to change.
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    addAndMakeVisible (button);
    button.addListener (this);
}

void SectionPanel::resized()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& control = controls[i];
        if (control.slider != nullptr)
            placeSlider (control, rows[i]);
        else if (control.button != nullptr)
            placeButton (control, rows[i]);
    }
}

void SectionPanel::placeSlider (Control& control, const ControlRow& row)
{
    auto& slider = *control.slider;
    slider.setBounds (placeInPanel (row.rect, design, getWidth(), getHeight()));

    // Drawn sizes scale with the panel; the centre is a factor of the picture and does not.
    const auto& d = row.drawn;
    // On a panel 900 wide with a design width of 600, a drawn width of 51 becomes 76.5. A size
    // that is not given is passed on as 0.
    const float drawnWidth = d.width > 0.0f ? (float) getWidth() * d.width / design.getWidth() : 0.0f;
    const float drawnHeight = d.height > 0.0f ? (float) getHeight() * d.height / design.getHeight() : 0.0f;
    control.sliderLook->setDrawArea ((float) slider.getWidth(), (float) slider.getHeight(), drawnWidth, drawnHeight,
                                     d.centreX, d.centreY);

    if (dragsSideways (row.style))
    {
        // JUCE takes this as the number of pixels for a drag over the full range, so it has to
        // follow setBounds() and is redone at every resize. The lower limit of 1 covers a slider
        // without width, since the sensitivity must be positive.
        slider.setMouseDragSensitivity (juce::jmax (1, slider.getWidth()));
        slider.setSliderStyle (juce::Slider::RotaryHorizontalDrag);
    }
}

void SectionPanel::placeButton (Control& control, const ControlRow& row)
{
    auto& button = *control.button;
    button.setBounds (placeInPanel (row.rect, design, getWidth(), getHeight()));

    if (control.buttonLook != nullptr)
        control.buttonLook->setDrawArea ((float) button.getWidth(), (float) button.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
    else
        selectorLook.setDrawArea ((float) button.getWidth(), (float) button.getHeight(), 0.0f, 0.0f, 0.0f, 0.0f);
}

// The panel listens to the bound switches too, but they match no selector row and fall through, as
// their attachments do the work. In the noise table, a click on the selector with value 2 sets the
// knob in row 6 to 2.
void SectionPanel::buttonClicked (juce::Button* button)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& control = controls[i];
        if (control.button.get() != button || rows[i].kind != ControlKind::selector || control.target < 0)
            continue;

        // Asynchronous, as a click on the knob itself would be: the attachment passes the
        // value on at the next turn of the message loop.
        if (auto* knobSlider = controls[(size_t) control.target].slider.get())
            knobSlider->setValue (rows[i].value, juce::sendNotificationAsync);
        return;
    }
}

// Null for an index past the table and for a row that was left out because its ID is empty.
juce::Component* SectionPanel::getControl (size_t row) const noexcept
{
    if (row >= controls.size())
        return nullptr;
    if (auto* s = controls[row].slider.get())
        return s;
    return controls[row].button.get();
}

// The kind is part of the search because a selector shares its ID with a knob. The first matching
// row with a control wins, and a null result means there is none.
const SectionPanel::Control* SectionPanel::controlOf (const juce::String& parameterID, ControlKind kind) const noexcept
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == kind && rows[i].parameterID == parameterID && getControl (i) != nullptr)
            return &controls[i];
    return nullptr;
}

MSlider* SectionPanel::findSlider (const juce::String& parameterID) const noexcept
{
    const auto* control = controlOf (parameterID, ControlKind::knob);
    return control != nullptr ? control->slider.get() : nullptr;
}

MToggleButton* SectionPanel::findButton (const juce::String& parameterID) const noexcept
{
    const auto* control = controlOf (parameterID, ControlKind::toggle);
    return control != nullptr ? control->button.get() : nullptr;
}

// Creating a new attachment also brings the knob to the parameter's current value. Only the first
// matching knob is treated, and one that was never attached is skipped, so an ID that was missing
// from the tree in build() stays unbound.
void SectionPanel::reattachSlider (const juce::String& parameterID)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& control = controls[i];
        if (rows[i].kind != ControlKind::knob || control.slider == nullptr || rows[i].parameterID != parameterID
            || control.sliderAttachment == nullptr)
            continue;

        // The new attachment exists before the old one goes, so the knob is never unbound.
        control.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            pluginProcessor.getValueTreeState(), parameterID, *control.slider);
        return;
    }
}
