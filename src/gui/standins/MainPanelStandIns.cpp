/*
 * Defines Panel's constructor, which needs PluginProcessor complete to pass it on.
 */
#include "gui/standins/MainPanelStandIns.h"

#include "core/PluginProcessor.h"

standins::Panel::Panel (PluginProcessor& p, float, float, float, float) : juce::AudioProcessorEditor (p) {}
