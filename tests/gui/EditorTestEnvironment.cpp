// One JUCE GUI initialisation for the whole editor test run, with the pixel font installed
// before anything measures text, as the editor does.
#include "gui/KolvoFont.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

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

const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);
} // namespace
