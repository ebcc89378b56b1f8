#include "engine/SynthEngine.h"

#include "engine/NoteEvent.h"
#include "engine/SynthEngineImpl.h"

namespace
{
    // Engine input port by host destination index.
    constexpr int16_t destinationPorts[SynthEngine::numDestinations] = {
        328, 329, 330,                // 0-2    filter 1: audio, cutoff, resonance
        89,                           // 3      filter 1's envelope-amount stage, control 0
        332, 333, 334,                // 4-6    filter 2: audio, cutoff, resonance
        92,                           // 7      filter 2's envelope-amount stage, control 0
        0, 1, 2, 9, 10, 7, 8,         // 8-14   oscillator 1: pitch, FM, width, wave, amplitude, sync, reset
        11, 12, 19, 20, 17, 18,       // 15-20  oscillator 2: pitch, width, wave, amplitude, sync, reset
        21, 28,                       // 21-22  oscillator 3: pitch, reset
        96, 99, 81,                   // 23-25  level stages of oscillators 1, 3, 2: audio
        87,                           // 26     FM stage: audio
        132, 134, 136,                // 27-29  left output amplifier: filter 1, filter 2, noise
        139, 141, 143,                // 30-32  right output amplifier: the same
        95, 80, 98,                   // 33-35  level stages of oscillators 1, 2, 3: control 0
        83,                           // 36     noise level stage: control 0
        90, 93,                       // 37-38  envelope-amount stages of filters 1, 2: audio
        371, 372, 373,                // 39-41  pan of filter 1, filter 2, noise (both amplifiers)
        370,                          // 42     whole output (both amplifiers)
        293, 298,                     // 43-44  LFO 1, 2 amplitude
        364, 365,                     // 45-46  noise low-pass, high-pass cutoff
        86,                           // 47     FM stage: control 0
        228, 240, 252,                // 48-50  envelopes 1-3 amplitude
        292, 297,                     // 51-52  LFO 1, 2 rate
        366, 367,                     // 53-54  noise low-pass, high-pass resonance
        222, 234, 246,                // 55-57  envelopes 1-3 attack
        223, 235, 247,                // 58-60  envelopes 1-3 decay
    };

    // Engine output id by host source index; -1 where the engine has no output.
    constexpr int16_t sourceOutputIds[SynthEngine::numSources] = {
        55, 56,                       // 0-1    the voice's left and right output
        66, 70, 74,                   // 2-4    envelopes 1-3
        0, 6, 12,                     // 5-7    oscillators 1-3
        -1, -1,                       // 8-9    sync outputs: per-voice modules only
        156, 157,                     // 10-11  filters 1, 2
        110,                          // 12     key pitch (gliding)
        108,                          // 13     velocity
        105,                          // 14     channel pressure
        89,                           // 15     mod wheel
        92,                           // 16     expression
        91,                           // 17     pitch bend
        -1,                           // 18     unused
        47, 42, 48,                   // 19-21  level stages of oscillators 1, 2, 3
        44,                           // 22     FM stage
        167,                          // 23     noise
        118,                          // 24     arpeggiator accent
        125, 130,                     // 25-26  LFOs 1, 2
        111,                          // 27     key tracking (key pitch without glide)
        45, 46,                       // 28-29  envelope-amount stages of filters 1, 2
    };
}

engineids::PortId SynthEngine::portForDestination (hostids::Destination d) noexcept
{
    const int i = idIndex (d);
    return engineids::PortId { i >= 0 && i < numDestinations ? destinationPorts[i] : -1 };
}

engineids::OutputId SynthEngine::outputIdForSource (hostids::Source s) noexcept
{
    const int i = idIndex (s);
    return engineids::OutputId { i >= 0 && i < numSources ? sourceOutputIds[i] : -1 };
}

SynthEngine::SynthEngine() : impl (new SynthEngineImpl()) {}
SynthEngine::~SynthEngine() { delete impl; }

//==============================================================================
int SynthEngine::prepare (double sampleRate, int filterSet, int oscillatorSet)
{
    impl->setModuleSet (filterSet, oscillatorSet);
    return impl->prepare (sampleRate);
}

void SynthEngine::setSampleRate (double sampleRate)     { impl->setSampleRate (sampleRate); }
void SynthEngine::releaseResources()                     { impl->releaseResources(); }
int SynthEngine::getSourceIdCount() const noexcept       { return impl->getSourceIdCount(); }
int SynthEngine::getBlockSize() const noexcept           { return impl->getBlockSize(); }
int SynthEngine::getArpStep() const noexcept             { return impl->getArpStep(); }

//==============================================================================
int SynthEngine::connect (hostids::Destination d, hostids::Source s, int keyOffset, const OutputPort* source, int voice, int mode)
{
    const auto port = portForDestination (d);
    const auto id = outputIdForSource (s);
    if (idIndex (port) < 0 || idIndex (id) < 0)
        return 0;
    return impl->connect (port, idIndex (id) + keyOffset, source, voice, mode, 0);
}

void SynthEngine::disconnect (hostids::Destination d, hostids::Source s, int keyOffset, int voice)
{
    const auto port = portForDestination (d);
    const auto id = outputIdForSource (s);
    if (idIndex (port) >= 0 && idIndex (id) >= 0)
        impl->disconnect (port, idIndex (id) + keyOffset, voice);
}

void SynthEngine::setAmount (hostids::Destination d, hostids::Source s, int keyOffset, float amount, int, int voice)
{
    const auto port = portForDestination (d);
    const auto id = outputIdForSource (s);
    if (idIndex (port) >= 0 && idIndex (id) >= 0)
        impl->setAmount (port, id, keyOffset, amount, voice);
}

const OutputPort* SynthEngine::getOutput (hostids::Source s, int voice)  { return impl->getOutput (outputIdForSource (s), voice); }
void SynthEngine::releaseOutput (hostids::Source s, int voice)           { impl->releaseOutput (outputIdForSource (s), voice); }

//==============================================================================
void SynthEngine::handleNoteEvent (const NoteEvent* event)
{
    if (event == nullptr)
        return;
    NoteEvent copy = *event;
    impl->handleNoteEvent (copy);
}

void SynthEngine::setNoiseVoiceActive (int voice, int on)    { impl->setNoiseVoiceActive (voice, on); }
void SynthEngine::stepEnvelopes (int voice)                  { impl->stepEnvelopes (voice); }
void SynthEngine::stepAllEnvelopes()                        { impl->stepAllEnvelopes(); }
void SynthEngine::tickArpeggiator()                          { impl->tickArpeggiator(); }
void SynthEngine::renderNoise()                              { impl->renderNoise(); }
void SynthEngine::renderVoice (int voice)                    { impl->renderVoice (voice); }
void SynthEngine::renderVoices (int first, int count)       { impl->renderVoices (first, count); }
void SynthEngine::endVoiceRenders()                          { impl->endVoiceRenders(); }
void SynthEngine::clearVoiceEvents()                         { impl->clearVoiceEvents(); }
void SynthEngine::resetVoices()                              { impl->resetVoices(); }
int SynthEngine::isVoiceActive (int voice) const noexcept    { return impl->isVoiceActive (voice); }
int SynthEngine::isVoiceRendering (int voice) const noexcept { return impl->isVoiceRendering (voice); }

//==============================================================================
void SynthEngine::setSustain (int on)                                    { impl->setSustain (on); }
void SynthEngine::setModWheel (float value, int channel)                 { impl->setModWheel (value, channel); }
void SynthEngine::setExpression (float value, int channel)               { impl->setExpression (value, channel); }
void SynthEngine::setPolyPressure (float value, int note, int channel)   { impl->setPolyPressure (value, note, channel); }
void SynthEngine::setChannelPressure (float value, int channel)          { impl->setChannelPressure (value, channel); }
void SynthEngine::setPitchBend (float value, int channel)                { impl->setPitchBend (value, channel); }
void SynthEngine::setArpHoldMode (int on)                                { impl->setArpHoldMode (on); }
void SynthEngine::setArpKeyHold (int on)                                 { impl->setArpKeyHold (on); }

void SynthEngine::setArpeggiator (int on, int direction, int octaves, double rate, int sync, double value)
{
    impl->setArpeggiator (on, direction, octaves, rate, sync, value);
}

void SynthEngine::setArpSteps (int lastStep, int step1, int step2, int step3, int step4, int step5)
{
    impl->setArpSteps (lastStep, step1, step2, step3, step4, step5);
}

void SynthEngine::setGlide (double time, int type, int curve)            { impl->setGlide (time, type, curve); }
void SynthEngine::setVoiceMode (int mode, int voiceCount)                { impl->setVoiceMode (mode, voiceCount); }
void SynthEngine::setTempo (double bpm)                                  { impl->setTempo (bpm); }

//==============================================================================
void SynthEngine::setEnvelope (int envelope, int voice, double attack, double decay, double sustain, double release, int resetFlag)
{
    impl->setEnvelope (envelope, voice, attack, decay, sustain, release, resetFlag);
}

void SynthEngine::configureEnvelope (int envelope, int voice, int a, int b, int c, double d, double e, double f, double g)
{
    impl->configureEnvelope (envelope, voice, a, b, c, d, e, f, g);
}

void SynthEngine::setFilterFollow (int on) { impl->setFilterFollow (on); }

void SynthEngine::setFilter (int filter, int type, double cutoffHz, double resonance, double keyTracking, double envAmount, double pan)
{
    impl->setFilter (filter, type, cutoffHz, resonance, keyTracking, envAmount, pan);
}

void SynthEngine::setLfo (int lfo, int wave, double rate, double delay, int sync, double syncValue, int retrigger, int mono)
{
    impl->setLfo (lfo, wave, rate, delay, sync, syncValue, retrigger, mono);
}

void SynthEngine::setLfoShape (int lfo, double value) { impl->setLfoShape (lfo, value); }

void SynthEngine::setNoise (int type, double a, double b, double c, double d, double levelDb, double pan)
{
    impl->setNoise (type, a, b, c, d, levelDb, pan);
}

void SynthEngine::setMasterTune (double semitones)                  { impl->setMasterTune (semitones); }
void SynthEngine::setOscillatorLevel (int oscillator, double dB)    { impl->setOscillatorLevel (oscillator, dB); }
void SynthEngine::setOscillatorWave (int oscillator, double value)  { impl->setOscillatorWave (oscillator, value); }
void SynthEngine::setOscillatorRange (int oscillator, int choice)   { impl->setOscillatorRange (oscillator, choice); }
void SynthEngine::setOscillatorTune (int oscillator, double ratio)  { impl->setOscillatorTune (oscillator, ratio); }
void SynthEngine::setVoiceTuning (int voice, double ratio)          { impl->setVoiceTuning (voice, ratio); }
void SynthEngine::setOscillatorWidth (int oscillator, double width) { impl->setOscillatorWidth (oscillator, width); }
void SynthEngine::setOscillatorKeyTracking (int oscillator, int off){ impl->setOscillatorKeyTracking (oscillator, off); }
void SynthEngine::setFmRouting (int mode, double amount)            { impl->setFmRouting (mode, amount); }
void SynthEngine::setRouting (int routingCase, int on)              { impl->setRouting (routingCase, on); }
void SynthEngine::setPan (int input, double pan)                    { impl->setPan (input, pan); }
