/*
 * Turns a parameter index into calls on the engine host and the effects chain. A change takes two
 * steps: store() keeps the plain value, then dispatch() picks a handler by the binding's send, and
 * the handler reads the stored values it needs and passes them on. The store has to come first,
 * since dispatch() is given no value. The slot tables tell the handlers which values belong to
 * which unit, and a compile-time check compares them with the parameter rows. Enable flags are
 * applied while sending, so a muted value stays stored.
 */
#pragma once

#include "core/ModRoutingPush.h"
#include "core/NameTables.h"
#include "core/ParameterBindings.h"
#include "core/ParameterIDs.h"
#include "core/ParameterValueMaps.h"
#include "core/ParameterValueSlots.h"
#include "engine/ports/SoundLimits.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace paramdispatch
{
// Where the plain values of the named parameters sit for each group, by unit: each slot is
// taken from its parameter's row.
namespace groupslots
{
    using namespace ParamIDs;
    using parameters::slotOf;

    // Indexed by the binding's unit, 0..2. The initialisers are positional, and the check below
    // compares send, unit and flag but not the role of a slot, so the order within a row rests on
    // this list.
    struct EnvelopeSlots { int attack, decay, sustain, release; };
    constexpr EnvelopeSlots envelopeSlots[3] {
        { slotOf (eg1Attack), slotOf (eg1Decay), slotOf (eg1Sustain), slotOf (eg1Release) },
        { slotOf (eg2Attack), slotOf (eg2Decay), slotOf (eg2Sustain), slotOf (eg2Release) },
        { slotOf (eg3Attack), slotOf (eg3Decay), slotOf (eg3Sustain), slotOf (eg3Release) },
    };

    struct OscillatorSlots { int range, gain, tune, width, wave, gainFlag; };   // width -1: fixed
    // The third row takes its wave from vco3Shape and has no width slot; sendOscillator3 sends a
    // constant width instead.
    constexpr OscillatorSlots oscillatorSlots[3] {
        { slotOf (vco1Range), slotOf (vco1Gain), slotOf (vco1Tune), slotOf (vco1Width), slotOf (vco1Wave), vco1GainFlag },
        { slotOf (vco2Range), slotOf (vco2Gain), slotOf (vco2Tune), slotOf (vco2Width), slotOf (vco2Wave), vco2GainFlag },
        { slotOf (vco3Range), slotOf (vco3Gain), slotOf (vco3Tune), -1, slotOf (vco3Shape), vco3GainFlag },
    };
    // The position is the switch number that the row carries as its unit and that sendRouting
    // passes on, 0..5.
    constexpr int routingSwitchSlots[6] { slotOf (vco1ToF1), slotOf (vco1ToF2), slotOf (vco2ToF1),
                                          slotOf (vco2ToF2), slotOf (vco3ToF1), slotOf (vco3ToF2) };
    // Mode and amount share one handler, so a change of either sends both.
    constexpr int fmModeSlot = slotOf (vco1Fm), fmAmountSlot = slotOf (vco1FmAmount);
    // These two go out in one call for oscillator index 1, while the key-off and oscillator 3
    // trigger slots below have handlers of their own.
    constexpr int vco2TriggerSlot = slotOf (vco2Trig), vco2SyncSlot = slotOf (vco2Sync);
    constexpr int vco2KeyOffSlot = slotOf (vco2KeyOff), vco3TriggerSlot = slotOf (vco3Trig);

    // The last two fields are indices of enable flags, not slots: they mute key tracking and
    // envelope amount.
    struct FilterSlots { int type, cutoff, resonance, keyTracking, envAmount, pan, keyTrackingFlag, envAmountFlag; };
    constexpr FilterSlots filterSlots[2] {
        { slotOf (vcf1Type), slotOf (vcf1Freq), slotOf (vcf1Res), slotOf (vcf1KeyTrack), slotOf (vcf1EnvAmount),
          slotOf (vcf1Pan), vcf1KeyTrackFlag, vcf1EnvAmountFlag },
        { slotOf (vcf2Type), slotOf (vcf2Freq), slotOf (vcf2Res), slotOf (vcf2KeyTrack), slotOf (vcf2EnvAmount),
          slotOf (vcf2Pan), vcf2KeyTrackFlag, vcf2EnvAmountFlag },
    };
    // Its row belongs to filter unit 0, so a change of the mode runs sendFilter for that unit,
    // which ends by sending the mode.
    constexpr int vcf1ToF2ModeSlot = slotOf (vcf1ToF2Mode);

    // High-pass comes before low-pass here, whereas setNoise takes low-pass first; sendNoise
    // reorders them by field name.
    struct NoiseSlots { int type, hpf, hpfResonance, lpf, lpfResonance, level, pan; };
    constexpr NoiseSlots noiseSlots { slotOf (noiseType), slotOf (noiseHpf), slotOf (noiseHpfRes), slotOf (noiseLpf),
                                      slotOf (noiseLpfRes), slotOf (noiseLevel), slotOf (noisePan) };

    // One struct serves two handlers: lastStep and steps go through sendArpSteps, the other fields
    // through sendArpeggiator.
    struct ArpSlots { int rate, on, keyHold, holdMode, range, sync, mode, lastStep, steps[5]; };
    constexpr ArpSlots arpSlots { slotOf (arpRate), slotOf (arpOn), slotOf (arpKeyHold), slotOf (arpHoldMode),
                                  slotOf (arpRange), slotOf (arpSync), slotOf (arpMode), slotOf (arpLastStep),
                                  { slotOf (arpStep1), slotOf (arpStep2), slotOf (arpStep3), slotOf (arpStep4), slotOf (arpStep5) } };

    struct LfoSlots { int wave, rate, delay, depth, sync, trigger, mono, depthFlag; };   // mono -1: always 0
    constexpr LfoSlots lfoSlots[2] {
        { slotOf (lfo1Wave), slotOf (lfo1Rate), slotOf (lfo1Delay), slotOf (lfo1Depth), slotOf (lfo1Sync),
          slotOf (lfo1Trig), -1, lfo1DepthFlag },
        { slotOf (lfo2Wave), slotOf (lfo2Rate), slotOf (lfo2Delay), slotOf (lfo2Depth), slotOf (lfo2Sync),
          slotOf (lfo2Trig), slotOf (lfo2Mono), lfo2DepthFlag },
    };

    // The three glide slots go out in one call, so changing one of them sends the other two again
    // from their stored values.
    constexpr int glideTypeSlot = slotOf (glideType), glideTimeSlot = slotOf (glideTime), glideCurveSlot = slotOf (glideCurve);
    constexpr int playingModeSlot = slotOf (playingMode), unisonSlot = slotOf (unison), voiceDetuneSlot = slotOf (voiceDetune);
    // The sync switches of the arpeggiator, LFO unit 0 and LFO unit 1, in that order. It copies
    // the slots from the tables above, so it has to stand after them.
    constexpr int tempoSyncSlots[3] { arpSlots.sync, lfoSlots[0].sync, lfoSlots[1].sync };
}

// The groups' slots by name here, without the parameter IDs the definitions above name.
using groupslots::EnvelopeSlots, groupslots::envelopeSlots, groupslots::OscillatorSlots, groupslots::oscillatorSlots;
using groupslots::routingSwitchSlots, groupslots::fmModeSlot, groupslots::fmAmountSlot, groupslots::vco2TriggerSlot;
using groupslots::vco2SyncSlot, groupslots::vco2KeyOffSlot, groupslots::vco3TriggerSlot;
using groupslots::FilterSlots, groupslots::filterSlots, groupslots::vcf1ToF2ModeSlot, groupslots::NoiseSlots, groupslots::noiseSlots;
using groupslots::ArpSlots, groupslots::arpSlots, groupslots::LfoSlots, groupslots::lfoSlots;
using groupslots::glideTypeSlot, groupslots::glideTimeSlot, groupslots::glideCurveSlot;
using groupslots::playingModeSlot, groupslots::unisonSlot, groupslots::voiceDetuneSlot, groupslots::tempoSyncSlots;

// The number after the six switches of routingSwitchSlots. It has no parameter row of its own;
// sendFilter2Mode sets it from the filter mode.
constexpr int serialFilterSwitch = 6;

namespace groupchecks
{
    /** The slot's row sends `send` to `unit` (and, with a flag, is muted by it). */
    constexpr bool sends (int slot, Send send, int unit = 0, int flag = noFlag) noexcept
    {
        // A slot without a named row gives -1 and fails the check before the row array is indexed.
        // With noFlag the row's own mute flag is not compared, so a muted row still passes when
        // the caller names no flag.
        const int row = parameterIndexOfSlot (slot);
        if (row < 0)
            return false;
        const auto& r = parameters::namedRows[(size_t) row];
        return r.send == send && r.unit == unit && (flag == noFlag || r.muteFlag == flag);
    }

    // Compares the slot tables with the rows at compile time. It guards the link between the two
    // directions: a row chooses the handler, and that handler reads the slots listed here. If they
    // disagreed, changing a parameter would send a group that does not contain it.
    constexpr bool groupsAgreeWithRows() noexcept
    {
        for (int u = 0; u < 3; ++u)
        {
            const auto& e = envelopeSlots[u];
            const auto& o = oscillatorSlots[u];
            if (! (sends (e.attack, Send::envelope, u) && sends (e.decay, Send::envelope, u)
                   && sends (e.sustain, Send::envelope, u) && sends (e.release, Send::envelope, u)))
                return false;
            if (! sends (o.gain, Send::oscillatorGain, u, o.gainFlag) || ! sends (o.tune, Send::tune, u))
                return false;
            // Oscillator unit 2 is left out, because its range and wave have a handler of their
            // own and its width is no parameter. Its gain and tune are covered by the test above.
            if (u < 2 && ! (sends (o.range, Send::range, u) && sends (o.width, Send::width, u) && sends (o.wave, Send::wave, u)))
                return false;
        }
        // Both rows must carry unit 0, the default of sends(), although the table index is 2;
        // sendOscillator3 ignores the unit and uses index 2 directly.
        if (! (sends (oscillatorSlots[2].range, Send::oscillator3) && sends (oscillatorSlots[2].wave, Send::oscillator3)))
            return false;

        for (int u = 0; u < 6; ++u)
            if (! sends (routingSwitchSlots[u], Send::routing, u))
                return false;

        for (int u = 0; u < 2; ++u)
        {
            const auto& f = filterSlots[u];
            const auto& l = lfoSlots[u];
            if (! (sends (f.type, Send::filter, u) && sends (f.cutoff, Send::filter, u) && sends (f.resonance, Send::filter, u)
                   && sends (f.keyTracking, Send::filter, u, f.keyTrackingFlag) && sends (f.envAmount, Send::filter, u, f.envAmountFlag)
                   && sends (f.pan, Send::filter, u)))
                return false;
            // A mono slot of -1 is accepted, because sendLfo then passes 0 without reading a slot.
            // A slot of 0 or more must belong to this LFO.
            if (! (sends (l.wave, Send::lfo, u) && sends (l.rate, Send::lfo, u) && sends (l.delay, Send::lfo, u)
                   && sends (l.depth, Send::lfo, u, l.depthFlag) && sends (l.sync, Send::lfo, u) && sends (l.trigger, Send::lfo, u)
                   && (l.mono < 0 || sends (l.mono, Send::lfo, u))))
                return false;
        }

        const auto& n = noiseSlots;
        const auto& a = arpSlots;
        return sends (fmModeSlot, Send::fm) && sends (fmAmountSlot, Send::fm, 0, fmAmountFlag)
            && sends (vco2TriggerSlot, Send::oscillator2Sync) && sends (vco2SyncSlot, Send::oscillator2Sync)
            && sends (vco2KeyOffSlot, Send::keyTracking) && sends (vco3TriggerSlot, Send::oscillator3Sync)
            && sends (vcf1ToF2ModeSlot, Send::filter, 0)
            && sends (n.type, Send::noise) && sends (n.hpf, Send::noise) && sends (n.hpfResonance, Send::noise, 0, noiseHpfResFlag)
            && sends (n.lpf, Send::noise) && sends (n.lpfResonance, Send::noise, 0, noiseLpfResFlag)
            && sends (n.level, Send::noise, 0, noiseLevelFlag) && sends (n.pan, Send::noise)
            && sends (a.rate, Send::arpeggiator) && sends (a.on, Send::arpeggiator) && sends (a.keyHold, Send::arpeggiator)
            && sends (a.holdMode, Send::arpeggiator) && sends (a.range, Send::arpeggiator) && sends (a.sync, Send::arpeggiator)
            && sends (a.mode, Send::arpeggiator) && sends (a.lastStep, Send::arpSteps)
            && sends (a.steps[0], Send::arpSteps) && sends (a.steps[1], Send::arpSteps) && sends (a.steps[2], Send::arpSteps)
            && sends (a.steps[3], Send::arpSteps) && sends (a.steps[4], Send::arpSteps)
            && sends (glideTypeSlot, Send::glide) && sends (glideTimeSlot, Send::glide) && sends (glideCurveSlot, Send::glide)
            && sends (playingModeSlot, Send::voices) && sends (unisonSlot, Send::voices) && sends (voiceDetuneSlot, Send::voices);
    }
}

// This stops the build rather than the program, so editing a slot table or a row's send or unit
// means keeping the two in step.
static_assert (groupchecks::groupsAgreeWithRows(), "a dispatch group reads a slot whose row sends elsewhere");

/** Parameter changes into the engine host, its engine and the output stage's chain.

    store() runs on any thread: it keeps a finite plain value (named parameters in the
    processor's paramValues, amounts here). dispatch() runs on the audio thread (or while
    no audio runs): it looks the parameter's handler up by index and sends its group from
    the stored values. Neither allocates, locks or reads a string.

    Host needs the engine host's setters and setRouteAmount, and getEngine() with the
    engine's envelope, noise, arpeggiator, LFO and glide forwarders; Effects needs
    setPlateAmount. Tests drive it with recording fakes.
*/
template <typename Host, typename Effects>
class ParameterDispatcher
{
public:
    // Calling bindings() here builds the shared tables on the constructing thread if nothing has
    // used them yet, which keeps that allocation out of dispatch(). The referenced objects are not
    // copied and must outlive the dispatcher.
    ParameterDispatcher (Host& hostToUse, Effects& effectsToUse, ParameterValueSlots& valueSlots,
                         const EnableFlags& enableFlags, std::atomic<int>& vcf2Follow) noexcept
        : host (hostToUse), effects (effectsToUse), values (valueSlots), enabled (enableFlags),
          vcf2FollowState (vcf2Follow), table (bindings())
    {
        // The check stands in the constructor body because the class is complete there; in the
        // class body its own constexpr functions could not be evaluated yet.
        static_assert (everySendHasAHandler(), "a send without its handler");

        // Gives the atomics a defined value, so an amount that was not stored yet reads as 0.
        for (auto& amount : amountValues)
            amount.store (0.0f);
    }

    /** Keeps a parameter's new plain value; false (nothing stored) for a non-finite value
        or an index outside the table. */
    bool store (int parameterIndex, float plainValue) noexcept
    {
        // The finite test comes first so that a NaN or infinity cannot replace the last good value
        // that the handlers will read later.
        if (! std::isfinite (plainValue) || parameterIndex < 0 || parameterIndex >= (int) table.size())
            return false;

        const auto& binding = table[(size_t) parameterIndex];
        // The send decides where the value lives: amounts have slot -1 and use their unit as
        // index, named parameters use their slot. A binding with neither stores nothing and
        // returns false.
        if (binding.send == Send::amount)
            amountValues[(size_t) binding.unit].store (plainValue);
        else if (ParameterValueSlots::isValid (binding.slot))
            values[binding.slot].exchange (plainValue);
        else
            return false;

        return true;
    }

    /** Sends one parameter (its whole group) from the stored values. */
    void dispatch (int parameterIndex) noexcept
    {
        // Also catches the -1 that dispatchSlot() passes on for a slot without a named row.
        if (parameterIndex < 0 || parameterIndex >= (int) table.size())
            return;

        // The numeric value of the send is the index into handlers, so the list there must follow
        // the enum's order. The binding goes along because several handlers serve more than one
        // unit.
        const auto& binding = table[(size_t) parameterIndex];
        (this->*handlers[(size_t) binding.send]) (binding);
    }

    /** The same, by a named parameter's paramValues slot. */
    void dispatchSlot (int slot) noexcept { dispatch (parameterIndexOfSlot (slot)); }

    /** Every parameter, in the table's order (after a new sample rate). */
    void dispatchAll() noexcept
    {
        // A group is sent again for each of its members, so the four envelope parameters of one
        // unit send that envelope four times.
        for (int i = 0; i < (int) table.size(); ++i)
            dispatch (i);
    }

    /** The stored plain value of amount 0..166 (0 outside). */
    float getAmountValue (int amountIndex) const noexcept
    {
        return amountIndex >= 0 && amountIndex < (int) amountValues.size() ? amountValues[(size_t) amountIndex].load() : 0.0f;
    }

private:
    using Handler = void (ParameterDispatcher::*) (const Binding&);

    // Handlers read their group one slot at a time, not as a snapshot, so a store() on another
    // thread can fall between two reads.
    float slot (int index) const noexcept { return values.get (index); }
    // The relaxed load sets no order between the flag and the slot values; a handler uses whatever
    // each holds when it is read.
    bool isOn (int flag) const noexcept { return enabled[(size_t) flag].load (std::memory_order_relaxed); }

    //==============================================================================
    void sendNothing (const Binding&) noexcept {}

    void sendEnvelope (const Binding& b) noexcept
    {
        // The division is done in double and rounded to float afterwards. A stored attack of 120
        // is sent as 100, a decay or release of 162 also as 100; sustain goes through unscaled.
        const auto& e = envelopeSlots[b.unit];
        const auto attack = (float) (slot (e.attack) / 1.2);
        const auto decay = (float) (slot (e.decay) / 1.62);
        const auto release = (float) (slot (e.release) / 1.62);
        const auto sustain = slot (e.sustain);

        // Each voice is set separately, and they all receive the same values.
        for (int voice = 0; voice < soundlimits::kVoices; ++voice)
            host.getEngine().setEnvelope (b.unit, voice, attack, decay, sustain, release, 0);
    }

    // The stored choice counts from 0 and the host's from 1: 2.0 is sent as 3.
    void sendRange (const Binding& b) noexcept          { host.setRange (b.unit, (int) (slot (b.slot) + 1.0f)); }
    // Turns semitones into a frequency ratio: 12 gives about 2, -12 about 0.5 and 0 exactly 1.
    void sendTune (const Binding& b) noexcept           { host.setTune (b.unit, std::pow (semitoneFactor, (double) slot (b.slot))); }
    void sendWidth (const Binding& b) noexcept          { host.setOscillatorWidth (b.unit, slot (b.slot)); }
    void sendWave (const Binding& b) noexcept           { host.setWave (b.unit, slot (b.slot)); }
    void sendRouting (const Binding& b) noexcept        { host.setRouting (b.unit, (int) slot (b.slot)); }
    void sendKeyTracking (const Binding& b) noexcept    { host.setKeyTracking ((int) slot (b.slot)); }
    // Divides by 100 in double, so a stored 50 is sent as 0.5.
    void sendMasterTune (const Binding& b) noexcept     { host.setMasterTune ((double) slot (b.slot) / 100.0); }
    void sendPitchBendRange (const Binding& b) noexcept { host.setPitchBendRange (slot (b.slot)); }

    void sendOscillatorGain (const Binding& b) noexcept
    {
        // The muted level is also the threshold for running the oscillator. A cleared flag
        // substitutes that level, so the comparison below gives 0, and a stored gain at or below
        // it switches the oscillator off in the same way.
        const auto& o = oscillatorSlots[b.unit];
        const float level = isOn (o.gainFlag) ? slot (o.gain) : mutedOscillatorLevelDb;
        host.setLevel (b.unit, level);
        host.setOscillatorEnabled (b.unit, level > mutedOscillatorLevelDb ? 1 : 0);
    }

    void sendFm (const Binding&) noexcept
    {
        // A cleared flag replaces the curve's result with 0 but leaves the mode as stored, so
        // muting does not change the selected mode.
        const float amount = isOn (fmAmountFlag) ? twoSegmentCurve (slot (fmAmountSlot)) : 0.0f;
        host.setFmAmount ((int) slot (fmModeSlot), amount);
    }

    void sendOscillator2Sync (const Binding&) noexcept
    {
        // The host counts oscillators from 0, so 1 is the second. Sync and trigger share one call,
        // and a change of either sends both.
        host.setOscillatorSync (1, (int) slot (vco2SyncSlot), (int) slot (vco2TriggerSlot));
    }

    void sendOscillator3Sync (const Binding&) noexcept
    {
        // The third oscillator has a trigger slot but no sync slot, so its sync argument is a
        // constant 0.
        host.setOscillatorSync (2, 0, (int) slot (vco3TriggerSlot));
    }

    void sendOscillator3 (const Binding&) noexcept
    {
        // Uses index 2 throughout instead of the binding's unit, which is 0 for these rows. Range
        // and wave pass through their own mappings rather than the ones in sendRange and sendWave,
        // and the width is the constant 0.5.
        const auto& o = oscillatorSlots[2];
        host.setOscillatorWidth (2, 0.5);
        host.setRange (2, oscillator3RangeChoice (slot (o.range)));
        host.setWave (2, oscillator3Wave (slot (o.wave)));
    }

    void sendFilter (const Binding& b) noexcept
    {
        // Any change in the group sends the whole filter. b.slot tells which parameter caused the
        // call, and the two mute tests depend on it: when the cutoff changes, key tracking and
        // envelope amount go out as stored, whatever their flags say.
        const auto& f = filterSlots[b.unit];

        // A muted key tracking or envelope amount is sent as 0 only by its own change.
        const float keyTracking = (b.slot == f.keyTracking && ! isOn (f.keyTrackingFlag)) ? 0.0f : slot (f.keyTracking);
        const float envAmount = (b.slot == f.envAmount && ! isOn (f.envAmountFlag)) ? 0.0f : slot (f.envAmount);

        host.setFilter (b.unit, (int) slot (f.type), slot (f.cutoff), slot (f.resonance), keyTracking, envAmount, slot (f.pan));

        // The mode belongs to unit 0, so it is sent after each change of that filter, a cutoff
        // move included. sendFilter2Mode therefore has to cope with being called repeatedly in the
        // same mode.
        if (b.unit == 0)
            sendFilter2Mode();
    }

    // VCF1 toF2 Mode: 0 apart, 1 filter 2 follows filter 1's cutoff, 2 filter 1 into filter 2.
    void sendFilter2Mode() noexcept
    {
        // Exact comparison works because 1 and 2 are exact as floats. Any other value, such as
        // 1.5, is treated as apart.
        const float mode = slot (vcf1ToF2ModeSlot);

        if (mode == 2.0f)
        {
            // Clearing the follow state here matters for later: a change from mode 2 to mode 1
            // then finds 0 and starts following afresh.
            host.setRouting (serialFilterSwitch, 1);
            vcf2FollowState.store (0);
            host.setFilterFollow (0);
        }
        else if (mode == 1.0f)
        {
            // The follow base is taken once, when following starts.
            if (vcf2FollowState.load() == 0)
            {
                // The state remembers that following has begun, so the next cutoff change in mode
                // 1 skips setFilterFollow and leaves the base alone.
                vcf2FollowState.store (1);
                host.setFilterFollow (1);
            }
            host.setRouting (serialFilterSwitch, 0);
        }
        else
        {
            // Resets the state as mode 2 does, but opens the serial switch. It runs again on each
            // filter 0 change while apart and sends the same values.
            vcf2FollowState.store (0);
            host.setFilterFollow (0);
            host.setRouting (serialFilterSwitch, 0);
        }
    }

    void sendNoise (const Binding&) noexcept
    {
        // Three values have a mute of their own, each with its own substitute: the two resonances
        // fall back to mutedNoiseResonance and the level to mutedNoiseLevelDb. Unlike in
        // sendFilter, the flags count whichever parameter changed.
        const auto& n = noiseSlots;
        const float hpfResonance = isOn (noiseHpfResFlag) ? slot (n.hpfResonance) : mutedNoiseResonance;
        const float lpfResonance = isOn (noiseLpfResFlag) ? slot (n.lpfResonance) : mutedNoiseResonance;
        const float level = isOn (noiseLevelFlag) ? slot (n.level) : mutedNoiseLevelDb;

        host.getEngine().setNoise ((int) slot (n.type), slot (n.lpf), lpfResonance, slot (n.hpf), hpfResonance,
                                   level, slot (n.pan));
    }

    void sendArpeggiator (const Binding&) noexcept
    {
        // The on switch and Key Hold share this group, so switching the arpeggiator on also sends
        // the stored Key Hold. With Key Hold at 1 and the arpeggiator off, 0 is sent; once it is
        // on, 1 follows without a change of Key Hold itself.
        const auto& a = arpSlots;
        auto& engine = host.getEngine();
        const float rate = slot (a.rate);
        // The same rate value serves two purposes: it is sent as it is and also picks one of the
        // 21 sync factors. Both go to the engine together with the sync switch.
        const float multiplier = names::arpSyncMultipliers[(size_t) arpSyncIndex (rate)];

        engine.setArpHoldMode ((int) slot (a.holdMode));
        engine.setArpeggiator ((int) slot (a.on), arpDirection (slot (a.mode)), (int) slot (a.range), rate,
                               (int) slot (a.sync), multiplier);

        // Key Hold latches keys while the arpeggiator runs; it is not the sustain pedal.
        engine.setArpKeyHold (slot (a.on) > 0.5f ? (int) slot (a.keyHold) : 0);
    }

    void sendArpSteps (const Binding&) noexcept
    {
        // The last step is stored counting from 1 and sent counting from 0: 5 becomes 4. The
        // subtraction comes before the conversion to int.
        const auto& a = arpSlots;
        host.getEngine().setArpSteps ((int) (slot (a.lastStep) - 1.0f), (int) slot (a.steps[0]), (int) slot (a.steps[1]),
                                      (int) slot (a.steps[2]), (int) slot (a.steps[3]), (int) slot (a.steps[4]));
    }

    void sendLfo (const Binding& b) noexcept
    {
        const auto& l = lfoSlots[b.unit];
        auto& engine = host.getEngine();

        // As in sendFilter, a cleared depth flag gives 0 when the depth itself caused the call; a
        // change of wave or rate sends the stored depth.
        const float depth = (b.slot == l.depth && ! isOn (l.depthFlag)) ? 0.0f : slot (l.depth);
        const float rate = slot (l.rate);
        // The index refers to the LFO list of 30 factors, whose order differs from the
        // arpeggiator's, so the two index functions are not interchangeable.
        const float multiplier = names::lfoSyncMultipliers[(size_t) lfoSyncIndex (rate)];
        const int mono = l.mono >= 0 ? (int) slot (l.mono) : 0;

        // The rate is doubled in double precision, so a stored 3 is sent as 6, while the sync
        // index above uses the undoubled value.
        engine.setLfo (b.unit, (int) slot (l.wave), 2.0 * (double) rate, slot (l.delay), (int) slot (l.sync),
                       multiplier, (int) slot (l.trigger), mono);
        engine.setLfoShape (b.unit, depth);
    }

    void sendGlide (const Binding&) noexcept
    {
        // The time is shaped by the curve first and scaled afterwards: a curve result of 0.5 gives
        // 1500.
        const double time = (double) twoSegmentCurve (slot (glideTimeSlot)) * 3000.0;
        host.getEngine().setGlide (time, (int) slot (glideTypeSlot), (int) slot (glideCurveSlot));
    }

    void sendVoices (const Binding&) noexcept
    {
        // The gain depends on playing mode and unison together, so a change of either has to
        // recompute it and send it with the voice count and mode.
        const float playingMode = slot (playingModeSlot);
        const float unison = slot (unisonSlot);
        host.setVoiceMode (voiceModeFor (playingMode), voiceCountFor (unison), slot (voiceDetuneSlot),
                           voiceGainFor (playingMode, unison));
    }

    void sendPlate (const Binding& b) noexcept
    {
        // A cleared flag feeds 0 into the mapping rather than skipping the call, so the chain
        // hears about the mute.
        effects.setPlateAmount (plateAmount (isOn (plateFlag) ? slot (b.slot) : 0.0f));
    }

    // Reads the amount by its unit, not by a slot, and lets engineAmount apply the pitch curve
    // when the binding is marked as curved.
    void sendAmount (const Binding& b) noexcept
    {
        // An amount whose ID named nothing in the lists has no pair and sends nothing.
        modrouting::setModRouteAmount (host, b.source, b.destination,
                                       engineAmount (getAmountValue (b.unit), b.curved));
    }

    // One handler per Send, in its order.
    static constexpr Handler handlers[(size_t) Send::numSends] {
        &ParameterDispatcher::sendNothing,
        &ParameterDispatcher::sendEnvelope,
        &ParameterDispatcher::sendRange,
        &ParameterDispatcher::sendOscillatorGain,
        &ParameterDispatcher::sendTune,
        &ParameterDispatcher::sendWidth,
        &ParameterDispatcher::sendWave,
        &ParameterDispatcher::sendRouting,
        &ParameterDispatcher::sendFm,
        &ParameterDispatcher::sendOscillator2Sync,
        &ParameterDispatcher::sendOscillator3Sync,
        &ParameterDispatcher::sendKeyTracking,
        &ParameterDispatcher::sendOscillator3,
        &ParameterDispatcher::sendFilter,
        &ParameterDispatcher::sendNoise,
        &ParameterDispatcher::sendArpeggiator,
        &ParameterDispatcher::sendArpSteps,
        &ParameterDispatcher::sendLfo,
        &ParameterDispatcher::sendGlide,
        &ParameterDispatcher::sendVoices,
        &ParameterDispatcher::sendMasterTune,
        &ParameterDispatcher::sendPitchBendRange,
        &ParameterDispatcher::sendPlate,
        &ParameterDispatcher::sendAmount,
    };

    // A list shorter than the sends would leave the last ones null.
    static constexpr bool everySendHasAHandler() noexcept
    {
        // Entries missing at the end of the array are value-initialised to null, which this finds
        // at compile time. It does not compare the order with the enum, so a new send needs its
        // handler at the matching position.
        for (const auto handler : handlers)
            if (handler == nullptr)
                return false;
        return true;
    }

    Host& host;
    Effects& effects;
    ParameterValueSlots& values;
    const EnableFlags& enabled;
    // Shared with the owner of the atomic, so the follow state outlasts a single dispatch and can
    // be changed from outside the dispatcher.
    std::atomic<int>& vcf2FollowState;
    // Refers to the function-local static in bindings(), so dispatchers share one table and its
    // size stays fixed.
    const std::vector<Binding>& table;
    // About 1.059463, the ratio of one semitone, computed once per dispatcher and raised to the
    // tuning in sendTune.
    const double semitoneFactor = std::pow (2.0, 1.0 / 12.0);
    // Indexed by the amount's unit, 0..166. The elements are atomic because store() may write on
    // one thread while sendAmount reads on another.
    std::array<std::atomic<float>, parameters::numAmounts> amountValues;
};
}
