/*
 * Draws a version panel whose texts are fixed at construction and whose layout is worked out from
 * the current size. The constructor's setSize leads to resized, which places the link, while paint
 * draws the backdrop, the logo and the text block from getInfoText. Positions and the font are
 * fractions of the width or height, so the panel can be scaled without other changes.
 */
#include "gui/VersionWindowGui.h"

#include "core/PluginProcessor.h"
#include "gui/Images.h"

const char* const editorVersionText = "0.9.9.1";
const char* const VersionWindowGui::makerUrl = "https://briseldevices.com";
const char* const VersionWindowGui::makerSiteText = "briseldevices.com";

namespace
{
juce::String lastFour (const juce::String& text)
{
    // The compiler's date has the form "Mmm dd yyyy", so the last four characters are the year. A
    // text shorter than four characters comes back whole.
    return text.substring (juce::jmax (0, text.length() - 4));
}
} // namespace

// Members are initialised in the order the header declares them, so buildDate must stay declared
// before buildYear, which is cut from it.
VersionWindowGui::VersionWindowGui (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      // Built with its URL: assigning one later copies an empty block through a null pointer
      // in JUCE 7's URL assignment.
      linkButton (makerSiteText, juce::URL (makerUrl)),
      versionText (editorVersionText),
      buildDate (__DATE__),
      buildYear (lastFour (buildDate)),
      pluginProcessor (p),
      logo (Images::named ("logo_png"))
{
    setSize (designWidth, designHeight);

    linkButton.setTooltip (makerUrl);
    // The face's second accent rather than the framework's default link blue.
    linkButton.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff3ec6b8));
    linkButton.setVisible (true);
    addAndMakeVisible (linkButton);
}

void VersionWindowGui::resized()
{
    const int w = getWidth(), h = getHeight();
    // At 450 by 250 the button is 270 by 17, and its top left corner lands at (90, 229).
    const int buttonWidth = (int) (0.6 * w);
    const int buttonHeight = (int) (0.07 * h);
    linkButton.setBounds ((int) (0.5 * w) - buttonWidth / 2, (int) (0.95 * h) - buttonHeight / 2, buttonWidth, buttonHeight);
}

juce::String VersionWindowGui::getInfoText() const
{
    // Only the first seven characters of the system name are kept, so a name such as "Windows 11"
    // would read "Windows".
    return juce::String ("Kolvo") + " v" + versionText
         + "\n\nBuild date: " + buildDate
         + "\n\n(c) " + buildYear + " Brisel Devices"
         + "\n\n" + pluginProcessor.wrapperTypeName + " plug-in for " + pluginProcessor.osName.substring (0, 7);
}

void VersionWindowGui::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.setColour (juce::Colour (0xff000000).withAlpha (0.8f));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 0.02f * w);

    g.setOpacity (1.0f);
    // The font follows the height: 15 at 250, 30 at 500.
    g.setFont (juce::Font (15.0f * h / 250.0f));
    g.setColour (juce::Colour (0xffffffff));

    if (logo.isValid())
    {
        // At width 450 the side is 135 and the logo spans x from 67.5 to 202.5, clear of the text
        // that starts at 225.
        const float side = 0.3f * w;
        g.drawImage (logo, juce::Rectangle<float> (side - 0.5f * side, 0.5f * h - 0.5f * side, side, side));
    }

    const int w2 = juce::jmin (getWidth(), (int) (0.5 * getWidth()));
    g.drawFittedText (getInfoText(), { getWidth() - w2, 0, w2, getHeight() }, juce::Justification::centredLeft, 10, 1.0f);
}
