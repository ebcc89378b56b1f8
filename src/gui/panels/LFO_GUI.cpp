/*
 * Builds one oscillator's controls from the parameter IDs it is given and keeps the rate knob
 * matched to the sync switch. A sync click or a timer tick goes to syncWatch, whose callback runs
 * refreshAfterSwitch and so updateRateRange. That has the processor update the parameter's range
 * first, then attaches the knob again if its scale differs, and last renews the text.
 */
#include "gui/panels/LFO_GUI.h"

#include "core/PluginProcessor.h"

using namespace panels;

namespace
{
    std::vector<ControlRow> controlTable (const juce::String& rate, const juce::String& wave, const juce::String& delay,
                                          const juce::String& depth, const juce::String& trigger,
                                          const juce::String& sync, const juce::String& mono)
    {
        // The wave selectors run clockwise around the wave knob from the lower left: 0 at x 915, 1
        // at 945, 2 at 1075 and 3 at 1110.
        return {
            selector (wave, 3.0f, { 1110, 850, 50, 40 }),
            selector (wave, 2.0f, { 1075, 750, 50, 40 }),
            selector (wave, 1.0f, { 945, 750, 50, 40 }),
            selector (wave, 0.0f, { 915, 850, 50, 40 }),
            knob (rate,     { 765, 681, 125, 170 }, 3),
            knob (wave,     { 961, 768, 147, 147 }, 15, 0, noValueLabel),
            knob (delay,    { 1181, 681, 125, 170 }, 3),
            knob (depth,    { 1181, 863, 125, 170 }, 3),
            toggle (trigger, { 764, 905, 54, 54 }, 26),
            toggle (sync,    { 764, 961, 54, 54 }, 26),
            toggle (mono,    { 988, 965, 96, 48 }, 28),
        };
    }

    // The depth a double click on its knob returns to, in place of the parameter's own default.
    constexpr float depthReturnValue = 0.01f;
}

LFO_GUI::LFO_GUI (PluginProcessor& p, float x, float y, float width, float height, const juce::String& rate,
                  const juce::String& wave, const juce::String& delay, const juce::String& depth,
                  const juce::String& trigger, const juce::String& sync, const juce::String& mono)
    : SectionPanel (p, x, y, width, height, controlTable (rate, wave, delay, depth, trigger, sync, mono)),
      rateID (rate), syncID (sync), syncWatch (p, sync, [this] { refreshAfterSwitch(); })
{
    // After the attachment, which sets the parameter's default as the return value.
    if (auto* depthKnob = findSlider (depth))
        depthKnob->setDoubleClickReturnValue (true, depthReturnValue);

    // Brings the knob in line with the switch's present state before the first timer tick.
    updateRateRange();
    startTimer (pollTimerID, pollIntervalMs);
}

void LFO_GUI::updateRateRange()
{
    // Must come before the comparison below, which reads the range this call may have replaced.
    pluginProcessor.updateRateRanges();

    // Either pointer can be null, the parameter also when it is not a float one; the knob and
    // syncWatch are then left as they were. The skew serves as the sign of a changed range, so two
    // ranges with equal skew would not cause a new attachment.
    auto* rateKnob = getRateSlider();
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (pluginProcessor.getValueTreeState().getParameter (rateID));
    if (rateKnob == nullptr || parameter == nullptr)
        return;

    // A fresh attachment copies the new range; the plain value stays where it was.
    if (rateKnob->getSkewFactor() != (double) parameter->range.skew)
        reattachSlider (rateID);

    // Needed even without a new attachment, since the text depends on the switch as well as on the
    // value.
    rateKnob->updateText();
    syncWatch.markShown();
}

void LFO_GUI::refreshAfterSwitch()
{
    updateRateRange();
    repaint();
}

void LFO_GUI::buttonClicked (juce::Button* button)
{
    // With an empty sync ID there is no such button, and without the null test a null argument
    // would match that missing button.
    if (button != nullptr && button == findButton (syncID))
        syncWatch.clicked();
    else
        SectionPanel::buttonClicked (button);
}

void LFO_GUI::timerCallback (int timerID)
{
    if (timerID == pollTimerID)
        syncWatch.poll();
}
