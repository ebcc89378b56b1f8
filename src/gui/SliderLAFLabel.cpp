// The slider look's value label: its making, its editor, and its fading in and out.
#include "SliderLAF.h"

namespace LAFs
{
juce::Label* SliderLAF::createSliderTextBox (juce::Slider& s)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (s);
    valueLabel = label;
    label->setJustificationType (juce::Justification::centred);
    label->setFont (font);
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 153));
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    return label;
}

void SliderLAF::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor& editor)
{
    // No fill: the label's own background shows through. The font is applied only when it
    // differs, since applying it repaints the editor and this runs inside its paint.
    juce::Font editorFont (juce::jlimit (0.1f, 10000.0f, font.getHeight()));
    editorFont.setHorizontalScale (font.getHorizontalScale());
    if (editor.getJustificationType() != juce::Justification::centred)
        editor.setJustification (juce::Justification::centred);
    if (editor.getFont() != editorFont)
        editor.applyFontToAllText (editorFont);
}

void SliderLAF::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void SliderLAF::restartFadeIn()
{
    stopTimer (fadeOutTimerId);
    startTimer (fadeInTimerId, 25);
}

void SliderLAF::timerCallback (int timerId)
{
    auto* s = slider.getComponent();
    auto* label = valueLabel.getComponent();
    if (s == nullptr || styleId == 0 || label == nullptr || ! valueLabelEnabled)
        return;

    switch (timerId)
    {
        case fadeInTimerId:
            label->setAlpha (label->getAlpha() + 0.2f);
            if (label->getAlpha() >= 1.0f)
                stopTimer (fadeInTimerId);
            break;
        case fadeOutDelayTimerId:
            if (! s->isMouseOverOrDragging (true) && ! label->isMouseOverOrDragging (true) && ! label->isBeingEdited())
            {
                stopTimer (fadeOutDelayTimerId);
                startTimer (fadeOutTimerId, 50);
            }
            break;
        case fadeOutTimerId:
            label->setAlpha (label->getAlpha() - 0.1f);
            if (label->getAlpha() <= 0.0f)
            {
                stopTimer (fadeOutTimerId);
                label->hideEditor (true);
            }
            break;
        default:
            break;
    }

    // Only a label that can be seen can be clicked into (decided after this tick's step, so
    // a label that has just faded out takes no click).
    label->setEditable (label->getAlpha() >= 0.01f);
}

void SliderLAF::labelTextChanged (juce::Label*) {}
void SliderLAF::editorShown (juce::Label*, juce::TextEditor&) {}
void SliderLAF::editorHidden (juce::Label*, juce::TextEditor&) {}
void SliderLAF::sliderValueChanged (juce::Slider*) {}

bool SliderLAF::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}
} // namespace LAFs
