/*
 * Builds the arpeggiator controls from a table of rows and keeps the rate's text in line with the
 * sync switch. The base panel receives the table, while syncWatch receives a callback that
 * refreshes the text and repaints. Clicks on the sync button and the poll timer's ticks both go to
 * syncWatch, and clicks on other buttons go to the base class.
 */
#include "gui/panels/ARP_GUI.h"

#include "core/ParameterIDs.h"
#include "core/PluginProcessor.h"

using namespace panels;

namespace
{
    // The three selectors and the knob below them share arpMode, each selector standing for one
    // value from 0 to 2. The step knobs are 72 wide from x 474, so they end at 834, as the
    // last-step switch does (474 + 360); move them together.
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;

        // The five steps sit edge to edge under the last-step switch, which spans them.
        return {
            toggle (id::arpOn,        { 215, 1075, 57, 57 }, 29),
            toggle (id::arpKeyHold,   { 434, 1132, 40, 100 }, 37, noHitWhileRight),
            toggle (id::arpSync,      { 254, 1185, 54, 54 }, 31),
            knob (id::arpRate,        { 321, 1090, 99, 150 }, 4),
            knob (id::arpLastStep,    { 474, 1098, 360, 34 }, 21, 1),
            selector (id::arpMode, 0.0f, { 113, 1158, 35, 32 }, noHitWhileRight),
            selector (id::arpMode, 1.0f, { 147, 1158, 65, 32 }, noHitWhileRight),
            selector (id::arpMode, 2.0f, { 210, 1158, 35, 32 }, noHitWhileRight),
            knob (id::arpMode,        { 122, 1187, 110, 90 }, 10, 0, noValueLabel | noHitWhileRight),
            knob (id::arpStep1,       { 474, 1132, 72, 66 }, 20, 2),
            knob (id::arpStep2,       { 546, 1132, 72, 66 }, 20, 2),
            knob (id::arpStep3,       { 618, 1132, 72, 66 }, 20, 2),
            knob (id::arpStep4,       { 690, 1132, 72, 66 }, 20, 2),
            knob (id::arpStep5,       { 762, 1132, 72, 66 }, 20, 2),
        };
    }
}

ARP_GUI::ARP_GUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable()),
      syncWatch (p, ParamIDs::arpSync, [this] { refreshRateText(); repaint(); })
{
    // Started last, once the base has its controls and syncWatch exists, since the tick uses
    // syncWatch.
    startTimer (pollTimerID, pollIntervalMs);
}

MSlider* ARP_GUI::getRateSlider() const noexcept
{
    return findSlider (ParamIDs::arpRate);
}

void ARP_GUI::refreshRateText()
{
    // The text is renewed though the value has not changed, because the same value reads
    // differently when sync is switched.
    if (auto* rate = getRateSlider())
        rate->updateText();
    syncWatch.markShown();
}

void ARP_GUI::buttonClicked (juce::Button* button)
{
    // The null test matters: findButton may find nothing, and a null button would then compare
    // equal to its result.
    if (button != nullptr && button == findButton (ParamIDs::arpSync))
        syncWatch.clicked();
    else
        SectionPanel::buttonClicked (button);
}

void ARP_GUI::timerCallback (int timerID)
{
    if (timerID == pollTimerID)
        syncWatch.poll();
}
