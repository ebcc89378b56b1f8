// The main panel's layout: one table of design rectangles on the artwork's 2066 x 1308 grid.
#include "gui/PluginGUI.h"

#include "core/PluginProcessor.h"

// Fills the table that resized walks on every size change. It holds the addresses of components
// and looks, not copies, so they must outlive it. The rectangles are in artwork units, and
// variants of one section share a rectangle because showOnly leaves one of them visible.
void PluginGUI::buildLayoutTable()
{
    // With both look pointers null, resized only sets the bounds.
    const auto plain = [] (juce::Component& c, float x, float y, float w, float h)
    { return Placement { &c, nullptr, nullptr, { x, y, w, h } }; };
    // The typed parameter matters: Placement keeps a plain Component pointer, and resized casts it
    // back to Slider whenever a slider look is set. An entry built by hand with the wrong type
    // would make that cast invalid.
    const auto slider = [] (juce::Slider& c, LAFs::SliderLAF& look, float x, float y, float w, float h)
    { return Placement { &c, &look, nullptr, { x, y, w, h } }; };
    // The same bargain for buttons: a set button look promises that the component is a Button.
    const auto button = [] (juce::Button& c, LAFs::ButtonLAF& look, float x, float y, float w, float h)
    { return Placement { &c, nullptr, &look, { x, y, w, h } }; };

    // In the order in which the face is placed. The matrix is not here: its rectangle
    // depends on the view toggle and slides (see resized).
    layout = {
        plain (vco1Panel, 82, 104, 618, 455),
        plain (vco2Panel, 82, 104, 618, 455),
        plain (vco3Panel, 82, 104, 618, 455),
        plain (vcf1Panel, 725, 104, 618, 455),
        plain (vcf2Panel, 725, 104, 618, 455),
        plain (eg1Panel, 1366, 104, 618, 455),
        plain (eg2Panel, 1366, 104, 618, 455),
        plain (eg3Panel, 1366, 104, 618, 455),
        plain (noisePanel, 82, 583, 618, 455),
        plain (lfo1Panel, 725, 583, 618, 455),
        plain (lfo2Panel, 725, 583, 618, 455),
        plain (arpPanel, 84, 1063, 776, 196),
        plain (arpDisplay, 474, 1198, 360, 34),
        slider (outputKnob, outputLook, 915, 1090, 99, 150),
        slider (playingModeSwitch, playingModeLook, 1675, 1041, 110, 90),
        slider (pbRangeKnob, pbRangeLook, 1685, 1161, 99, 150),
        slider (glideSwitch, glideLook, 1858, 1041, 110, 90),
        slider (glideTypeSwitch, glideTypeLook, 1858, 920, 110, 90),
        slider (glideTimeKnob, glideTimeLook, 1869, 1161, 99, 150),
        button (unisonButton, unisonLook, 1532, 1042, 102, 50),
        slider (vcoSwitch, vcoSwitchLook, 211, 115, 252, 57),
        slider (vcfSwitch, vcfSwitchLook, 853, 111, 144, 66),
        slider (egSwitch, egSwitchLook, 1480, 111, 216, 66),
        slider (lfoSwitch, lfoSwitchLook, 853, 590, 144, 66),
        slider (masterTuneKnob, masterTuneLook, 1534, 1161, 99, 150),
        button (plateIndicator, plateIndicatorLook, 1349, 1122, 112, 28),
        slider (plateKnob, plateLook, 1341, 1161, 99, 150),
        plain (presetManager, 516, 28, 1033, 654),
        button (matrixToggle, matrixToggleLook, 1865, 590, 115, 110),
        plain (vcoScope, 499, 118, 187, 49),
        plain (vcf1Response, 1145, 118, 187, 49),
        plain (vcf2Response, 1145, 112, 187, 49),
        plain (envelopeScope, 1785, 120, 187, 49),
        plain (noiseScope, 499, 598, 187, 49),
        plain (lfoScope, 1145, 598, 187, 49),
        button (abToggle, abToggleLook, 599, 28, 78, 52),
        button (sideCopyButton, sideCopyLook, 1392, 27, 72, 52),
        button (panicButton, panicLook, 75, 13, 45, 45),
        button (routeIndicators[0], routeIndicatorLooks[0], 283, 116, 19, 55),
        button (routeIndicators[1], routeIndicatorLooks[1], 367, 116, 19, 55),
        button (routeIndicators[2], routeIndicatorLooks[2], 451, 116, 19, 55),
    };
}

// Converts artwork units to panel pixels, with x and y scaled separately, so a panel of other
// proportions stretches the layout. At 1033 x 654 both factors are 0.5, and the rectangle 82, 104,
// 618, 455 becomes 41, 52, 309, 227: fractions are cut off, not rounded.
juce::Rectangle<int> PluginGUI::scaledRect (float x, float y, float w, float h) const
{
    const float sx = 0.5f * (float) getWidth() / 1033.0f;
    const float sy = 0.5f * (float) getHeight() / 654.0f;
    return { (int) (x * sx), (int) (y * sy), (int) (w * sx), (int) (h * sy) };
}

void PluginGUI::placeScaled (float x, float y, float w, float h, juce::Component& component)
{
    component.setBounds (scaledRect (x, y, w, h));
}

// The drawn size and centre are given in artwork units, like the rectangle, and scaled by the same
// factors before they reach the look.
void PluginGUI::placeSlider (float x, float y, float w, float h, juce::Slider& slider, LAFs::SliderLAF& look,
                             float drawnW, float drawnH, float centreX, float centreY)
{
    // The bounds come first because setDrawArea below is given the slider's new width and height
    // in pixels. In the other order the look would keep the size from before the resize.
    placeScaled (x, y, w, h, slider);
    const float sx = 0.5f * (float) getWidth() / 1033.0f;
    const float sy = 0.5f * (float) getHeight() / 654.0f;
    look.setDrawArea ((float) slider.getWidth(), (float) slider.getHeight(), drawnW * sx, drawnH * sy, centreX * sx, centreY * sy);

    // Levers sweep their whole range across their own width.
    if (look.styleId >= 9 && look.styleId <= 12)
        slider.setMouseDragSensitivity (juce::jmax (1, slider.getWidth()));
}

// Works as placeSlider does, without the drag sensitivity, which a button has no use for.
void PluginGUI::placeButton (float x, float y, float w, float h, juce::Button& button, LAFs::ButtonLAF& look,
                             float drawnW, float drawnH, float centreX, float centreY)
{
    // Sets the size that is handed to the look below, so it has to stay ahead of setDrawArea.
    placeScaled (x, y, w, h, button);
    const float sx = 0.5f * (float) getWidth() / 1033.0f;
    const float sy = 0.5f * (float) getHeight() / 654.0f;
    look.setDrawArea ((float) button.getWidth(), (float) button.getHeight(), drawnW * sx, drawnH * sy, centreX * sx, centreY * sy);
}

// Gives the matrix's resting place for either state of the view toggle. It must use the same two
// rectangles and the same scale as startMatrixSlide, or the matrix would jump at the first resize
// after a slide.
juce::Rectangle<int> PluginGUI::matrixRectFor (bool open) const
{
    const auto& r = open ? matrixOpen : matrixClosed;
    return scaledRect (r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

// Recomputes everything from the design rectangles rather than from the current bounds, so cut-off
// fractions don't add up over many resizes. With an empty table only the matrix is placed, so
// buildLayoutTable has to run before the size is set for the face to be laid out.
void PluginGUI::resized()
{
    for (const auto& placed : layout)
    {
        const auto& d = placed.design;

        // The look that is set tells the kind of control, which makes the casts valid; the helpers
        // in buildLayoutTable never set both.
        if (placed.sliderLook != nullptr)
            placeSlider (d.getX(), d.getY(), d.getWidth(), d.getHeight(), *static_cast<juce::Slider*> (placed.component), *placed.sliderLook);
        else if (placed.buttonLook != nullptr)
            placeButton (d.getX(), d.getY(), d.getWidth(), d.getHeight(), *static_cast<juce::Button*> (placed.component), *placed.buttonLook);
        else
            placeScaled (d.getX(), d.getY(), d.getWidth(), d.getHeight(), *placed.component);
    }

    // A resize ends a running slide: the matrix goes straight to where the toggle says.
    stopTimer (matrixSlideTimer);
    // matrixCurrent and matrixTarget keep their old values here, which does no harm:
    // startMatrixSlide takes both afresh from the new bounds and size.
    modMatrix.setBounds (matrixRectFor (matrixToggle.getToggleState()));
}
