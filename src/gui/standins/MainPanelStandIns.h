/*
 * Supplies classes that can be built and called like the section panels and displays but draw
 * nothing. The panels reach AudioProcessorEditor through Panel, while the scopes are plain
 * components. Some calls leave a trace in public fields, as a count or as the last values passed.
 * The class names match those in the panel headers, so one source file cannot include both.
 */
#pragma once
// Temporary stand-ins for the section panels, displays and matrix editor of the other
// branches, with the constructors and calls the main panel uses. Removed when those land.
#include <juce_audio_processors/juce_audio_processors.h>

class PluginProcessor;

namespace standins
{
class Panel : public juce::AudioProcessorEditor
{
public:
    // The four floats are unnamed and dropped, so a panel has no size until its owner sets the
    // bounds.
    Panel (PluginProcessor& p, float, float, float, float);
    void paint (juce::Graphics&) override {}
};
} // namespace standins

// The inherited constructor takes the processor and four floats, so this class and the seven after
// it need no code.
class VCO1_GUI : public standins::Panel { public: using Panel::Panel; };
class VCO2_GUI : public standins::Panel { public: using Panel::Panel; };
class VCO3_GUI : public standins::Panel { public: using Panel::Panel; };
class VCF1_GUI : public standins::Panel { public: using Panel::Panel; };
class VCF2_GUI : public standins::Panel { public: using Panel::Panel; };
class NoiseGUI : public standins::Panel { public: using Panel::Panel; };
class ARP_GUI : public standins::Panel { public: using Panel::Panel; };
class ARP_Display : public standins::Panel { public: using Panel::Panel; };

class EG_GUI : public standins::Panel
{
public:
    // The four strings only match the caller's argument list; none is kept.
    EG_GUI (PluginProcessor& p, float x, float y, float w, float h,
            const juce::String&, const juce::String&, const juce::String&, const juce::String&)
        : Panel (p, x, y, w, h) {}
};

class LFO_GUI : public standins::Panel
{
public:
    LFO_GUI (PluginProcessor& p, float x, float y, float w, float h, const juce::String&, const juce::String&,
             const juce::String&, const juce::String&, const juce::String&, const juce::String&, const juce::String&)
        : Panel (p, x, y, w, h) {}
    // Counts calls instead of computing a range: two calls leave rateRangeUpdates at 2.
    void updateRateRange() { ++rateRangeUpdates; }
    int rateRangeUpdates = 0;
};

class ModMatrixComponent : public standins::Panel
{
public:
    // The zeros have no effect, because Panel ignores them.
    explicit ModMatrixComponent (PluginProcessor& p) : Panel (p, 0, 0, 0, 0) {}
    void refreshFromProcessor() { ++refreshes; }
    int refreshes = 0;
};

class StaticOscope : public juce::Component
{
public:
    // Stores the values without a repaint, unlike setADSR in StaticADSROscope.
    void setParams (float s, float l, float sh, float w) { speed = s; level = l; shape = sh; width = w; }
    void setShapeMode (int m) { shapeMode = m; }
    float speed = 1, level = 1, shape = 1, width = 0.5f;
    // Starts at -1, so a mode of 0 can be told from no mode set.
    int shapeMode = -1;
};

class StaticADSROscope : public juce::Component
{
public:
    StaticADSROscope (float a, float d, float s, float r) : attack (a), decay (d), sustain (s), release (r) {}
    void setADSR (float a, float d, float s, float r) { attack = a; decay = d; sustain = s; release = r; repaint(); }
    float attack, decay, sustain, release;
};

class StaticNoiseScope : public juce::Component
{
public:
    // There are no setters here: the owner writes these fields directly and must ask for any
    // repaint itself.
    int noiseType = 0;
    float lowPassCutoff = 20000, highPassCutoff = 20, lowPassQ = 0.707f, highPassQ = 0.707f, level = 0.8f;
};

class Responscope : public juce::Component
{
public:
    Responscope (PluginProcessor&, const juce::String&, const juce::String&, const juce::String&) {}
};
