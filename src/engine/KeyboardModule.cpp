/*
 * Connects the note logic to the signals that other parts read. prepare hands the core the voices
 * array and allocates its buffers, after which the core writes into them directly. getOutput and
 * releaseOutput split the signal numbers: 0 to 8 are looked up per voice here, higher ones go to
 * the core.
 */
#include "engine/KeyboardModule.h"

KeyboardModule::KeyboardModule() : keyboard (std::make_unique<KeyboardCore>())
{
    for (int v = 0; v < kNumVoices; ++v)
    {
        // Triggers come first and gates second, the same order in which voiceStartsSet lays out
        // its bits.
        startPorts[v] = &voices[v].trigger.port;
        startPorts[kNumVoices + v] = &voices[v].gate.port;
    }
}

KeyboardModule::~KeyboardModule() = default;

int KeyboardModule::prepare (float rate, int newBlockSize, VoiceHoldTarget hold)
{
    blockSize = newBlockSize > 0 ? newBlockSize : 1;
    setSampleRate (rate);
    keyboard->prepare (blockSize, voices, hold);

    for (auto& v : voices)
    {
        v.pressure.allocate (blockSize, ports::polarityUnipolar);
        v.velocity.allocate (blockSize, ports::polarityUnipolar);
        v.trigger.allocate (blockSize, ports::polarityUnset);
        v.gate.allocate (blockSize, ports::polarityUnset);
        for (auto& k : v.keyPitch)
            k.allocate (blockSize, ports::polarityBipolar);
        v.pressureTarget = v.pressureSmoothed = 0.0f;
    }
    return 0;
}

void KeyboardModule::setSampleRate (float rate)
{
    // Phrased so that NaN is refused as well; the previous rate then stays in force.
    if (! (rate > 0.0f))
        return;
    sampleRate = rate;
    samplesPerMs = rate / 1000.0f;
    samplePeriod = 1.0f / rate;
    keyboard->setSampleRate (rate);
}

void KeyboardModule::releaseBuffers()
{
    for (auto& v : voices)
    {
        v.pressure.free();
        v.velocity.free();
        v.trigger.free();
        v.gate.free();
        for (auto& k : v.keyPitch)
            k.free();
    }
    keyboard->releaseBuffers();
}

KeyboardSignal* KeyboardModule::voiceSignal (int signal, int voice) noexcept
{
    if (voice < 0 || voice >= kNumVoices)
        return nullptr;
    auto& v = voices[voice];
    switch (signal)
    {
        case sigPressure: return &v.pressure;
        case sigVelocity: return &v.velocity;
        case sigTrigger: return &v.trigger;
        case sigGate: return &v.gate;
        default:
            // Number 7 gives keyPitch[2], while number 1 belongs to no signal and ends in null.
            if (signal >= sigKeyPitch0 && signal <= sigKeyPitch3)
                return &v.keyPitch[signal - sigKeyPitch0];
            return nullptr;
    }
}

OutputPort* KeyboardModule::getOutput (int signal, int core, int voice)
{
    if (! isCore (core))
        return nullptr;
    if (signal >= sigPressure && signal <= sigKeyPitch3)
    {
        auto* s = voiceSignal (signal, voice);
        if (s == nullptr)
            return nullptr;
        // Pressure has its readers counted, so each successful request needs a matching
        // releaseOutput. The other voice signals take no count here.
        if (signal == sigPressure)
            s->acquire();
        return &s->port;
    }
    return keyboard->getOutput (signal);
}

void KeyboardModule::releaseOutput (int signal, int core, int voice)
{
    if (! isCore (core))
        return;
    if (signal == sigPressure)
    {
        if (auto* s = voiceSignal (signal, voice))
            s->releaseUse();
        return;
    }
    if (signal > sigKeyPitch3)
        keyboard->releaseOutput (signal);
}

void KeyboardModule::clearVoiceEvents() noexcept
{
    // Belongs at the end of a block: a trigger left standing would read as another start in the
    // next one.
    keyboard->clearTriggers();
}

void KeyboardModule::reset() noexcept
{
    // Key pitches and pressure are not cleared in this loop.
    for (auto& v : voices)
    {
        v.trigger.clear();
        v.gate.clear();
        v.velocity.clear();
    }
    keyboard->reset();
}
