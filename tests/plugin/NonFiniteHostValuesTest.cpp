// A host that sends NaN or infinity as a normalised parameter value must not reach the
// sound or the saved state.
#include "host/PluginHost.h"

#include "core/ParameterTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (NonFiniteHostValues, NeverReachTheSoundOrTheState)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    // The note-on goes in before the bad values and no note-off follows, so the later render runs
    // with the key still held rather than from an idle start.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    host.render (2048, 512, midi);

    // No audio is rendered inside this loop, so the next render starts with the whole table
    // already hit by NaN, then plus infinity, then minus infinity.
    for (const auto& row : parameters::table())
    {
        auto* p = host.findParameter (row.id);
        ASSERT_NE (p, nullptr) << row.id;
        for (auto v : bad)
            p->setValue (v);
    }

    const auto out = host.render (8192, 512);
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (ch, i))) << ch << " " << i;

    // Read after the render, so the check covers what the state holds once audio has run with
    // those values.
    auto xml = host.getStateXml();
    ASSERT_NE (xml, nullptr);
    for (const auto& row : parameters::table())
        EXPECT_TRUE (std::isfinite (testhost::PluginHost::stateValueOf (*xml, row.id))) << row.id;
}
