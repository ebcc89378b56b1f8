// The built bundle's editor as a host opens it: in a real window on the display, at the
// design size, grabbed from the screen into a picture the test run keeps.
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

juce::File screenshotFolder()
{
    const char* dir = std::getenv ("KOLVO_SNAPSHOT_DIR");
    auto folder = dir != nullptr && *dir != 0 ? juce::File (dir) : juce::File (KOLVO_SNAPSHOT_DEFAULT_DIR);
    folder.createDirectory();
    return folder;
}

// Grabs a window from the screen with ImageMagick's import: the plug-in draws into its own X
// window inside the host's, which only the screen shows as one picture.
bool grabWindow (juce::Component& window, const juce::File& target)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;

    juce::ChildProcess grab;
    const auto id = "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle());

    if (! grab.start (juce::StringArray { "import", "-window", id, target.getFullPathName() }))
        return false;

    return grab.waitForProcessToFinish (20000) && grab.getExitCode() == 0 && target.existsAsFile();
}

// A bare top-level window holding only the editor, as a host's plug-in window does.
struct HostWindow : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

TEST (EditorThroughHost, OpensInARealWindowAtTheDesignSize)
{
    if (! haveDisplay())
        GTEST_SKIP() << "no display";

    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    std::unique_ptr<juce::AudioProcessorEditor> editor (host.getPlugin().createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1033);
    EXPECT_EQ (editor->getHeight(), 654);

    HostWindow window;
    window.addAndMakeVisible (*editor);
    window.setBounds (20, 20, editor->getWidth(), editor->getHeight());
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (false);
    testhost::pumpMessages (1500);

    EXPECT_EQ (window.getWidth(), 1033);
    EXPECT_EQ (window.getHeight(), 654);

    const auto picture = screenshotFolder().getChildFile ("editor-through-host.png");
    picture.deleteFile();
    ASSERT_TRUE (grabWindow (window, picture)) << "could not grab the screen into " << picture.getFullPathName();

    // The face is drawn: the grab is a picture of the window's size that is not one flat colour.
    const auto image = juce::ImageFileFormat::loadFrom (picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1033);
    EXPECT_EQ (image.getHeight(), 654);

    const auto first = image.getPixelAt (0, 0);
    int differing = 0;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            differing += image.getPixelAt (x, y) != first ? 1 : 0;
    EXPECT_GT (differing, 500);

    window.removeChildComponent (editor.get());
    window.removeFromDesktop();
    editor.reset();
    testhost::pumpMessages (100);
}
