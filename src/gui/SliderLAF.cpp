// The slider look: pictures, attachment, layout and drawing. The value label is in
// SliderLAFLabel.cpp, the mouse in SliderLAFMouse.cpp.
#include "SliderLAF.h"

#include "Images.h"

#include <BinaryData.h>

#include <cmath>

namespace LAFs
{
namespace
{
struct SliderStrip
{
    int style;
    const char* data;
    int size;
    // Has to match the number of pictures in the strip: the strip is cut by it, and the slider's
    // proportion is turned into an index with it.
    int frames;
};

// Styles drawn from one strip.
const SliderStrip sliderStrips[] = {
    { 1, BinaryData::amount_knob_1_png, BinaryData::amount_knob_1_pngSize, 101 },
    { 2, BinaryData::amount_knob_2_png, BinaryData::amount_knob_2_pngSize, 101 },
    { 3, BinaryData::knob_standard_png, BinaryData::knob_standard_pngSize, 161 },
    { 4, BinaryData::knob_large_a_png, BinaryData::knob_large_a_pngSize, 141 },
    { 5, BinaryData::knob_large_b_png, BinaryData::knob_large_b_pngSize, 141 },
    { 7, BinaryData::knob_small_png, BinaryData::knob_small_pngSize, 81 },
    { 8, BinaryData::knob_small_width_png, BinaryData::knob_small_width_pngSize, 81 },
    { 9, BinaryData::lever2_fm_png, BinaryData::lever2_fm_pngSize, 2 },
    { 10, BinaryData::lever3_mode_png, BinaryData::lever3_mode_pngSize, 3 },
    { 11, BinaryData::lever2_play_png, BinaryData::lever2_play_pngSize, 2 },
    { 12, BinaryData::lever3_glide_png, BinaryData::lever3_glide_pngSize, 3 },
    { 15, BinaryData::selector4_png, BinaryData::selector4_pngSize, 4 },
    { 17, BinaryData::selector5_vco12_png, BinaryData::selector5_vco12_pngSize, 5 },
    { 18, BinaryData::selector5_vco3_png, BinaryData::selector5_vco3_pngSize, 5 },
    { 19, BinaryData::fader_png, BinaryData::fader_pngSize, 121 },
    { 20, BinaryData::arp_step_png, BinaryData::arp_step_pngSize, 3 },
};

struct SegmentPicture
{
    const char* data;
    int size;
};

// Segmented styles: one two-state picture (off above, on below) per segment.
struct SegmentSet
{
    int style;
    // Entries past count stay null with size 0, so loops over the segments have to stop at count.
    SegmentPicture segments[SliderLAF::maxSegments];
    int count;
};

const SegmentSet segmentSets[] = {
    { 21,
      { { BinaryData::arp_laststep_segment_png, BinaryData::arp_laststep_segment_pngSize },
        { BinaryData::arp_laststep_segment_png, BinaryData::arp_laststep_segment_pngSize },
        { BinaryData::arp_laststep_segment_png, BinaryData::arp_laststep_segment_pngSize },
        { BinaryData::arp_laststep_segment_png, BinaryData::arp_laststep_segment_pngSize },
        { BinaryData::arp_laststep_segment_png, BinaryData::arp_laststep_segment_pngSize } },
      5 },
    { 22,
      { { BinaryData::secsw_vco_1_png, BinaryData::secsw_vco_1_pngSize },
        { BinaryData::secsw_vco_2_png, BinaryData::secsw_vco_2_pngSize },
        { BinaryData::secsw_vco_3_png, BinaryData::secsw_vco_3_pngSize } },
      3 },
    { 23,
      { { BinaryData::secsw_eg_1_png, BinaryData::secsw_eg_1_pngSize },
        { BinaryData::secsw_eg_2_png, BinaryData::secsw_eg_2_pngSize },
        { BinaryData::secsw_eg_3_png, BinaryData::secsw_eg_3_pngSize } },
      3 },
    { 24,
      { { BinaryData::secsw_eg_1_png, BinaryData::secsw_eg_1_pngSize },
        { BinaryData::secsw_eg_2_png, BinaryData::secsw_eg_2_pngSize } },
      2 },
};

// The pointer refers to the static table, so it stays valid and must not be deleted. Null means
// the style is not segmented.
const SegmentSet* findSegments (int style)
{
    for (const auto& s : segmentSets)
        if (s.style == style)
            return &s;
    return nullptr;
}
} // namespace

int SliderLAF::segmentCountOf (int style)
{
    const auto* set = findSegments (style);
    return set != nullptr ? set->count : 0;
}

SliderLAF::SliderLAF (int style, int sliderMode)
    : mode (sliderMode), styleId (style), font (17.0f)
{
    // Only the pictures are loaded here. The slider is not known yet and is hooked up by the first
    // draw.
    loadImageSet (style);
}

// The owner destroys the slider first; should it still exist, let go of it so that it does
// not call a dead listener.
SliderLAF::~SliderLAF()
{
    // The pointer reads null once the slider is gone, and then there is nothing to detach from.
    if (auto* s = slider.getComponent())
    {
        s->removeListener (this);
        s->removeMouseListener (this);
        s->removeKeyListener (this);
        s->onDragStart = nullptr;
    }
    // Cleared by hand before the call below: left to the member destructors, the pictures would
    // still be held while it runs.
    frames.clear();
    for (auto& pictures : segmentImages)
        pictures.clear();
    Images::dropUnusedResampled();
}

void SliderLAF::loadImageSet (int style)
{
    for (const auto& s : sliderStrips)
    {
        if (s.style == style)
        {
            // Set together with the frames, since drawRotarySlider picks an index from this count.
            // A style found in neither table changes nothing.
            frameCount = s.frames;
            frames = Images::cutStrip (Images::fromMemory (s.data, s.size), frameCount);
            return;
        }
    }

    if (const auto* set = findSegments (style))
    {
        for (int k = 0; k < set->count; ++k)
            segmentImages[(size_t) k] = Images::cutHalves (Images::fromMemory (set->segments[k].data, set->segments[k].size));
        frameCount = 3;
    }
}

void SliderLAF::setDrawArea (float areaW, float areaH, float drawnW, float drawnH, float cX, float cY)
{
    areaWidth = areaW;
    areaHeight = areaH;
    if (drawnW > 0.0f) drawnWidth = drawnW;
    if (drawnH > 0.0f) drawnHeight = drawnH;
    if (cX > 0.0f) centreX = cX;
    if (cY > 0.0f) centreY = cY;
    // The next draw runs attach again, because the text box setup depends on the area just set.
    attachPending = true;
}

void SliderLAF::attach (juce::Slider& s)
{
    // Called for its side effect: it sets the height of the label font, and the returned layout is
    // dropped.
    getSliderLayout (s);
    slider = &s;
    // JUCE's listener lists ignore a second registration, so re-arming is harmless.
    s.addListener (this);
    // The true also brings in mouse events from the slider's child components, such as its value
    // label.
    s.addMouseListener (this, true);
    s.addKeyListener (this);

    if (mode == 0)
    {
        // The size given here does not place the label, as getSliderLayout works out its bounds
        // without reading it.
        s.setTextBoxStyle (valueLabelEnabled ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox,
                           false, (int) areaWidth, (int) (0.01f * areaHeight));
        if (valueLabel != nullptr && valueLabelEnabled)
            valueLabel->setAlpha (0.0f);
    }
    else
    {
        // A switch is moved by the look's clicks only: JUCE's drag would leave it between
        // positions, so the first drag start disables the slider's own handling.
        juce::Component::SafePointer<SliderLAF> self (this);
        // The slider keeps this callback and may outlive the look, hence the checked pointer
        // instead of a plain this. A styleId of 0 leaves the slider's own dragging on.
        s.onDragStart = [self] {
            if (self != nullptr && self->slider != nullptr && self->styleId != 0)
                self->slider->setEnabled (false);
        };
        if (valueLabel != nullptr && valueLabelEnabled)
            valueLabel->setVisible (false);

        // Until that first click the slider still takes the wheel, and a switch shows a
        // whole position: step its range in whole numbers.
        if (s.getInterval() < 1.0 && s.getMaximum() - s.getMinimum() >= 1.0)
            s.setRange (s.getMinimum(), s.getMaximum(), 1.0);
    }
    attachPending = false;
}

// Works out where a frame goes, keeping its proportions. Explicit drawn sizes or centres come
// first, then the layout of styles 1 and 2, then the full area width. Segmented styles load no
// frames, so they end with empty bounds and drawSegments places their pictures itself.
void SliderLAF::computeImageBounds()
{
    const auto& first = frames.empty() ? juce::Image() : frames.front();
    if (! first.isValid() || first.getWidth() <= 0)
    {
        imageBounds = {};
        return;
    }
    // Height over width, so a width times a gives the matching height, and a height divided by a
    // the width.
    const float a = (float) first.getHeight() / (float) first.getWidth();

    if (drawnWidth > 0.0f || drawnHeight > 0.0f || centreX > 0.0f || centreY > 0.0f)
    {
        const float width = drawnWidth;
        // The height follows from the width alone. drawnHeight does not stretch the picture and
        // only helps to find its vertical centre.
        const float height = a * drawnWidth;
        if (centreX == 0.0f && areaWidth > 0.0f)
            centreX = drawnWidth * 0.5f / areaWidth;
        // Puts the picture midway in drawnHeight: with 100 drawn and a picture 80 high this is
        // 0.625, and the top edge lands at 0.625 * 80 - 40 = 10.
        if (centreY == 0.0f && height > 0.0f)
            centreY = drawnHeight * 0.5f / height;
        // The centres are multiples of the drawn picture's own size: 0.5 puts its edge at 0, and
        // 0.75 moves it on by a quarter of its size.
        imageBounds = { centreX * drawnWidth - width / 2.0f, centreY * height - height / 2.0f, width, height };
    }
    else if (styleId == 1 || styleId == 2)
    {
        // The knob fills the height at the left edge, and getSliderLayout puts the value label of
        // these two styles to its right.
        imageBounds = { 0.0f, 0.0f, areaHeight / a, areaHeight };
    }
    else
    {
        imageBounds = { 0.0f, 0.0f, areaWidth, a * areaWidth };
    }
}

void SliderLAF::drawFrame (juce::Graphics& g, int index)
{
    // An index outside the loaded frames draws nothing. Mode 2 relies on this, as it passes the
    // slider's value straight in.
    if (index >= 0 && index < (int) frames.size() && frames[(size_t) index].isValid())
        Images::drawStretched (g, frames[(size_t) index], imageBounds);
}

// Draws each segment in its off state, then paints the chosen one's lit picture over it. The
// caller has to make sure that the style has segments, because the area width is divided by their
// number.
void SliderLAF::drawSegments (juce::Graphics& g, double value)
{
    const int n = segmentCountOf (styleId);
    const float w = areaWidth / (float) n;
    for (int k = 0; k < n; ++k)
    {
        // Recomputed at each draw, so the segments follow the area: 90 wide with five segments
        // gives 18 each, and the third starts at 36.
        segmentBounds[(size_t) k] = { (float) k * areaWidth / (float) n, 0.0f, w, areaHeight };
        const auto& pictures = segmentImages[(size_t) k];
        if (! pictures.empty() && pictures[0].isValid())
            Images::drawStretched (g, pictures[0], segmentBounds[(size_t) k]);
    }

    // Values count from 1 while the arrays count from 0: a value of 3 lights index 2. With 0 or a
    // value above n, no segment is lit.
    const int v = (int) value;
    if (v >= 1 && v <= n)
    {
        const auto& pictures = segmentImages[(size_t) (v - 1)];
        if (pictures.size() > 1 && pictures[1].isValid())
            Images::drawStretched (g, pictures[1], segmentBounds[(size_t) (v - 1)]);
    }
}

void SliderLAF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float proportion, float, float,
                                  juce::Slider& s)
{
    g.setFont (font);
    // Done before anything is measured, so that a switch whose range attach sets to whole steps is
    // read afterwards.
    if (attachPending)
        attach (s);
    computeImageBounds();

    const double value = s.getValue();
    if (mode == 2)
    {
        // Converting a NaN or infinite value to int is undefined in C++, so such a value draws no
        // frame. The other two branches guard against the same thing.
        if (std::isfinite (value))
            drawFrame (g, (int) value);
    }
    else if (mode == 1 && segmentCountOf (styleId) > 0)
    {
        if (std::isfinite (value))
            drawSegments (g, value);
    }
    else if (std::isfinite (proportion))
    {
        // The first and last frames belong to the ends of the range, hence the minus one: with 101
        // frames 0.5 picks frame 50 and 1.0 picks frame 100. A two-frame lever changes picture at
        // 0.5.
        drawFrame (g, (int) std::roundf ((float) (frameCount - 1) * proportion));
    }
}

// Places the value label and, as a side effect, fits the shared font to it. attach calls it
// directly for that font, so the font lines have to stay even though they do not touch the
// returned layout.
juce::Slider::SliderLayout SliderLAF::getSliderLayout (juce::Slider& s)
{
    // The label scales with the main panel (named "PGUI"), or with the outermost parent.
    int labelW = 100, labelH = 100;
    // A slider without a parent keeps the 100 x 100 default.
    if (auto* ref = s.getParentComponent())
    {
        while (! ref->getName().equalsIgnoreCase ("PGUI") && ref->getParentComponent() != nullptr)
            ref = ref->getParentComponent();
        // With a panel of 1000 x 600 the label is 60 x 18, and its font 16.2 high.
        labelW = (int) (0.06f * (float) ref->getWidth());
        labelH = (int) (0.03f * (float) ref->getHeight());
    }

    float cx, cy;
    if (styleId == 1 || styleId == 2)
    {
        // The label takes the right 55 percent of the area: for a width of 100 it is 55 wide,
        // centred at 72, and runs from 45 to 100.
        labelH = (int) areaHeight;
        labelW = (int) (0.55f * areaWidth);
        cx = 0.725f * areaWidth;
        cy = 0.5f * areaHeight;
    }
    else
    {
        cx = 0.5f * (float) s.getWidth();
        // Half a label height up from the bottom makes the label end at the slider's lower edge:
        // height 100 and label 18 give a top of 82. Style 19 sits higher, with a top of 76.
        cy = (float) s.getHeight() - (styleId == 19 ? 0.8f : 0.5f) * (float) labelH;
    }

    juce::Slider::SliderLayout layout;
    layout.textBoxBounds = { (int) cx - labelW / 2, (int) cy - labelH / 2, labelW, labelH };
    // Can stay empty because drawRotarySlider ignores the rectangle it is passed and draws from
    // the area set by setDrawArea.
    layout.sliderBounds = {};

    font.setHeight (0.9f * (float) labelH);
    font.setHorizontalScale (0.8f);
    return layout;
}
} // namespace LAFs
