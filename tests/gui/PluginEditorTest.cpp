// The editor window: its size from and into the state, the version entry, painting without
// artwork, the font, the refresh after a preset load, the About view and the host's query
// for the parameter under the mouse.
#include "EditorTestFixture.h"
#include "gui/CornerResizerLook.h"
#include "gui/EditorSize.h"
#include "gui/KolvoFont.h"

using EditorTest::EditorFixture;
namespace H = EditorHarness;

// Both size entries hold the invalid marker, so the first opening has to fall back to 1033 x 654.
// The second opening reads what closing the first one stored.
TEST_F (EditorFixture, AFreshInstanceOpensAtTheDesignSizeAndClosingStoresTheSize)
{
    setExtra (names::editorWidthKey, names::invalidStateValue);   // as a state without the entries reads
    setExtra (names::editorHeightKey, names::invalidStateValue);

    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1033);
    EXPECT_EQ (editor->getHeight(), 654);
    EXPECT_EQ (savedExtra (names::versionKey), "0.9.9.1");

    // 1200 / 1.57951 gives 759.7, which rounds to 760, so the pair already fits the aspect and a
    // reopen that recomputes the height from the width still lands on the same numbers.
    editor->setSize (1200, 760);
    // The reset destroys the editor, and the size entries are read only after it. The version
    // entry above is checked earlier, while the editor is still open.
    editor.reset();
    EXPECT_EQ (savedExtra (names::editorWidthKey), "1200");
    EXPECT_EQ (savedExtra (names::editorHeightKey), "760");

    editor = openEditor();
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 760);
}

TEST_F (EditorFixture, ResizesAtTheFixedAspectBetweenTheDesignSizeAndTheDisplays)
{
    auto editor = openEditor();
    // The upper limit depends on the screens of the machine running the test, so it is computed
    // here and not written as a number.
    const auto maximum = editorsize::maximumSizeFor (editorsize::displaysBoundingBox());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_EQ (constrainer->getMinimumWidth(), 1033);
    EXPECT_EQ (constrainer->getMinimumHeight(), 654);
    EXPECT_EQ (constrainer->getMaximumWidth(), maximum.x);
    EXPECT_EQ (constrainer->getMaximumHeight(), maximum.y);
    // The literal is 1033 / 654 rounded to a float and widened again. EXPECT_DOUBLE_EQ allows only
    // 4 units in the last place, so the quotient taken in double, about 1.5795107034, would not
    // match it.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5795106887817383);

    // Unlike setSize, setBoundsConstrained goes through the constrainer. The upper checks are "at
    // most" because the fixed aspect lets one side reach its limit before the other.
    editor->setBoundsConstrained ({ 0, 0, 100000, 100000 });
    EXPECT_LE (editor->getWidth(), maximum.x);
    EXPECT_LE (editor->getHeight(), maximum.y);
    editor->setBoundsConstrained ({ 0, 0, 10, 10 });
    EXPECT_EQ (editor->getWidth(), 1033);
    EXPECT_EQ (editor->getHeight(), 654);
}

TEST_F (EditorFixture, TheResizeCornerIsDrawnInTheFacesLook)
{
    auto editor = openEditor();
    auto* corner = editor->resizableCorner.get();
    ASSERT_NE (corner, nullptr);
    ASSERT_GT (corner->getWidth(), 6);
    EXPECT_NE (dynamic_cast<CornerResizerLook*> (&corner->getLookAndFeel()), nullptr);

    // The framework's grip is light grey stripes; the face's is dots in its own colours.
    const auto picture = corner->createComponentSnapshot (corner->getLocalBounds(), false, 1.0f);
    const auto rest = CornerResizerLook::dotColour (false, false);
    int dots = 0, grey = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            // The channels are 8-bit unsigned but promote to int, so the differences can go
            // negative before std::abs. The margin of 16 admits slightly blended pixels, and the
            // alpha test drops the see-through ones.
            const bool nearRest = std::abs (c.getRed() - rest.getRed()) < 16 && std::abs (c.getGreen() - rest.getGreen()) < 16
                                  && std::abs (c.getBlue() - rest.getBlue()) < 16 && c.getAlpha() > 200;
            dots += nearRest ? 1 : 0;
            // Any opaque pixel brighter than 0.75 counts as a stripe, so the dots' own rest colour
            // has to stay darker than that.
            grey += c.getAlpha() > 200 && c.getBrightness() > 0.75f ? 1 : 0;
        }
    EXPECT_GT (dots, 6);
    EXPECT_EQ (grey, 0);

    // Rest, hover and drag differ in brightness.
    EXPECT_LT (CornerResizerLook::dotColour (false, false).getPerceivedBrightness(),
               CornerResizerLook::dotColour (true, false).getPerceivedBrightness());
    EXPECT_LT (CornerResizerLook::dotColour (true, false).getPerceivedBrightness(),
               CornerResizerLook::dotColour (true, true).getPerceivedBrightness());
}

TEST_F (EditorFixture, AForeignStatesHugeSizeOpensWithinTheLimitsAtTheAspect)
{
    // The width lies above 2147483647, the largest 32-bit int, so it has to be limited before it
    // becomes one. The pair's ratio, about 1.579, is close to the design aspect.
    setExtra (names::editorWidthKey, 3.0e9);
    setExtra (names::editorHeightKey, 1.9e9);

    auto editor = openEditor();
    const auto maximum = editorsize::maximumSizeFor (editorsize::displaysBoundingBox());
    EXPECT_GE (editor->getWidth(), 1033);
    EXPECT_LE (editor->getWidth(), maximum.x);
    EXPECT_LE (editor->getHeight(), maximum.y);
    // Whole pixels make the ratio inexact: at 1033 x 654 one pixel of height shifts it by about
    // 0.0024, just inside the margin.
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), editorsize::aspectRatio, 0.003);
}

TEST_F (EditorFixture, KeepsTheStatesOldVersionAndWritesItsOwn)
{
    // The entry must be set before the editor opens, because opening moves the old text to the
    // processor and puts the current version in its place.
    setExtra (names::versionKey, "0.5");
    auto editor = openEditor();
    EXPECT_EQ (processor->stateVersionText, "0.5");
    EXPECT_EQ (extra (names::versionKey).toString(), "0.9.9.1");
}

TEST_F (EditorFixture, PaintsWhenTheBackgroundFailedToDecode)
{
    auto editor = openEditor();
    editor->getMainPanel().setBackgroundImage (juce::Image());

    // Every variant's overlay path, too: nothing may divide by the missing picture's width.
    for (int vco : { 1, 2, 3 })
    {
        // The synchronous notification runs the switch's listeners before the call returns, so the
        // snapshot below already paints the new variant.
        editor->getMainPanel().getSectionSwitch (0).setValue (vco, juce::sendNotificationSync);
        const auto picture = H::snapshot (*editor);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), 1033);
        EXPECT_EQ (picture.getPixelAt (1, 1).withAlpha ((juce::uint8) 255), juce::Colour (0xff1e2024)) << vco;
    }
}

TEST_F (EditorFixture, ThePixelFontIsTheDefaultBeforeTheFaceIsBuilt)
{
    // As in a host process where nothing installed it yet.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (nullptr);
    // Checks that the reset above took effect. With the pixel font left over from an earlier test
    // in the same process, the rest would pass without the editor doing anything.
    ASSERT_NE (juce::Font (17.0f).getTypefacePtr()->getName(), KolvoFont::typeface()->getName());

    auto editor = openEditor();
    const auto pixelName = KolvoFont::typeface()->getName();
    EXPECT_EQ (juce::Font (17.0f).getTypefacePtr()->getName(), pixelName);

    // The value labels the looks built while the face was constructed use it too.
    int labels = 0;
    // The walk calls itself by name, which a lambda held in an auto variable cannot do, hence
    // std::function. The root is the editor, so any label found has a parent to name in the
    // message.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            EXPECT_EQ (label->getFont().getTypefacePtr()->getName(), pixelName) << c.getParentComponent()->getName();
            ++labels;
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (*editor);
    // Without a minimum count the walk would also pass if it met no label at all.
    EXPECT_GT (labels, 10);
}

TEST_F (EditorFixture, TheRefreshAfterAPresetLoadRunsOnTheTimerNotInPaint)
{
    auto editor = openEditor();
    auto& presets = editor->getMainPanel().getPresetManager();
    setExtra (names::modifiedMarkKey, 1);
    processor->presetModifiedMark = true;
    presets.editorRefreshPending = true;

    H::snapshot (*editor);   // painting changes no state
    EXPECT_TRUE (presets.editorRefreshPending);
    EXPECT_TRUE (processor->presetModifiedMark.load());

    EXPECT_TRUE (H::waitUntil ([&] { return ! presets.editorRefreshPending; }, 1000));
    // Both are read as soon as the pending flag falls, so the refresh has to clear them along with
    // it.
    EXPECT_FALSE (processor->presetModifiedMark.load());
    EXPECT_EQ ((int) extra (names::modifiedMarkKey), 0);
}

TEST_F (EditorFixture, AboutShowsTheBlurredFaceAndOneClickRestoresIt)
{
    auto editor = openEditor();
    H::Window window (*editor);
    auto& panel = editor->getMainPanel();
    // The sharp picture must be taken before About opens, as it is the yardstick for the blur.
    const auto face = H::snapshot (*editor);

    editor->handleMenuResult (PluginEditor::aboutItem);
    EXPECT_TRUE (editor->isVersionWindowRequested());
    ASSERT_TRUE (editor->getAboutBackdrop().isValid());
    EXPECT_EQ (editor->getAboutBackdrop().getBounds(), editor->getLocalBounds());

    ASSERT_TRUE (H::waitUntil ([&] { return editor->getVersionWindow().isVisible(); }, 500));
    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (editor->getMenuButton().isVisible());
    // A fifth of the face in from the left and top, three fifths in size, fractions dropped:
    // 206.6, 130.8, 619.8 and 392.4.
    EXPECT_EQ (editor->getVersionWindow().getBounds(), juce::Rectangle<int> (206, 130, 619, 392));

    // Blurred: neighbouring pixels differ less than on the sharp face (squared, so that an edge
    // spread over several pixels counts for less than one sharp step).
    const auto& blurred = editor->getAboutBackdrop();
    const auto roughness = [] (const juce::Image& image)
    {
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x + 1 < image.getWidth(); x += 3)
            {
                const double d = image.getPixelAt (x, y).getBrightness() - image.getPixelAt (x + 1, y).getBrightness();
                // A sharp step of 0.8 adds 0.64, while the same step spread over four pixels adds
                // 4 x 0.04 = 0.16. The sum is not divided by the pixel count, so it compares only
                // pictures of equal size.
                sum += d * d;
            }
        return sum;
    };
    EXPECT_LT (roughness (blurred), 0.5 * roughness (face));

    // The point lies outside the version window, which spans 206 to 825 across and 130 to 522
    // down.
    window.click ({ 40.0f, 600.0f });
    ASSERT_TRUE (H::waitUntil ([&] { return panel.isVisible(); }, 500));
    EXPECT_FALSE (editor->getVersionWindow().isVisible());
    EXPECT_TRUE (editor->getMenuButton().isVisible());
}

TEST_F (EditorFixture, NamesTheParameterUnderAControl)
{
    auto editor = openEditor();
    // No window shows the editor in this test, and getComponentAt finds nothing in an invisible
    // component.
    editor->setVisible (true);
    auto& panel = editor->getMainPanel();
    auto& tree = processor->getValueTreeState();
    auto* output = panel.findGlobalSlider ("bd_klv_output_s");
    ASSERT_NE (output, nullptr);

    EXPECT_EQ (editor->getControlParameterIndex (*output), tree.getParameter ("bd_klv_output_s")->getParameterIndex());

    // The host asks for the innermost component: a knob's value label answers for its knob.
    for (auto* child : output->getChildren())
        EXPECT_EQ (editor->getControlParameterIndex (*child), tree.getParameter ("bd_klv_output_s")->getParameterIndex());

    // Components without a parameter answer -1, the panel that holds the knobs included.
    EXPECT_EQ (editor->getControlParameterIndex (panel.getPanicButton()), -1);
    EXPECT_EQ (editor->getControlParameterIndex (panel), -1);

    // Through the component under a point, as the host's query arrives.
    const auto centre = output->getBounds().getCentre();
    auto* hit = editor->getComponentAt (centre);
    ASSERT_NE (hit, nullptr);
    EXPECT_EQ (editor->getControlParameterIndex (*hit), tree.getParameter ("bd_klv_output_s")->getParameterIndex());
}
