/*
 * Prepares a voice's modules, switches them on and off and renders their blocks. Each block, the
 * envelope step hands the first envelope's state to switchByEnvelope, which switches the voice
 * through setActive; rendering then follows the flags. Being active and rendering are separate, so
 * a voice switched off can still finish its tail block. A hold keeps the voice on whatever the
 * envelope does. Every step that may disturb resting envelopes moves a touch counter, possibly
 * shared between voices, and leaving that out of a new step would let stale envelopes sleep on.
 */
#include "engine/SynthVoice.h"
#include "engine/ports/SoundLimits.h"

namespace
{
    int voiceInstances = 0;

    // Process-wide, advanced only while engines are prepared (on the message thread).
    double sharedRandom = 0.2;
}

SynthVoice::SynthVoice()
{
    ++voiceInstances;
    // Null selects the voice's own counter, so the envelopes now point into this object; it must
    // not be copied or moved.
    countEnvelopeTouchesIn (nullptr);
}

void SynthVoice::countEnvelopeTouchesIn (uint32_t* counter) noexcept
{
    envelopeTouchCount = counter != nullptr ? counter : &ownEnvelopeTouches;
    ++*envelopeTouchCount;
    for (auto& e : envelopes)
        e.countTouchesIn (envelopeTouchCount);
}

void SynthVoice::shareSwitchingIn (SwitchingWords* words, uint32_t bit) noexcept
{
    switching = words != nullptr ? words : &ownSwitching;
    switchingBit = words != nullptr ? bit : 1u;
    writeSwitchingWords();
}

SynthVoice::~SynthVoice() { voiceInstances = voiceInstances > 0 ? voiceInstances - 1 : 0; }

int SynthVoice::instanceCount() noexcept { return voiceInstances; }

// A step of the logistic map: 0.2 gives 3.99996 * 0.2 * 0.8 = 0.6399936. The limits keep the value
// off 0 and 1, from which the sequence would stay at 0 for good.
double SynthVoice::nextSharedRandom() noexcept
{
    double x = 3.99996 * sharedRandom * (1.0 - sharedRandom);
    x = x < 1.0e-13 ? 1.0e-13 : (x > 0.9999999999999 ? 0.9999999999999 : x);
    sharedRandom = x;
    return x;
}

void SynthVoice::setSampleRate (float rate)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (! (rate > 0.0f))
        return;
    for (auto& o : oscillators)
        o.setSampleRate (rate);
    for (auto& e : envelopes)
        e.setSampleRate (rate);
    for (auto& f : filters)
        f.setSampleRate (rate);
    for (auto& g : gains)
        g.setSampleRate (rate);
    for (auto& a : amplifiers)
        a.setSampleRate (rate);
    for (auto& l : lfos)
        l.setSampleRate (rate);
}

int SynthVoice::prepare (float rate, const LookupTable* sine, const LookupTable* saturation, const LookupTable* semitones)
{
    blockSize = soundlimits::kEngineBlock;
    for (int n = 0; n < kOscillators; ++n)
    {
        oscillators[n].prepare (rate, n + 1, sine);
        frequencyMode[n] = 3;
        tune[n] = 0.5f;
        voiceTuning[n] = 1.0f;
    }
    // The oscillators are prepared first because the block size they report is the one the other
    // modules are prepared with.
    blockSize = (uint32_t) oscillators[0].getBlockSize();

    for (auto& e : envelopes)
        e.prepare (rate, (int) blockSize);

    followBase = vcf1BaseCutoff = vcf2BaseCutoff = 500.0;
    followOn = 0;
    for (auto& f : filters)
        f.prepare (rate, (int) blockSize, saturation, semitones);

    for (auto& g : gains)
        g.prepare (rate, (int) blockSize);
    for (auto& a : amplifiers)
        a.prepare (rate, (int) blockSize);
    for (auto& l : lfos)
        l.prepare (rate, sine, (int) blockSize, 1, 1, 1, 1);

    // The value is dropped; the step only moves the shared sequence on, so later draws depend on
    // how many voices were prepared.
    nextSharedRandom();

    referenceFactor = 1.0;
    spreadTuning = 1.0f;
    masterTune = 1.0f;
    referenceFrequency = 261.62f;
    for (int n = 0; n < kOscillators; ++n)
        recomputeFrequency (n);

    setSwitching (0, 0);
    // Preparing also ends a hold, so it has to be set again afterwards.
    held = eg1Running = 0;
    ++*envelopeTouchCount;
    return 0;
}

void SynthVoice::releaseResources()
{
    for (auto& o : oscillators)
        o.releaseBuffers();
    for (auto& f : filters)
        f.releaseBuffers();
    for (auto& e : envelopes)
        e.releaseBuffers();
    for (auto& g : gains)
        g.releaseBuffers();
    for (auto& a : amplifiers)
        a.releaseBuffers();
    for (auto& l : lfos)
        l.releaseBuffers();
}

// Envelopes and LFOs are left out: the envelopes must keep running in a silent voice, since the
// first one is what wakes it.
void SynthVoice::switchModules (int on) noexcept
{
    for (auto& o : oscillators)
        o.setActive (on, 0.0f);
    for (auto& f : filters)
        f.setActive (on);
    for (auto& g : gains)
        g.setActive (on);
    for (auto& a : amplifiers)
        a.setActive (on);
}

void SynthVoice::setActive (int on) noexcept
{
    ++*envelopeTouchCount; // a switched voice's envelopes may no longer rest as they did
    if (on != 0)
    {
        if (active == 0)
        {
            switchModules (1);
            // The LFOs' blocks of the silent blocks, whole before the voice's modules read them.
            for (auto& l : lfos)
                l.writeQuietBlocks();
        }
        setSwitching (1, 1);
        return;
    }
    if (active != 0)
        switchModules (0);
    // The rendering flag keeps its value, so render still runs the modules' last block and only
    // then copies the cleared active flag into it.
    setSwitching (0, rendering);
}

void SynthVoice::setHold (int on) noexcept
{
    // Only a change switches the voice: the keyboard re-sends the hold with every mode change.
    const uint32_t flag = on != 0 ? 1u : 0u;
    if (flag == held)
        return;
    held = flag;
    // Ending a hold switches the voice off at once, but if the first envelope is still running,
    // the next envelope step switches it on again.
    setActive (on);
}

void SynthVoice::reset() noexcept
{
    ++*envelopeTouchCount;
    for (auto& f : filters)
        f.reset();
    for (auto& e : envelopes)
        e.reset();
    // A held voice keeps its modules on through a reset; only its filters and envelopes start
    // afresh.
    if (held == 0)
    {
        if (active != 0)
            switchModules (0);
        setSwitching (0, rendering);
    }
}

int SynthVoice::stepEnvelopes() noexcept
{
    // (What the engine's step over all voices noted of this voice's rest is not kept here.)
    envelopeRest.known = false;
    ++*envelopeTouchCount;
    const int state = envelopes[0].render();
    envelopes[1].render();
    envelopes[2].render();
    return followEnvelope (state);
}

// The caller has already marked the rest as unknown, so leaving at the first envelope that is not
// at rest keeps it so. Otherwise the sources are merged: bits 001 and 100 give 101, and either one
// wakes the voice.
void SynthVoice::noteRestingEnvelopes (const EnvelopeModule::QuietSources& quiet) noexcept
{
    uint32_t reads = 0;
    for (auto& e : envelopes)
    {
        uint32_t r = 0;
        if (! e.restingReads (quiet, r))
            return;
        reads |= r;
    }
    envelopeRest = { envelopeTouches(), reads, quiet.ports, quiet.count, true };
}

bool SynthVoice::noteEnvelopeLinks (uint32_t changes) noexcept
{
    envelopeChangesSeen = changes;
    envelopeLinksKnown = true;
    envelopesLinked = false;
    // The range runs from the first envelope to one past the last, so an envelope that reads
    // itself counts too.
    for (const auto& e : envelopes)
        envelopesLinked = envelopesLinked || e.readsFrom (&envelopes[0], &envelopes[kEnvelopes]);
    return envelopesLinked;
}

int SynthVoice::switchByEnvelope (int state) noexcept
{
    eg1Running = 0;
    if (state != EnvelopeModule::finished && state != EnvelopeModule::idle)
        eg1Running = 1;

    // For a held voice only the running flag is updated; its modules stay as they are.
    if (held == 0)
    {
        if (eg1Running != 0)
        {
            if (active == 0)
                setActive (1);
            setSwitching (1, 1);
        }
        else if (active != 0)
        {
            // The first envelope's end stops the others as well, even in the middle of their
            // release, so the next note does not start from what was left of them.
            for (auto& e : envelopes)
                e.forceIdle (1);
            setActive (0);
        }
    }
    return (int) eg1Running;
}

void SynthVoice::renderLfo (int n) noexcept
{
    if (n >= 0 && n < kLfos)
        lfos[n].render();
}

void SynthVoice::renderLfos() noexcept
{
    LfoModule* both[kLfos];
    int count = 0;
    beginLfos (both, count);
    LfoModule::finishSums (both, count);
}

// Entries are appended at count, so the caller sets it to 0 first and gives room for both LFOs;
// several voices can add to one array.
void SynthVoice::beginLfos (LfoModule** tails, int& count, bool leavingSums) noexcept
{
    for (auto& l : lfos)
        if (leavingSums ? l.beginRenderLeavingSum() : l.beginRender())
            tails[count++] = &l;
}

void SynthVoice::renderModules() noexcept
{
    for (auto& o : oscillators)
        if (o.isActive())
            o.render();

    // Filter 2 follows filter 1's cutoff of its last block, moved by the base offset.
    if (followOn != 0)
    {
        // This comes before the filters render, because filter 1's own render would replace the
        // cutoffs to be followed.
        filters[1].setFollowing (1);
        filters[1].followCutoffsOf (filters[0], followBase, vcf2BaseCutoff, (int) blockSize);
    }
    else
        filters[1].setFollowing (0);

    for (auto& f : filters)
        if (f.isActive())
            f.render();
    OutputVcaModule::renderInUse (amplifiers, kAmplifiers);
    // After the filters: oscillator audio reaches a filter through its level stage
    // one block later, which is part of this voice's sound.
    GainModule::renderInUse (gains, kGainStages);
}

void SynthVoice::setFilterParameters (int n, float cutoff, float resonance, int model, float level, float drive, int drivePosition) noexcept
{
    if (n < 0 || n >= kFilters)
        return;
    (n == 0 ? vcf1BaseCutoff : vcf2BaseCutoff) = cutoff;
    filters[n].setParameters (cutoff, resonance, model, level, drive, drivePosition);
}

void SynthVoice::setFilterFollow (int on) noexcept
{
    const uint32_t flag = on != 0 ? 1u : 0u;
    if (flag == followOn)
        return;
    // The base is taken once, when following starts. If filter 1 stands at 500 then and is later
    // set to 800, followBase stays 500, and the difference is what filter 2 is moved by.
    if (flag != 0)
        followBase = vcf1BaseCutoff;
    followOn = flag;
}
