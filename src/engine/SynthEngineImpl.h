#pragma once

// TEMPORARY STAND-IN: an engine with the operations the SynthEngine facade forwards to,
// so that the engine host and the processor build and run before the real engine
// (keyboard, voices, noise) lands. Its only sound is a test tone: voice 0 outputs a
// constant 0.25 while any note is held. The real SynthEngineImpl replaces this file.

#include "engine/NoteEvent.h"
#include "engine/Ports.h"

class SynthEngineImpl
{
public:
    static constexpr int numVoices = 16;
    static constexpr int internalBlockSize = 44;

    SynthEngineImpl();
    ~SynthEngineImpl();

    void setSampleRate (double rate);
    void setModuleSet (int filterSet, int oscillatorSet);
    int prepare (double rate);
    void releaseResources();
    int getSourceIdCount() const noexcept { return 169; }
    int getBlockSize() const noexcept { return blockSize; }
    int getArpStep() const noexcept { return 0; }

    int connect (int port, int key, const OutputPort* source, int voice, int mode, int flags);
    void disconnect (int port, int key, int voice);
    void setAmount (int port, int outputId, int idOffset, float amount, int voice);
    const OutputPort* getOutput (int outputId, int voice);
    void releaseOutput (int outputId, int voice);

    void handleNoteEvent (NoteEvent event);
    void setNoiseVoiceActive (int, int) {}
    void stepEnvelopes (int) {}
    void tickArpeggiator() {}
    void renderNoise() {}
    void renderVoice (int voice);
    void clearVoiceEvents() {}
    void resetVoices();
    int isVoiceActive (int voice) const noexcept { return voice == 0 && heldNotes > 0 ? 1 : 0; }
    int isVoiceRendering (int voice) const noexcept { return isVoiceActive (voice); }

    void setSustain (int) {}
    void setModWheel (float, int) {}
    void setExpression (float, int) {}
    void setPolyPressure (float, int, int) {}
    void setChannelPressure (float, int) {}
    void setPitchBend (float, int) {}
    void setArpHoldMode (int) {}
    void setArpeggiator (int, int, int, double, int, double) {}
    void setArpSteps (int, int, int, int, int, int) {}
    void setGlide (double, int, int) {}
    void setVoiceMode (int, int) {}
    void setTempo (double bpm) { tempo = bpm; }

    void setEnvelope (int, int, double, double, double, double, int) {}
    void configureEnvelope (int, int, int, int, int, double, double, double, double) {}
    void setFilterFollow (int) {}
    void setFilter (int, int, double, double, double, double, double) {}
    void setLfo (int, int, double, double, int, double, int, int) {}
    void setLfoShape (int, double) {}
    void setNoise (int, double, double, double, double, double, double) {}
    void setMasterTune (double) {}
    void setOscillatorLevel (int, double) {}
    void setOscillatorWave (int, double) {}
    void setOscillatorRange (int, int) {}
    void setOscillatorTune (int, double) {}
    void setVoiceTuning (int, double) {}
    void setOscillatorWidth (int, double) {}
    void setOscillatorKeyTracking (int, int) {}
    void setFmRouting (int, double) {}
    void setRouting (int, int) {}
    void setPan (int, double) {}

private:
    double sampleRate = 44100.0;
    double tempo = 120.0;
    int blockSize = internalBlockSize;
    SilentOutput voiceOutputs[numVoices][2];
    bool held[128] = {};
    int heldNotes = 0;
};
