// The main panel's construction: panels, switches, global controls, matrix and displays.
#include "gui/PluginGUI.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "gui/ABComparison.h"
#include "gui/Images.h"
#include "gui/SectionNavigation.h"

namespace
{
// The eight global knobs and switches bound through slider attachments.
const char* const globalSliderIDs[] = { "bd_klv_output_s", "bd_klv_playingmode_s", "bd_klv_pbrange_s", "bd_klv_glide_s",
                                        "bd_klv_glide_type_s", "bd_klv_glide_time_s", "bd_kolvo_mtune_s", "bd_klv_plate_s" };
} // namespace

// Members are built in the order the class declares them, not the order of this list, and all of
// them exist before the body runs. The body binds parameters first, then adds the children from
// back to front, and sizes the panel last. The variants of a section share one rectangle, because
// one of them is shown at a time.
PluginGUI::PluginGUI (PluginProcessor& p)
    : juce::AudioProcessorEditor (p),
      pluginProcessor (p),
      vco1Panel (p, 82, 104, 618, 455),
      vco2Panel (p, 82, 104, 618, 455),
      vco3Panel (p, 82, 104, 618, 455),
      vcf1Panel (p, 725, 104, 618, 455),
      vcf2Panel (p, 725, 104, 618, 455),
      eg1Panel (p, 1366, 104, 618, 455, "bd_klv_eg1atck_s", "bd_klv_eg1dcy_s", "bd_klv_eg1stn_s", "bd_klv_eg1rls_s"),
      eg2Panel (p, 1366, 104, 618, 455, "bd_klv_eg2atck_s", "bd_klv_eg2dcy_s", "bd_klv_eg2stn_s", "bd_klv_eg2rls_s"),
      eg3Panel (p, 1366, 104, 618, 455, "bd_klv_eg3atck_s", "bd_klv_eg3dcy_s", "bd_klv_eg3stn_s", "bd_klv_eg3rls_s"),
      noisePanel (p, 82, 583, 618, 455),
      lfo1Panel (p, 725, 583, 618, 455, "bd_klv_lfo1rate_s", "bd_klv_lfo1wave_s", "bd_klv_lfo1delay_s",
                 "bd_klv_lfo1depth_s", "bd_klv_lfo1trig_b", "bd_klv_lfo1sync_b", ""),
      lfo2Panel (p, 725, 583, 618, 455, "bd_klv_lfo2rate_s", "bd_klv_lfo2wave_s", "bd_klv_lfo2delay_s",
                 "bd_klv_lfo2depth_s", "bd_klv_lfo2trig_b", "bd_klv_lfo2sync_b", "bd_klv_lfo2mono_b"),
      arpPanel (p, 84, 1063, 776, 196),
      arpDisplay (p, 474, 1198, 360, 34),
      presetManager (p),
      vcoSwitch (names::vcoVariantKey),
      vcfSwitch (names::vcfVariantKey),
      egSwitch (names::egVariantKey),
      lfoSwitch (names::lfoVariantKey),
      modMatrix (p),
      vcf1Response (p, "bd_klv_vcf1freq_s", "bd_klv_vcf1res_s", "bd_klv_vcf1type_s"),
      vcf2Response (p, "bd_klv_vcf2freq_s", "bd_klv_vcf2res_s", "bd_klv_vcf2type_s"),
      outputKnob ("bd_klv_output_s"),
      playingModeSwitch ("bd_klv_playingmode_s"),
      pbRangeKnob ("bd_klv_pbrange_s"),
      glideSwitch ("bd_klv_glide_s"),
      glideTypeSwitch ("bd_klv_glide_type_s"),
      glideTimeKnob ("bd_klv_glide_time_s"),
      masterTuneKnob ("bd_kolvo_mtune_s"),
      plateKnob ("bd_klv_plate_s")
{
    auto& tree = pluginProcessor.getValueTreeState();
    unisonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, "bd_klv_unison_b", unisonButton);

    // Each slider is matched by its name, which is the parameter id given to its constructor. An
    // id the tree does not hold is skipped and its slider stays unbound. The attachments set their
    // first values before initSlider registers this panel as a listener, so those values do not
    // reach sliderValueChanged.
    for (auto* id : globalSliderIDs)
        if (auto* slider = findGlobalSlider (id); slider != nullptr && tree.getParameter (id) != nullptr)
            sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, id, *slider));

    setName ("PGUI");
    // With nested children included, clicks on the knobs and panels also arrive at this panel's
    // mouseDown.
    addMouseListener (this, true);

    backgroundImage = Images::named ("face_background_png");
    vco2Overlay = Images::named ("overlay_vco2_png");
    vco3Overlay = Images::named ("overlay_vco3_png");
    vcf2Overlay = Images::named ("overlay_vcf2_png");

    // Later children lie in front, so the arpeggiator display is added after the panel whose area
    // contains it. All variants are made visible here; initSectionSwitches then picks one per
    // section.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &vco1Panel, &vco2Panel, &vco3Panel, &vcf1Panel, &vcf2Panel, &eg1Panel, &eg2Panel, &eg3Panel, &noisePanel,
             &lfo1Panel, &lfo2Panel, &arpPanel, &arpDisplay, &vcoScope, &lfoScope, &vcf1Response, &vcf2Response,
             &envelopeScope, &noiseScope })
        addAndMakeVisible (c);

    initGlobalControls();
    initSectionSwitches();

    // Added after the section panels so that it can open over them: its open rectangle starts at x
    // 1210, while the LFO panels reach 1343. The toggle follows it and stays in front.
    addAndMakeVisible (modMatrix);
    initButton (matrixToggle, matrixToggleLook);
    // initButton has already registered this panel as a listener, so a notification here would
    // count as a click.
    matrixToggle.setToggleState (pluginProcessor.matrixViewShown.load(), juce::dontSendNotification);

    for (size_t i = 0; i < routeIndicators.size(); ++i)
    {
        initButton (routeIndicators[i], routeIndicatorLooks[i]);
        // These show a state rather than set one, so the toggling that initButton switched on is
        // turned off again.
        routeIndicators[i].setClickingTogglesState (false);
    }

    addAndMakeVisible (presetManager);

    // Both intervals are in milliseconds, giving about 33 and 20 callbacks a second.
    startTimer (displayTimer, 30);
    startTimer (matrixRefreshTimer, 50);

    initButton (abToggle, abToggleLook);
    initButton (sideCopyButton, sideCopyLook);
    const bool sideB = abcompare::isSideB (pluginProcessor);
    abToggle.setToggleState (sideB, juce::dontSendNotification);
    sideCopyLook.setAlternateImages (0, sideB);

    initPopups();
    collectMutableControls();
    setWantsKeyboardFocus (true);   // for the arrow keys; the others travel on

    // setSize calls resized at once, so the table and the controls it points to have to be ready
    // first. The starting size is half the artwork grid, 1033 x 654.
    buildLayoutTable();
    setSize (2066 / 2, 1308 / 2);
}

PluginGUI::~PluginGUI()
{
    // A mute held while the face closes would outlive it: nothing would release it.
    for (const auto& id : sectionnav::mutableControls())
        if (! pluginProcessor.isParameterEnabled (id))
            pluginProcessor.setParameterEnabled (id, true);

    // The attachments unregister from their controls when destroyed, so they go while the sliders
    // and the button still exist.
    sliderAttachments.clear();
    unisonAttachment.reset();
    removeMouseListener (this);
}

void PluginGUI::initGlobalControls()
{
    initSlider (outputKnob, outputLook);
    for (auto* look : { &playingModeLook, &glideLook, &glideTypeLook })
        look->valueLabelEnabled = false;
    initSlider (playingModeSwitch, playingModeLook);
    initSlider (pbRangeKnob, pbRangeLook);
    initSlider (glideSwitch, glideLook);
    initSlider (glideTypeSwitch, glideTypeLook);
    initSlider (glideTimeKnob, glideTimeLook);
    initButton (unisonButton, unisonLook);
    initSlider (masterTuneKnob, masterTuneLook);
    initButton (plateIndicator, plateIndicatorLook);
    plateIndicator.setClickingTogglesState (false);
    initSlider (plateKnob, plateLook);
    // Clicks no longer change the indicator, so its first state is set here.
    updatePlateIndicator();

    initButton (panicButton, panicLook);
    panicLook.autoReleaseMs = 100;
}

void PluginGUI::initSectionSwitches()
{
    struct SwitchRow
    {
        MSlider& slider;
        LAFs::SliderLAF& look;
        int maximum;
    };

    // The row index is the section number that showVariant and getSectionSwitch use: 0 VCO, 1 VCF,
    // 2 EG, 3 LFO. The maximum is the number of panels that section has.
    const SwitchRow rows[] = {
        { vcoSwitch, vcoSwitchLook, 3 },
        { vcfSwitch, vcfSwitchLook, 2 },
        { egSwitch, egSwitchLook, 3 },
        { lfoSwitch, lfoSwitchLook, 2 },
    };

    for (int section = 0; section < 4; ++section)
    {
        const auto& row = rows[section];
        row.slider.setRange (1.0, (double) row.maximum, 1.0);
        initSlider (row.slider, row.look);

        // Every switch, the VCO one included, falls back to variant 1 for a stored number
        // outside its range: a state written elsewhere would otherwise show no panel at all.
        const auto stored = pluginProcessor.getStateValue (row.slider.getName(), names::extraChildType);
        int variant = 1;

        if (stored.toString() != names::invalidStateValue)
        {
            // A void value or text without a number converts to 0 and fails the range test. A
            // stored 3 is accepted for the EG switch but gives variant 1 for the VCF switch, whose
            // maximum is 2.
            const int n = (int) stored;
            if (n >= 1 && n <= row.maximum)
                variant = n;
        }

        // The panel is switched directly and the slider follows silently, so restoring a stored
        // variant does not run sliderValueChanged.
        showVariant (section, variant);
        row.slider.setValue ((double) variant, juce::dontSendNotification);
    }
}

void PluginGUI::initSlider (juce::Slider& slider, LAFs::SliderLAF& look)
{
    slider.addListener (this);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    slider.setSliderStyle (juce::Slider::LinearVertical);

    // A look with styleId 0 leaves the slider linear with the inherited look. The slider does not
    // own its look; each one is declared before its control in the class and so is destroyed after
    // it.
    if (look.styleId != 0)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setLookAndFeel (&look);
    }

    slider.setVisible (true);
    addAndMakeVisible (slider);
}

void PluginGUI::initButton (juce::Button& button, LAFs::ButtonLAF& look)
{
    // Every button starts as a toggle; callers that need a plain indicator switch this off
    // afterwards.
    button.setClickingTogglesState (true);
    button.setLookAndFeel (&look);
    button.setVisible (true);
    addAndMakeVisible (button);
    button.addListener (this);
}

// Returns null for any other name, the section switches included, so callers have to check the
// result.
MSlider* PluginGUI::findGlobalSlider (const juce::String& parameterID) noexcept
{
    for (auto* s : { &outputKnob, &playingModeSwitch, &pbRangeKnob, &glideSwitch, &glideTypeSwitch, &glideTimeKnob,
                     &masterTuneKnob, &plateKnob })
        if (s->getName() == parameterID)
            return s;

    return nullptr;
}

// Section 0 and any number outside 1 to 3 give the VCO switch, so the reference is always valid.
MSlider& PluginGUI::getSectionSwitch (int section) noexcept
{
    switch (section)
    {
        case 1: return vcfSwitch;
        case 2: return egSwitch;
        case 3: return lfoSwitch;
        default: return vcoSwitch;
    }
}

// Any number other than 2 or 3 gives the first panel.
juce::Component& PluginGUI::getVcoPanel (int n) noexcept
{
    if (n == 2) return vco2Panel;
    if (n == 3) return vco3Panel;
    return vco1Panel;
}

// The two panels are different classes, so one is cast to their common base to give the
// conditional a single type.
juce::Component& PluginGUI::getVcfPanel (int n) noexcept { return n == 2 ? (juce::Component&) vcf2Panel : vcf1Panel; }

juce::Component& PluginGUI::getEgPanel (int n) noexcept
{
    if (n == 2) return eg2Panel;
    if (n == 3) return eg3Panel;
    return eg1Panel;
}

juce::Component& PluginGUI::getLfoPanel (int n) noexcept { return n == 2 ? (juce::Component&) lfo2Panel : lfo1Panel; }

void PluginGUI::storeEditorSize()
{
    pluginProcessor.setStateProperty (getWidth(), names::editorWidthKey, names::extraChildType);
    pluginProcessor.setStateProperty (getHeight(), names::editorHeightKey, names::extraChildType);
}

// Reads the parameter in its own units, not normalised to 0 to 1. An unknown id also gives 0, so a
// caller cannot tell it from a real zero.
float PluginGUI::parameterValue (const juce::String& parameterID) const
{
    if (auto* value = pluginProcessor.getValueTreeState().getRawParameterValue (parameterID))
        return value->load();

    return 0.0f;
}
