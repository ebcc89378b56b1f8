/*
 * Turns the connections held in the state tree into route snapshots for the audio thread. Changes
 * to the tree arrive through the listener callbacks, which filter out those unrelated to the
 * matrix and call republish. That builds a snapshot by walking the source names, asking the table
 * which destinations each may have and the state which of them are connected. The snapshot goes
 * into the exchange and the dirty flag is raised, after which refresh picks it up on the audio
 * thread. The two arrays translate name positions into engine ids and must keep the order of the
 * name lists.
 */
#include "core/ModRoutingPublisher.h"

#include "core/ModRoutingTable.h"
#include "core/NameTables.h"
#include "core/PluginState.h"

namespace modrouting
{
using namespace matrixids;

// Index: the entry of names::modSourceNames (None, EG1, EG2, EG3, VELO, WHEEL, AT, KB, O2,
// O3, ARP, LFO1, LFO2).
const std::array<matrixids::Source, numSources> sourceEngineIds {
    none, envelope1, envelope2, envelope3, velocity, modWheel, pressure, keyPitch, oscillator2, oscillator3, accent, lfo1, lfo2
};

// Index: the entry of names::modDestinationNames.
const std::array<matrixids::Destination, numDestinations> destinationEngineIds {
    noDestination, vco1Pitch, vco1Fm, vco1Level, vco1Wave, vco1Width,                          // None .. VCO1 PWM
    vco1Amplitude, vco2Pitch, vco2Level, vco2Wave, vco2Width, vco2Amplitude,                   // VCO1 AM .. VCO2 AM
    vco3Level, noiseLevel, noiseHighPass, noiseLowPass, noisePan, outputLevel,                 // VCO3 Gain .. VCA OUT
    vcf1Cutoff, vcf1Resonance, vcf1Pan, vcf1EnvelopeAmount,                                    // VCF1 Freq .. VCF1 EG AMT
    vcf2Cutoff, vcf2Resonance, vcf2Pan, vcf2EnvelopeAmount,                                    // VCF2 Freq .. VCF2 EG AMT
    fmAmount, lfo2Amplitude, lfo1Amplitude,                                                    // FM Amt .. LFO1 AM
    envelope1Amplitude, envelope2Amplitude, envelope3Amplitude, lfo1Rate, lfo2Rate,            // EG1 AM .. LFO2 RATE
    noiseHighPassResonance, noiseLowPassResonance,                                             // Noise HPRes, LPRes
    envelope1Attack, envelope2Attack, envelope3Attack, vco3Pitch,                              // EG1 Att .. VCO3 Tune
    envelope1Decay, envelope2Decay, envelope3Decay                                             // EG1 Dec .. EG3 Dec
};
} // namespace modrouting

ModRoutingPublisher::ModRoutingPublisher (juce::AudioProcessorValueTreeState& tree, PluginState& pluginState,
                                          const ModRoutingTable& routingTable, std::atomic<bool>& dirty)
    : parameterTree (tree), state (pluginState), table (routingTable), routingDirty (dirty)
{
    // Publishing here gives the first refresh a complete snapshot and a raised flag, without
    // waiting for an edit.
    republish();
    parameterTree.state.addListener (this);
}

ModRoutingPublisher::~ModRoutingPublisher()
{
    // The tree holds a plain pointer to this listener, so it must be removed before the object
    // goes away.
    parameterTree.state.removeListener (this);
}

juce::StringArray ModRoutingPublisher::getModTargets (const juce::String& source, bool connected) const
{
    juce::StringArray result;

    for (const auto& destination : table.findModRouting (source))
        if (state.isModConnected (source, destination) == connected)
            result.add (destination);

    return result;
}

juce::Array<ModTargetAmount> ModRoutingPublisher::getModAmounts (const juce::String& source, bool connected) const
{
    juce::Array<ModTargetAmount> result;

    // Each pair has its own amount parameter, whose ID is built from the two names, so unconnected
    // destinations report an amount as well.
    for (const auto& destination : getModTargets (source, connected))
        result.add ({ destination, state.getRawParameterValue (makeModAmountParamID (source, destination)) });

    return result;
}

modrouting::RouteSnapshot ModRoutingPublisher::buildSnapshot() const
{
    modrouting::RouteSnapshot snapshot;

    // Source by source (EG1 .. LFO2), connected destinations first, each group in table order.
    for (int i = 1; i < modrouting::numSources; ++i)
    {
        // Starting at 1 skips "None". Sources without a table entry, such as O2 and O3, yield an
        // empty list and add no routes.
        const auto source = names::modSourceNames[i];

        // Unconnected routes are included too, so that the push reaches the engine with enabled 0
        // and switches off a route that was on before.
        for (const bool connected : { true, false })
        {
            for (const auto& destination : getModTargets (source, connected))
            {
                // The table fills exactly 167 routes, which equals maxRoutes. Adding a route there
                // without raising maxRoutes would drop routes from the end of this walk.
                if (snapshot.count >= modrouting::maxRoutes)
                    return snapshot;

                auto& entry = snapshot.entries[(size_t) snapshot.count++];
                entry.sourceIndex = modrouting::SourceIndex { i };
                // indexOf gives -1 for a name not in the list; isNamedConnection rejects such a
                // route when it is pushed.
                entry.destinationIndex = modrouting::DestinationIndex { names::modDestinationNames.indexOf (destination) };
                entry.enabled = connected;
                entry.curved = takesPitchCurve (source, destination);
                // The pointer is stored, not the value: the push reads the amount at that moment,
                // so a moving parameter needs no new snapshot. A null pointer counts as amount 0.
                entry.amount = parameterTree.getRawParameterValue (makeModAmountParamID (source, destination));
            }
        }
    }

    return snapshot;
}

void ModRoutingPublisher::republish()
{
    // The snapshot must be published before the flag is set. In the other order the audio thread
    // could clear the flag, push the old routes and miss the new ones until the next change.
    exchange.publish (buildSnapshot());
    routingDirty.store (true, std::memory_order_release);
}

//==============================================================================================
bool ModRoutingPublisher::concernsMatrix (const juce::ValueTree& tree) const
{
    if (tree.hasType (statenames::modMatrixType))
        return true;

    // A source child counts only while it sits directly under the matrix, so the same type
    // elsewhere in the tree is ignored.
    return tree.hasType (statenames::sourceChildType) && tree.getParent().hasType (statenames::modMatrixType);
}

void ModRoutingPublisher::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Parameter values flush into PARAM children all the time; only connections matter here.
    if (property != statenames::lastSourceProperty && concernsMatrix (tree))
        republish();
}

void ModRoutingPublisher::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The parent test catches a source added to the matrix, the child test a whole matrix added to
    // the state.
    if (concernsMatrix (parent) || concernsMatrix (child))
        republish();
}

void ModRoutingPublisher::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // A removed child no longer has its parent, so concernsMatrix could not recognise a source by
    // it. The parent argument covers that case, and the type test covers removal of the matrix
    // itself.
    if (concernsMatrix (parent) || child.hasType (statenames::modMatrixType))
        republish();
}
