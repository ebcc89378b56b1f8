// The About box: its lines and its geometry at the editor's design size.
#include "EditorTestFixture.h"

using EditorTest::EditorFixture;

TEST_F (EditorFixture, TheVersionWindowNamesVersionBuildAndWrapper)
{
    auto editor = openEditor();
    editor->handleMenuResult (PluginEditor::aboutItem);
    auto& about = editor->getVersionWindow();

    const auto lines = juce::StringArray::fromLines (about.getInfoText());
    ASSERT_EQ (lines.size(), 7);
    EXPECT_EQ (lines[0], "Kolvo v0.9.9.1");
    // Matches only when this file and the code behind getInfoText are compiled on the same day.
    EXPECT_EQ (lines[2], "Build date: " + juce::String (__DATE__));
    // __DATE__ ends in the four-digit year.
    EXPECT_TRUE (lines[4].contains (juce::String (__DATE__).getLastCharacters (4)));
    EXPECT_TRUE (lines[4].contains ("Brisel Devices"));
    // Just the first seven characters of the system's name are shown, so "Windows 11" would read
    // "Windows".
    EXPECT_EQ (lines[6], processor->wrapperTypeName + " plug-in for " + processor->osName.substring (0, 7));

    EXPECT_EQ (about.getWidth(), 619);
    EXPECT_EQ (about.getHeight(), 392);
    // 371 x 27 after cutting off, so the button is expected at (124, 359), centred on (309, 372).
    const int buttonWidth = (int) (0.6 * 619), buttonHeight = (int) (0.07 * 392);
    EXPECT_EQ (about.linkButton.getBounds(),
               juce::Rectangle<int> ((int) (0.5 * 619) - buttonWidth / 2, (int) (0.95 * 392) - buttonHeight / 2, buttonWidth, buttonHeight));
}
