#include "engine/SynthEngineImpl.h"

#include "engine/EngineIds.h"
#include "engine/ports/SilentWork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace
{
    using engineids::PortId;
    namespace in = engineids::in;
    namespace out = engineids::out;

    struct FanOut
    {
        PortId ports[3];
        int count;
        bool negateSecond;
    };

    // The fan-out ports, from in::allPitches on, reach several voice ports at once; a pan
    // takes opposite amounts on the two amplifiers.
    constexpr FanOut kFanOuts[] {
        { { in::vcoPitch (0), in::vcoPitch (1), in::vcoPitch (2) }, 3, false },           // all pitches
        { { in::vcoPitch (0), in::vcoPitch (1), engineids::noPort }, 2, false },               // pitches 1, 2
        { { in::amplifierLevel (0), in::amplifierLevel (1), engineids::noPort }, 2, false },   // whole output
        { { in::amplifierControl (0, 0), in::amplifierControl (1, 0), engineids::noPort }, 2, true }, // pan 0-2
        { { in::amplifierControl (0, 1), in::amplifierControl (1, 1), engineids::noPort }, 2, true },
        { { in::amplifierControl (0, 2), in::amplifierControl (1, 2), engineids::noPort }, 2, true },
    };
    static_assert (std::size (kFanOuts) == idIndex (in::lastEnginePort) - idIndex (in::allPitches) + 1);

    const FanOut* fanOutFor (int port) noexcept
    {
        return port >= idIndex (in::allPitches) && port <= idIndex (in::lastEnginePort)
                   ? &kFanOuts[port - idIndex (in::allPitches)] : nullptr;
    }

    int noiseInputFor (int port) noexcept
    {
        struct NoisePort { PortId port; int input; };
        constexpr NoisePort kNoisePorts[] {
            { in::noiseLevel, NoiseModule::inLevel }, { in::noiseRate, NoiseModule::inRate },
            { in::noiseLowPassCutoff, NoiseModule::inLowpassCutoff }, { in::noiseHighPassCutoff, NoiseModule::inHighpassCutoff },
            { in::noiseLowPassResonance, NoiseModule::inLowpassQ }, { in::noiseHighPassResonance, NoiseModule::inHighpassQ },
        };
        for (const auto& n : kNoisePorts)
            if (idIndex (n.port) == port)
                return n.input;
        return -1;
    }

    // Engine outputs that the keyboard serves, and the keyboard signal behind each.
    struct KeyboardOutput { engineids::OutputId id; int signal; };
    constexpr KeyboardOutput kKeyboardOutputs[] {
        { out::modWheel, KeyboardCore::sigModWheel },
        { out::modWheelBipolar, KeyboardCore::sigModWheelBipolar },
        { out::pitchBend, KeyboardCore::sigPitchBend },
        { out::expression, KeyboardCore::sigExpression },
        { out::sustain, KeyboardCore::sigSustain },
        { out::voicePressure, KeyboardModule::sigPressure },
        { out::channelPressure, KeyboardCore::sigChannelPressure },
        { out::voiceTrigger, KeyboardModule::sigTrigger },
        { out::voiceGate, KeyboardModule::sigGate },
        { out::velocity, KeyboardModule::sigVelocity },
        { out::keyPitches (0), KeyboardModule::sigKeyPitch0 },
        { out::keyPitches (1), KeyboardModule::sigKeyPitch0 + 1 },
        { out::keyPitches (2), KeyboardModule::sigKeyPitch0 + 2 },
        { out::keyPitches (3), KeyboardModule::sigKeyPitch3 },
        { out::globalTrigger, KeyboardCore::sigTrigger },
        { out::lastKeyPitch, KeyboardCore::sigLastKeyPitch },
        { out::lastVelocity, KeyboardCore::sigLastVelocity },
        { out::globalGate, KeyboardCore::sigGate },
        { out::arpeggiatorAccent, KeyboardCore::sigAccent },
        { out::arpeggiatorAccent2, KeyboardCore::sigAccent2 },
    };
    constexpr int kFirstKeyboardId = idIndex (out::modWheel);
    constexpr int kLastKeyboardId = idIndex (out::arpeggiatorAccent2);

    // The same by id, -1 where the keyboard has no output.
    constexpr auto kKeyboardSignal = [] {
        std::array<int, kLastKeyboardId - kFirstKeyboardId + 1> signals {};
        for (auto& s : signals)
            s = -1;
        for (const auto& k : kKeyboardOutputs)
            signals[(size_t) (idIndex (k.id) - kFirstKeyboardId)] = k.signal;
        return signals;
    }();
    constexpr int kNoiseOutputId = idIndex (engineids::out::noise);

    bool isPerVoiceSignal (int signal) noexcept { return signal >= 0 && signal <= KeyboardModule::sigKeyPitch3; }
}

SynthEngineImpl::SynthEngineImpl()
{
    for (auto& v : voices)
        v.countEnvelopeTouchesIn (&envelopeTouches);
    for (int v = 0; v < kNumVoices; ++v)
        voices[v].shareSwitchingIn (&switching, 1u << v);
    for (int v = 0; v < kNumVoices; ++v)
        for (int n = 0; n < SynthVoice::kLfos; ++n)
            voiceLfos[v * SynthVoice::kLfos + n] = voices[v].lfo (n);
}

SynthEngineImpl::~SynthEngineImpl() = default;

void SynthEngineImpl::holdVoice (void* engine, int v, bool on)
{
    if (auto* voice = static_cast<SynthEngineImpl*> (engine)->voice (v))
        voice->setHold (on ? 1 : 0);
}

void SynthEngineImpl::setSampleRate (double rate)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return;
    sampleRate = rate;
    samplesPerMs = rate * 0.001;
    samplePeriod = 1.0 / rate;
    for (auto& v : voices)
        v.setSampleRate ((float) rate);
    keyboard.setSampleRate ((float) rate);
    noise.setSampleRate ((float) rate);
}

void SynthEngineImpl::setModuleSet (int filterSet, int oscillatorSet) noexcept
{
    filterSetFlag = filterSet != 0 ? 1u : 0u;
    oscillatorSetFlag = oscillatorSet != 0 ? 1u : 0u;
}

int SynthEngineImpl::prepare (double rate)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 44100.0;

    sampleRate = rate;
    samplesPerMs = rate * 0.001;
    samplePeriod = 1.0 / rate;
    keyTrackScale = 48.0f;
    envAmountScale = 96.0f;
    routeAmount = 1.0f;

    const auto* sine = SharedLookupTables::getTable (SharedLookupTables::sine8192);
    const auto* saturation = SharedLookupTables::getTable (SharedLookupTables::atan14);
    const auto* semitones = SharedLookupTables::getTable (SharedLookupTables::semitones192);

    payOwedFollow();
    for (auto& v : voices)
        v.prepare ((float) rate, sine, saturation, semitones);
    blockSize = (uint32_t) voices[0].getBlockSize();

    noise.prepare ((float) rate, (int) blockSize);
    noise.setOutputGain (1.5f);

    keyboard.prepare ((float) rate, (int) blockSize, VoiceHoldTarget { &SynthEngineImpl::holdVoice, this });
    keyboard.setArpFreeRun (1);

    arpOn = 0;
    quietLfoCount = 0;
    routing = RoutingWords {};
    lfo2Mono = 0;

    for (int v = 0; v < kNumVoices; ++v)
        applyDefaultPatch (v);

    for (int v = 0; v < kNumVoices; ++v)
        keyboard.addVoice (v);
    keyboard.setNoteRange (12, 127, -1);
    keyboard.setVoiceMode (0, 1);

    for (int v = 0; v < kNumVoices; ++v)
        applyVoiceDefaults (v);

    keyboard.setKeyPitchGlideSource (-1, 1, 0, 0, 0);
    prepared = true;
    return 0;
}

void SynthEngineImpl::applyVoiceDefaults (int v) noexcept
{
    auto& voice = voices[v];

    struct EnvelopeDefaults { float sustain, attack, decay, release; };
    constexpr EnvelopeDefaults kEnvelopes[] { { 1.0f, 1.0f, 0.0f, 10.0f }, { 0.0f, 0.5f, 0.0f, 10.0f }, { 0.0f, 0.5f, 0.0f, 10.0f } };
    for (int n = 0; n < SynthVoice::kEnvelopes; ++n)
    {
        auto* e = voice.envelope (n);
        e->setSustain (kEnvelopes[n].sustain);
        e->setAttack (kEnvelopes[n].attack);
        e->setDecay (kEnvelopes[n].decay);
        e->setRelease (kEnvelopes[n].release);
        e->configure (/* attack, decay, release two-pole */ 1, 1, 1, /* pause */ 0, /* repeat */ 0,
                      /* attack overshoot */ 1.4f, /* decay, release undershoot */ 0.8f, 0.8f, /* threshold */ 0.001f);
        e->setCurveMode (1);
    }

    using namespace engineids;
    for (int levelStage : { stage::vco1Level, stage::vco2Level, stage::vco3Level })
        for (int level : { GainModule::levelIndex0, GainModule::levelIndex6, GainModule::levelIndex7 })
            voice.gainStage (levelStage)->setParameter (1.0f, level);
    for (int levelStage : { stage::vco1Level, stage::vco2Level, stage::vco3Level, stage::noise })
        voice.gainStage (levelStage)->setCvModes (0, 1); // level stages multiply
    for (int addingStage : { stage::fm, stage::vcf1Envelope, stage::vcf2Envelope })
        voice.gainStage (addingStage)->setCvModes (0, 0); // FM and envelope-amount stages add

    for (int n = 0; n < SynthVoice::kAmplifiers; ++n)
    {
        for (int level : { OutputVcaModule::pathLevel0, OutputVcaModule::pathLevel1, OutputVcaModule::pathLevel2,
                           OutputVcaModule::finalLevel6, OutputVcaModule::finalLevel7 })
            voice.amplifier (n)->setParameter (1.0f, level);
        voice.amplifier (n)->setCvModes (1, 1);
    }

    // VCO1 and VCO2 at the reference frequency, VCO3 two octaves below it, until the ranges arrive.
    constexpr int kFrequencyModes[] { SynthVoice::reference, SynthVoice::reference, SynthVoice::referenceQuarter };
    constexpr float kWidths[] { 0.0f, 0.0f, 0.5f };
    for (int n = 0; n < SynthVoice::kOscillators; ++n)
    {
        voice.setFrequencyMode (n, kFrequencyModes[n]);
        auto* o = voice.oscillator (n);
        o->setWidth (kWidths[n], /* saw mode */ 0, /* triangle mode */ 0);
        o->configure (/* saw */ 1, /* PWM */ 1, /* square */ 0, /* triangle */ 1, /* sine */ 1,
                      /* shaped sine */ 0, /* half-wave sine */ 0, /* random width */ 0, /* wave morph */ 1);
        o->setWaveLevel (1.0f, /* the mix */ 0);
        voice.setTune (n, 1.0f);
    }
    voice.applyRandomSpread (0.2f);
    voice.setOscillatorDrift (0.01f);
}

void SynthEngineImpl::releaseResources()
{
    prepared = false;
    for (auto& v : voices)
        v.releaseResources();
    noise.releaseBuffers();
    keyboard.releaseBuffers();
}

// ---------------------------------------------------------------------------------------------
// Ports

int SynthEngineImpl::connect (PortId portId, int key, const OutputPort* source, int v, int mode, int flags) noexcept
{
    if (! isVoice (v) || source == nullptr)
        return 0;

    const int port = idIndex (portId);
    const int noiseInput = noiseInputFor (port);
    if (noiseInput > 0)
        return noise.connect (noiseInput, source, (uint32_t) key, (uint32_t) mode, (uint32_t) flags, v);

    if (const auto* fan = fanOutFor (port))
    {
        int result = 0;
        for (int i = 0; i < fan->count; ++i)
            result |= voices[v].connect (fan->ports[i], (uint32_t) key, source, (uint32_t) mode, (uint32_t) flags);
        return result;
    }

    if (port >= 0 && port < idIndex (in::firstEnginePort))
        return voices[v].connect (portId, (uint32_t) key, source, (uint32_t) mode, (uint32_t) flags);
    return 0;
}

void SynthEngineImpl::disconnect (PortId portId, int key, int v) noexcept
{
    if (! isVoice (v))
        return;

    const int port = idIndex (portId);
    const int noiseInput = noiseInputFor (port);
    if (noiseInput > 0)
        noise.disconnect (noiseInput, (uint32_t) key, v);
    else if (const auto* fan = fanOutFor (port))
        for (int i = 0; i < fan->count; ++i)
            voices[v].disconnect (fan->ports[i], (uint32_t) key);
    else if (port >= 0 && port < idIndex (in::firstEnginePort))
        voices[v].disconnect (portId, (uint32_t) key);
}

void SynthEngineImpl::setAmount (PortId portId, OutputId outputId, int idOffset, float amount, int v) noexcept
{
    if (! isVoice (v) || ! std::isfinite (amount))
        return;

    const int port = idIndex (portId);
    const int noiseInput = noiseInputFor (port);
    if (noiseInput > 0)
        noise.setAmount ((uint32_t) (idIndex (outputId) + idOffset), noiseInput, amount, v);
    else if (const auto* fan = fanOutFor (port))
        for (int i = 0; i < fan->count; ++i)
            voices[v].setAmount (fan->ports[i], outputId, idOffset, (i == 1 && fan->negateSecond) ? -amount : amount);
    else if (port >= 0 && port < idIndex (in::firstEnginePort))
        voices[v].setAmount (portId, outputId, idOffset, amount);
}

const OutputPort* SynthEngineImpl::getOutput (OutputId id, int v) noexcept
{
    if (! isVoice (v))
        return nullptr;

    const int outputId = idIndex (id);
    if (outputId == kNoiseOutputId)
        return noise.getOutput (0, v);
    if (outputId >= kFirstKeyboardId && outputId <= kLastKeyboardId)
    {
        const int signal = kKeyboardSignal[(size_t) (outputId - kFirstKeyboardId)];
        return signal < 0 ? nullptr : keyboard.getOutput (signal, 0, v);
    }
    return voices[v].getOutput (id);
}

void SynthEngineImpl::releaseOutput (OutputId id, int v) noexcept
{
    if (! isVoice (v))
        return;

    const int outputId = idIndex (id);
    if (outputId == kNoiseOutputId)
        noise.releaseOutput (v);
    else if (outputId >= kFirstKeyboardId && outputId <= kLastKeyboardId)
    {
        const int signal = kKeyboardSignal[(size_t) (outputId - kFirstKeyboardId)];
        if (signal >= 0)
            keyboard.releaseOutput (signal, 0, isPerVoiceSignal (signal) ? v : 0);
    }
    else
        voices[v].releaseOutput (id);
}

int SynthEngineImpl::connectOutput (PortId port, OutputId outputId, int idOffset, int v, int mode, int flags) noexcept
{
    const auto* source = getOutput (outputId, v);
    if (source != nullptr)
        connect (port, idIndex (outputId) + idOffset, source, v, mode, flags);
    return 0;
}

void SynthEngineImpl::disconnectOutput (PortId port, OutputId outputId, int idOffset, int v) noexcept
{
    if (idIndex (port) < 0 || idIndex (outputId) < 0)
        return;
    disconnect (port, idIndex (outputId) + idOffset, v);
    releaseOutput (outputId, v);
}

void SynthEngineImpl::setRoute (int op, OutputId outputId, PortId port, float amount, int idOffset, int selection, int mode, int flags) noexcept
{
    if (outputId == engineids::noOutput || port == engineids::noPort)
        return;

    int first = 0, end = 0;
    if (selection >= 0)
    {
        first = selection;
        end = selection + 1 <= kNumVoices ? selection + 1 : 0;
    }
    else if (selection == -1)
        end = kNumVoices;
    else
        end = -selection <= kNumVoices ? -selection : kNumVoices;
    const bool single = selection >= 0;

    for (int v = first; v < end; ++v)
    {
        switch (op)
        {
            case 0:
                if (single)
                    disconnectOutput (port, outputId, idOffset, v);
                else if (idIndex (outputId) >= 0 && idIndex (port) >= 0)
                {
                    disconnect (port, idIndex (outputId) + idOffset, v);
                    releaseOutput (outputId, v);
                }
                break;
            case 1:
                if (single)
                    connectOutput (port, outputId, idOffset, v, mode, flags);
                else if (const auto* source = getOutput (outputId, v))
                    connect (port, idIndex (outputId) + idOffset, source, v, mode, flags);
                break;
            case 2:
                setAmount (port, outputId, idOffset, amount, v);
                break;
            default:
                return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Per block

int SynthEngineImpl::stepEnvelopes (int v) noexcept
{
    return prepared && isVoice (v) ? voices[v].stepEnvelopes() : 0;
}

void SynthEngineImpl::stepAllEnvelopes() noexcept
{
    if (! prepared)
        return;
    // A voice's envelopes read nothing of another voice, so all of them can render together,
    // the voices' switching after; only a voice whose envelopes read one another's outputs
    // renders them one by one. A voice whose envelopes rest where nothing wakes them (and
    // that stays off) has nothing to do.
    constexpr int perVoice = SynthVoice::kEnvelopes;
    EnvelopeModule* together[kNumVoices * perVoice];
    int states[kNumVoices * perVoice];
    int firstState[kNumVoices];
    bool alone[kNumVoices];
    uint32_t awake = 0; // the voices whose envelopes render, as bits
    int count = 0;
    EnvelopeModule::QuietSources quiet;
    quiet.ports = keyboard.voiceStartPorts();
    quiet.count = KeyboardModule::kStartPorts;
    quiet.set = keyboard.voiceStartsSet();
    // Every voice asleep in an earlier block, and nothing that could wake one since: each
    // voice's check below would find its envelopes asleep again.
    if (allAsleep.known && allAsleep.touches == envelopeTouches && allAsleep.set == quiet.set
        && allAsleep.ports == quiet.ports && allAsleep.count == quiet.count)
        return;
    for (int v = 0; v < kNumVoices; ++v)
    {
        if (voices[v].envelopesAsleep (quiet))
            continue;
        awake |= 1u << v;
        alone[v] = voices[v].envelopesReadEachOther();
        if (alone[v])
        {
            firstState[v] = voices[v].envelope (0)->render();
            for (int n = 1; n < perVoice; ++n)
                voices[v].envelope (n)->render();
        }
        else
            for (int n = 0; n < perVoice; ++n)
                together[count++] = voices[v].envelope (n);
    }
    allAsleep = { envelopeTouches, quiet.set, quiet.ports, quiet.count, awake == 0 };
    if (count > 0)
        EnvelopeModule::renderTogether (together, count, states, &quiet);
    int j = 0;
    for (; awake != 0; awake &= awake - 1)
    {
        const int v = __builtin_ctz (awake);
        if (! alone[v])
        {
            firstState[v] = states[j];
            j += perVoice;
        }
        voices[v].followEnvelope (firstState[v]);
        if (! alone[v])
            voices[v].noteEnvelopesResting (quiet);
    }
}

void SynthEngineImpl::renderVoice (int v) noexcept
{
    renderVoices (v, 1);
}

void SynthEngineImpl::renderVoices (int first, int count) noexcept
{
    if (! prepared || ! isVoice (first) || count <= 0)
        return;
    const int end = std::min (first + count, kNumVoices);

    // A voice's render reads its LFOs' whole blocks, but nothing of another voice: every
    // voice's LFOs can start before the first render, and their sums finish side by side.
    LfoModule* tails[kNumVoices * SynthVoice::kLfos];
    int tailCount = 0;
    // Every voice's LFO 1 (and LFO 2 when mono) continues from where voice 0's has got to.
    // Voice 0's render hands its state to all the others; the later voices, whose LFOs move
    // only their own state, are put back to it once their LFOs have started, as every other
    // voice still holds it. Between any two renders every voice holds voice 0's state, or owes
    // a follow of it that comes before anything reads the voice (owedFollow). (The sums'
    // steps, still to come, take none of it.)
    if (first != 0 || quietHeadCount != 0)
        payOwedFollow();
    if (first == 0)
    {
        beginVoiceLfos (0, tails, tailCount);
        followVoiceZeroLfos (1, kNumVoices);
    }
    const int from = std::max (first, 1);
    if (allSilent (from, end))
    {
        // Every one of these voices puts its LFOs off to the heads' loop, in order: their
        // list is the voices' own.
        LfoModule::renderQuietly (voiceLfos + from * SynthVoice::kLfos, (end - from) * SynthVoice::kLfos,
                                  quietLfos, quietLfoCount);
    }
    else
    {
        for (int v = from; v < end; ++v)
            beginVoiceLfos (v, tails, tailCount);
        renderQuietHeads();
    }
    // Those voices owe a follow of voice 0's state as it is now (the next render's makes it
    // good, or whatever reads them first).
    if (const uint32_t moved = voiceBits (std::max (first, 1), end); moved != 0)
    {
        owedFollow.voices = moved;
        owedFollow.lfo2 = lfo2Mono != 0;
        owedFollow.lfo1State = voices[0].lfo (0)->getPhaseState();
        if (owedFollow.lfo2)
            owedFollow.lfo2State = voices[0].lfo (1)->getPhaseState();
    }
    LfoModule::finishSums (tails, tailCount);

    // A voice neither active nor rendering has nothing to render and no flag to move.
    for (uint32_t live = (switching.active | switching.rendering) & voiceBits (first, end); live != 0; live &= live - 1)
        voices[__builtin_ctz (live)].render();
}

void SynthEngineImpl::beginVoiceLfos (int v, LfoModule** tails, int& count) noexcept
{
    auto& voice = voices[v];
    // A silent voice's LFOs are read at their first samples only (voice 0's, which the others
    // follow and the displays show, always render in full; while the voice is silent its own
    // render reads nothing of them, so their sums are finished with the quiet ones' steps).
    const bool silent = ! voice.isRendering() && silentwork::skipping()
                        && quietLfoCount + quietHeadCount + SynthVoice::kLfos <= (int) std::size (quietLfos);
    if (silent && v != 0)
    {
        // Put off to renderQuietHeads, which runs the heads of many voices in one loop.
        for (int n = 0; n < SynthVoice::kLfos; ++n)
            quietHeads[quietHeadCount++] = voice.lfo (n);
        return;
    }
    renderQuietHeads(); // the voices before this one first, in order
    if (silent)
        voice.beginLfos (quietLfos, quietLfoCount, true);
    else
        voice.beginLfos (tails, count);
}

bool SynthEngineImpl::allSilent (int from, int end) const noexcept
{
    // beginVoiceLfos's test for each voice, the room taken all at once (the heads' count is 0
    // here and the quiet sums' count moves only when the heads run).
    // (Whether any of them renders is one test of the switching word.)
    return end > from && (switching.rendering & voiceBits (from, end)) == 0 && quietHeadCount == 0 && silentwork::skipping()
           && quietLfoCount + (end - from) * SynthVoice::kLfos <= (int) std::size (quietLfos);
}

void SynthEngineImpl::renderQuietHeads() noexcept
{
    LfoModule::renderQuietly (quietHeads, quietHeadCount, quietLfos, quietLfoCount);
    quietHeadCount = 0;
}

void SynthEngineImpl::followVoiceZeroLfos (int first, int end) noexcept
{
    const LfoModule::PhaseState lfo1 = voices[0].lfo (0)->getPhaseState();
    const LfoModule::PhaseState lfo2 = voices[0].lfo (1)->getPhaseState();
    // A follow owed is dropped only where this one overwrites all it would have left.
    const auto overwrites = [] (const LfoModule::PhaseState& s) noexcept { return s.phaseFinite && s.rampFinite; };
    if (owedFollow.voices != 0 && (! overwrites (lfo1) || (owedFollow.lfo2 && (lfo2Mono == 0 || ! overwrites (lfo2)))))
        payOwedFollow();
    owedFollow.voices = 0;
    for (int i = first; i < end; ++i)
        voices[i].lfo (0)->follow (lfo1);
    if (lfo2Mono != 0)
        for (int i = first; i < end; ++i)
            voices[i].lfo (1)->follow (lfo2);
}

void SynthEngineImpl::payOwedFollow() noexcept
{
    for (uint32_t owed = owedFollow.voices; owed != 0; owed &= owed - 1)
    {
        LfoModule& lfo1 = *voices[__builtin_ctz (owed)].lfo (0);
        lfo1.follow (owedFollow.lfo1State);
        if (owedFollow.lfo2)
            voices[__builtin_ctz (owed)].lfo (1)->follow (owedFollow.lfo2State);
    }
    owedFollow.voices = 0;
}

void SynthEngineImpl::endVoiceRenders() noexcept
{
    LfoModule::settleQuietSums (quietLfos, quietLfoCount, quietSums);
    quietLfoCount = 0;
}

void SynthEngineImpl::renderNoise() noexcept
{
    if (! prepared)
        return;
    noise.render();
    noise.stepUseCount (-1);
}

void SynthEngineImpl::setNoiseVoiceActive (int v, int on) noexcept
{
    if (isVoice (v))
        noise.setVoiceActive (v, on);
}

void SynthEngineImpl::resetVoices() noexcept
{
    for (auto& v : voices)
        v.reset();
    keyboard.reset();
}

int SynthEngineImpl::isVoiceActive (int v) const noexcept
{
    return isVoice (v) && voices[v].isActive() ? 1 : 0;
}

int SynthEngineImpl::isVoiceRendering (int v) const noexcept
{
    return isVoice (v) && voices[v].isRendering() ? 1 : 0;
}

uint32_t SynthEngineImpl::getActiveVoices() const noexcept
{
    return switching.active;
}

uint32_t SynthEngineImpl::getRenderingVoices() const noexcept
{
    return switching.rendering;
}
