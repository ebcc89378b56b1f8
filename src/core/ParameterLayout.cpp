/*
 * Turns each row of the parameter table into a JUCE parameter and returns them together as one
 * layout. Amount rows, toggles and other named rows go to separate helpers, which record the ID in
 * the processor before adding the parameter, so parameterIDs keeps creation order. Named rows take
 * their default from the processor's paramValues, so those slots must be filled before
 * createParameterLayout runs.
 */
#include "core/ParameterLayout.h"

#include "core/ParameterTable.h"
#include "core/PluginProcessor.h"

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // The default comes from the row itself, not from paramValues. The final true makes the skew
    // symmetric, so the curve is mirrored around the middle of the range.
    void addAmountParameter (PluginProcessor& processor, Layout& layout, const ParameterSpec& row)
    {
        processor.parameterIDs.add (row.id);

        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withStringFromValueFunction (valuetexts::makeValueToText (row.valueText))
                                    .withValueFromStringFunction (valuetexts::makeTextToValue (row.textValue));

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { row.id, 1 }, row.name,
            juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew, true),
            row.defaultValue, attributes));
    }
}

// The slot is read once, here, and its value becomes the parameter's default.
void addFloatParameter (PluginProcessor& processor, Layout& layout, const juce::String& id, const juce::String& name,
                        const std::atomic<float>& entry, float start, float end, float interval, float skew,
                        std::function<juce::String (float, int)> valueToText,
                        std::function<float (const juce::String&)> textToValue)
{
    processor.parameterIDs.add (id);

    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (std::move (valueToText))
                                .withValueFromStringFunction (std::move (textToValue));

    // Defaults below a range's start (the EG times, ARP Rate, PB Range ...) are passed as
    // they are: the range limits them when they are normalised.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (start, end, interval, skew, false),
        entry.load(), attributes));
}

void addBoolParameter (PluginProcessor& processor, Layout& layout, const juce::String& id, const juce::String& name,
                       const std::atomic<float>& entry, std::function<juce::String (float, int)> valueToText,
                       std::function<float (const juce::String&)> textToValue)
{
    processor.parameterIDs.add (id);

    // The text functions work on floats, so on and off travel through them as 1.0 and 0.0.
    auto toText = [fn = std::move (valueToText)] (bool on, int length) { return fn (on ? 1.0f : 0.0f, length); };
    // Any number but zero reads as on: a parsed 0.5 gives true.
    auto fromText = [fn = std::move (textToValue)] (const juce::String& text) { return fn (text) != 0.0f; };

    const auto attributes = juce::AudioParameterBoolAttributes()
                                .withStringFromValueFunction (std::move (toText))
                                .withValueFromStringFunction (std::move (fromText));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name,
                                                            entry.load() != 0.0f, attributes));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (PluginProcessor& processor)
{
    Layout layout;

    for (const auto& row : parameters::table())
    {
        // Amount rows leave the loop before row.slot is used as an index into paramValues.
        if (row.isAmount())
        {
            addAmountParameter (processor, layout, row);
            continue;
        }

        const auto& entry = processor.paramValues[row.slot];
        // A negative switch slot means the row has no BPM switch. The null pointer keeps that
        // index from being used.
        const auto* rateSwitch = row.rateSwitchSlot >= 0 ? &processor.paramValues[row.rateSwitchSlot] : nullptr;
        auto toText = valuetexts::makeValueToText (row.valueText, rateSwitch);
        auto fromText = valuetexts::makeTextToValue (row.textValue, rateSwitch);

        if (row.isToggle())
        {
            addBoolParameter (processor, layout, row.id, row.name, entry, std::move (toText), std::move (fromText));
            continue;
        }

        // An LFO rate starts linear while its BPM switch is already on (NaN counts as on).
        auto skew = row.skew;
        // A missing switch also gives skew 1. With the switch at 0.0 the row's own skew stays.
        if (row.skewFollowsRateSwitch && ! (rateSwitch != nullptr && rateSwitch->load() == 0.0f))
            skew = 1.0f;

        addFloatParameter (processor, layout, row.id, row.name, entry, row.start, row.end, row.interval, skew,
                           std::move (toText), std::move (fromText));
    }

    return layout;
}
