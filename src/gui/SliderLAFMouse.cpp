// The slider look's mouse handling, as a listener of its slider: the value label's hover,
// fine drag, and the clicks of the stepped and segmented switches.
#include "SliderLAF.h"

namespace LAFs
{
// The one-second delay timer started by an earlier exit may still be running. That does no harm to
// the fade-in, because its tick checks for hover again before it starts a fade-out.
void SliderLAF::mouseEnter (const juce::MouseEvent&)
{
    restartFadeIn();
}

void SliderLAF::mouseMove (const juce::MouseEvent&)
{
    // A restart while the fade-in runs would reset its 25 ms interval, so a quick stream of moves
    // could keep the label from ever gaining opacity.
    if (! isTimerRunning (fadeInTimerId))
        restartFadeIn();
}

void SliderLAF::mouseExit (const juce::MouseEvent&)
{
    // The tick repeats each second until the pointer has left both slider and label and no edit is
    // open, and only then starts the fade-out.
    startTimer (fadeOutDelayTimerId, 1000);
}

void SliderLAF::mouseDown (const juce::MouseEvent& e)
{
    auto* s = slider.getComponent();
    if (s == nullptr || styleId == 0)
        return;

    const auto mods = juce::ModifierKeys::currentModifiers;

    // Ctrl, or the right button, turns a drag into a fine one.
    if (mods.isLeftButtonDown())
        s->setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::ctrlModifier);
    else if (mods.isRightButtonDown())
        s->setVelocityModeParameters (0.01, 0, 0.1, true, juce::ModifierKeys::rightButtonModifier);

    if (mode == 2)
        stepValue (e);
    else if (mode == 1 && segmentCountOf (styleId) > 0)
        selectSegment (e);
}

void SliderLAF::stepValue (const juce::MouseEvent&)
{
    // Left is tested first, so with both buttons down the value goes up.
    const auto mods = juce::ModifierKeys::currentModifiers;
    int v = (int) slider->getValue();
    if (mods.isLeftButtonDown())
        ++v;
    else if (mods.isRightButtonDown())
        --v;
    else
        return;

    // Wraps at both ends. With frameCount 4, a left click on 3 gives 4 and so 0, and a right click
    // on 0 gives -1 and so 3.
    if (v >= frameCount)
        v = 0;
    else if (v < 0)
        v = frameCount - 1;
    slider->setValue (v, juce::sendNotification);
}

void SliderLAF::selectSegment (const juce::MouseEvent& e)
{
    const auto mods = juce::ModifierKeys::currentModifiers;
    if (! (mods.isLeftButtonDown() && ! mods.isRightButtonDown() && ! mods.isMiddleButtonDown())
        || mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return;

    // The event may carry another component's coordinates, so it is converted to the slider's,
    // which segmentBounds is compared in.
    const auto p = e.getEventRelativeTo (slider.getComponent()).position.roundToInt().toFloat();
    const int n = segmentCountOf (styleId);
    for (int k = 0; k < n; ++k)
    {
        // Left and top edges count as inside, right and bottom do not, so a point on the edge
        // shared by two neighbours selects just one.
        const auto& r = segmentBounds[(size_t) k];
        if (p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom())
        {
            // Segment values start at 1: the first rectangle, k = 0, sets 1.
            slider->setValue (k + 1, juce::sendNotificationAsync);
            return;
        }
    }
}

void SliderLAF::mouseDrag (const juce::MouseEvent&) {}
void SliderLAF::mouseUp (const juce::MouseEvent&) {}
void SliderLAF::mouseDoubleClick (const juce::MouseEvent&) {}
void SliderLAF::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
} // namespace LAFs
