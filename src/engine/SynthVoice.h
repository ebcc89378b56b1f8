#pragma once

#include "engine/AuxInputModules.h"
#include "engine/IndexSpaces.h"
#include "engine/SharedLookupTables.h"
#include "engine/SmoothedInputModule.h"
#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/GainModule.h"
#include "engine/modules/LfoModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "engine/ports/SoundLimits.h"
#include "engine/vco-vcf/VcfModule.h"
#include "engine/vco-vcf/VcoModule.h"

#include <cstdint>

/** One of the engine's 16 voices: a fixed set of modules rendering one note.

    The first envelope decides the voice's life: the envelope step switches the voice's
    modules on when it starts and off when it has finished; the voice renders one more
    block after that. Port operations take the voice's global ids (VoicePortMap.h).
    Lifecycle, envelopes and rendering are in SynthVoice.cpp, tuning in
    SynthVoiceTuning.cpp, the port dispatch in SynthVoicePorts.cpp.
*/
class SynthVoice
{
public:
    static constexpr int kOscillators = 3;
    static constexpr int kFilters = 2;
    static constexpr int kEnvelopes = 3;
    static constexpr int kLfos = 2;
    static constexpr int kGainStages = 7;
    static constexpr int kAmplifiers = 2;

    SynthVoice();
    ~SynthVoice();
    SynthVoice (const SynthVoice&) = delete;
    SynthVoice& operator= (const SynthVoice&) = delete;

    static int instanceCount() noexcept;

    // --- lifecycle
    void setSampleRate (float rate);
    int prepare (float rate, const LookupTable* sine, const LookupTable* saturation, const LookupTable* semitones);
    void releaseResources();
    int getBlockSize() const noexcept { return (int) oscillators[0].getBlockSize(); }

    void setActive (int on) noexcept;
    void setHold (int on) noexcept;
    void reset() noexcept;
    /** The envelopes' block, then the voice switched by the first one's state (followEnvelope). */
    int stepEnvelopes() noexcept;
    /** Whether an envelope reads another's outputs (or its own), so that the voice's envelopes
        must render one after the other. */
    bool envelopesReadEachOther() noexcept
    {
        // Asked every block: the answer is kept until one of the envelopes' connections
        // changes (each change moves the sum of their counts on).
        uint32_t changes = 0;
        for (const auto& e : envelopes)
            changes += e.getConnectionChanges();
        if (changes == envelopeChangesSeen && envelopeLinksKnown)
            return envelopesLinked;
        return noteEnvelopeLinks (changes);
    }
    /** stepEnvelopes after the envelopes have rendered, the first one with this state. */
    int followEnvelope (int firstState) noexcept
    {
        // A finished first envelope leaves a switched-off or held voice as it is.
        if ((firstState == EnvelopeModule::finished || firstState == EnvelopeModule::idle)
            && (held != 0 || active == 0))
        {
            eg1Running = 0;
            return 0;
        }
        return switchByEnvelope (firstState);
    }
    /** True while the envelopes' block and the voice's switching by them would change
        nothing: noteEnvelopesResting found them at rest, the voice is still off or held,
        nothing has touched the envelopes since, and no quiet source they read is set.
        Otherwise what was noted is dropped (the envelopes then render). */
    bool envelopesAsleep (const EnvelopeModule::QuietSources& quiet) noexcept
    {
        if (! envelopeRest.known)
            return false;
        if ((held != 0 || active == 0) && eg1Running == 0 && envelopeTouches() == envelopeRest.touches
            && quiet.ports == envelopeRest.ports && quiet.count == envelopeRest.count
            && (envelopeRest.reads & quiet.set) == 0)
            return true;
        envelopeRest.known = false;
        return false;
    }
    /** After a block's followEnvelope: notes whether the envelopes rest, for envelopesAsleep. */
    void noteEnvelopesResting (const EnvelopeModule::QuietSources& quiet) noexcept
    {
        envelopeRest.known = false;
        if ((held != 0 || active == 0) && eg1Running == 0)
            noteRestingEnvelopes (quiet);
    }
    /** Counts the envelopes' touches, and every change of the voice's switching that decides
        whether they may rest, in `counter` from now on (a count its owner may share between
        voices; null: the voice's own count again). While it stands still, voices that
        envelopesAsleep found asleep still are. */
    void countEnvelopeTouchesIn (uint32_t* counter) noexcept;
    /** The voice's block: its modules while it renders (a silent voice only moves its flags;
        one neither active nor rendering has nothing to do). */
    void render() noexcept
    {
        if (rendering != 0)
            renderModules();
        setSwitching (active, active);
    }
    void renderLfo (int n) noexcept;
    /** renderLfo (0) then renderLfo (1). */
    void renderLfos() noexcept;
    /** renderLfos up to the first samples of the LFOs' sums (LfoModule::beginRender): the
        LFOs whose sums are still to be finished are added to `tails`. Leaving the sums
        (LfoModule::beginRenderLeavingSum), they are finished where the quiet ones settle. */
    void beginLfos (LfoModule** tails, int& count, bool leavingSums = false) noexcept;

    /** Every voice's switching, a bit a voice: whether it is active and whether it renders. */
    struct SwitchingWords
    {
        uint32_t active = 0, rendering = 0;
    };
    /** Keeps the voice's switching in `words` at `bit` from now on (null: the voice's own
        words again); what it is now is written there at once. */
    void shareSwitchingIn (SwitchingWords* words, uint32_t bit) noexcept;

    bool isActive() const noexcept { return active != 0; }
    bool isRendering() const noexcept { return rendering != 0; }
    bool isHeld() const noexcept { return held != 0; }

    // --- tuning (SynthVoiceTuning.cpp)
    /** An oscillator's frequency mode: 0 and 1 take the tune as an absolute frequency, 2-18
        multiply the reference frequency; these are the multiples the engine uses. */
    enum FrequencyMode : int32_t
    {
        referenceEighth = 6, referenceQuarter = 7, referenceHalf = 9,
        reference = 11, referenceTwice = 13, referenceFourTimes = 15
    };
    void setFrequencyMode (int n, int mode) noexcept;
    void setTune (int n, float value) noexcept;
    void setVoiceTuning (int n, float value) noexcept;
    void setMasterTune (float ratio, double offsetHz) noexcept;
    void applyRandomSpread (float spread) noexcept;
    void setOscillatorDrift (float depth) noexcept;
    float getOscillatorFrequency (int n) const noexcept;
    float getSpreadTuning() const noexcept { return spreadTuning; }

    void setFilterParameters (int n, float cutoff, float resonance, int model, float level, float drive, int drivePosition) noexcept;
    void setFilterFollow (int on) noexcept;
    double getFilterBaseCutoff (int n) const noexcept { return n == 0 ? vcf1BaseCutoff : vcf2BaseCutoff; }

    /** The voice's modules by index; null outside the voice's instance counts. */
    EnvelopeModule* envelope (int n) noexcept { return n >= 0 && n < kEnvelopes ? &envelopes[n] : nullptr; }
    VcoModule* oscillator (int n) noexcept { return n >= 0 && n < kOscillators ? &oscillators[n] : nullptr; }
    VcfModule* filter (int n) noexcept { return n >= 0 && n < kFilters ? &filters[n] : nullptr; }
    GainModule* gainStage (int n) noexcept { return n >= 0 && n < kGainStages ? &gains[n] : nullptr; }
    OutputVcaModule* amplifier (int n) noexcept { return n >= 0 && n < kAmplifiers ? &amplifiers[n] : nullptr; }
    LfoModule* lfo (int n) noexcept { return n >= 0 && n < kLfos ? &lfos[n] : nullptr; }
    const FiveInputModule& fiveInputModule() const noexcept { return fiveInput; }

    // --- port dispatch by global id (SynthVoicePorts.cpp)
    int connect (engineids::PortId portId, uint32_t key, const OutputPort* source, uint32_t mode, uint32_t flags) noexcept;
    void setAmount (engineids::PortId portId, engineids::OutputId outputId, int idOffset, float amount) noexcept;
    void disconnect (engineids::PortId portId, uint32_t key) noexcept;
    const OutputPort* getOutput (engineids::OutputId outputId) noexcept;
    void releaseOutput (engineids::OutputId outputId) noexcept;

    /** The process-wide logistic sequence behind the per-voice random spread. */
    static double nextSharedRandom() noexcept;

private:
    void recomputeFrequency (int n) noexcept;
    void updateFilterScales() noexcept;
    void switchModules (int on) noexcept;
    /** envelopesReadEachOther after a change of the connections: the answer found and kept. */
    bool noteEnvelopeLinks (uint32_t changes) noexcept;
    /** followEnvelope where the first envelope runs or the voice may switch off. */
    int switchByEnvelope (int firstState) noexcept;
    /** render() of a voice that renders: its oscillators, filters and gain stages. */
    void renderModules() noexcept;
    /** noteEnvelopesResting for a voice that is off or held. */
    void noteRestingEnvelopes (const EnvelopeModule::QuietSources& quiet) noexcept;
    /** The envelopes' touches, which they count together in the voice. */
    uint32_t envelopeTouches() const noexcept { return *envelopeTouchCount; }
    /** The flags set, and the voice's bits of the shared words with them. */
    void setSwitching (uint32_t isActive, uint32_t isRendering) noexcept
    {
        if (isActive == active && isRendering == rendering)
            return; // (most blocks: the words hold these already)
        active = isActive;
        rendering = isRendering;
        writeSwitchingWords();
    }
    /** The voice's bits of the shared words, from its flags. */
    void writeSwitchingWords() noexcept
    {
        switching->active = active != 0 ? switching->active | switchingBit : switching->active & ~switchingBit;
        switching->rendering = rendering != 0 ? switching->rendering | switchingBit : switching->rendering & ~switchingBit;
    }

    // Written only through setSwitching.
    uint32_t active = 0;
    uint32_t rendering = 0;
    SwitchingWords ownSwitching;
    SwitchingWords* switching = &ownSwitching;
    uint32_t switchingBit = 1;
    uint32_t held = 0;
    uint32_t eg1Running = 0;
    // Whether the envelopes read one another, and their connection counts' sum when it was asked.
    uint32_t envelopeChangesSeen = 0;
    bool envelopeLinksKnown = false, envelopesLinked = false;
    // What noteEnvelopesResting found: the envelopes' touch counts' sum, the quiet sources
    // (bits of the table) that would wake them, and the table.
    struct EnvelopeRest
    {
        uint32_t touches = 0, reads = 0;
        const OutputPort* const* ports = nullptr;
        int count = 0;
        bool known = false;
    };
    EnvelopeRest envelopeRest;
    uint32_t ownEnvelopeTouches = 0;
    uint32_t* envelopeTouchCount = &ownEnvelopeTouches;
    int32_t frequencyMode[kOscillators] { 3, 3, 3 };
    float tune[kOscillators] { 0.5f, 0.5f, 0.5f };
    float voiceTuning[kOscillators] { 1.0f, 1.0f, 1.0f };
    float spreadTuning = 1.0f;
    double referenceFactor = 1.0;
    float masterTune = 1.0f;
    uint32_t followOn = 0;
    double followBase = 500.0;
    double vcf1BaseCutoff = 500.0;
    double vcf2BaseCutoff = 500.0;
    uint32_t blockSize = soundlimits::kEngineBlock;
    float referenceFrequency = 261.62f;

    GainModule gains[kGainStages];
    FiveInputModule fiveInput;
    OutputVcaModule amplifiers[kAmplifiers];
    NineInputModule nineInput;
    ThirteenInputModule thirteenInput;
    EnvelopeModule envelopes[kEnvelopes];
    VcoModule oscillators[kOscillators];
    LfoModule lfos[kLfos];
    TwoInputModule twoInput;
    SmoothedInputModule smoothedInput;
    VcfModule filters[kFilters];
};
