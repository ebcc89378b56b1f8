#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class PluginProcessor;

// Builds the 263 host parameters from the parameter table, appending every ID to the
// processor's parameterIDs and reading each named default from its paramValues slot.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (PluginProcessor& processor);

void addFloatParameter (PluginProcessor& processor, juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                        const juce::String& id, const juce::String& name, const std::atomic<float>& entry,
                        float start, float end, float interval, float skew,
                        std::function<juce::String (float, int)> valueToText,
                        std::function<float (const juce::String&)> textToValue);

void addBoolParameter (PluginProcessor& processor, juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                       const juce::String& id, const juce::String& name, const std::atomic<float>& entry,
                       std::function<juce::String (float, int)> valueToText,
                       std::function<float (const juce::String&)> textToValue);
