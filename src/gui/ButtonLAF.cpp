/*
 * Draws a toggle button as a picture or a text chosen by style number, and follows its mouse
 * presses. The constructor cuts the style's strip into frames; the first draw registers the look
 * as a listener on the button, and only from then on do presses reach it. A press changes the text
 * opacity and asks for a repaint, and with auto-release the mouse-up starts a timer that later
 * switches the button off. The button is held by a safe pointer, so the repaint, timer and
 * destructor code test it for null first.
 */
#include "ButtonLAF.h"

#include "Images.h"

#include <BinaryData.h>

namespace LAFs
{
namespace
{
// One row of the style table: the embedded picture's bytes, which are not owned, and how many
// equal frames are stacked in it from top to bottom.
struct ButtonStrip
{
    int style;
    const char* data;
    int size;
    int frames;
};

// The text buttons' font at its height, made smaller (down to two thirds) where the text would
// otherwise run into its neighbour's; past that the text is squeezed and cut as JUCE fits it.
juce::Font fontFitting (const juce::String& text, float height, float width)
{
    juce::Font font (juce::jmax (0.1f, height));
    const float natural = font.getStringWidthFloat (text);
    // At height 12, a text 100 wide in a width of 80 gets 9.6; one 200 wide would need 4.8 but
    // stops at 8.
    if (natural > width && natural > 0.0f && width > 0.0f)
        font.setHeight (juce::jmax (0.1f, height * juce::jmax (width / natural, 2.0f / 3.0f)));
    return font;
}

// The picture of every button style that has one.
const ButtonStrip buttonStrips[] = {
    { 9, BinaryData::btn_ab_png, BinaryData::btn_ab_pngSize, 2 },
    { 10, BinaryData::btn_abcopy_png, BinaryData::btn_abcopy_pngSize, 4 },
    { 24, BinaryData::btn_tof1_png, BinaryData::btn_tof1_pngSize, 2 },
    { 25, BinaryData::btn_tof2_png, BinaryData::btn_tof2_pngSize, 2 },
    { 26, BinaryData::btn_round_png, BinaryData::btn_round_pngSize, 2 },
    { 28, BinaryData::btn_lfo2mono_png, BinaryData::btn_lfo2mono_pngSize, 2 },
    { 29, BinaryData::btn_arpon_png, BinaryData::btn_arpon_pngSize, 2 },
    { 30, BinaryData::btn_unison_png, BinaryData::btn_unison_pngSize, 2 },
    { 31, BinaryData::btn_arpsync_png, BinaryData::btn_arpsync_pngSize, 2 },
    { 32, BinaryData::btn_menu_png, BinaryData::btn_menu_pngSize, 2 },
    { 33, BinaryData::btn_panic_png, BinaryData::btn_panic_pngSize, 2 },
    { 35, BinaryData::btn_platelamp_png, BinaryData::btn_platelamp_pngSize, 2 },
    { 36, BinaryData::btn_routelamp_png, BinaryData::btn_routelamp_pngSize, 2 },
    { 37, BinaryData::btn_keyhold_png, BinaryData::btn_keyhold_pngSize, 2 },
};

const ButtonStrip* findStrip (int style)
{
    // Styles without a row, such as the text styles, give null, which loadImageSet takes as having
    // no picture.
    for (const auto& s : buttonStrips)
        if (s.style == style)
            return &s;
    return nullptr;
}

juce::Colour textColour (float opacity)
{
    // Limited before the cast, since a value outside 0 to 255 does not fit the byte. An opacity of
    // 0.7 gives 178. The byte type matters below: withAlpha with a float expects 0 to 1 instead.
    const int alpha = opacity <= 0.0f ? 0 : (opacity >= 1.0f ? 255 : (int) (opacity * 255.0f));
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

bool buttonOrParentDisabled (const juce::Button& b)
{
    return ! b.isEnabled() || (b.getParentComponent() != nullptr && ! b.getParentComponent()->isEnabled());
}
} // namespace

ButtonLAF::ButtonLAF (int style, int, bool shouldAutoRelease)
    : styleId (style), autoRelease (shouldAutoRelease)
{
    // No button is attached yet, so the repaint at the end of this call does nothing.
    loadImageSet (style);
}

// The owner destroys the button first; should it still exist, let go of it so that it does
// not call a dead listener.
ButtonLAF::~ButtonLAF()
{
    if (auto* b = button.getComponent())
    {
        b->removeMouseListener (this);
        b->removeListener (this);
    }
    // The look's own image references have to go before the last call, which drops a resampled
    // copy only when nothing but the cache still holds its source picture. The on and off images
    // share pixels with the frames, so clearing the frames alone would not be enough.
    frames.clear();
    onImage = {};
    offImage = {};
    strip = {};
    Images::dropUnusedResampled();
}

void ButtonLAF::loadImageSet (int style)
{
    // Changes the pictures only: styleId, and with it the text drawing, stays as constructed.
    // Without a strip, cutStrip still returns two null images, and drawing skips those.
    const auto* s = findStrip (style);
    frameCount = s != nullptr ? s->frames : 2;
    strip = s != nullptr ? Images::fromMemory (s->data, s->size) : juce::Image();
    frames = Images::cutStrip (strip, frameCount);
    offImage = frames.size() > 0 ? frames[0] : juce::Image();
    onImage = frames.size() > 1 ? frames[1] : juce::Image();
    repaintButton();
}

void ButtonLAF::setDrawArea (float areaW, float areaH, float drawnW, float drawnH, float cX, float cY)
{
    // A centre of 0 or less means the middle, so an area 90 wide gives 45. The area's size lasts
    // only until the next draw, which replaces it with the button's own.
    areaWidth = areaW;
    areaHeight = areaH;
    centreX = cX > 0.0f ? cX : areaW * 0.5f;
    centreY = cY > 0.0f ? cY : areaH * 0.5f;
    drawnWidth = drawnW > 0.0f ? drawnW : areaW;
    drawnHeight = drawnW > 0.0f ? drawnH : areaH;
    attachPending = true;
}

void ButtonLAF::setAlternateImages (int, bool alternate)
{
    if (styleId != 10)
        return;
    const auto* s = findStrip (10);
    strip = Images::fromMemory (s->data, s->size);
    // cutStrip returns four entries even when the strip could not be decoded, so the indices up to
    // 3 below are valid.
    frames = Images::cutStrip (strip, 4);
    offImage = frames[alternate ? 2 : 0];
    onImage = frames[alternate ? 3 : 1];
    repaintButton();
}

void ButtonLAF::attach (juce::Button& b)
{
    button = &b;
    // JUCE's listener lists ignore a second registration, so re-arming is harmless.
    b.addMouseListener (this, true);
    b.addListener (this);
    attachPending = false;
}

void ButtonLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool, bool)
{
    // The look first meets its button here, so this is where it can start listening.
    if (attachPending)
        attach (b);

    // Set before drawText, which fills its rounded backgrounds with these bounds.
    bounds = { 0.0f, 0.0f, (float) b.getWidth(), (float) b.getHeight() };
    areaWidth = (float) b.getWidth();
    areaHeight = (float) b.getHeight();

    drawText (g, b);

    const auto& picture = b.getToggleState() ? onImage : offImage;
    if (picture.isValid())
        Images::drawStretched (g, picture, bounds);
}

void ButtonLAF::drawText (juce::Graphics& g, juce::Button& b)
{
    const float w = (float) b.getWidth();
    const float h = (float) b.getHeight();
    // Leaves a margin of 2.5 percent on each side: 5 in a button 200 wide.
    const juce::Rectangle<int> wideArea ((int) (0.025f * w), 0, (int) (0.95f * w), (int) h);

    switch (styleId)
    {
        case 21:
        {
            // The font is fitted to 0.85 of the width although the text may use 0.95, which leaves
            // some air at the sides.
            g.setFont (fontFitting (b.getButtonText(), textHeight > 0.0f ? textHeight : 0.8f * h, 0.85f * w));
            const juce::uint8 grey = highlighted ? 128 : 211;
            g.setColour (juce::Colour (grey, grey, grey, (juce::uint8) 230));
            g.fillRoundedRectangle (bounds, 0.3f * h);
            // A disabled button keeps its fill, and its text drops to 102 of 255, which is 40
            // percent.
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (buttonOrParentDisabled (b) ? 102 : 255)));
            g.drawFittedText (b.getButtonText(), wideArea, juce::Justification::centred, 1);
            break;
        }
        case 22:
            g.setFont (fontFitting (b.getButtonText(), textHeight > 0.0f ? textHeight : 0.8f * h, 0.85f * w));
            g.setColour (textColour (opacity));
            g.drawFittedText (b.getButtonText(), wideArea, juce::Justification::centred, 1);
            break;
        case 23:
        {
            juce::Font f (h, juce::Font::bold);
            f.setHeight (juce::jlimit (0.1f, 10000.0f, 1.3f * h));
            f.setHorizontalScale (0.9f);
            g.setFont (f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
            g.fillRoundedRectangle (bounds, 0.25f * h);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (buttonOrParentDisabled (b) ? 102 : 255)));
            g.drawFittedText (b.getButtonText(), { (int) (0.05f * w), 0, (int) (0.94f * w), (int) (0.98f * h) },
                              juce::Justification::centred, 1);
            break;
        }
        case 15:
        case 16:
            g.setFont (juce::Font (1.5f * h));
            g.setColour (textColour (opacity));
            g.drawFittedText (styleId == 15 ? "<" : ">", wideArea, juce::Justification::centred, 1);
            break;
        default:
            break;
    }
}

void ButtonLAF::repaintButton()
{
    if (auto* b = button.getComponent(); b != nullptr && styleId != 0)
        b->repaint();
}

void ButtonLAF::mouseDown (const juce::MouseEvent&)
{
    // repaint only marks the button for a later paint, so the opacity set after it is the one
    // drawn.
    repaintButton();
    opacity = 0.7f;
}

void ButtonLAF::mouseUp (const juce::MouseEvent&)
{
    if (autoRelease)
    {
        // The time is kept so that timerCallback can tell how much of the delay has really passed.
        releasedAt = juce::Time::getMillisecondCounter();
        startTimer (autoReleaseTimerId, autoReleaseMs);
    }
    opacity = 1.0f;
    repaintButton();
}

void ButtonLAF::timerCallback (int timerId)
{
    if (timerId != autoReleaseTimerId)
        return;
    // JUCE's timer thread counts a new timer's interval from its own last wake-up, so the
    // first call may come a few milliseconds early: the rest of the delay is waited out.
    const auto waited = (int) (juce::Time::getMillisecondCounter() - releasedAt);
    // The unsigned difference stays right when the millisecond counter wraps. If 290 of 300 ms
    // have passed, the timer is set again for the last 10.
    if (waited >= 0 && waited < autoReleaseMs)
    {
        startTimer (autoReleaseTimerId, autoReleaseMs - waited);
        return;
    }
    // The button goes off silently, so its listeners are not told. The timer would repeat, so it
    // is stopped even when the button is gone.
    if (auto* b = button.getComponent())
        b->setToggleState (false, juce::dontSendNotification);
    stopTimer (autoReleaseTimerId);
}

void ButtonLAF::mouseMove (const juce::MouseEvent&) {}
void ButtonLAF::mouseEnter (const juce::MouseEvent&) {}
void ButtonLAF::mouseExit (const juce::MouseEvent&) {}
void ButtonLAF::mouseDrag (const juce::MouseEvent&) {}
void ButtonLAF::mouseDoubleClick (const juce::MouseEvent&) {}
// Has to exist because the listener interface declares it pure virtual; the look takes nothing
// from clicks.
void ButtonLAF::buttonClicked (juce::Button*) {}
} // namespace LAFs
