#pragma once

#include "dsp/DspContext.h"
#include "dsp/Rand15.h"
#include "dsp/WTableOsc.h"
#include "dsp/WaveTable.h"

#include <optional>

/*  The waveform core of one per-voice oscillator: given one frequency per sample it makes a
    band-limited sawtooth, triangle, softly saturated sine and a variable-width square (two
    reads of the sawtooth table) at once. Its tables are computed the first time it is
    prepared; later prepares only restart the four oscillators.
*/
class OscillatorPart
{
public:
    OscillatorPart();
    ~OscillatorPart();

    OscillatorPart (const OscillatorPart&) = delete;
    OscillatorPart& operator= (const OscillatorPart&) = delete;

    /** Builds the bank the first time and replaces the four oscillators (phases 0).
        A rate that is not positive keeps the current one. Not for the audio thread. */
    void prepare (int sampleRate);

    enum WaveMask : unsigned { sawMask = 1u, pwmMask = 2u, triangleMask = 4u, sineMask = 8u, allWaves = 15u };

    /** `numSamples` samples of the waves in `needed`, from one frequency per sample; the
        other waves read 0. Every oscillator still advances and draws its jitter in the
        usual order (saw, triangle, sine, PWM), so the waves that are computed are exactly
        those of the full call: an owner that mixes only some waves skips the reads and the
        sine's tanh of the rest. The frequency is held to 0.1..16000 Hz (a value that is
        not a number counts as 0.1 Hz). `widths` holds the PWM width of each sample (see
        setWidth; null keeps the current one). Before the first prepare every sample gets
        the last values (0). */
    void processBlock (const float* frequencyHz, const float* widths, int numSamples,
                       double* sawOut, double* triangleOut, double* sineOut, double* pwmOut, unsigned needed) noexcept;

    /** One sample of all four waveforms (or of the waves in `needed`), at the current width. */
    void process (float frequencyHz, double& sawOut, double& triangleOut, double& sineOut, double& pwmOut,
                  unsigned needed = allWaves) noexcept
    {
        processBlock (&frequencyHz, nullptr, 1, &sawOut, &triangleOut, &sineOut, &pwmOut, needed);
    }

    /** One block of processBlock's arguments. */
    struct BlockJob
    {
        const float* frequencyHz;
        const float* widths;
        int numSamples;
        double* sawOut;
        double* triangleOut;
        double* sineOut;
        double* pwmOut;
        unsigned needed;
        /** Only the first sample's waves in `needed`; the rest of the block advances, its
            waves left as they were (as a one-sample block and then one with no waves). */
        bool firstSampleOnly = false;
        /** The owner knows every sample's frequency is the first's, bit for bit (the part
            need not look). */
        bool oneFrequency = false;
    };

    /** processBlock on `count` parts (jobs[k] for parts[k]) with the same result, their
        phase advances running side by side (oscphases::advanceGroup, up to its maxGroup at a
        time). Each part keeps its own generator and state, so the order they run in does not
        matter: a part that is not prepared, or whose block is not as long as the first of the
        others', runs alone. */
    static void processGroup (OscillatorPart* const* parts, const BlockJob* jobs, int count) noexcept;

    /** processGroup on one voice's three parts. */
    static void processThree (OscillatorPart* const (&parts)[3], const BlockJob (&jobs)[3]) noexcept
    {
        processGroup (parts, jobs, 3);
    }

    /** Phase 0 and width 0 on all four oscillators. */
    void resetPhases() noexcept;

    /** 1, 2 or 3: the oscillator's place in its voice, which sets the sine's peak. */
    void setOscillatorNumber (int number) noexcept { oscillatorNumber = number; }
    int getOscillatorNumber() const noexcept { return oscillatorNumber; }

    /** PWM width handed to the square every sample (clamped to -1..1 there). Values that
        are not finite are ignored. */
    void setWidth (float newWidth) noexcept
    {
        if (std::isfinite (newWidth))
            width = newWidth;
    }
    float getWidth() const noexcept { return width; }

    /** Restarts the part's own jitter generator (each part gets a different seed at construction). */
    void setJitterSeed (uint32_t seed) noexcept { random.seed (seed); }

    bool isPrepared() const noexcept { return saw.has_value(); }
    /** The shared tables (an empty bank before the first prepare). */
    const WaveTableBank& getBank() const noexcept;
    double getSampleRate() const noexcept { return context.sampleRate; }

    enum Waveform { sawWave = 0, pwmWave, triangleWave, sineWave };
    const WTableOsc* getOscillator (Waveform which) const noexcept;

    /** Bytes this part holds, with its share of the common tables. */
    size_t memoryBytes() const noexcept;

private:
    void createOscillators();

    static constexpr int kChunk = 64; // samples per pass of the block loops

public:
    struct Chunk; // one chunk's passes: increments, widths, draws, phases
private:
    template <bool WantPwm>
    void frameChunk (const float* frequencyHz, const float* widths, int n, Chunk& c, bool oneFrequency = false) noexcept;
    void keepAdvance (const Chunk& c) noexcept;
    struct TableChoice; // one chunk's table per sample, in runs
    static void chooseTables (const WTableOsc& osc, const Chunk& c, TableChoice& choice) noexcept;
    template <unsigned Needed>
    void readChunk (const Chunk& c, double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept;
    /** readChunk on the chunk's first sample alone, read at one increment: the same waves and
        the same table choices kept, without the passes over runs. */
    template <unsigned Needed>
    void readFirst (const Chunk& c, double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept;

    /** A job of processGroup's on its own. */
    void processJob (const BlockJob& job) noexcept;
    /** processGroup's parts that run together: all prepared, blocks of one length. */
    static void processTogether (OscillatorPart* const* parts, const BlockJob* const* jobs, int count) noexcept;

    template <unsigned Needed>
    void runChunk (const float* frequencyHz, const float* widths, int n,
                   double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept;
    template <unsigned Needed>
    void runBlock (const float* frequencyHz, const float* widths, int numSamples,
                   double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept;

    float width = 0.1f;
    int oscillatorNumber = 0;
    float inverseSampleRate = 1.0f / 44100.0f;
    std::optional<WTableOsc> saw, pwm, triangle, sine; // built by prepare
    DSPContext context;
    std::shared_ptr<const WaveTableBank> bank; // shared by every part, read-only
    float lastOutputs[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // saw, PWM, triangle, sine
    Rand15 random;
};
