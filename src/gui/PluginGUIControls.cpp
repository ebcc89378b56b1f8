// The main panel's behaviour: section variants, the global buttons, the comparison sides,
// the matrix slide, the display feeds and the order of its mouse clicks.
#include "gui/PluginGUI.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "gui/ABComparison.h"

#include <cmath>

namespace
{
// Rounds halves to the even neighbour, as the displays' integer choices expect.
int roundHalfEven (float v)
{
    // nearbyint follows the current rounding mode, which by default sends ties to the even number:
    // 0.5 gives 0, while 1.5 and 2.5 both give 2.
    return (int) std::nearbyint (v);
}

// Panels are counted from 1 in list order, matching the section switches' values. An n outside the
// list hides the whole group: n = 3 with two panels shows neither.
void showOnly (std::initializer_list<juce::Component*> panels, int n)
{
    int index = 1;
    for (auto* panel : panels)
        panel->setVisible (index++ == n);
}
} // namespace

//==============================================================================
void PluginGUI::showVcoVariant (int n)
{
    // updateDisplays reads shownVco on its next tick to choose which oscillator's parameters feed
    // the shared scope.
    shownVco = n;
    showOnly ({ &vco1Panel, &vco2Panel, &vco3Panel }, n);
    repaint();
}

// Unlike the other sections, whose variants share one scope, each filter has its own response
// display, so the displays are swapped together with the panels.
void PluginGUI::showVcfVariant (int n)
{
    shownVcf = n;
    showOnly ({ &vcf1Panel, &vcf2Panel }, n);
    showOnly ({ &vcf1Response, &vcf2Response }, n);
    repaint();
}

void PluginGUI::showEgVariant (int n)
{
    shownEg = n;
    showOnly ({ &eg1Panel, &eg2Panel, &eg3Panel }, n);
    repaint();
}

void PluginGUI::showLfoVariant (int n)
{
    shownLfo = n;
    showOnly ({ &lfo1Panel, &lfo2Panel }, n);
    repaint();
}

// The section numbers follow the order of the switches array in sliderValueChanged: 0 VCO, 1 VCF,
// 2 EG, 3 LFO. Other numbers change nothing.
void PluginGUI::showVariant (int section, int n)
{
    switch (section)
    {
        case 0: showVcoVariant (n); break;
        case 1: showVcfVariant (n); break;
        case 2: showEgVariant (n); break;
        case 3: showLfoVariant (n); break;
        default: break;
    }
}

//==============================================================================
void PluginGUI::sliderValueChanged (juce::Slider* slider)
{
    // A plain chain rather than a table of member-function pointers: GCC 12 with the address
    // and undefined-behaviour sanitizers built such a table with every entry pointing at the
    // first function, so the sanitizer run of the editor tests showed VCO panels for every switch.
    const MSlider* switches[] = { &vcoSwitch, &vcfSwitch, &egSwitch, &lfoSwitch };

    for (int section = 0; section < 4; ++section)
    {
        if (switches[section] != slider)
            continue;

        // The switch value is the 1-based variant number. It is stored in the state under the
        // slider's name before the panels change.
        const double value = slider->getValue();
        pluginProcessor.setStateProperty (value, slider->getName(), names::extraChildType);
        showVariant (section, (int) value);
        // An open copy popup was filled for the variant shown until now. Left open, it would still
        // offer that variant's source and target.
        hideCopyPopupFor (section);
        return;
    }

    // Reached only when the slider is none of the four section switches, since a match returns
    // from the loop.
    if (slider == &plateKnob)
        updatePlateIndicator();
}

void PluginGUI::updatePlateIndicator()
{
    // Lit for any value above zero and dark at exactly zero, however small the amount.
    plateIndicator.setToggleState (plateKnob.getValue() > 0.0, juce::sendNotification);
}

// The toggles are read after the click has flipped them, so getToggleState is the new state. A
// button that is none of the four is looked up in the copy popups, where a negative index means it
// belongs to another one.
void PluginGUI::buttonClicked (juce::Button* button)
{
    if (button == &abToggle)
        switchComparisonSide (abToggle.getToggleState());
    else if (button == &sideCopyButton)
        copyToOtherSide();
    else if (button == &panicButton)
        pluginProcessor.requestPanic();
    else if (button == &matrixToggle)
        startMatrixSlide (matrixToggle.getToggleState());
    else
        for (auto* popup : { &egCopyPopup, &vcoCopyPopup, &vcfCopyPopup, &lfoCopyPopup })
            if (const int index = popup->indexOf (button); index >= 0)
                copyButtonClicked (*popup, index);
}

//==============================================================================
void PluginGUI::switchComparisonSide (bool toSideB)
{
    sideCopyLook.setAlternateImages (0, toSideB);
    // The switch has to come before the refreshes below, which would otherwise show the side being
    // left.
    abcompare::switchSide (pluginProcessor, toSideB);

    sideCopyButton.repaint();
    presetManager.updatePresetNameDisplay();
    modMatrix.refreshFromProcessor();
    repaint();
}

void PluginGUI::copyToOtherSide()
{
    abcompare::copyToOtherSide (pluginProcessor);
    modMatrix.refreshFromProcessor();
    repaint();
}

//==============================================================================
void PluginGUI::startMatrixSlide (bool open)
{
    pluginProcessor.matrixViewShown.store (open);
    // The slide starts from where the matrix is now, so a toggle in the middle of a slide turns it
    // round without a jump.
    matrixCurrent = modMatrix.getBounds().toFloat();
    const auto& r = open ? matrixOpen : matrixClosed;
    // Half of 1/1033 is 1/2066, the artwork's width, so this is the same scale as in scaledRect.
    // The target stays in floats here for the easing.
    const float sx = 0.5f * (float) getWidth() / 1033.0f;
    const float sy = 0.5f * (float) getHeight() / 654.0f;
    matrixTarget = { r.getX() * sx, r.getY() * sy, r.getWidth() * sx, r.getHeight() * sy };
    startTimer (matrixSlideTimer, 20);
}

// One 20 ms step covers 35 % of the remaining distance, so the slide slows towards its end. A gap
// of 100 pixels shrinks to 65, then 42.25, and falls below one pixel on the 11th step.
void PluginGUI::stepMatrixSlide()
{
    const float current[] = { matrixCurrent.getX(), matrixCurrent.getY(), matrixCurrent.getWidth(), matrixCurrent.getHeight() };
    const float target[] = { matrixTarget.getX(), matrixTarget.getY(), matrixTarget.getWidth(), matrixTarget.getHeight() };
    float next[4];
    bool arrived = true;

    for (int i = 0; i < 4; ++i)
    {
        next[i] = current[i] + (target[i] - current[i]) * 0.35f;
        // The slide ends only when x, y, width and height are all less than a pixel from the
        // target; one lagging value keeps it running.
        arrived = arrived && std::abs (target[i] - next[i]) < 1.0f;
    }

    // The fractional position is kept here because the component holds whole pixels. Read back
    // from the component, a move from 10 to 12 would step to 10.7, be cut to 10 and never arrive.
    matrixCurrent = { next[0], next[1], next[2], next[3] };

    if (arrived)
    {
        // The last step lands on the target itself, cut to whole pixels as scaledRect does, so the
        // resting place equals the one resized would give.
        modMatrix.setBounds ((int) target[0], (int) target[1], (int) target[2], (int) target[3]);
        stopTimer (matrixSlideTimer);
        return;
    }

    modMatrix.setBounds ((int) next[0], (int) next[1], (int) next[2], (int) next[3]);
}

//==============================================================================
void PluginGUI::timerCallback (int timerID)
{
    switch (timerID)
    {
        case displayTimer:
            // The displays repaint themselves when what they show changes: an idle face
            // repaints nothing.
            updateDisplays();
            // Tried on each display tick because the panel may not be on screen yet; after the
            // first try while showing, its flag makes it return at once.
            takeKeyboardFocusOnce();
            break;
        case matrixRefreshTimer: refreshMatrixIfPending(); break;
        case focusFadeTimer: stepFocusFade(); break;
        case matrixSlideTimer: stepMatrixSlide(); break;
        default: break;
    }
}

void PluginGUI::refreshMatrixIfPending()
{
    // A state loaded by the host (or anything else) since the last look counts as a pending
    // refresh too: the matrix must show the loaded connections, not the ones before.
    const auto loads = pluginProcessor.stateLoadCount.load (std::memory_order_acquire);
    // The counts are compared for inequality, so several loads between two ticks lead to a single
    // refresh.
    if (! presetManager.matrixRefreshPending && loads == seenStateLoads)
        return;

    // The count is noted before the refresh: a load arriving meanwhile differs from it and brings
    // another refresh on the next tick.
    seenStateLoads = loads;
    presetManager.matrixRefreshPending = false;
    pluginProcessor.routingDirty.store (true);
    modMatrix.refreshFromProcessor();
    repaint();
}

void PluginGUI::updateRouteIndicators()
{
    // Oscillator n uses indicator n - 1, lit when either of its two filter routing switches is on.
    for (int n = 1; n <= 3; ++n)
    {
        const auto prefix = "bd_klv_vco" + juce::String (n);
        const bool on = parameterValue (prefix + "tof1_b") > 0.5f || parameterValue (prefix + "tof2_b") > 0.5f;
        auto& indicator = routeIndicators[(size_t) n - 1];

        // This runs on every display tick, so the button is touched, and its listeners notified,
        // only on a change.
        if (indicator.getToggleState() != on)
            indicator.setToggleState (on, juce::sendNotification);
    }
}

void PluginGUI::updateDisplays()
{
    noiseScope.noiseType = juce::jlimit (0, 3, roundHalfEven (parameterValue ("bd_klv_noitype_s")));
    noiseScope.lowPassCutoff = juce::jlimit (200.0f, 20000.0f, parameterValue ("bd_klv_noilpf_s"));
    noiseScope.highPassCutoff = juce::jlimit (20.0f, 20000.0f, parameterValue ("bd_klv_noihpf_s"));
    // Resonance is scaled by 6 and then clamped: 0.5 gives a Q of 3, 0 is lifted to 0.1 and
    // anything above 1.5 stays at 9.
    noiseScope.lowPassQ = juce::jlimit (0.1f, 9.0f, parameterValue ("bd_klv_noilpres_s") * 6.0f);
    noiseScope.highPassQ = juce::jlimit (0.1f, 9.0f, parameterValue ("bd_klv_noihpres_s") * 6.0f);
    // Maps -90 to 0 dB onto 0 to 1, so -45 dB gives 0.5.
    noiseScope.level = (juce::jlimit (-90.0f, 0.0f, parameterValue ("bd_klv_noilevel_s")) + 90.0f) / 90.0f;

    updateRouteIndicators();
    // Hovering and the modifier keys are polled here, so a mute or release takes effect on a
    // display tick.
    updateHoverMutes();

    if (shownLfo == 1 || shownLfo == 2)
    {
        const auto prefix = "bd_klv_lfo" + juce::String (shownLfo);
        lfoScope.setParams (parameterValue (prefix + "rate_s"), 0.8f * parameterValue (prefix + "depth_s"), 0.0f, 0.5f);
        const int wave = roundHalfEven (parameterValue (prefix + "wave_s"));
        // Waves 0 to 2 pass through; any other value, negative ones included, is drawn as shape 3.
        lfoScope.setShapeMode (wave >= 0 && wave <= 2 ? wave : 3);
    }

    // Linear in decibels: -40 dB gives 0, -20 dB gives 0.4 and 0 dB gives 0.8.
    const auto level = [] (float gainDb) { return 0.8f * (gainDb + 40.0f) / 40.0f; };

    if (shownVco == 1 || shownVco == 2)
    {
        const auto prefix = "bd_klv_vco" + juce::String (shownVco);
        vcoScope.setParams (1.0f, level (parameterValue (prefix + "gain_s")), parameterValue (prefix + "wave_s"),
                            parameterValue (prefix + "width_s"));
    }
    else if (shownVco == 3)
    {
        // The third oscillator has its own shape parameter, divided by 3 so that a value of 3
        // becomes 1. Its width is fixed at 0.5.
        vcoScope.setParams (1.0f, level (parameterValue ("bd_klv_vco3gain_s")), parameterValue ("bd_klv_vco3wshape_s") / 3.0f, 0.5f);
    }

    if (shownEg >= 1 && shownEg <= 3)
    {
        const auto prefix = "bd_klv_eg" + juce::String (shownEg);
        envelopeScope.setADSR (parameterValue (prefix + "atck_s"), parameterValue (prefix + "dcy_s"),
                               parameterValue (prefix + "stn_s"), parameterValue (prefix + "rls_s"));
    }
}

void PluginGUI::refreshAfterPresetLoad()
{
    lfo1Panel.updateRateRange();
    lfo2Panel.updateRateRange();

    // The arpeggiator's rate text depends on its sync switch, which the preset may change.
    for (auto* child : arpPanel.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child); slider != nullptr && slider->getName() == "bd_klv_arprate_s")
            slider->updateText();
}

//==============================================================================
void PluginGUI::mouseDown (const juce::MouseEvent& event)
{
    const auto& modifiers = juce::ModifierKeys::currentModifiers;

    // A right click hides the open popups only if it opens another; any other click hides them
    // unless it lands on a popup. The event may come from a child control, hence the conversion to
    // panel coordinates further down.
    if (modifiers.isRightButtonDown())
        handleRightClick (event);
    else if (! handlePopupClick (event))
        hideAllPopups();

    // A click outside the open browser closes it, unless it is asking something.
    if (presetManager.isBrowserVisible() && ! presetManager.isInlinePanelVisible()
        && ! presetManager.getBounds().contains (event.getEventRelativeTo (this).getPosition()))
        presetManager.setBrowserVisible (false);
}
