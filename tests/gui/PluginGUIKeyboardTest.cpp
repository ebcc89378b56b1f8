// The main panel's shortcuts through real key presses and mouse moves: the arrow-key walk
// with its fading frame, and Ctrl+Alt hover taking controls out of the sound.
#include "EditorTestFixture.h"
#include "gui/SectionNavigation.h"

using EditorTest::EditorFixture;
namespace H = EditorHarness;

namespace
{
// Muting needs both keys at once; the two single-key sets serve as the cases that must not mute.
const juce::ModifierKeys ctrlAlt { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier };
const juce::ModifierKeys ctrlOnly { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys altOnly { juce::ModifierKeys::altModifier };

const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey), left (juce::KeyPress::leftKey),
    right (juce::KeyPress::rightKey);

// The member order matters: the window and the panel reference are made from the editor, and
// destruction in reverse takes the window down first. Once a test resets the editor, the panel
// reference is dead and must not be used.
struct ShortcutFixture : EditorFixture
{
    std::unique_ptr<PluginEditor> editor = openEditor();
    std::unique_ptr<H::Window> window = std::make_unique<H::Window> (*editor);
    PluginGUI& panel = editor->getMainPanel();

    // A click on the face's bare margin, as a user would before using the keys.
    void focusTheFace() { window->click ({ 15.0f, 300.0f }); }

    juce::Point<float> centreOf (juce::Component& c)
    {
        // The centre is taken in the control's own space and converted through all its parents, so
        // nested controls work as well.
        return editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
    }
};
} // namespace

//==============================================================================
TEST_F (ShortcutFixture, AClickOnTheFaceGivesItTheArrowKeysAndOtherKeysTravelOn)
{
    focusTheFace();
    EXPECT_TRUE (panel.hasKeyboardFocus (false));

    const int section = processor->selectedSection;
    // A false return means that nothing used the key, which leaves it free for the host.
    EXPECT_FALSE (window->key (juce::KeyPress ('a')));
    EXPECT_FALSE (window->key (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (processor->selectedSection, section);
    EXPECT_EQ (panel.getFocusOpacity(), 0.0f) << "no frame for another key";

    EXPECT_TRUE (window->key (down));
    EXPECT_EQ (panel.getFocusOpacity(), 1.0f);

    // A click on a knob leaves the keys with the face.
    window->click (centreOf (*panel.findGlobalSlider ("bd_klv_output_s")));
    EXPECT_TRUE (window->key (down));
}

TEST_F (ShortcutFixture, TheFirstArrowsOfANewInstanceSelectVcoOrLfo)
{
    // The switch is set to variant 2 before any key, so the checks below can tell an adopted
    // variant from a plain start at the first one.
    panel.getSectionSwitch (sectionnav::vco).setValue (2, juce::sendNotificationSync);
    ASSERT_EQ (processor->selectedSection, sectionnav::none);
    focusTheFace();

    EXPECT_TRUE (window->key (down));
    EXPECT_EQ (processor->selectedSection, sectionnav::vco);
    // The selected variant counts from 0 and the shown one from 1, so variant 2 on the switch is
    // stored as 1.
    EXPECT_EQ (processor->selectedVariant, 1) << "the VCO switch's variant";
    EXPECT_EQ (panel.getShownVcoVariant(), 2);
    EXPECT_TRUE (panel.isTimerRunning (PluginGUI::focusFadeTimer));

    // Clearing the selection by hand repeats the starting state, from which up enters at the last
    // section just as down entered at the first.
    processor->selectedSection = sectionnav::none;
    EXPECT_TRUE (window->key (up));
    EXPECT_EQ (processor->selectedSection, sectionnav::lfo);
    EXPECT_EQ (processor->selectedVariant, 0);
}

TEST_F (ShortcutFixture, LeftAndRightWrapRoundTheVariantsAndShowThem)
{
    panel.getSectionSwitch (sectionnav::eg).setValue (3, juce::sendNotificationSync);
    focusTheFace();

    window->key (down);   // VCO
    window->key (down);   // VCF 1
    ASSERT_EQ (processor->selectedSection, sectionnav::vcf);
    // Left from index 0 wraps to the last of the two filter variants, index 1, shown as 2. Further
    // down, right from the envelope's index 2 wraps to 0, shown as 1.
    EXPECT_TRUE (window->key (left));
    EXPECT_TRUE (H::waitUntil ([&] { return panel.getShownVcfVariant() == 2; }, 500));
    EXPECT_EQ ((double) extra (names::vcfVariantKey), 2.0);

    window->key (down);   // EG 3
    ASSERT_EQ (processor->selectedVariant, 2);
    EXPECT_TRUE (window->key (right));
    EXPECT_TRUE (H::waitUntil ([&] { return panel.getShownEgVariant() == 1; }, 500));

    // With no section selected the keys change only the stored variant.
    processor->selectedSection = sectionnav::none;
    processor->selectedVariant = 0;
    window->key (right);
    // The two checks of the shown variants expect no change, so a late update gets time to arrive
    // first; otherwise they could pass too early.
    H::pump (50);
    EXPECT_EQ (processor->selectedVariant, 1);
    EXPECT_EQ (panel.getShownVcoVariant(), 1);
    EXPECT_EQ (panel.getShownLfoVariant(), 1);
}

TEST_F (ShortcutFixture, TheFrameFadesOutInAHundredAndOneTicks)
{
    focusTheFace();
    window->key (down);
    window->key (down);   // VCF
    const auto frame = panel.getSelectedSectionBounds();
    EXPECT_EQ (frame, panel.getVcfPanel (1).getBounds().toFloat());

    // The frame on screen: white on the section's top edge, none beside it.
    const auto shot = H::snapshot (*editor);
    EXPECT_TRUE (H::saveSnapshot (shot, "focus_frame").existsAsFile());
    const auto onEdge = shot.getPixelAt ((int) frame.getCentreX(), (int) frame.getY());
    EXPECT_GT (onEdge.getBrightness(), 0.9f);
    // Eight pixels above the edge is outside the frame, so a bright pixel there would mean that
    // the frame is misplaced or too thick.
    EXPECT_LT (shot.getPixelAt ((int) frame.getCentreX(), (int) frame.getY() - 8).getBrightness(), 0.5f);

    // The ticks are made by calling the callback directly, which keeps the count exact. Nothing in
    // this stretch may wait or run the message loop, as a real timer tick would shift it. Tick 100
    // leaves a trace of opacity, tick 101 reaches zero and tick 102 stops the timer.
    for (int tick = 1; tick <= 100; ++tick)
        panel.timerCallback (PluginGUI::focusFadeTimer);
    EXPECT_GT (panel.getFocusOpacity(), 0.0f);
    EXPECT_LT (panel.getFocusOpacity(), 0.02f);
    panel.timerCallback (PluginGUI::focusFadeTimer);
    EXPECT_EQ (panel.getFocusOpacity(), 0.0f);
    EXPECT_TRUE (panel.isTimerRunning (PluginGUI::focusFadeTimer));
    panel.timerCallback (PluginGUI::focusFadeTimer);
    EXPECT_FALSE (panel.isTimerRunning (PluginGUI::focusFadeTimer));

    // The selection outlives the face; a new face shows no frame until a key.
    window.reset();
    // The old panel went with its editor, so the new face is reached through the new editor and
    // not through the fixture's reference.
    editor = openEditor();
    EXPECT_EQ (processor->selectedSection, sectionnav::vcf);
    EXPECT_EQ (editor->getMainPanel().getFocusOpacity(), 0.0f);
}

//==============================================================================
TEST_F (ShortcutFixture, CtrlAltHoverMutesUntilBothKeysAreReleased)
{
    // The ones on screen with the first variants shown; the others sit on hidden panels.
    const juce::StringArray shown { "bd_klv_vco1gain_s", "bd_klv_noilevel_s", "bd_klv_lfo1depth_s", "bd_klv_output_s",
                                    "bd_klv_plate_s",    "bd_klv_vcf1env_s",  "bd_klv_vcf1keyb_s",  "bd_klv_vco1amtfm_s",
                                    "bd_klv_noihpres_s", "bd_klv_noilpres_s" };
    // The two lambdas below use the found control without a null check, so each id has to be
    // resolved here first.
    for (const auto& id : sectionnav::mutableControls())
        ASSERT_NE (panel.findMutableControl (id), nullptr) << id;

    // A mute shows in three places at once: the processor's flag, the control's enabled state and
    // its alpha. Half opacity is stored as 127 or 128 of 255, about 0.498 or 0.502, hence the
    // margin; full opacity is exact.
    const auto muted = [&] (const juce::String& id)
    {
        auto* c = panel.findMutableControl (id);
        return ! processor->isParameterEnabled (id) && ! c->isEnabled() && std::abs (c->getAlpha() - 0.5f) < 0.01f;   // alpha is kept in 8 bits
    };
    const auto restored = [&] (const juce::String& id)
    {
        auto* c = panel.findMutableControl (id);
        return processor->isParameterEnabled (id) && c->isEnabled() && c->getAlpha() == 1.0f;
    };

    // Only one of the two keys does nothing.
    for (const auto& keys : { ctrlOnly, altOnly })
    {
        window->move (centreOf (*panel.findMutableControl (shown[0])), keys);
        H::pump (100);
        EXPECT_TRUE (restored (shown[0]));
    }

    const float knobBefore = (float) panel.findMutableControl (shown[0])->getValue();
    // The last id is left out on purpose: it has to be still unmuted for the check with Ctrl
    // alone.
    for (int i = 0; i < shown.size() - 1; ++i)
    {
        auto& control = *panel.findMutableControl (shown[i]);
        window->move (centreOf (control), ctrlAlt);
        // Over it as the mouse source sees it (the real pointer is parked elsewhere).
        ASSERT_TRUE (control.isMouseOverOrDragging (true)) << shown[i];
        EXPECT_TRUE (H::waitUntil ([&] { return muted (shown[i]); }, 500)) << shown[i];
    }
    for (const auto& id : sectionnav::mutableControls())
    {
        if (! shown.contains (id))
        {
            EXPECT_TRUE (restored (id)) << id << " is hidden";
        }
    }

    // Letting go of Alt alone keeps the mutes and takes no more.
    window->move (centreOf (*panel.findMutableControl (shown[shown.size() - 1])), ctrlOnly);
    H::pump (100);
    EXPECT_TRUE (restored (shown[shown.size() - 1]));
    // The pointer left this control long ago, so a mute lasts beyond the hover for as long as a
    // key is held.
    EXPECT_TRUE (muted (shown[0]));

    window->move ({ 15.0f, 300.0f });
    EXPECT_TRUE (H::waitUntil ([&] { for (const auto& id : shown) if (! restored (id)) return false; return true; }, 200));
    EXPECT_EQ ((float) panel.findMutableControl (shown[0])->getValue(), knobBefore) << "no knob moved";
}

TEST_F (ShortcutFixture, AMutedOscillatorLevelReachesTheEngineAsSilence)
{
    processor->prepareToPlay (48000.0, 512);
    // These settings leave the level that is muted later as the only thing heard. Any other sound
    // would keep the muted reading above its limit.
    setParameterPlain ("bd_klv_vco1tof1_b", 1.0f);
    setParameterPlain ("bd_klv_vcf1freq_s", 12000.0f);
    setParameterPlain ("bd_klv_eg1stn_s", 1.0f);
    setParameterPlain ("bd_klv_noilevel_s", -90.0f);
    setParameterPlain ("bd_klv_vco1gain_s", 0.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Each call also moves the engine forward, so calls whose result is dropped serve as settling
    // time: 20 blocks of 512 samples are about 213 ms at 48 kHz. The events are cleared after a
    // block so that the note starts only once.
    const auto rms = [&] (int blocks)
    {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
        }
        return std::sqrt (sum / (blocks * buffer.getNumSamples()));
    };

    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    rms (20);
    const double sounding = rms (10);
    ASSERT_GT (sounding, 1.0e-3);

    auto& gain = *panel.findMutableControl ("bd_klv_vco1gain_s");
    window->move (centreOf (gain), ctrlAlt);
    ASSERT_TRUE (H::waitUntil ([&] { return ! processor->isParameterEnabled ("bd_klv_vco1gain_s"); }, 500));
    rms (10);
    // A thousandth of the sounding level is 60 dB down.
    EXPECT_LT (rms (10), sounding * 1.0e-3) << "the engine took the muted level";
    EXPECT_EQ (parameterPlain ("bd_klv_vco1gain_s"), 0.0f) << "the stored value stays";

    window->move (centreOf (gain));
    ASSERT_TRUE (H::waitUntil ([&] { return processor->isParameterEnabled ("bd_klv_vco1gain_s"); }, 500));
    rms (10);
    // The two readings start at different points of the waveform, so they agree only roughly,
    // within a tenth.
    EXPECT_NEAR (rms (10), sounding, sounding * 0.1);
}

TEST_F (ShortcutFixture, AMuteHeldWhileTheFaceClosesIsReleased)
{
    window->move (centreOf (*panel.findMutableControl ("bd_klv_output_s")), ctrlAlt);
    ASSERT_TRUE (H::waitUntil ([&] { return ! processor->isParameterEnabled ("bd_klv_output_s"); }, 500));
    window.reset();
    editor.reset();
    // There is no wait before this check, so the release has to happen while the face is being
    // destroyed; no key release or mouse move arrives to do it.
    EXPECT_TRUE (processor->isParameterEnabled ("bd_klv_output_s"));
}
