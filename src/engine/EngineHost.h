#pragma once

#include "engine/BlockStream.h"
#include "engine/HostIds.h"
#include "engine/ports/Ports.h"
#include "engine/ports/SoundLimits.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class SynthEngine;
class OscillatorModule;
class FilterModule;
struct OutputPort;

/** The processor-side layer of the voice engine.

    It owns the engine, takes the host block's MIDI (notes and sustain timed, controllers
    at once) and renders host blocks of any length from 44-sample engine blocks through
    its BlockStream. Everything runs on the audio thread except resetVoices, which only
    posts a request that the next block serves before it renders.
*/
class EngineHost : private BlockStream::Client
{
public:
    static constexpr int numVoices = soundlimits::kVoices;

    EngineHost();
    ~EngineHost() override;

    EngineHost (const EngineHost&) = delete;
    EngineHost& operator= (const EngineHost&) = delete;

    //==============================================================================
    /** Prepares the engine and every buffer at the given rate; returns 0. Message thread,
        while no audio runs. */
    int initialise (double sampleRate);

    /** A new host rate for the engine and the rate-dependent coefficients (prepareToPlay). */
    void setSampleRate (double sampleRate);

    /** Releases the engine's buffers (before destruction). */
    void destroyModules();

    //==============================================================================
    /** Decodes one short MIDI message (at least three readable bytes, zero-padded) at its
        sample offset in the current host block. Audio thread, before processBlock. */
    void handleMidiMessage (const uint8_t* bytes, int sampleOffset) noexcept;

    /** Renders numSamples samples into left and right (null for a mono bus). */
    void processBlock (double* left, double* right, bool playing, int numSamples) noexcept;

    /** A host block that is not rendered (Bypass): the block's MIDI still reaches the
        keyboard, so nothing piles up and no note hangs once rendering resumes. */
    void processBypassed (bool playing) noexcept;

    /** Panic: every voice silent at once. Any thread; served at the start of the next block. */
    void resetVoices() noexcept { resetRequested.store (true, std::memory_order_release); }

    /** The output multiplier the next note-on brings into use (voice-mode compensation). */
    void setPendingGainMultiplier (double multiplier) noexcept { pendingGainMultiplier = multiplier; }

    //==============================================================================
    // Sound settings (EngineHostSetters.cpp). Oscillator slots 0-2, filters 0-1; each acts
    // on all 16 voices. Called on the audio thread between blocks: no allocation, no lock.
    void setTune (int slot, double factor) noexcept;
    void setRange (int slot, int choice) noexcept;
    void setMasterTune (double semitones) noexcept;
    void setLevel (int slot, double levelDb) noexcept;
    void setOscillatorEnabled (int slot, int on) noexcept;
    void setOscillatorWidth (int slot, double width) noexcept;
    void setWave (int slot, double wave) noexcept;
    void setOscillatorSync (int oscillator, int sync, int trigger) noexcept;
    void setKeyTracking (int keyOff) noexcept;
    void setFmAmount (int mode, double amount) noexcept;
    void setPitchBendRange (float semitones) noexcept;
    /** Playing mode, voice count, detune spread (0..1, the "Voice Detune" control) and the
        output multiplier that the next note-on brings in. */
    void setVoiceMode (int mode, int voiceCount, double spread, double gainMultiplier) noexcept;
    void setFilter (int filter, int type, double cutoffHz, double resonance, double keyTracking,
                    double envAmount, double pan) noexcept;
    void setFilterFollow (int on) noexcept;
    /** Switches 0-5: oscillator 1/2/3 into filter 1/2; 6: filter 1 into filter 2. */
    void setRouting (int routingSwitch, int on) noexcept;

    //==============================================================================
    // Routes (EngineHostRoutes.cpp), between the host's route ends (HostIds.h).
    using Source = hostids::Source;
    using Destination = hostids::Destination;
    int connectRoute (Destination d, Source s, int keyOffset, const OutputPort* source, int voice, int mode) noexcept;
    void disconnectRoute (Destination d, Source s, int keyOffset, int voice) noexcept;
    void setRouteAmountOnVoice (Destination d, Source s, int keyOffset, float amount, int voice) noexcept;
    const OutputPort* getRouteSource (Source s, int voice) noexcept;
    void releaseRouteSource (Source s, int voice) noexcept;

    /** A modulation-matrix connection on or off on all voices. */
    void updateRoute (matrixids::Source matrixSource, matrixids::Destination matrixDestination, float amount, int enabled) noexcept;
    /** The amount of a matrix connection on all voices (nothing audible while it is off). */
    void setRouteAmount (matrixids::Source matrixSource, matrixids::Destination matrixDestination, float amount) noexcept;
    static float scaleRouteAmount (Destination d, float amount) noexcept;
    static int routeModeForSource (Source s) noexcept;

    static constexpr int numMatrixSources = matrixids::numSources;
    static constexpr int numMatrixDestinations = matrixids::numDestinations;
    static constexpr int routeKeyOffset = (int) ports::kRouteKeyOffset;

    //==============================================================================
    // Read-only views for the processor, the editor and tests.
    const OscillatorModule& getOscillatorModule (int slot, int voice) const noexcept;
    const FilterModule& getFilterModule (int filter, int voice) const noexcept;
    /** The nine routing states: filter 1, filter 2 to the amplifiers, filter 1 into
        filter 2, then oscillator 1, 2, 3 each into filter 1 and into filter 2. */
    int getRoutingState (int index) const noexcept;
    int isRouteConnected (matrixids::Source matrixSource, matrixids::Destination matrixDestination) const noexcept;
    int isFilterFollowing() const noexcept { return (int) filterFollow; }
    double getFollowBase() const noexcept { return followBase; }
    double getFilterCutoff (int filter) const noexcept { return filter == 0 ? vcf1BaseCutoff : vcf2BaseCutoff; }
    double getPendingGainMultiplier() const noexcept { return pendingGainMultiplier; }

    /** The engine; the editor reads its arpeggiator step through it. */
    SynthEngine& getEngine() noexcept { return *engine; }
    const BlockStream& getStream() const noexcept { return stream; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    // The per-voice oscillator and filter modules (EngineHostRoutes.cpp, EngineHostVoices.cpp).
    void buildVoiceModules();
    void prepareVoiceModules (double sampleRate);
    void layDefaultRoutes (int voice) noexcept;
    /** On or off with the voice (voice 0's stay on); `sounding`: the voice is heard. */
    void setVoiceModulesActive (int voice, int on, bool sounding) noexcept;
    /** The switching of a state that setVoiceModulesActive has not applied yet. */
    void applyVoiceModuleState (int voice, uint32_t state) noexcept;
    void prepareFollowing (int voice) noexcept;
    /** renderEngineBlock; `overZeros`: the samples hold +0.0 already, a silent block leaves them. */
    void renderBlock (double* left, double* right, bool overZeros) noexcept;
    /** The modules of the voices from firstVoice whose bits (bit 0: firstVoice; at most
        voicesPerGroup of them) are set, their filters side by side. */
    void renderVoiceModules (int firstVoice, uint32_t voices) noexcept;
    /** Whether a block of the voice's oscillators and filters (and its filter 2's following)
        would change nothing. */
    bool voiceModulesRest (int voice) const noexcept;
    /** The voices whose modules have something to do this block, as bits: restingVoices kept
        up to date first. */
    uint32_t voicesWithModuleWork() noexcept;
    static constexpr int voicesPerGroup = 8; // two filters each: the widest side-by-side group
    void holdVoiceZeroOscillators() noexcept;
    /** Whether a route reads oscillator `slot` of the voice into a module that runs while the
        voice is silent: the oscillator must make its waves whether or not the voice sounds. */
    bool isOscillatorRead (int slot, int voice) const noexcept
    {
        return oscillatorReaders[slot][voice].count > 0 || oscillatorReaders[slot][voice].overflowed;
    }
    void noteOscillatorReader (Destination d, Source s, int keyOffset, int voice, bool connected) noexcept;
    void updateOscillatorReaders (Destination d, Source s, int keyOffset, int voice, bool connected) noexcept;
    void resetVoiceModules() noexcept;
    /** Forgets the switching that setVoiceModulesActive last applied (the modules have been
        prepared, reset or released since): its next call for each voice applies it again. */
    void forgetVoiceModuleStates() noexcept;
    void updateOscillatorFrequency (int slot) noexcept;
    void connectFilterToAmplifiers (int filter, int voice) noexcept;
    void removeFilterFromAmplifiers (int filter, int voice) noexcept;
    void setOscillatorIntoFilter (int routingSwitch, int on) noexcept;
    void setSerialFilters (int on) noexcept;
    void updateFilterOutputs() noexcept;

    void serveRequests() noexcept;
    void performReset() noexcept;

    // BlockStream::Client
    void releaseSustain (int on) noexcept override;
    void handleNoteEvent (const NoteEvent& event) noexcept override;
    void renderEngineBlock (double* left, double* right) noexcept override { renderBlock (left, right, false); }
    void renderEngineBlockOverZeros (double* left, double* right) noexcept override { renderBlock (left, right, true); }
    bool renderedSilence() const noexcept override { return silentBlock; }

    std::unique_ptr<SynthEngine> engine;
    BlockStream stream;

    int blockSize = soundlimits::kEngineBlock;
    double pendingGainMultiplier = 1.0;
    std::atomic<bool> resetRequested { false };

    std::unique_ptr<OscillatorModule> oscillatorModules[3][numVoices];
    std::unique_ptr<FilterModule> filterModules[2][numVoices];

    // What the setters and routes keep (initialise sets the values the default routes leave).
    enum RoutingState { filter1ToAmps = 0, filter2ToAmps, filter1IntoFilter2, firstOscillatorRoute, numRoutingStates = 9 };
    uint32_t routingStates[numRoutingStates] = {};
    uint32_t routeState[numMatrixSources][numMatrixDestinations] = {};
    uint32_t filterFollow = 0;
    double followBase = 500.0, vcf1BaseCutoff = 500.0, vcf2BaseCutoff = 500.0;
    double oscillatorRange[3] = { 1.0, 1.0, 1.0 };
    double oscillatorTune[3] = { 1.0, 1.0, 1.0 };
    double masterTuneRatio = 1.0;
    double referenceFrequency = 261.62;
    double voiceDetune[numVoices] = {}; // each voice's detune ratio, master tune not included
    double keyTrackScale = 48.0, envAmountScale = 96.0, routeAmount = 1.0;
    uint32_t keyTrackingRoute = 1;
    double keyTrackedTune = 1.0;
    uint32_t fmRoutePitch = 0, fmRouteLinear = 0;

    // The routes reading each oscillator of each voice into a module that keeps running while
    // the voice is silent (everything but the voice's level stages and amplifiers).
    struct OscillatorReaders
    {
        static constexpr int capacity = 64;
        int count = 0;
        bool overflowed = false; // more than fit: heard for good
        int32_t routes[capacity] = {};
    };
    OscillatorReaders oscillatorReaders[3][numVoices];
    // isOscillatorRead of each voice's three oscillators as the bits 4, 8 and 16 of the
    // state word setVoiceModulesActive keeps (noteOscillatorReader keeps them up to date).
    uint32_t oscillatorReadBits[numVoices] = {};

    const float* voiceOutputLeft[numVoices] = {};
    const float* voiceOutputRight[numVoices] = {};
    std::vector<float> mixLeft, mixRight;
    bool outputsHeld = false;
    bool silentBlock = false; // the last engine block had no voice sounding: all +0.0
    // What setVoiceModulesActive last applied to each voice's oscillators and filters: on,
    // sounding and the oscillators' readers as bits (kUnknownModuleState: nothing yet). The
    // host alone switches its voice modules, so while these stay the modules do too.
    static constexpr uint32_t kUnknownModuleState = ~0u;
    uint32_t voiceModuleStates[numVoices] = {};
    // The rendering voices and the skipping that the last block's switching of every voice
    // (its noise and its modules) was done for: while they, the oscillators' readers and the
    // states above stay, the same switching again changes nothing.
    uint32_t switchedRendering = 0;
    bool switchedSkipping = false, switchesKnown = false;
    // The voices whose modules rest (voiceModulesRest), which the blocks leave out. Only the
    // host switches, routes, prepares and resets its voice modules, and each of those forgets
    // the word (restingKnown); otherwise only a module that runs can stop resting, so the
    // voices left out stay as they were and only the others are looked at again.
    uint32_t restingVoices = 0;
    bool restingKnown = false;
    // The voices whose modules applyVoiceModuleState last switched off, as bits.
    uint32_t switchedOff = 0;
};
