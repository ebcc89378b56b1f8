// The main panel's right-click popups, driven by real clicks: "Copy from" on the section
// switches and the arpeggiator's hold-mode and octave-range lists.
#include "EditorTestFixture.h"
#include "gui/SectionCopy.h"

#include <map>

using EditorTest::EditorFixture;
namespace H = EditorHarness;

namespace
{
// A point of a component (as a share of its size) in the editor's coordinates.
juce::Point<float> pointOn (juce::Component& editor, juce::Component& c, float shareX = 0.5f, float shareY = 0.5f)
{
    // The shares are applied to the component's own size before the conversion, so a call such as
    // 0.15 across hits the same part of a switch wherever it is nested.
    return editor.getLocalPoint (&c, juce::Point<float> (shareX * (float) c.getWidth(), shareY * (float) c.getHeight()));
}

// The window is built from the editor and has to go before it. The declaration order gives that at
// the end of a test, and a test that closes the face itself must reset the window first.
struct PopupFixture : EditorFixture
{
    std::unique_ptr<PluginEditor> editor = openEditor();
    std::unique_ptr<H::Window> window = std::make_unique<H::Window> (*editor);
    PluginGUI& panel = editor->getMainPanel();

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Every parameter somewhere away from its default, so a copy that moves too much or too
    // little shows; the message loop then settles what follows from them (rate ranges).
    void scatterAll (int seed)
    {
        // A fixed seed gives the same values in each run, so a failure can be repeated. nextFloat
        // stays below 1, within the 0 to 1 positions that setValueNotifyingHost takes.
        juce::Random random (seed);
        for (auto* p : processor->getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        // The random values also flip the sync switches, and the rate ranges depend on them. They
        // have to be settled before a test records its starting values.
        processor->updateRateRanges();
        H::pump (60);
    }

    std::map<juce::String, float> plainValues()
    {
        // The values are in the parameters' own units, keyed by id; a parameter without an id is
        // left out.
        std::map<juce::String, float> values;
        for (auto* p : processor->getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                values[withID->paramID] = parameterPlain (withID->paramID);
        return values;
    }

    void showVariant (int section, int variant)
    {
        // The listeners run before this returns, so a test can check at once what the switch
        // changed or which popup it closed.
        panel.getSectionSwitch (section).setValue (variant, juce::sendNotificationSync);
    }

    void rightClick (juce::Component& c, float shareX = 0.5f, float shareY = 0.5f)
    {
        window->click (pointOn (*editor, c, shareX, shareY), H::right);
    }

    void leftClick (juce::Component& c) { window->click (pointOn (*editor, c)); }

    ARP_GUI* arpPanel()
    {
        // Only direct children are searched, and the result is null if none matches, so tests
        // check it before use.
        for (auto* child : panel.getChildren())
            if (auto* arp = dynamic_cast<ARP_GUI*> (child))
                return arp;
        return nullptr;
    }

    bool anyPopupShown()
    {
        for (int s = 0; s < 4; ++s)
            if (panel.getCopyPopup (s).isVisible())
                return true;
        return panel.getHoldModePopup().isVisible() || panel.getOctavePopup().isVisible();
    }
};

// Section and button count from 0, but the two variants count from 1, as on the switches.
struct CopyCase
{
    int section;     // 0 VCO, 1 VCF, 2 EG, 3 LFO
    int shown;       // the variant shown: the target
    int button;      // 0 upper (the only one), 1 lower
    int source;
};

// Sections with two usable variants have one button that names the other one. The envelopes have
// three, so the two not shown share two buttons, the lower number on top: { 2, 2, 1, 3 } shows EG
// 2 and copies from EG 3 with the lower button. VCO 3 is neither source nor target.
const CopyCase copyCases[] {
    { 0, 1, 0, 2 }, { 0, 2, 0, 1 }, { 1, 1, 0, 2 }, { 1, 2, 0, 1 }, { 3, 1, 0, 2 }, { 3, 2, 0, 1 },
    { 2, 1, 0, 2 }, { 2, 1, 1, 3 }, { 2, 2, 0, 1 }, { 2, 2, 1, 3 }, { 2, 3, 0, 1 }, { 2, 3, 1, 2 },
};

// Indexed by CopyCase::section, so the order must stay VCO, VCF, EG, LFO.
const sectioncopy::Section copySections[] { sectioncopy::Section::vco, sectioncopy::Section::vcf,
                                            sectioncopy::Section::eg, sectioncopy::Section::lfo };
} // namespace

TEST_F (PopupFixture, EachCopyButtonMovesExactlyItsVariantsParameters)
{
    int seed = 3;
    for (const auto& c : copyCases)
    {
        const auto section = copySections[c.section];
        SCOPED_TRACE (sectioncopy::variantName (section, c.shown) + " from " + sectioncopy::variantName (section, c.source));
        showVariant (c.section, c.shown);
        scatterAll (seed++);
        // Taken after the scatter and before any click, so a later difference can only come from
        // the clicks.
        const auto before = plainValues();

        // The left part of the switch: the VCO switch's right part opens nothing.
        auto& sectionSwitch = panel.getSectionSwitch (c.section);
        rightClick (sectionSwitch, 0.15f);
        auto& popup = panel.getCopyPopup (c.section);
        ASSERT_TRUE (popup.isVisible());
        EXPECT_DOUBLE_EQ (sectionSwitch.getValue(), c.shown) << "the right click chose no segment";
        auto* button = popup.buttonAt (c.button);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), "Copy from " + sectioncopy::variantName (section, c.source));

        leftClick (*button);
        // The click first only marks the item; the copy follows after a delay and the popup hides
        // with it. The values may therefore be compared only once the wait below has ended.
        EXPECT_TRUE (popup.looks[(size_t) c.button].highlighted);
        EXPECT_TRUE (popup.isVisible()) << "the click on the popup keeps it until the copy";
        ASSERT_TRUE (H::waitUntil ([&] { return ! popup.isVisible(); }, 1000));
        EXPECT_FALSE (popup.looks[(size_t) c.button].highlighted);

        const auto source = sectioncopy::parametersOf (section, c.source);
        const auto target = sectioncopy::parametersOf (section, c.shown);
        for (const auto& [id, value] : before)
        {
            // The two lists pair up by position: the target at index 3 takes its value from the
            // source at index 3. Everything outside the target list, other sections included, must
            // be exactly as before.
            const int index = target.indexOf (id);
            if (index < 0)
            {
                EXPECT_EQ (parameterPlain (id), value) << id << " moved though it is no target";
                continue;
            }
            // The source's position through the target's own range and steps.
            const float expected = parameter (id).convertFrom0to1 (parameter (source[index]).getValue());
            // The margin grows with the value, 1.2 for an expected 12000, but never falls below
            // 0.0001, which keeps results near zero testable.
            EXPECT_NEAR (parameterPlain (id), expected, 1.0e-4f * juce::jmax (1.0f, std::abs (expected))) << id;
        }
    }
}

TEST_F (PopupFixture, ASyncedLfoRateCopiedOntoAnUnsyncedLfoKeepsItsValue)
{
    setParameterPlain ("bd_klv_lfo2sync_b", 1.0f);
    setParameterPlain ("bd_klv_lfo1sync_b", 0.0f);
    // The rate's range follows the sync switch, so it must be updated before 15 is set; otherwise
    // the value would be fitted to the old range. The assertion below confirms that 15 was
    // accepted.
    processor->updateRateRanges();
    setParameterPlain ("bd_klv_lfo2rate_s", 15.0f);
    H::pump (60);
    ASSERT_NEAR (parameterPlain ("bd_klv_lfo2rate_s"), 15.0f, 0.01f);

    showVariant (3, 1);
    rightClick (panel.getSectionSwitch (3));
    leftClick (panel.getCopyPopup (3).buttons[0]);
    ASSERT_TRUE (H::waitUntil ([&] { return ! panel.getCopyPopup (3).isVisible(); }, 1000));

    EXPECT_EQ (parameterPlain ("bd_klv_lfo1sync_b"), 1.0f);
    // The copy moves the sync switch too, which changes the target's range. The rate has to come
    // out as 15 in the new range, not as the value that the same position had in the old one.
    EXPECT_NEAR (parameterPlain ("bd_klv_lfo1rate_s"), 15.0f, 0.01f);
}

TEST_F (PopupFixture, WhereARightClickOpensACopyPopup)
{
    auto& vco = panel.getSectionSwitch (0);
    auto& vcoPopup = panel.getCopyPopup (0);

    showVariant (0, 1);
    // The closed part starts at 0.70 of the width, so 0.75 falls inside it and 0.65 just outside.
    rightClick (vco, 0.75f);   // the right 30 %
    EXPECT_FALSE (vcoPopup.isVisible());
    rightClick (vco, 0.65f);
    EXPECT_TRUE (vcoPopup.isVisible());
    EXPECT_EQ (vcoPopup.buttons[0].getButtonText(), "Copy from VCO2");

    // The route lamps over the switch open it too, and a popup opens where it was asked.
    panel.hideAllPopups();
    rightClick (panel.getRouteIndicator (1));
    ASSERT_TRUE (vcoPopup.isVisible());
    // The click was made in editor coordinates, while the popup's bounds are in the panel's, so
    // the point is converted and rounded before the comparison. The popup's top left corner sits
    // on it.
    const auto at = panel.getLocalPoint (editor.get(), pointOn (*editor, panel.getRouteIndicator (1))).roundToInt();
    EXPECT_EQ (vcoPopup.getBounds(), juce::Rectangle<int> (at.x, at.y, 100, 20));

    showVariant (0, 3);
    // The popup is still open from the click on the lamp, so it is hidden first; otherwise the
    // check could not tell that nothing new opened.
    panel.hideAllPopups();
    rightClick (vco, 0.15f);
    EXPECT_FALSE (vcoPopup.isVisible()) << "VCO 3 has no twin";

    // The envelope popup: two buttons, EG 1 above and EG 3 below while EG 2 is shown.
    showVariant (2, 2);
    rightClick (panel.getSectionSwitch (2));
    auto& egPopup = panel.getCopyPopup (2);
    ASSERT_TRUE (egPopup.isVisible());
    EXPECT_EQ (egPopup.buttons[0].getButtonText(), "Copy from EG1");
    EXPECT_EQ (egPopup.buttons[1].getButtonText(), "Copy from EG3");
    EXPECT_EQ (egPopup.getHeight(), 40);
    EXPECT_EQ (egPopup.buttons[0].getBounds(), juce::Rectangle<int> (0, 0, 100, 20));
    EXPECT_EQ (egPopup.buttons[1].getBounds(), juce::Rectangle<int> (0, 20, 100, 20));

    // One popup at a time; a right click elsewhere opens nothing and closes nothing.
    rightClick (panel.getSectionSwitch (1));
    EXPECT_FALSE (egPopup.isVisible());
    EXPECT_TRUE (panel.getCopyPopup (1).isVisible());
    rightClick (*panel.findGlobalSlider ("bd_klv_output_s"));
    EXPECT_TRUE (panel.getCopyPopup (1).isVisible());
}

TEST_F (PopupFixture, CopyPopupsCloseOnAnotherClickOrTheirSwitch)
{
    rightClick (panel.getSectionSwitch (1));
    ASSERT_TRUE (panel.getCopyPopup (1).isVisible());
    window->click ({ 15.0f, 300.0f });   // the face's margin
    EXPECT_FALSE (anyPopupShown());

    rightClick (panel.getSectionSwitch (3));
    ASSERT_TRUE (panel.getCopyPopup (3).isVisible());
    showVariant (1, 2);   // another section's switch leaves it
    EXPECT_TRUE (panel.getCopyPopup (3).isVisible());
    showVariant (3, 2);
    EXPECT_FALSE (panel.getCopyPopup (3).isVisible());
}

TEST_F (PopupFixture, ACopyPendingWhenTheFaceClosesDoesNothing)
{
    // The two cutoffs are set far apart, so a copy that went through after all would show in the
    // value.
    setParameterPlain ("bd_klv_vcf2freq_s", 300.0f);
    setParameterPlain ("bd_klv_vcf1freq_s", 5000.0f);
    const float before = parameterPlain ("bd_klv_vcf1freq_s");

    showVariant (1, 1);
    rightClick (panel.getSectionSwitch (1));
    leftClick (panel.getCopyPopup (1).buttons[0]);
    window.reset();
    editor.reset();
    // Gives a copy still waiting from the click time to fire after its panel is gone. It must
    // neither change the parameter nor touch the destroyed face.
    H::pump (300);
    EXPECT_EQ (parameterPlain ("bd_klv_vcf1freq_s"), before);
}

TEST_F (PopupFixture, TheHoldModeLabelSwitchesBetweenItsTwoKinds)
{
    ASSERT_NE (arpPanel(), nullptr);
    auto* keyHold = arpPanel()->findButton ("bd_klv_arpkhold_b");
    ASSERT_NE (keyHold, nullptr);

    // The label offers the mode that is not set, so the texts below hold only from this start: 1
    // offers Stack, 0 offers Classic.
    ASSERT_EQ (parameterPlain ("bd_klv_arpholdmode_b"), 1.0f);
    const float keyHoldBefore = parameterPlain ("bd_klv_arpkhold_b");
    auto& popup = panel.getHoldModePopup();
    auto& label = *popup.lines[0];

    rightClick (*keyHold);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_EQ (label.getText(), "Switch to Stack");
    EXPECT_EQ (parameterPlain ("bd_klv_arpkhold_b"), keyHoldBefore) << "the right click passed the switch by";
    const auto at = panel.getLocalPoint (editor.get(), pointOn (*editor, *keyHold)).roundToInt();
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (at.x, at.y, 100, 20));
    EXPECT_EQ (label.getBounds(), popup.getLocalBounds());
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xFF000000));
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), juce::Colour (0xE6D3D3D3));

    leftClick (label);
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), juce::Colour (0xE6555555));
    EXPECT_EQ (parameterPlain ("bd_klv_arpholdmode_b"), 1.0f) << "the change waits for the pressed look";
    ASSERT_TRUE (H::waitUntil ([&] { return ! popup.isVisible(); }, 1000));
    // Hiding the popup also puts back the normal background, so the next opening does not start
    // with the pressed look.
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), juce::Colour (0xE6D3D3D3));
    EXPECT_EQ (parameterPlain ("bd_klv_arpholdmode_b"), 0.0f);

    rightClick (*keyHold);
    EXPECT_EQ (label.getText(), "Switch to Classic");
    leftClick (label);
    ASSERT_TRUE (H::waitUntil ([&] { return ! popup.isVisible(); }, 1000));
    EXPECT_EQ (parameterPlain ("bd_klv_arpholdmode_b"), 1.0f);
}

TEST_F (PopupFixture, TheOctaveListMarksTheCurrentRangeAndSetsTheChosenOne)
{
    auto* arp = arpPanel();
    ASSERT_NE (arp, nullptr);
    auto* modeSwitch = arp->findSlider ("bd_klv_arpmode_s");
    ASSERT_NE (modeSwitch, nullptr);

    setParameterPlain ("bd_klv_arpmodrange_s", 2.0f);
    const float modeBefore = parameterPlain ("bd_klv_arpmode_s");
    auto& popup = panel.getOctavePopup();

    rightClick (*modeSwitch, 0.5f, 0.3f);
    ASSERT_TRUE (popup.isVisible());
    EXPECT_EQ (parameterPlain ("bd_klv_arpmode_s"), modeBefore);
    // The bytes are not ASCII, so they need fromUTF8; the plain String constructor expects ASCII
    // text.
    const auto check = juce::String::fromUTF8 ("\xe2\x9c\x93");
    // Unmarked lines start with two spaces and the marked one with the sign and one space. Range 2
    // was set above, so the third line carries the mark.
    const juce::String expected[] = { "  0 Oct", "  1 Oct", check + " 2 Oct", "  3 Oct" };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (popup.lines[(size_t) k]->getText(), expected[k]);
        EXPECT_EQ (popup.lines[(size_t) k]->getBounds(), juce::Rectangle<int> (0, k * 20, 100, 20));
    }
    EXPECT_EQ (popup.getHeight(), 80);

    const auto shot = H::snapshot (*editor);
    // The picture is only kept for looking at; no check depends on it.
    H::saveSnapshot (shot, "octave_popup");

    leftClick (*popup.lines[0]);
    ASSERT_TRUE (H::waitUntil ([&] { return ! popup.isVisible(); }, 1000));
    EXPECT_EQ (parameterPlain ("bd_klv_arpmodrange_s"), 0.0f);

    // The mode selectors open it too; the rest of the arpeggiator opens nothing.
    rightClick (*arp->getControl (5));   // mode selector 0
    EXPECT_TRUE (popup.isVisible());
    // The text is rebuilt when the list opens: the mark has moved to the line chosen a moment ago.
    EXPECT_EQ (popup.lines[0]->getText(), check + " 0 Oct");
    panel.hideAllPopups();
    rightClick (*arp->getRateSlider());
    EXPECT_FALSE (anyPopupShown());
}

TEST_F (PopupFixture, AnOpenCopyPopupOnScreen)
{
    showVariant (2, 2);
    rightClick (panel.getSectionSwitch (2), 0.3f);
    auto& popup = panel.getCopyPopup (2);
    ASSERT_TRUE (popup.isVisible());
    // Set directly, because a real click would start the delayed copy and the popup would close
    // again. The look alone does not redraw the button, hence the repaint.
    popup.looks[1].highlighted = true;   // the lower item as it looks while pressed
    popup.buttons[1].repaint();
    H::pump (50);

    const auto shot = H::snapshot (*editor);
    EXPECT_TRUE (H::saveSnapshot (shot, "copy_popup").existsAsFile());
    // With a height of 40 the centre is at 20. Going up by 10 hits the middle of the upper item,
    // and going down by 12 lands at 32, inside the lower one.
    const auto upper = popup.getBounds().getCentre().translated (0, -popup.getHeight() / 4);
    const auto lower = popup.getBounds().getCentre().translated (0, popup.getHeight() / 4 + 2);
    // Light grey above, grey below, at the items' left edges where no text is drawn.
    EXPECT_NEAR (shot.getPixelAt (popup.getX() + 4, upper.y).getRed(), 211, 30);
    // The accepted ranges, 181 to 241 above and 98 to 158 here, do not overlap, so two items drawn
    // alike cannot pass both checks.
    EXPECT_NEAR (shot.getPixelAt (popup.getX() + 4, lower.y).getRed(), 128, 30);
}
