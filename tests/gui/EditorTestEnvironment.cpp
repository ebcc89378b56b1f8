// One JUCE GUI initialisation for the whole editor test run, with the pixel font installed
// before anything measures text, as the editor does. Every test also gets a home folder of
// its own: a test that saves the Default preset (Set Default Size, a preset save) must not
// hand its variants and sizes to the tests after it when the whole binary runs in one process.
#include "gui/KolvoFont.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* display = std::getenv ("DISPLAY");
        ASSERT_TRUE (display != nullptr && *display != 0)
            << "the editor tests open windows: run them on a display (scripts/test-all.sh starts Xvfb)";
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr) << "no screen";
        KolvoFont::installAsDefault();
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

class FreshHomePerTest : public ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override
    {
        char templ[] = "/tmp/kolvo-editor-test-home-XXXXXX";
        if (const char* dir = mkdtemp (templ))
        {
            setenv ("HOME", dir, 1);
            setenv ("XDG_DATA_HOME", (std::string (dir) + "/.local/share").c_str(), 1);
            setenv ("XDG_CONFIG_HOME", (std::string (dir) + "/.config").c_str(), 1);
        }
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

const bool listenerAdded = []
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new FreshHomePerTest);
    return true;
}();
} // namespace
