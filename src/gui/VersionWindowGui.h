#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

// The "About" box over the blurred face: the logo on the left, the version, build date and
// wrapper lines on the right, and a link to the maker's site at the bottom.
class VersionWindowGui : public juce::AudioProcessorEditor
{
public:
    explicit VersionWindowGui (PluginProcessor& pluginProcessor);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The text block drawn on the right half. */
    juce::String getInfoText() const;

    juce::HyperlinkButton linkButton;
    const juce::String versionText;
    const juce::String buildDate;
    const juce::String buildYear;
    const int designWidth = 450, designHeight = 250;

    static const char* const makerUrl;
    static const char* const makerSiteText;

private:
    PluginProcessor& pluginProcessor;
    juce::Image logo;
};

/** The version the editor writes into every state it opens, and shows in the About box. */
extern const char* const editorVersionText;
