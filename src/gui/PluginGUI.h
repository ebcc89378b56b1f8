#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/ButtonLAF.h"
#include "gui/MSlider.h"
#include "gui/MToggleButton.h"
#include "gui/MainPanelParts.h"
#include "gui/MainPanelPopups.h"
#include "gui/SectionCopy.h"
#include "gui/SliderLAF.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class PluginProcessor;

// The whole face: every section panel, the displays, the matrix editor and the preset
// browser, the four section switches and the global controls, placed on the 2066 x 1308
// grid of the background artwork. It draws no artwork itself (the editor draws it beneath).
class PluginGUI : public juce::AudioProcessorEditor,
                  public juce::Button::Listener,
                  public juce::Slider::Listener,
                  public juce::MultiTimer
{
public:
    explicit PluginGUI (PluginProcessor& pluginProcessor);
    ~PluginGUI() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void timerCallback (int timerID) override;

    //==============================================================================
    /** Writes the panel's size into the state ("Set Default Size"). */
    void storeEditorSize();

    void showVcoVariant (int n);
    void showVcfVariant (int n);
    void showEgVariant (int n);
    void showLfoVariant (int n);
    void showVariant (int section, int n);   // 0 VCO, 1 VCF, 2 EG, 3 LFO

    int getShownVcoVariant() const noexcept { return shownVco; }
    int getShownVcfVariant() const noexcept { return shownVcf; }
    int getShownEgVariant() const noexcept { return shownEg; }
    int getShownLfoVariant() const noexcept { return shownLfo; }

    /** A design rectangle (2066 x 1308 grid) in the panel's current pixels. */
    juce::Rectangle<int> scaledRect (float x, float y, float w, float h) const;
    void placeScaled (float x, float y, float w, float h, juce::Component& component);
    void placeSlider (float x, float y, float w, float h, juce::Slider& slider, LAFs::SliderLAF& look,
                      float drawnW = 0, float drawnH = 0, float centreX = 0, float centreY = 0);
    void placeButton (float x, float y, float w, float h, juce::Button& button, LAFs::ButtonLAF& look,
                      float drawnW = 0, float drawnH = 0, float centreX = 0, float centreY = 0);
    void initSlider (juce::Slider& slider, LAFs::SliderLAF& look);
    void initButton (juce::Button& button, LAFs::ButtonLAF& look);

    /** After a preset load: the LFO rate ranges and the arpeggiator's rate text follow. */
    void refreshAfterPresetLoad();

    /** The A/B toggle and the side copy (the toggle on means side B). */
    void switchComparisonSide (bool toSideB);
    void copyToOtherSide();

    //==============================================================================
    // The right-click popups: "Copy from" on the section switches, hold mode and octave
    // range over the arpeggiator.
    void showVcoCopyMenu (int x, int y);
    void showVcfCopyMenu (int x, int y);
    void showEgCopyMenu (int x, int y);
    void showLfoCopyMenu (int x, int y);
    void showHoldModePopup (int x, int y);
    void showOctavePopup (int x, int y);
    void hideAllPopups();
    void hideCopyPopupFor (int section);   // 0 VCO, 1 VCF, 2 EG, 3 LFO

    CopyPopup& getCopyPopup (int section) noexcept;
    LabelPopup& getHoldModePopup() noexcept { return holdModePopup; }
    LabelPopup& getOctavePopup() noexcept { return octavePopup; }

    //==============================================================================
    // Arrow keys walk the switchable sections and their variants under a fading frame.
    juce::Rectangle<float> getSelectedSectionBounds() const;
    void wrapSectionSelection();
    void wrapVariantSelection();
    void applyVariantSelection();
    float getFocusOpacity() const noexcept { return focusOpacity; }

    // Ctrl+Alt hover takes a level or amount control out of the sound until both are released.
    void disableWhileHovered (juce::Component& control);
    void reenableControls (juce::Component& control);
    /** The hover-muted control of a parameter, or null. */
    MSlider* findMutableControl (const juce::String& parameterID) const noexcept;

    //==============================================================================
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    const juce::Image& getVco2Overlay() const noexcept { return vco2Overlay; }
    const juce::Image& getVco3Overlay() const noexcept { return vco3Overlay; }
    const juce::Image& getVcf2Overlay() const noexcept { return vcf2Overlay; }
    /** Replaces the background picture (tests: a picture that failed to decode). */
    void setBackgroundImage (const juce::Image& image) { backgroundImage = image; }

    MPresetManager& getPresetManager() noexcept { return presetManager; }
    ModMatrixComponent& getModMatrix() noexcept { return modMatrix; }
    StaticOscope& getVcoScope() noexcept { return vcoScope; }
    StaticOscope& getLfoScope() noexcept { return lfoScope; }
    StaticADSROscope& getEnvelopeScope() noexcept { return envelopeScope; }
    StaticNoiseScope& getNoiseScope() noexcept { return noiseScope; }
    Responscope& getVcfResponse (int n) noexcept { return n == 2 ? vcf2Response : vcf1Response; }
    juce::Component& getVcoPanel (int n) noexcept;
    juce::Component& getVcfPanel (int n) noexcept;
    juce::Component& getEgPanel (int n) noexcept;
    juce::Component& getLfoPanel (int n) noexcept;
    LFO_GUI& getLfoGui (int n) noexcept { return n == 2 ? lfo2Panel : lfo1Panel; }

    MSlider& getSectionSwitch (int section) noexcept;   // 0 VCO, 1 VCF, 2 EG, 3 LFO
    MToggleButton& getPanicButton() noexcept { return panicButton; }
    MToggleButton& getAbToggle() noexcept { return abToggle; }
    MToggleButton& getSideCopyButton() noexcept { return sideCopyButton; }
    MToggleButton& getMatrixToggle() noexcept { return matrixToggle; }
    MToggleButton& getPlateIndicator() noexcept { return plateIndicator; }
    MToggleButton& getRouteIndicator (int vco) noexcept { return routeIndicators[(size_t) juce::jlimit (1, 3, vco) - 1]; }
    LAFs::ButtonLAF& getSideCopyLook() noexcept { return sideCopyLook; }
    MSlider* findGlobalSlider (const juce::String& parameterID) noexcept;

    /** The matrix's closed and open rectangles in pixels at the current size. */
    juce::Rectangle<int> matrixRectFor (bool open) const;
    bool isMatrixSliding() const { return isTimerRunning (matrixSlideTimer); }

    static constexpr int displayTimer = 0, matrixRefreshTimer = 2, focusFadeTimer = 4, matrixSlideTimer = 8;

    /** One row of the layout table, bound to its control at construction. */
    struct Placement
    {
        juce::Component* component;
        LAFs::SliderLAF* sliderLook;   // set for a slider placed through placeSlider
        LAFs::ButtonLAF* buttonLook;   // set for a button placed through placeButton
        juce::Rectangle<float> design;
    };

private:
    void buildLayoutTable();
    void initSectionSwitches();
    void initGlobalControls();
    void updateDisplays();
    void updateRouteIndicators();
    void updatePlateIndicator();
    void refreshMatrixIfPending();
    juce::uint32 seenStateLoads = 0;   // the processor's state-load count the matrix shows
    void startMatrixSlide (bool open);
    void stepMatrixSlide();
    float parameterValue (const juce::String& parameterID) const;

    void initPopups();
    bool handleRightClick (const juce::MouseEvent&);
    bool handlePopupClick (const juce::MouseEvent&);
    bool isPartOfPopup (const juce::Component* component) const;
    void showCopyPopup (CopyPopup& popup, int x, int y, float heightInEditorUnits);
    void showOneButtonCopyMenu (CopyPopup& popup, sectioncopy::Section section, const juce::Slider& sectionSwitch, int x, int y);
    void copyButtonClicked (CopyPopup& popup, int index);
    void labelClicked (LabelPopup& popup, int line);
    juce::Rectangle<int> arpModeArea() const;
    void collectMutableControls();
    void updateHoverMutes();
    void takeKeyboardFocusOnce();
    void stepFocusFade();

    // Images first: the editor draws them beneath every child.
    juce::Image backgroundImage, vco2Overlay, vco3Overlay, vcf2Overlay;
    PluginProcessor& pluginProcessor;

    VCO1_GUI vco1Panel;
    VCO2_GUI vco2Panel;
    VCO3_GUI vco3Panel;
    VCF1_GUI vcf1Panel;
    VCF2_GUI vcf2Panel;
    EG_GUI eg1Panel, eg2Panel, eg3Panel;
    NoiseGUI noisePanel;
    LFO_GUI lfo1Panel, lfo2Panel;
    ARP_GUI arpPanel;
    ARP_Display arpDisplay;
    MPresetManager presetManager;

    LAFs::SliderLAF vcoSwitchLook { 22, 1 }, vcfSwitchLook { 24, 1 }, egSwitchLook { 23, 1 }, lfoSwitchLook { 24, 1 };
    MSlider vcoSwitch, vcfSwitch, egSwitch, lfoSwitch;

    LAFs::ButtonLAF abToggleLook { 9, 0, false };
    MToggleButton abToggle;
    LAFs::ButtonLAF sideCopyLook { 10, 0, true };
    MToggleButton sideCopyButton;
    LAFs::ButtonLAF panicLook { 33, 0, true };
    MToggleButton panicButton;
    float focusOpacity = 0.0f;
    LAFs::ButtonLAF matrixToggleLook { 22, 0, false };
    MToggleButton matrixToggle;

    ModMatrixComponent modMatrix;
    const juce::Rectangle<float> matrixClosed { 1365.0f, 585.0f, 502.0f, 590.0f };
    const juce::Rectangle<float> matrixOpen { 1210.0f, 529.0f, 651.0f, 770.0f };
    juce::Rectangle<float> matrixCurrent, matrixTarget;

    StaticOscope vcoScope, lfoScope;
    StaticADSROscope envelopeScope { 0.1f, 0.2f, 0.7f, 0.2f };
    StaticNoiseScope noiseScope;
    Responscope vcf1Response, vcf2Response;

    LAFs::SliderLAF outputLook { 4, 0 }, playingModeLook { 11, 0 }, pbRangeLook { 5, 0 }, glideLook { 12, 0 },
                    glideTypeLook { 12, 0 }, glideTimeLook { 5, 0 }, masterTuneLook { 5, 0 }, plateLook { 5, 0 };
    MSlider outputKnob, playingModeSwitch, pbRangeKnob, glideSwitch, glideTypeSwitch, glideTimeKnob, masterTuneKnob, plateKnob;
    LAFs::ButtonLAF unisonLook { 30, 0, false }, plateIndicatorLook { 35, 0, false };
    MToggleButton unisonButton, plateIndicator;
    std::array<LAFs::ButtonLAF, 3> routeIndicatorLooks { LAFs::ButtonLAF { 36, 0, false }, LAFs::ButtonLAF { 36, 0, false },
                                                         LAFs::ButtonLAF { 36, 0, false } };
    std::array<MToggleButton, 3> routeIndicators;

    int shownVco = 1, shownVcf = 1, shownEg = 1, shownLfo = 1;
    std::vector<Placement> layout;

    CopyPopup egCopyPopup { 2 }, vcoCopyPopup { 1 }, vcfCopyPopup { 1 }, lfoCopyPopup { 1 };
    LabelPopup holdModePopup { 1 }, octavePopup { 4 };
    std::vector<MSlider*> mutableControls;   // the fifteen, in the processor's order
    bool keyboardFocusOffered = false;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> unisonAttachment;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginGUI)
};
