// The engine host's per-voice oscillator and filter modules: building and preparing them,
// the routes that wire them into every voice, and the modulation-matrix connections.
//
// Destinations and sources share the engine's index spaces. Destinations 0-22 (but 3 and 7)
// and sources 5-11 are served here by the host's own modules; everything else goes to the
// engine, so a route never needs to know which side implements its ends.
#include "engine/EngineHost.h"

#include "dsp/FilterModule.h"
#include "engine/HostIds.h"
#include "dsp/OscillatorModule.h"
#include "engine/ports/Ports.h"
#include "engine/SynthEngine.h"

#include <cmath>

namespace
{
    using namespace hostids;
    using Source = hostids::Source;
    using Destination = hostids::Destination;

    // Matrix source 0 maps to this. updateRoute and setRouteAmount both turn back on it, so the -1
    // goes no further than their own checks.
    constexpr Source noSource { -1 };
    constexpr Destination noDestination { -1 };

    // The route end of each matrix destination and matrix source, in matrix order.
    constexpr Destination routeDestinationTable[matrixids::numDestinations] = {
        noDestination, vco1Pitch, vco1Width, vco1Wave, vco1LevelControl,                       //  0-4
        vco2Pitch, vco2Width, vco2Wave, vco2LevelControl, vco3LevelControl, noiseLevelControl,  //  5-10
        vcf1Cutoff, vcf1Resonance, vcf2Cutoff, vcf2Resonance, vco1Fm,                            // 11-15
        vcf1Pan, vcf2Pan, noisePan, outputLevel, vco1Amplitude, vco2Amplitude,                   // 16-21
        lfo1Amplitude, lfo2Amplitude, noiseLowPass, noiseHighPass, fmStageControl,               // 22-26
        envelope1Amplitude, envelope2Amplitude, envelope3Amplitude,                              // 27-29
        vcf1EnvelopeControl, vcf2EnvelopeControl, lfo1Rate, lfo2Rate,                            // 30-33
        noiseHighPassResonance, noiseLowPassResonance,                                           // 34-35
        envelope1Attack, envelope2Attack, envelope3Attack, vco3Pitch,                            // 36-39
        envelope1Decay, envelope2Decay, envelope3Decay, vcf1Audio,                               // 40-43
    };

    // The position is the matrix source's index, so the order is fixed: index 4 is velocity, index
    // 15 accent. An entry missing at the end would be filled with id 0, a real id, and not with
    // noSource.
    constexpr Source routeSourceTable[matrixids::numSources] = {
        noSource, envelope1, envelope2, envelope3, velocity, pressure, keyPitch, modWheel, expression, pitchBend,
        oscillator1, oscillator2, oscillator3, noise, lfo1, accent, lfo2, keyTracking,
    };

    // Spot checks on entries near the ends of the tables: an entry added or dropped before them
    // shifts them and stops the build.
    static_assert (routeDestinationTable[idIndex (matrixids::vcf1EnvelopeAmount)] == vcf1EnvelopeControl
                   && routeDestinationTable[idIndex (matrixids::vcf1Audio)] == vcf1Audio
                   && routeSourceTable[idIndex (matrixids::keyTracking)] == keyTracking
                   && routeSourceTable[idIndex (matrixids::accent)] == accent);

    // Guards both indices before they reach the route tables or routeState, so it has to come
    // first in every matrix call.
    bool isMatrixConnection (matrixids::Source ms, matrixids::Destination md) noexcept
    {
        return idIndex (ms) >= 0 && idIndex (md) >= 0 && idIndex (ms) < matrixids::numSources
            && idIndex (md) < matrixids::numDestinations;
    }

    // Which module input serves a destination.
    enum class Served : int8_t { engine, filter1, filter2, oscillator1, oscillator2, oscillator3 };

    // Says which side takes a destination's connection and, apart from that, which side takes its
    // amount; the two can differ.
    struct ModuleInput
    {
        Served by;
        int8_t port;           // the module's local port
        bool amountOnEngine;   // single-source inputs carry no amount: the call goes to the engine
    };

    constexpr int numModuleDestinations = 23;
    // The row number is the destination's id, so rows can't be reordered: id 15 gives port pitch
    // of oscillator 2. The sync and reset rows connect on the module although their amount call
    // goes to the engine.
    constexpr ModuleInput moduleInputs[numModuleDestinations] = {
        { Served::filter1, FilterModule::portAudio, false },           // 0
        { Served::filter1, FilterModule::portCutoff, false },          // 1
        { Served::filter1, FilterModule::portResonance, false },       // 2
        { Served::engine, -1, true },                                  // 3  filter 1's envelope stage
        { Served::filter2, FilterModule::portAudio, false },           // 4
        { Served::filter2, FilterModule::portCutoff, false },          // 5
        { Served::filter2, FilterModule::portResonance, false },       // 6
        { Served::engine, -1, true },                                  // 7  filter 2's envelope stage
        { Served::oscillator1, OscillatorModule::portPitch, false },   // 8
        { Served::oscillator1, OscillatorModule::portFm, false },      // 9
        { Served::oscillator1, OscillatorModule::portWidth, false },   // 10
        { Served::oscillator1, OscillatorModule::portShape, false },   // 11
        { Served::oscillator1, OscillatorModule::portAmplitude, false }, // 12
        { Served::oscillator1, OscillatorModule::portSync, true },     // 13
        { Served::oscillator1, OscillatorModule::portReset, true },    // 14
        { Served::oscillator2, OscillatorModule::portPitch, false },   // 15
        { Served::oscillator2, OscillatorModule::portWidth, false },   // 16
        { Served::oscillator2, OscillatorModule::portShape, false },   // 17
        { Served::oscillator2, OscillatorModule::portAmplitude, false }, // 18
        { Served::oscillator2, OscillatorModule::portSync, true },     // 19
        { Served::oscillator2, OscillatorModule::portReset, true },    // 20
        { Served::oscillator3, OscillatorModule::portPitch, false },   // 21
        { Served::oscillator3, OscillatorModule::portReset, true },    // 22
    };

    // An id outside the table, negative ones included, gets an engine row, so callers need no
    // range check of their own.
    ModuleInput inputFor (Destination d) noexcept
    {
        const int i = idIndex (d);
        return i >= 0 && i < numModuleDestinations ? moduleInputs[i] : ModuleInput { Served::engine, -1, true };
    }

    bool isVoice (int v) noexcept { return v >= 0 && v < EngineHost::numVoices; }

    // The key pitch's and the pitch bend's reach on an oscillator's pitch, in semitones.
    constexpr float keyPitchSemitones = 48.0f;
    // Only the starting reach: setPitchBendRange later writes its own value to the same
    // connections, found by the same source and offset 0.
    constexpr float pitchBendSemitones = 12.0f;

    // A connection is found again by its port and this key, so connect, amount and disconnect must
    // be given the same source and offset. Two connections from one source to one port need
    // different offsets.
    uint32_t keyFor (Source s, int keyOffset) noexcept { return (uint32_t) (idIndex (s) + keyOffset); }
}

//==============================================================================
void EngineHost::buildVoiceModules()
{
    // Allocates, so it does not belong on the audio thread. It must run before prepareVoiceModules
    // and before any route is made, as those use the pointers without a null check.
    for (int v = 0; v < numVoices; ++v)
        for (auto& slot : oscillatorModules)
            slot[v] = std::make_unique<OscillatorModule>();

    for (int v = 0; v < numVoices; ++v)
        for (auto& filter : filterModules)
            filter[v] = std::make_unique<FilterModule>();
}

// Puts the host's own records back to their starting values and prepares the modules. It resets
// the route flags without disconnecting a route or releasing an output itself, and
// layDefaultRoutes has to follow it because that reads the scales set here.
void EngineHost::prepareVoiceModules (double sampleRate)
{
    // The semitones that a full key-tracking setting reaches at a filter cutoff; setFilter
    // multiplies its setting by this, so 0.5 gives 24.
    keyTrackScale = 48.0;
    envAmountScale = 96.0;
    routeAmount = 1.0;

    filterFollow = 0;
    // followBase is replaced by filter 1's base cutoff each time setFilterFollow switches from off
    // to on.
    followBase = vcf1BaseCutoff = vcf2BaseCutoff = 500.0;
    referenceFrequency = 261.62;

    // updateRoute acts only when the wanted state differs from this one; a 1 left over here would
    // make it skip connecting.
    for (auto& row : routeState)
        for (auto& connected : row)
            connected = 0;
    // Replacing the whole list also clears its overflowed flag, which removing single routes does
    // not do.
    for (auto& slot : oscillatorReaders)
        for (auto& readers : slot)
            readers = OscillatorReaders {};
    for (auto& bits : oscillatorReadBits)
        bits = 0;
    switchesKnown = false;
    restingKnown = false;

    // The module is given the slot plus one: slot 0 passes 1, slot 2 passes 3.
    for (int v = 0; v < numVoices; ++v)
        for (int n = 0; n < 3; ++n)
            oscillatorModules[n][v]->prepare (sampleRate, blockSize, n + 1);

    for (int v = 0; v < numVoices; ++v)
        for (auto& filter : filterModules)
            filter[v]->prepare (sampleRate, blockSize);

    // With every factor at 1.0 the common frequency works out as the reference, 261.62. It is only
    // stored here; updateOscillatorFrequency is what hands a frequency to the modules.
    for (int n = 0; n < 3; ++n)
        oscillatorRange[n] = oscillatorTune[n] = 1.0;
    masterTuneRatio = 1.0;
    // Exactly 1.0 matters: updateOscillatorFrequency compares with it to give an undetuned voice
    // the common frequency without a further multiplication.
    for (auto& ratio : voiceDetune)
        ratio = 1.0;
    for (auto& state : routingStates)
        state = 0;
    // Zero means not connected. layDefaultRoutes raises the key-tracking flag, and setFmAmount
    // raises one of the other two.
    keyTrackingRoute = fmRoutePitch = fmRouteLinear = 0;
    keyTrackedTune = 1.0; // the tune factor of 0 semitones, until a tune is set
    outputsHeld = false;
}

// Wires one voice, while the flags it sets stand for all voices. It therefore has to run for every
// voice before a setter relies on those flags.
void EngineHost::layDefaultRoutes (int v) noexcept
{
    // Key pitch and pitch bend into the three oscillators' pitch inputs.
    const Destination pitchInputs[] = { vco1Pitch, vco3Pitch, vco2Pitch };
    // The output is taken once for all three pitch inputs. setKeyTracking counts on this use
    // staying held: it drops oscillator 2's connection without releasing anything.
    const OutputPort* keyPitchOutput = engine->getOutput (keyPitch, v);
    for (Destination d : pitchInputs)
    {
        connectRoute (d, keyPitch, 0, keyPitchOutput, v, 2);
        setRouteAmountOnVoice (d, keyPitch, 0, keyPitchSemitones, v);
    }
    // Tells setKeyTracking that oscillator 2 already follows the keys, so switching tracking on
    // again does not connect a second time.
    keyTrackingRoute = 1;

    const OutputPort* pitchBendOutput = engine->getOutput (pitchBend, v);
    for (Destination d : pitchInputs)
    {
        connectRoute (d, pitchBend, 0, pitchBendOutput, v, 2);
        setRouteAmountOnVoice (d, pitchBend, 0, pitchBendSemitones, v);
    }

    // The oscillators into the engine's level stages (and oscillator 2 into the FM stage).
    struct AudioRoute { Source s; Destination d; };
    // Oscillator 2 is left to its own loop below, because it feeds two inputs.
    constexpr AudioRoute oscillatorRoutes[] = { { oscillator1, vco1LevelAudio }, { oscillator3, vco3LevelAudio } };
    for (const auto& r : oscillatorRoutes)
    {
        connectRoute (r.d, r.s, 0, getRouteSource (r.s, v), v, 0);
        setRouteAmountOnVoice (r.d, r.s, 0, 1.0f, v);
    }

    // No amount is set for this one: the table marks sync as an input without an amount, and such
    // a call would go to the engine instead.
    connectRoute (vco2Sync, oscillator1Sync, 0, getRouteSource (oscillator1Sync, v), v, 0);

    // Oscillator 2's output is acquired once for each of the two inputs, so two uses are held per
    // voice.
    for (Destination d : { vco2LevelAudio, fmStageAudio })
    {
        connectRoute (d, oscillator2, 0, getRouteSource (oscillator2, v), v, 0);
        setRouteAmountOnVoice (d, oscillator2, 0, 1.0f, v);
    }
    // The FM stage now has its input, but its output goes nowhere until setFmAmount connects it to
    // oscillator 1's pitch or FM input.
    fmRoutePitch = fmRouteLinear = 0;

    // Envelope 2 through each filter's envelope-amount stage into its cutoff.
    struct EnvelopeRoute { Destination stageInput; Source stageOutput; Destination cutoff; };
    constexpr EnvelopeRoute envelopeRoutes[] = { { vcf1EnvelopeAudio, vcf1EnvelopeStage, vcf1Cutoff },
                                                 { vcf2EnvelopeAudio, vcf2EnvelopeStage, vcf2Cutoff } };
    for (const auto& r : envelopeRoutes)
    {
        // The envelope enters the stage at 1.0, and the 96 semitones are applied on the way from
        // the stage to the cutoff. That leaves the stage itself to set how much of the envelope
        // passes.
        connectRoute (r.stageInput, envelope2, 0, engine->getOutput (envelope2, v), v, 1);
        setRouteAmountOnVoice (r.stageInput, envelope2, 0, 1.0f, v);
        connectRoute (r.cutoff, r.stageOutput, 0, engine->getOutput (r.stageOutput, v), v, 1);
        setRouteAmountOnVoice (r.cutoff, r.stageOutput, 0, (float) envAmountScale, v);
    }

    const OutputPort* keyTrackingOutput = engine->getOutput (keyTracking, v);
    for (Destination d : { vcf1Cutoff, vcf2Cutoff })
    {
        connectRoute (d, keyTracking, 0, keyTrackingOutput, v, 2);
        // Full tracking, 48 semitones, until setFilter writes the scaled setting to the same
        // connection.
        setRouteAmountOnVoice (d, keyTracking, 0, (float) keyTrackScale, v);
    }

    // The three level stages into filter 1, and filter 1 to the amplifiers.
    for (Source s : { vco1LevelStage, vco3LevelStage, vco2LevelStage })
    {
        // The same connections that routing switches 0, 2 and 4 stand for, made with offset 0, so
        // setOscillatorIntoFilter can find and remove them later.
        connectRoute (vcf1Audio, s, 0, engine->getOutput (s, v), v, 0);
        setRouteAmountOnVoice (vcf1Audio, s, 0, (float) routeAmount, v);
    }
    // Switches 0, 2 and 4 are oscillators 1, 2 and 3 into filter 1. Without these flags a later
    // "on" would connect them twice, and an "off" would be ignored.
    routingStates[firstOscillatorRoute + 0] = 1;
    routingStates[firstOscillatorRoute + 2] = 1;
    routingStates[firstOscillatorRoute + 4] = 1;

    // Only filter 1 is wired out at the start; updateFilterOutputs connects filter 2 once
    // something feeds it.
    connectFilterToAmplifiers (0, v);
}

//==============================================================================
int EngineHost::connectRoute (Destination d, Source s, int keyOffset, const OutputPort* source, int v, int mode) noexcept
{
    // An unknown voice returns 0 before anything is recorded, which keeps the per-voice arrays
    // within range.
    if (! isVoice (v))
        return 0;

    // Recorded before connecting and whatever the connect returns, so a connection that is refused
    // still counts as a reader until disconnectRoute is called for it.
    noteOscillatorReader (d, s, keyOffset, v, true);
    const ModuleInput in = inputFor (d);
    const uint32_t key = keyFor (s, keyOffset);
    switch (in.by)
    {
        case Served::filter1:     return filterModules[0][v]->connect (in.port, source, key, (uint32_t) mode, 0);
        case Served::filter2:     return filterModules[1][v]->connect (in.port, source, key, (uint32_t) mode, 0);
        case Served::oscillator1: return oscillatorModules[0][v]->connect (in.port, source, key, (uint32_t) mode, 0);
        case Served::oscillator2: return oscillatorModules[1][v]->connect (in.port, source, key, (uint32_t) mode, 0);
        case Served::oscillator3: return oscillatorModules[2][v]->connect (in.port, source, key, (uint32_t) mode, 0);
        case Served::engine:      break;
    }
    // A null source stops here for engine destinations, while the module cases above pass it on to
    // the module.
    return source != nullptr ? engine->connect (d, s, keyOffset, source, v, mode) : 0;
}

// Removes the connection only. The use of the source's output stays held until the caller also
// calls releaseRouteSource.
void EngineHost::disconnectRoute (Destination d, Source s, int keyOffset, int v) noexcept
{
    if (! isVoice (v))
        return;

    noteOscillatorReader (d, s, keyOffset, v, false);
    const ModuleInput in = inputFor (d);
    const uint32_t key = keyFor (s, keyOffset);
    switch (in.by)
    {
        case Served::filter1:     filterModules[0][v]->removeConnection (in.port, key); return;
        case Served::filter2:     filterModules[1][v]->removeConnection (in.port, key); return;
        case Served::oscillator1: oscillatorModules[0][v]->removeConnection (in.port, key); return;
        case Served::oscillator2: oscillatorModules[1][v]->removeConnection (in.port, key); return;
        case Served::oscillator3: oscillatorModules[2][v]->removeConnection (in.port, key); return;
        case Served::engine:      break;
    }
    engine->disconnect (d, s, keyOffset, v);
}

// Addresses an existing connection by source, offset and destination. A non-finite amount is
// dropped, so the connection keeps the amount it had.
void EngineHost::setRouteAmountOnVoice (Destination d, Source s, int keyOffset, float amount, int v) noexcept
{
    if (! isVoice (v) || ! std::isfinite (amount))
        return;

    const ModuleInput in = inputFor (d);
    const uint32_t key = keyFor (s, keyOffset);
    // Tested before the serving module, since sync and reset inputs name a module and still send
    // their amount to the engine. Every engine row has this set too, so the engine case in the
    // switch below is there only for completeness.
    if (in.amountOnEngine)
    {
        engine->setAmount (d, s, keyOffset, amount, 0, v);
        return;
    }

    switch (in.by)
    {
        case Served::filter1:     filterModules[0][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::filter2:     filterModules[1][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::oscillator1: oscillatorModules[0][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::oscillator2: oscillatorModules[1][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::oscillator3: oscillatorModules[2][v]->setConnectionAmount (key, in.port, amount); break;
        case Served::engine:      break;
    }
}

// Every call takes one use of the output, to be given back by one releaseRouteSource for the same
// source and voice. For an unknown voice nothing is taken and the result is null.
const OutputPort* EngineHost::getRouteSource (Source s, int v) noexcept
{
    if (! isVoice (v))
        return nullptr;
    restingKnown = false; // an output in use wakes a module
    // Relies on the three oscillator ids being consecutive: the distance from oscillator1 is the
    // slot, so oscillator3 gives 2.
    if (s >= oscillator1 && s <= oscillator3)
        return oscillatorModules[idIndex (s) - idIndex (oscillator1)][v]->acquireOutput (OscillatorModule::outputSignal);
    // Sync is a second output of the same module with its own use, apart from the signal output.
    // Only the first two oscillators offer it here.
    if (s == oscillator1Sync || s == oscillator2Sync)
        return oscillatorModules[idIndex (s) - idIndex (oscillator1Sync)][v]->acquireOutput (OscillatorModule::outputSync);
    if (s == filter1 || s == filter2)
        return filterModules[idIndex (s) - idIndex (filter1)][v]->acquireOutput();
    return engine->getOutput (s, v);
}

// The branches must match getRouteSource one for one; otherwise a use taken on one side would be
// given back on the other.
void EngineHost::releaseRouteSource (Source s, int v) noexcept
{
    if (! isVoice (v))
        return;
    restingKnown = false;
    if (s >= oscillator1 && s <= oscillator3)
        oscillatorModules[idIndex (s) - idIndex (oscillator1)][v]->releaseOutput (OscillatorModule::outputSignal);
    else if (s == oscillator1Sync || s == oscillator2Sync)
        oscillatorModules[idIndex (s) - idIndex (oscillator1Sync)][v]->releaseOutput (OscillatorModule::outputSync);
    else if (s == filter1 || s == filter2)
        filterModules[idIndex (s) - idIndex (filter1)][v]->releaseOutput();
    else
        engine->releaseOutput (s, v);
}

// Keeps the voice's bit mask in step with its reader lists. The mask is rebuilt whole on every
// connect and disconnect, even when the source is no oscillator.
void EngineHost::noteOscillatorReader (Destination d, Source s, int keyOffset, int v, bool connected) noexcept
{
    updateOscillatorReaders (d, s, keyOffset, v, connected);
    uint32_t bits = 0;
    // Oscillators 1, 2 and 3 take the bits 4, 8 and 16; the two lowest bits stay clear.
    for (int n = 0; n < 3; ++n)
        bits |= isOscillatorRead (n, v) ? 4u << n : 0u;
    oscillatorReadBits[v] = bits;
    switchesKnown = false;
}

// Lists, per oscillator and voice, the inputs that can read the oscillator's signal even while the
// voice is silent. A matrix route from oscillator 1 to a filter cutoff is listed; the default
// routes into the level stages are not.
void EngineHost::updateOscillatorReaders (Destination d, Source s, int keyOffset, int v, bool connected) noexcept
{
    using namespace hostids;
    // Sync outputs have ids of their own outside this range, so a sync route is not listed either.
    if (idIndex (s) < idIndex (oscillator1) || idIndex (s) > idIndex (oscillator3))
        return;
    // The level stages, the FM stage, the envelope-amount stages and the amplifiers are
    // switched off with the voice: while it is silent they read nothing.
    const bool gated = (idIndex (d) >= idIndex (vco1LevelAudio) && idIndex (d) <= idIndex (rightNoise))
                       || d == vcf1EnvelopeAudio || d == vcf2EnvelopeAudio;
    if (gated)
        return;

    OscillatorReaders& readers = oscillatorReaders[idIndex (s) - idIndex (oscillator1)][v];
    // Packs destination and key into one number: destination 9 with key 5 gives 9 * 4096 + 5 =
    // 36869. Only the low 12 bits of the key count, so keys must stay below 4096 to remain
    // distinct.
    const int32_t route = (int32_t) idIndex (d) * 4096 + (int32_t) (keyFor (s, keyOffset) & 4095u);
    // After the search, at equals count when the route is not in the list.
    int at = 0;
    while (at < readers.count && readers.routes[at] != route)
        ++at;
    if (connected)
    {
        // A repeated connect leaves one entry, so a single disconnect is enough to remove it.
        if (at < readers.count)
            return;
        // A full list can't name the new reader, so the flag records that the list is incomplete.
        // Later removals leave the flag set, because the reader that found no room may still be
        // connected.
        if (readers.count == OscillatorReaders::capacity)
            readers.overflowed = true;
        else
            readers.routes[readers.count++] = route;
    }
    else if (at < readers.count)
    {
        // The last entry fills the gap, so nothing else moves and the order is not kept. With
        // three entries, removing the first puts the third in its place and leaves two.
        readers.routes[at] = readers.routes[--readers.count];
    }
}

//==============================================================================
float EngineHost::scaleRouteAmount (Destination d, float amount) noexcept
{
    // Turns a matrix amount into the unit of its destination: 0.25 becomes 24 at a cutoff, 12 at a
    // pitch and 0.125 at a width. Other destinations, oscillator 1's FM input among them, take it
    // as it is.
    switch (d)
    {
        case vcf1Cutoff: case vcf2Cutoff: case noiseLowPass: case noiseHighPass:
            return (float) ((double) amount * 96.0); // cutoffs, semitones
        case vco1Pitch: case vco2Pitch: case vco3Pitch: case lfo1Rate: case lfo2Rate:
            return (float) ((double) amount * 48.0); // pitches, LFO rates
        case vco1Width: case vco2Width:
            return (float) ((double) amount * 0.5);  // widths
        default:
            return amount;
    }
}

// The mode depends on the source alone, so one source connects in the same mode to every matrix
// destination.
int EngineHost::routeModeForSource (Source s) noexcept
{
    switch (s)
    {
        case envelope1: case envelope2: case envelope3:
        case velocity: case pressure: case modWheel: case expression: case accent:
            return 1;
        case oscillator1: case keyPitch: case pitchBend: case noise: case lfo1: case lfo2: case keyTracking:
            return 2;
        default:
            return 0;
    }
}

// Switches a matrix route on or off on all voices. The amount counts only when the route goes from
// off to on; for a route that stays on, setRouteAmount is the way to change it.
void EngineHost::updateRoute (matrixids::Source matrixSource, matrixids::Destination matrixDestination, float amount, int enabled) noexcept
{
    if (! isMatrixConnection (matrixSource, matrixDestination))
        return;

    const int ms = idIndex (matrixSource), md = idIndex (matrixDestination);
    const Destination d = routeDestinationTable[md];
    const Source s = routeSourceTable[ms];
    if (d == noDestination || s == noSource)
        return;

    // A non-finite amount becomes 0 here instead of being ignored, because setRouteAmountOnVoice
    // would drop it and leave the new connection without an amount from this call.
    const float a = scaleRouteAmount (d, std::isfinite (amount) ? amount : 0.0f);
    const int mode = routeModeForSource (s);
    // Any non-zero value counts as on and is stored as 1, so a change from 1 to 5 is no change.
    const uint32_t wanted = enabled != 0 ? 1u : 0u;
    if (wanted == routeState[ms][md])
        return;

    if (routeState[ms][md] != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            // The reader goes first, then the use of the output it was reading.
            disconnectRoute (d, s, routeKeyOffset, v);
            releaseRouteSource (s, v);
        }
    }

    if (wanted != 0)
    {
        for (int v = 0; v < numVoices; ++v)
        {
            // Each voice takes its own use of the source here, which the disconnecting loop above
            // gives back when the route is switched off.
            connectRoute (d, s, routeKeyOffset, getRouteSource (s, v), v, mode);
            setRouteAmountOnVoice (d, s, routeKeyOffset, a, v);
        }
    }

    routeState[ms][md] = wanted;
}

// Does not look at whether the route is on: the amount is passed to every voice either way. A
// non-finite amount changes nothing, unlike in updateRoute, where it becomes 0.
void EngineHost::setRouteAmount (matrixids::Source matrixSource, matrixids::Destination matrixDestination, float amount) noexcept
{
    if (! isMatrixConnection (matrixSource, matrixDestination) || ! std::isfinite (amount))
        return;

    const Destination d = routeDestinationTable[idIndex (matrixDestination)];
    const Source s = routeSourceTable[idIndex (matrixSource)];
    if (d == noDestination || s == noSource)
        return;

    const float a = scaleRouteAmount (d, amount);
    for (int v = 0; v < numVoices; ++v)
        setRouteAmountOnVoice (d, s, routeKeyOffset, a, v);
}

//==============================================================================
const OscillatorModule& EngineHost::getOscillatorModule (int slot, int voice) const noexcept
{
    // Out-of-range arguments fall back to the first slot and the first voice, so there is always a
    // module to refer to once buildVoiceModules has run. Slot 5 of voice 99 gives slot 0 of voice
    // 0.
    const int n = slot < 0 || slot > 2 ? 0 : slot;
    return *oscillatorModules[n][isVoice (voice) ? voice : 0];
}

const FilterModule& EngineHost::getFilterModule (int filter, int voice) const noexcept
{
    // Any filter number other than 0 means the second filter.
    return *filterModules[filter == 0 ? 0 : 1][isVoice (voice) ? voice : 0];
}

int EngineHost::getRoutingState (int index) const noexcept
{
    // An unknown index reads as 0, the same as a route that is off.
    return index >= 0 && index < numRoutingStates ? (int) routingStates[index] : 0;
}

// Reports only what updateRoute has switched on. A default route between the same two ends, such
// as key pitch into oscillator 1's pitch, does not show here.
int EngineHost::isRouteConnected (matrixids::Source matrixSource, matrixids::Destination matrixDestination) const noexcept
{
    if (! isMatrixConnection (matrixSource, matrixDestination))
        return 0;
    return (int) routeState[idIndex (matrixSource)][idIndex (matrixDestination)];
}
