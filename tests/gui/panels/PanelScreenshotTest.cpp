// Pictures of every panel over its part of the background artwork, at the editor's design
// size and at twice that, for looking at (the snapshot folder of the build).

#include "gui/Images.h"
#include "gui/EditorHarness.h"
#include "gui/panels/AllPanels.h"

using namespace testpanels;

namespace
{
    // The face as the editor draws it on the design grid, with the overlay of the panel's
    // variant where it has one.
    juce::Image faceFor (const juce::String& panelName)
    {
        juce::Image face (juce::Image::ARGB, 2066, 1308, true);
        juce::Graphics g (face);
        g.drawImage (Images::named ("face_background_png"), face.getBounds().toFloat());

        const char* overlay = panelName == "VCO2" ? "overlay_vco2_png"
                            : panelName == "VCO3" ? "overlay_vco3_png"
                            : panelName == "VCF2" ? "overlay_vcf2_png" : nullptr;
        if (overlay != nullptr)
        {
            const auto area = panelName == "VCF2" ? juce::Rectangle<float> (0, 0, 1356, 572)
                                                  : juce::Rectangle<float> (0, 0, 708, 568);
            g.drawImage (Images::named (overlay), area);
        }
        return face;
    }

    class PanelScreenshot : public ::testing::TestWithParam<size_t>
    {
    protected:
        PluginProcessor processor;
    };
}

TEST_P (PanelScreenshot, EveryPanelIsDrawnOverItsArtworkAtOneAndTwoTimes)
{
    const auto& panelCase = allPanels()[GetParam()];
    auto panel = panelCase.make (processor);
    const auto design = panel->getDesignBounds();
    const auto face = faceFor (panelCase.name);
    ASSERT_TRUE (face.isValid());

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto size = panelSizeAt (*panel, scale);
        panel->setSize (size.x, size.y);
        EditorHarness::Window window (*panel);
        EditorHarness::pump (50);

        const auto controls = EditorHarness::snapshot (*panel);
        EXPECT_FALSE (EditorHarness::isBlank (controls)) << panelCase.name << " draws nothing at " << scale;

        juce::Image shot (juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g (shot);
            g.drawImage (face, 0, 0, size.x, size.y, (int) design.getX(), (int) design.getY(),
                         (int) design.getWidth(), (int) design.getHeight());
            g.drawImageAt (controls, 0, 0);
        }
        const auto name = juce::String ("panel_") + panelCase.name + "_" + (scale == 1.0f ? "1x" : "2x");
        EXPECT_TRUE (EditorHarness::saveSnapshot (shot, name).existsAsFile()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P (AllPanels, PanelScreenshot, ::testing::Range ((size_t) 0, allPanels().size()), nameOf);
