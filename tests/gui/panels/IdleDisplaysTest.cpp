// With nothing changing, the six displays on a window repaint nothing; a change repaints
// the display that shows it.
#include "gui/panels/ARP_Display.h"
#include "gui/panels/ModMatrixComponent.h"
#include "gui/panels/PanelTestSupport.h"
#include "gui/panels/Responscope.h"
#include "gui/panels/StaticADSROscope.h"
#include "gui/panels/StaticNoiseScope.h"
#include "gui/panels/StaticOscope.h"

#include "core/PluginProcessor.h"

namespace
{
// Puts a paint counter on top of any display class and takes over its constructors, so the display
// is built and behaves as usual.
template <typename Display>
struct Counted : Display
{
    using Display::Display;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        Display::paint (g);
    }
    int paints = 0;
};

struct Face : juce::Component
{
    explicit Face (PluginProcessor& p)
        : vcf1 (p, "bd_klv_vcf1freq_s", "bd_klv_vcf1res_s", "bd_klv_vcf1type_s"),
          vcf2 (p, "bd_klv_vcf2freq_s", "bd_klv_vcf2res_s", "bd_klv_vcf2type_s"),
          arp (p, 474.0f, 1198.0f, 360.0f, 34.0f)
    {
        // Stacked in 60 pixel rows, 62 apart. The seventh ends at 432, inside the window's 7 * 62
        // = 434, so none is clipped away and its repaints missed.
        juce::Component* all[] = { &osc, &lfo, &env, &noise, &vcf1, &vcf2, &arp };
        int y = 0;
        for (auto* c : all)
        {
            addAndMakeVisible (c);
            c->setBounds (0, y, 200, 60);
            y += 62;
        }
    }

    // One sum is enough for the idle check, since the counters never go down; the failure message
    // lists them singly.
    int paints() const { return osc.paints + lfo.paints + env.paints + noise.paints + vcf1.paints + vcf2.paints + arp.paints; }

    Counted<StaticOscope> osc, lfo;
    Counted<StaticADSROscope> env;
    Counted<StaticNoiseScope> noise;
    Counted<Responscope> vcf1, vcf2;
    Counted<ARP_Display> arp;
};

// What the main panel's display timer writes when nothing moves: the same values every tick.
void writeSteadyValues (Face& face)
{
    face.osc.setParams (1.0f, 0.8f, 0.2f, 0.5f);
    face.lfo.setParams (2.0f, 0.6f, 0.0f, 0.5f);
    face.lfo.setShapeMode (1);
    face.env.setADSR (10.0f, 300.0f, 0.7f, 500.0f);
    face.noise.level = 0.8f;
}
} // namespace

struct IdleDisplays : paneltest::GuiTest
{
};

TEST_F (IdleDisplays, RepaintNothingUntilAValueChanges)
{
    if (! paneltest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    PluginProcessor processor;
    // Declared after the processor and before the window, so the window goes first and the
    // processor last.
    Face face (processor);
    paneltest::ShownWindow window (face, 200, 7 * 62);

    // Let the first draws and the noise curve's settling pass.
    const auto settleUntil = juce::Time::getMillisecondCounter() + (juce::uint32) (StaticNoiseScope::settleTicks * StaticNoiseScope::timerMs + 500);
    // The steady values keep being written during the wait, so the displays settle under the same
    // input that is measured afterwards.
    while (juce::Time::getMillisecondCounter() < settleUntil)
    {
        writeSteadyValues (face);
        paneltest::pump (30);
    }
    // A noise curve still settling would repaint by itself and spoil the count, so the test stops
    // here.
    ASSERT_TRUE (face.noise.isSettled());

    const int before = face.paints();
    for (int tick = 0; tick < 15; ++tick) // about 450 ms of the main panel's 30 ms timer
    {
        writeSteadyValues (face);
        paneltest::pump (30);
    }
    EXPECT_EQ (face.paints() - before, 0) << "osc " << face.osc.paints << " lfo " << face.lfo.paints << " env "
                                          << face.env.paints << " noise " << face.noise.paints << " vcf1 "
                                          << face.vcf1.paints << " vcf2 " << face.vcf2.paints << " arp " << face.arp.paints;

    // A changed value repaints the display that shows it, and only that one.
    const int lfoBefore = face.lfo.paints, envBefore = face.env.paints;
    // Just the second value differs from the steady ones, 0.3 instead of 0.6.
    face.lfo.setParams (2.0f, 0.3f, 0.0f, 0.5f);
    paneltest::pump (100);
    EXPECT_GT (face.lfo.paints, lfoBefore);
    EXPECT_EQ (face.env.paints, envBefore);

    const int vcfBefore = face.vcf1.paints;
    auto* cutoff = processor.getValueTreeState().getParameter ("bd_klv_vcf1freq_s");
    // This change goes to the parameter and not to the display, so it also shows that the filter
    // display follows its parameter by itself. The value is in 0 to 1 terms.
    cutoff->setValueNotifyingHost (0.3f);
    paneltest::pump (150);
    EXPECT_GT (face.vcf1.paints, vcfBefore);
}

TEST_F (IdleDisplays, AnIdleMatrixEditorRepaintsNothing)
{
    if (! paneltest::haveDisplay())
        GTEST_SKIP() << "needs a display";

    PluginProcessor processor;
    processor.setModConnection ("LFO1", "VCF1 Freq", true);
    processor.setModConnection ("VELO", "VCF1 Freq", true);
    Counted<ModMatrixComponent> matrix (processor);
    paneltest::ShownWindow window (matrix, 650, 770);
    matrix.onTargetTagClicked ("VCF1 Freq"); // both rows of tags shown, the lists closed
    paneltest::pump (300);

    // Taken after the 300 ms wait, so the paints from opening and from the tag click are not
    // counted.
    const int before = matrix.paints;
    paneltest::pump (400);
    EXPECT_EQ (matrix.paints, before);
}
