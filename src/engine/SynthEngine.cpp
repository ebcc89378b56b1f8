/*
 * Translates the host's destination and source numbers through two constant tables and passes the
 * other calls to the one engine object it owns. A connection is known by its port, its voice and a
 * key, the output id plus keyOffset, so disconnect() and setAmount() must be given the same values
 * as connect(). Envelope steps and renders do nothing before prepare() or after
 * releaseResources(). Within a block, voices are rendered from voice 0 upwards, and
 * endVoiceRenders() then settles the LFO work they put off.
 */
#include "engine/SynthEngine.h"

#include "engine/EngineIds.h"
#include "engine/NoteEvent.h"
#include "engine/SynthEngineImpl.h"

namespace
{
    using namespace engineids;

    // Engine input port by host destination index.
    constexpr PortId destinationPorts[SynthEngine::numDestinations] = {
        in::vcfAudio (0), in::vcfCutoff (0), in::vcfResonance (0),                           // 0-2
        in::gainControl (stage::vcf1Envelope),                                               // 3
        in::vcfAudio (1), in::vcfCutoff (1), in::vcfResonance (1),                           // 4-6
        in::gainControl (stage::vcf2Envelope),                                               // 7
        in::vcoPitch (0), in::vco1LinearFm, in::vcoWidth (0), in::vcoWave (0),               // 8-11
        in::vcoAmplitude (0), in::vcoSync (0), in::vcoReset (0),                             // 12-14
        in::vcoPitch (1), in::vcoWidth (1), in::vcoWave (1), in::vcoAmplitude (1),           // 15-18
        in::vcoSync (1), in::vcoReset (1),                                                   // 19-20
        in::vcoPitch (2), in::vcoReset (2),                                                  // 21-22
        in::gainStage (stage::vco1Level), in::gainStage (stage::vco3Level),                  // 23-24
        in::gainStage (stage::vco2Level), in::gainStage (stage::fm),                         // 25-26
        in::amplifierAudio (0, path::vcf1), in::amplifierAudio (0, path::vcf2),              // 27-28
        in::amplifierAudio (0, path::noise), in::amplifierAudio (1, path::vcf1),             // 29-30
        in::amplifierAudio (1, path::vcf2), in::amplifierAudio (1, path::noise),             // 31-32
        in::gainControl (stage::vco1Level), in::gainControl (stage::vco2Level),              // 33-34
        in::gainControl (stage::vco3Level), in::gainControl (stage::noise),                  // 35-36
        in::gainStage (stage::vcf1Envelope), in::gainStage (stage::vcf2Envelope),            // 37-38
        in::pan (path::vcf1), in::pan (path::vcf2), in::pan (path::noise),                   // 39-41
        in::wholeOutput,                                                                     // 42
        in::lfoDepth (0), in::lfoDepth (1),                                                  // 43-44
        in::noiseLowPassCutoff, in::noiseHighPassCutoff,                                     // 45-46
        in::gainControl (stage::fm),                                                         // 47
        in::envelopeLevel (0), in::envelopeLevel (1), in::envelopeLevel (2),                 // 48-50
        in::lfoRate (0), in::lfoRate (1),                                                    // 51-52
        in::noiseLowPassResonance, in::noiseHighPassResonance,                               // 53-54
        in::envelopeAttack (0), in::envelopeAttack (1), in::envelopeAttack (2),              // 55-57
        in::envelopeDecay (0), in::envelopeDecay (1), in::envelopeDecay (2),                 // 58-60
    };

    // Engine output id by host source index; none where the engine has no output.
    constexpr OutputId sourceOutputIds[SynthEngine::numSources] = {
        out::amplifier (0), out::amplifier (1),                                              // 0-1
        out::envelopeScaled (0), out::envelopeScaled (1), out::envelopeScaled (2),           // 2-4
        out::vcoAudio (0), out::vcoAudio (1), out::vcoAudio (2),                             // 5-7
        noOutput, noOutput,                               // 8-9 sync outputs: per-voice modules only
        out::vcf (0), out::vcf (1),                                                          // 10-11
        out::keyPitch, out::velocity, out::channelPressure, out::modWheel,                   // 12-15
        out::expression, out::pitchBend,                                                     // 16-17
        noOutput,                                                                            // 18
        out::vco1LevelStage, out::vco2LevelStage, out::vco3LevelStage,                       // 19-21
        out::fmStage, out::noise, out::arpeggiatorAccent,                                    // 22-24
        out::lfo (0), out::lfo (1),                                                          // 25-26
        out::keyTracking,                                 // 27 key pitch without glide
        out::vcf1EnvelopeStage, out::vcf2EnvelopeStage,                                      // 28-29
    };
}

// A single host destination can stand for several voice ports: 39 gives a pan port, which the
// engine spreads over both amplifiers. The fan-out happens in the engine, so callers handle one
// port here.
engineids::PortId SynthEngine::portForDestination (hostids::Destination d) noexcept
{
    const int i = idIndex (d);
    // The table is read by position, so its rows must keep the order of the host's destinations. A
    // row missing at the end would be zero-initialised, not noPort, and would pass the checks in
    // connect().
    return i >= 0 && i < numDestinations ? destinationPorts[i] : engineids::noPort;
}

engineids::OutputId SynthEngine::outputIdForSource (hostids::Source s) noexcept
{
    const int i = idIndex (s);
    // Being in range is not enough to have an output: sources 8, 9 and 18 hold noOutput in the
    // table, so callers test the returned id rather than the index.
    return i >= 0 && i < numSources ? sourceOutputIds[i] : engineids::noOutput;
}

SynthEngine::SynthEngine() : impl (new SynthEngineImpl()) {}
// Has to stay in a file that includes SynthEngineImpl.h: the header only declares that class, and
// deleting an incomplete type would not run its destructor properly.
SynthEngine::~SynthEngine() { delete impl; }

//==============================================================================
int SynthEngine::prepare (double sampleRate, int filterSet, int oscillatorSet)
{
    // The choice is stored first, as on/off flags where any nonzero value counts as 1, so that it
    // is in place when prepare() applies the default patch.
    impl->setModuleSet (filterSet, oscillatorSet);
    // A rate that is zero, negative or not finite becomes 44100 here. The call also puts back the
    // default patch and voice settings, for example voice mode 0 with one voice, so the host's own
    // settings have to be sent after it.
    return impl->prepare (sampleRate);
}

// Unlike prepare(), this ignores an unusable rate and keeps the current one, and it leaves the
// patch and connections alone.
void SynthEngine::setSampleRate (double sampleRate)     { impl->setSampleRate (sampleRate); }
// Marks the engine unprepared before the buffers go, so a later render or envelope step returns at
// once until prepare() runs again.
void SynthEngine::releaseResources()                     { impl->releaseResources(); }
int SynthEngine::getSourceIdCount() const noexcept       { return impl->getSourceIdCount(); }
int SynthEngine::getBlockSize() const noexcept           { return impl->getBlockSize(); }
int SynthEngine::getArpStep() const noexcept             { return impl->getArpStep(); }

//==============================================================================
int SynthEngine::connect (hostids::Destination d, hostids::Source s, int keyOffset, const OutputPort* source, int voice, int mode)
{
    const auto port = portForDestination (d);
    const auto id = outputIdForSource (s);
    // Both ids are tested before the offset is added: noOutput is -1, and with a keyOffset of 5 it
    // would become 4, a number that looks like a real output.
    if (idIndex (port) < 0 || idIndex (id) < 0)
        return 0;
    // The sum is the key under which the connection is stored, so one source can be connected to
    // the same port more than once with different offsets. An invalid voice or a null source also
    // gives 0, so 0 does not prove that a connection was made.
    return impl->connect (port, idIndex (id) + keyOffset, source, voice, mode, 0);
}

// Removes the connection only. The source's output stays as it is until releaseOutput() is called
// for it, and a fan-out port is cleared on each voice port it reaches.
void SynthEngine::disconnect (hostids::Destination d, hostids::Source s, int keyOffset, int voice)
{
    const auto port = portForDestination (d);
    const auto id = outputIdForSource (s);
    if (idIndex (port) >= 0 && idIndex (id) >= 0)
        impl->disconnect (port, idIndex (id) + keyOffset, voice);
}

// The unnamed int is ignored. The engine drops an amount that is not finite, and on a pan it gives
// the second amplifier the opposite sign: 0.3 on destination 39 becomes 0.3 on amplifier 0 and
// -0.3 on amplifier 1.
void SynthEngine::setAmount (hostids::Destination d, hostids::Source s, int keyOffset, float amount, int, int voice)
{
    const auto port = portForDestination (d);
    const auto id = outputIdForSource (s);
    // The id and the offset travel separately here, while connect() passes their sum; the engine
    // still needs both to find the same connection.
    if (idIndex (port) >= 0 && idIndex (id) >= 0)
        impl->setAmount (port, id, keyOffset, amount, voice);
}

// The noise and keyboard modules serve their own outputs for the given voice, and the voice itself
// serves the others. A voice number out of range gives null, which connect() then turns into 0.
const OutputPort* SynthEngine::getOutput (hostids::Source s, int voice)  { return impl->getOutput (outputIdForSource (s), voice); }
void SynthEngine::releaseOutput (hostids::Source s, int voice)           { impl->releaseOutput (outputIdForSource (s), voice); }

//==============================================================================
void SynthEngine::handleNoteEvent (const NoteEvent* event)
{
    if (event == nullptr)
        return;
    // The engine works on a local copy, so nothing it does to the event can reach the caller's
    // struct.
    NoteEvent copy = *event;
    impl->handleNoteEvent (copy);
}

void SynthEngine::setNoiseVoiceActive (int voice, int on)    { impl->setNoiseVoiceActive (voice, on); }
// The engine's result is dropped here. It does nothing for a voice number out of range.
void SynthEngine::stepEnvelopes (int voice)                  { impl->stepEnvelopes (voice); }
// Use this in place of the loop over stepEnvelopes(), not in addition to it, or the envelopes
// would advance twice in the block. It returns early when the envelopes all rest and nothing has
// touched them since.
void SynthEngine::stepAllEnvelopes()                        { impl->stepAllEnvelopes(); }
void SynthEngine::tickArpeggiator()                          { impl->tickArpeggiator(); }
// Also steps the noise module's use count after rendering, so call it once a block.
void SynthEngine::renderNoise()                              { impl->renderNoise(); }
// The same as renderVoices (voice, 1), including the LFO work described there.
void SynthEngine::renderVoice (int voice)                    { impl->renderVoice (voice); }
// Start with voice 0: its LFO 1 state, and LFO 2's when that is mono, is handed to the later
// voices. A range running past the last voice is cut short. LFOs advance even for a silent voice,
// but its audio render is skipped when it is neither active nor rendering.
void SynthEngine::renderVoices (int first, int count)       { impl->renderVoices (first, count); }
// Empties the list of LFO sums put off for silent voices. That list has a fixed size, and once it
// is full, silent voices render their LFOs in full instead.
void SynthEngine::endVoiceRenders()                          { impl->endVoiceRenders(); }
void SynthEngine::clearVoiceEvents()                         { impl->clearVoiceEvents(); }
// Resets the keyboard as well as the voices.
void SynthEngine::resetVoices()                              { impl->resetVoices(); }
// An invalid voice number gives 0, the same answer as an idle voice.
int SynthEngine::isVoiceActive (int voice) const noexcept    { return impl->isVoiceActive (voice); }
int SynthEngine::isVoiceRendering (int voice) const noexcept { return impl->isVoiceRendering (voice); }
// Reads one word that the voices keep up to date, so it costs no loop. With voices 0 and 3 active
// it is 9.
uint32_t SynthEngine::getActiveVoices() const noexcept       { return impl->getActiveVoices(); }
uint32_t SynthEngine::getRenderingVoices() const noexcept    { return impl->getRenderingVoices(); }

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
    // Rate and value stay double all the way, unlike most of the sound settings below.
    impl->setArpeggiator (on, direction, octaves, rate, sync, value);
}

void SynthEngine::setArpSteps (int lastStep, int step1, int step2, int step3, int step4, int step5)
{
    impl->setArpSteps (lastStep, step1, step2, step3, step4, step5);
}

void SynthEngine::setGlide (double time, int type, int curve)            { impl->setGlide (time, type, curve); }
// prepare() sets mode 0 with one voice, so polyphony has to be requested again after each
// prepare().
void SynthEngine::setVoiceMode (int mode, int voiceCount)                { impl->setVoiceMode (mode, voiceCount); }
void SynthEngine::setTempo (double bpm)                                  { impl->setTempo (bpm); }

//==============================================================================
void SynthEngine::setEnvelope (int envelope, int voice, double attack, double decay, double sustain, double release, int resetFlag)
{
    // The times and the sustain level are narrowed to float, which keeps about seven significant
    // digits. prepare() starts envelope 0 with sustain 1 and the other two with sustain 0.
    impl->setEnvelope (envelope, voice, (float) attack, (float) decay, (float) sustain, (float) release, resetFlag);
}

void SynthEngine::configureEnvelope (int envelope, int voice, int a, int b, int c, double d, double e, double f, double g)
{
    impl->configureEnvelope (envelope, voice, a, b, c, (float) d, (float) e, (float) f, (float) g);
}

void SynthEngine::setFilterFollow (int on) { impl->setFilterFollow (on); }

void SynthEngine::setFilter (int filter, int type, double cutoffHz, double resonance, double keyTracking, double envAmount, double pan)
{
    impl->setFilter (filter, type, (float) cutoffHz, (float) resonance, (float) keyTracking, (float) envAmount, (float) pan);
}

void SynthEngine::setLfo (int lfo, int wave, double rate, double delay, int sync, double syncValue, int retrigger, int mono)
{
    // Only rate and delay are narrowed; syncValue reaches the engine as a double.
    impl->setLfo (lfo, wave, (float) rate, (float) delay, sync, syncValue, retrigger, mono);
}

void SynthEngine::setLfoShape (int lfo, double value) { impl->setLfoShape (lfo, (float) value); }

void SynthEngine::setNoise (int type, double a, double b, double c, double d, double levelDb, double pan)
{
    impl->setNoise (type, (float) a, (float) b, (float) c, (float) d, (float) levelDb, (float) pan);
}

// Stays double, while the oscillator and voice tunings below are narrowed to float.
void SynthEngine::setMasterTune (double semitones)                  { impl->setMasterTune (semitones); }
// The oscillator number is passed on unchecked, here and in the setters that follow, so this layer
// gives no sign of a wrong one.
void SynthEngine::setOscillatorLevel (int oscillator, double dB)    { impl->setOscillatorLevel (oscillator, (float) dB); }
void SynthEngine::setOscillatorWave (int oscillator, double value)  { impl->setOscillatorWave (oscillator, (float) value); }
void SynthEngine::setOscillatorRange (int oscillator, int choice)   { impl->setOscillatorRange (oscillator, choice); }
void SynthEngine::setOscillatorTune (int oscillator, double ratio)  { impl->setOscillatorTune (oscillator, (float) ratio); }
void SynthEngine::setVoiceTuning (int voice, double ratio)          { impl->setVoiceTuning (voice, (float) ratio); }
// prepare() sets oscillators 0 and 1 to width 0 and oscillator 2 to 0.5, so a width sent earlier
// is lost.
void SynthEngine::setOscillatorWidth (int oscillator, double width) { impl->setOscillatorWidth (oscillator, (float) width); }
void SynthEngine::setOscillatorKeyTracking (int oscillator, int off){ impl->setOscillatorKeyTracking (oscillator, off); }
void SynthEngine::setFmRouting (int mode, double amount)            { impl->setFmRouting (mode, (float) amount); }
void SynthEngine::setRouting (int routingCase, int on)              { impl->setRouting (routingCase, on); }
void SynthEngine::setPan (int input, double pan)                    { impl->setPan (input, (float) pan); }
