#include "dsp/OscillatorPart.h"
#include "dsp/Lanes.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include "dsp/OscillatorPhases.h"
#include "dsp/OscillatorReads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>



namespace
{
    /** Every part gets its own jitter sequence, so no two oscillators wander in step. */
    uint32_t nextJitterSeed() noexcept
    {
        static std::atomic<uint32_t> parts { 0 };
        return 0x9e3779b9u * (parts.fetch_add (1, std::memory_order_relaxed) + 1u);
    }

    /** The sine's peak factor per oscillator number. */
    float sinePeakFor (int oscillatorNumber) noexcept
    {
        switch (oscillatorNumber)
        {
            case 1:  return 1.0f;
            case 2:  return 1.005f;
            default: return 1.001f;
        }
    }
}

OscillatorPart::OscillatorPart() : random (nextJitterSeed()) {}

OscillatorPart::~OscillatorPart() = default;

void OscillatorPart::prepare (int sampleRate)
{
    const int rate = sampleRate > 0 ? sampleRate : (int) context.sampleRate;

    context.setSampleRate ((double) rate);
    if (bank == nullptr)
        bank = WaveTableBank::shared();
    createOscillators();
    inverseSampleRate = 1.0f / (float) rate;
}

void OscillatorPart::createOscillators()
{
    for (auto* osc : { &saw, &pwm, &triangle, &sine })
        osc->emplace (&context);

    saw->bind (bank->find ("Sawtooth"));
    if (bank->find ("Square") != nullptr)
        pwm->bind (bank->find ("Sawtooth")); // the square is made from two sawtooth reads
    triangle->bind (bank->find ("Triangle"));
    sine->bind (bank->find ("Sine"));
}

namespace
{
    /** A chunk's jitter draws from the part's generator. Where the processor has AVX2 the
        compiler takes eight at once, with AVX-512 sixteen (SSE2 has no one-instruction 32-bit
        multiply). */
    void drawPlain (Rand15& random, int* out, int count) noexcept { random.nextBlock (out, count); }

#if KOLVO_LANES
    KOLVO_LANES_AVX2 void drawAvx2 (Rand15& random, int* out, int count) noexcept
    {
        random.nextBlock (out, count);
    }

    KOLVO_LANES_AVX512 void drawAvx512 (Rand15& random, int* out, int count) noexcept
    {
        random.nextBlock (out, count);
    }

    void drawJitter (Rand15& random, int* out, int count) noexcept
    {
        if (vectorwidth::allows (vectorwidth::Width::eight))
            drawAvx512 (random, out, count);
        else if (vectorwidth::allows (vectorwidth::Width::four))
            drawAvx2 (random, out, count);
        else
            drawPlain (random, out, count);
    }
#else
    void drawJitter (Rand15& random, int* out, int count) noexcept { drawPlain (random, out, count); }
#endif

    using BlockRunner = void (OscillatorPart::*) (const float*, const float*, int, double*, double*, double*, double*);

    /** Keeps the table choice a read pass made; the phase and jitter stay as advanced. */
    void keepChoice (WTableOsc& osc, const WTableOsc::Running& read) noexcept { osc.setChoice (read); }
}

void OscillatorPart::processBlock (const float* frequencyHz, const float* widths, int numSamples,
                                   double* sawOut, double* triangleOut, double* sineOut, double* pwmOut, unsigned needed) noexcept
{
    if (numSamples <= 0)
        return;

    if (! saw.has_value())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            sawOut[i] = lastOutputs[sawWave];
            triangleOut[i] = lastOutputs[triangleWave];
            sineOut[i] = lastOutputs[sineWave];
            pwmOut[i] = lastOutputs[pwmWave];
        }
        return;
    }

    // One loop per combination of needed waves, chosen once per block.
    static constexpr BlockRunner runners[16] = {
        &OscillatorPart::runBlock<0>,  &OscillatorPart::runBlock<1>,  &OscillatorPart::runBlock<2>,  &OscillatorPart::runBlock<3>,
        &OscillatorPart::runBlock<4>,  &OscillatorPart::runBlock<5>,  &OscillatorPart::runBlock<6>,  &OscillatorPart::runBlock<7>,
        &OscillatorPart::runBlock<8>,  &OscillatorPart::runBlock<9>,  &OscillatorPart::runBlock<10>, &OscillatorPart::runBlock<11>,
        &OscillatorPart::runBlock<12>, &OscillatorPart::runBlock<13>, &OscillatorPart::runBlock<14>, &OscillatorPart::runBlock<15>
    };
    (this->*runners[needed & allWaves]) (frequencyHz, widths, numSamples, sawOut, triangleOut, sineOut, pwmOut);
}

template <unsigned Needed>
void OscillatorPart::runBlock (const float* frequencyHz, const float* widths, int numSamples,
                               double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int n = numSamples - done < kChunk ? numSamples - done : kChunk;
        runChunk<Needed> (frequencyHz + done, widths != nullptr ? widths + done : nullptr, n,
                          sawOut + done, triangleOut + done, sineOut + done, pwmOut + done);
        done += n;
    }
}

/*  A chunk runs in passes, each a tight loop over the samples: the increments, the jitter
    draws (in the order saw, triangle, sine, PWM per sample), the four phases side by side,
    then the table reads of the waves that are needed. Every value is computed with the
    operations, order and precision of one sample at a time, so the output does not depend
    on how a block is cut, nor on whether other parts' passes run in between. frameChunk sets
    every field a chunk's passes read (a group's chunks are left unset until then).
*/
struct OscillatorPart::Chunk
{
    int n;
    double increments[kChunk];  // with oneIncrement only the first is written (see fillIncrements)
    bool oneIncrement;          // every sample has the same frequency
    const float* pwmWidths;     // the width each sample's square reads: the owner's, or widthStore
    float widthStore[kChunk];
    int draws[kChunk][4];       // one jitter draw per oscillator and sample
    double phases[4][kChunk];   // the phase each sample reads at: saw, triangle, sine, PWM
    oscphases::FourPhases four; // the moving state, in the order of the draws

    /** The one increment into every sample's place, for a pass that reads them all. */
    void fillIncrements() noexcept
    {
        if (oneIncrement)
            for (int i = 1; i < n; ++i)
                increments[i] = increments[0];
    }
};

template <bool WantPwm>
void OscillatorPart::frameChunk (const float* frequencyHz, const float* widths, int n, Chunk& c, bool oneFrequency) noexcept
{
    static_assert (kChunk == oscphases::maxRun, "the phase pass runs chunks of this size");
    c.n = n;

    // The increments, and the width each sample's square reads.
    {
        // The increment is a function of the frequency alone. The frequency usually holds for
        // the whole chunk, and then one increment serves every sample; else every sample
        // computes its own, several at once.
        const float inverseRate = inverseSampleRate;
        const auto incrementOf = [inverseRate] (float f) noexcept
        {
            f = f >= 0.1f ? f : 0.1f; // a value that is not a number too
            f = f > 16000.0f ? 16000.0f : f;
            float inc = inverseRate * f;
            inc = inc < 0.0f ? 0.0f : inc;
            inc = inc > 1.0f ? 1.0f : inc;
            return (double) inc;
        };

        const float first = frequencyHz[0];
        int changes = 0;
        if (! oneFrequency)
            for (int i = 1; i < n; ++i)
                changes |= frequencyHz[i] != first ? 1 : 0;
        c.oneIncrement = changes == 0;
        if (c.oneIncrement)
        {
            c.increments[0] = incrementOf (first);
        }
        else
        {
            int i = 0;
#if KOLVO_LANES
            // incrementOf four at a time: each select is a max or min whose operand order
            // gives the very value the comparison picks, NaN included.
            using Four = lanes::Floats<4>;
            const Four rate4 = Four::splat (inverseRate);
            for (; i + 4 <= n; i += 4)
            {
                Four f = max (Four::load (frequencyHz + i), Four::splat (0.1f)); // f >= 0.1 ? f : 0.1
                f = min (Four::splat (16000.0f), f);                             // f > 16000 ? 16000 : f
                Four inc = rate4 * f;
                inc = max (Four::splat (0.0f), inc);                             // inc < 0 ? 0 : inc
                inc = min (Four::splat (1.0f), inc);                             // inc > 1 ? 1 : inc
                inc.low().toDoubles().store (c.increments + i);
                inc.high().toDoubles().store (c.increments + i + 2);
            }
#endif
            for (; i < n; ++i)
                c.increments[i] = incrementOf (frequencyHz[i]);
        }

        // The last width that is a number holds until the next one.
        float w = width;
        if (widths == nullptr)
        {
            if constexpr (WantPwm)
            {
                for (int i = 0; i < n; ++i)
                    c.widthStore[i] = w;
                c.pwmWidths = c.widthStore;
            }
        }
        else if constexpr (WantPwm)
        {
            // The owner's widths are numbers as a rule: then the square reads them where they
            // are (they outlive the chunk's reads).
            int notFinite = 0;
            for (int i = 0; i < n; ++i)
                notFinite |= std::fabs (widths[i]) <= std::numeric_limits<float>::max() ? 0 : 1;
            if (notFinite == 0)
            {
                c.pwmWidths = widths;
                w = widths[n - 1];
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    w = std::isfinite (widths[i]) ? widths[i] : w;
                    c.widthStore[i] = w;
                }
                c.pwmWidths = c.widthStore;
            }
        }
        else
        {
            for (int i = n - 1; i >= 0; --i)
            {
                if (std::isfinite (widths[i]))
                {
                    w = widths[i];
                    break;
                }
            }
        }
        width = w;
        pwm->setWidth ((double) w);
    }

    // Every oscillator draws one value per sample, all from the part's one generator.
    {
        static_assert (4 * kChunk <= Rand15::maxBlock, "one chunk's draws come in one block");
        drawJitter (random, &c.draws[0][0], 4 * n);
    }

    WTableOsc* const oscs[4] = { &*saw, &*triangle, &*sine, &*pwm }; // in the order of the draws
    for (int k = 0; k < 4; ++k)
    {
        c.four.phase[k] = oscs[k]->getRunning().phase;
        c.four.jitter[k] = oscs[k]->getRunning().jitter;
        c.four.smoothing[k] = oscs[k]->getSmoothing();
    }
}

void OscillatorPart::keepAdvance (const Chunk& c) noexcept
{
    WTableOsc* const oscs[4] = { &*saw, &*triangle, &*sine, &*pwm };
    const double increment = c.increments[c.oneIncrement ? 0 : c.n - 1];
    for (int k = 0; k < 4; ++k)
        oscs[k]->setMotion (c.four.phase[k], c.four.jitter[k], increment);
}

/*  The table each sample of a chunk reads, chosen by its increment: runs of samples that
    read one table (a glide changes table only now and then, a frequency modulated at audio
    rate every few samples). The choice depends on the set and the increments alone, so the
    saw and the PWM, which read one set, share it.
*/
struct OscillatorPart::TableChoice
{
    WTableOsc::Running state;          // the oscillator's choice after the chunk
    int runs = 0;
    int runStart[kChunk + 1];          // run r covers runStart[r] .. runStart[r + 1] - 1
    const float* runSamples[kChunk];   // run r's table (null: it reads 0)
    int runLength[kChunk];
    int eachLength = 0;                // > 0: the reads take perSample, all tables this long
    const float* perSample[kChunk];    // each sample's table

    oscreads::Table tableOf (int run) const noexcept { return { runSamples[run], runLength[run] }; }
};

void OscillatorPart::chooseTables (const WTableOsc& osc, const Chunk& c, TableChoice& choice) noexcept
{
    using Osc = WTableOsc;
    const int n = c.n;
    const double* const increments = c.increments;
    const WaveTableSet* const set = osc.getTables();
    Osc::Running state = osc.getRunning();
    choice.eachLength = 0;

    if (! c.oneIncrement && set != nullptr && set->hasQuickIndex() && set->getCommonLength() > 0)
    {
        // The increment moves every sample (audio-rate FM): each sample looks its table up
        // directly (the increments are never NaN), and the oscillator's choice is then made
        // for the first sample of the last run, as a walk through the runs leaves it.
        const int lastStart = set->indicesFor (increments, n, nullptr, choice.perSample);
        state.increment = increments[lastStart];
        Osc::choose (set, state);
        choice.state = state;
        choice.eachLength = set->getCommonLength();
        return;
    }

    int runs = 0;
    double lower = 0.0, upper = 0.0;
    const auto startRun = [&] (int start) noexcept
    {
        state.increment = increments[start];
        Osc::choose (set, state);
        if (! c.oneIncrement) // (one increment makes one run)
            Osc::heldSpan (set, state, lower, upper);
        choice.runStart[runs] = start;
        choice.runSamples[runs] = state.samples;
        choice.runLength[runs] = state.length;
        ++runs;
    };

    // A run goes on while each new increment keeps the choice (the increments are never NaN).
    startRun (0);
    if (! c.oneIncrement)
        for (int i = 1; i < n; ++i)
            if (! (increments[i] >= lower && increments[i] < upper))
                startRun (i);
    choice.runStart[runs] = n;
    choice.runs = runs;
    choice.state = state;

    if (runs > 1)
    {
        bool oneLength = true;
        for (int r = 0; r < runs; ++r)
            oneLength = oneLength && choice.runSamples[r] != nullptr && choice.runLength[r] == choice.runLength[0];
        if (oneLength)
        {
            for (int r = 0; r < runs; ++r)
                for (int i = choice.runStart[r]; i < choice.runStart[r + 1]; ++i)
                    choice.perSample[i] = choice.runSamples[r];
            choice.eachLength = choice.runLength[0];
        }
    }
}

template <unsigned Needed>
void OscillatorPart::readChunk (const Chunk& c, double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    constexpr bool wantSaw = (Needed & sawMask) != 0;
    constexpr bool wantTriangle = (Needed & triangleMask) != 0;
    constexpr bool wantSine = (Needed & sineMask) != 0;
    constexpr bool wantPwm = (Needed & pwmMask) != 0;

    const int n = c.n;

    // The reads, wave by wave: a run at a time, or with each sample's own table where the
    // table changes within the chunk.
    {
        const float peak = sinePeakFor (oscillatorNumber);
        const auto read = [&] (const TableChoice& choice, auto&& readRun, auto&& readEach) noexcept
        {
            if (choice.eachLength > 0)
                readEach (choice.perSample, choice.eachLength);
            else
                for (int r = 0; r < choice.runs; ++r)
                    readRun (choice.tableOf (r), choice.runStart[r], choice.runStart[r + 1] - choice.runStart[r]);
        };

        TableChoice choice, pwmChoice;
        if constexpr (wantSaw)
        {
            chooseTables (*saw, c, choice);
            keepChoice (*saw, choice.state);
            read (choice,
                  [&] (oscreads::Table t, int start, int count) noexcept
                  { oscreads::readRun (t, c.phases[0] + start, sawOut + start, count); },
                  [&] (const float* const* tables, int length) noexcept
                  { oscreads::readEachRun (tables, length, c.phases[0], sawOut, n); });
        }
        if constexpr (wantPwm)
        {
            // A set that has tables gives the same choice whatever the oscillator chose before.
            const WaveTableSet* const set = pwm->getTables();
            const bool shared = wantSaw && set == saw->getTables() && set != nullptr && set->getCount() > 0;
            if (! shared)
                chooseTables (*pwm, c, pwmChoice);
            const TableChoice& pc = shared ? choice : pwmChoice;
            keepChoice (*pwm, pc.state);
            read (pc,
                  [&] (oscreads::Table t, int start, int count) noexcept
                  { oscreads::readPwmRun (t, c.phases[3] + start, c.pwmWidths + start, pwmOut + start, count); },
                  [&] (const float* const* tables, int length) noexcept
                  { oscreads::readPwmEachRun (tables, length, c.phases[3], c.pwmWidths, pwmOut, n); });
        }
        if constexpr (wantTriangle)
        {
            chooseTables (*triangle, c, choice);
            keepChoice (*triangle, choice.state);
            read (choice,
                  [&] (oscreads::Table t, int start, int count) noexcept
                  { oscreads::readRun (t, c.phases[1] + start, triangleOut + start, count); },
                  [&] (const float* const* tables, int length) noexcept
                  { oscreads::readEachRun (tables, length, c.phases[1], triangleOut, n); });
        }
        if constexpr (wantSine)
        {
            chooseTables (*sine, c, choice);
            keepChoice (*sine, choice.state);
            read (choice,
                  [&] (oscreads::Table t, int start, int count) noexcept
                  { oscreads::readSineRun (t, c.phases[2] + start, peak, sineOut + start, count); },
                  [&] (const float* const* tables, int length) noexcept
                  { oscreads::readSineEachRun (tables, length, c.phases[2], peak, sineOut, n); });
        }
    }

    // A wave that is not needed reads 0 (a first sample alone is written as it is, not as runs
    // of zeros handed to a call per wave).
    const auto zeroAt = [&] (int i) noexcept
    {
        if constexpr (! wantSaw)
            sawOut[i] = 0.0;
        if constexpr (! wantTriangle)
            triangleOut[i] = 0.0;
        if constexpr (! wantSine)
            sineOut[i] = 0.0;
        if constexpr (! wantPwm)
            pwmOut[i] = 0.0;
    };
    if (n == 1)
        zeroAt (0);
    else
        for (int i = 0; i < n; ++i)
            zeroAt (i);

    lastOutputs[sawWave] = (float) sawOut[n - 1];
    lastOutputs[pwmWave] = (float) pwmOut[n - 1];
    lastOutputs[triangleWave] = (float) triangleOut[n - 1];
    lastOutputs[sineWave] = (float) sineOut[n - 1];
}

template <unsigned Needed>
void OscillatorPart::readFirst (const Chunk& c, double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    constexpr bool wantSaw = (Needed & sawMask) != 0;
    constexpr bool wantTriangle = (Needed & triangleMask) != 0;
    constexpr bool wantSine = (Needed & sineMask) != 0;
    constexpr bool wantPwm = (Needed & pwmMask) != 0;

    // One sample makes one run: its table is the one chosen for its increment.
    const double increment = c.increments[0];
    const auto tableOf = [] (const WTableOsc& osc) noexcept
    {
        return oscreads::Table { osc.getRunning().samples, osc.getRunning().length };
    };

    if constexpr (wantSaw)
    {
        saw->keepChoiceFor (increment);
        sawOut[0] = oscreads::readOne (tableOf (*saw), c.phases[0][0]);
    }
    if constexpr (wantPwm)
    {
        // As readChunk: the saw's choice serves a square that reads the same tables.
        const WaveTableSet* const set = pwm->getTables();
        const bool shared = wantSaw && set == saw->getTables() && set != nullptr && set->getCount() > 0;
        if (shared)
            pwm->setChoice (saw->getRunning());
        else
            pwm->keepChoiceFor (increment);
        pwmOut[0] = oscreads::pwmOne (tableOf (*pwm), c.phases[3][0], c.pwmWidths[0]);
    }
    if constexpr (wantTriangle)
    {
        triangle->keepChoiceFor (increment);
        triangleOut[0] = oscreads::readOne (tableOf (*triangle), c.phases[1][0]);
    }
    if constexpr (wantSine)
    {
        sine->keepChoiceFor (increment);
        sineOut[0] = oscreads::sineOne (tableOf (*sine), c.phases[2][0], sinePeakFor (oscillatorNumber));
    }

    if constexpr (! wantSaw)
        sawOut[0] = 0.0;
    if constexpr (! wantTriangle)
        triangleOut[0] = 0.0;
    if constexpr (! wantSine)
        sineOut[0] = 0.0;
    if constexpr (! wantPwm)
        pwmOut[0] = 0.0;

    lastOutputs[sawWave] = (float) sawOut[0];
    lastOutputs[pwmWave] = (float) pwmOut[0];
    lastOutputs[triangleWave] = (float) triangleOut[0];
    lastOutputs[sineWave] = (float) sineOut[0];
}

template <unsigned Needed>
void OscillatorPart::runChunk (const float* frequencyHz, const float* widths, int n,
                               double* sawOut, double* triangleOut, double* sineOut, double* pwmOut) noexcept
{
    Chunk c;
    frameChunk<(Needed & pwmMask) != 0> (frequencyHz, widths, n, c);
    c.fillIncrements();
    oscphases::advance (c.four, c.increments, c.draws, n, c.phases);
    keepAdvance (c);
    readChunk<Needed> (c, sawOut, triangleOut, sineOut, pwmOut);
}

namespace
{
    using ChunkReader = void (OscillatorPart::*) (const OscillatorPart::Chunk&, double*, double*, double*, double*);
}

void OscillatorPart::processGroup (OscillatorPart* const* parts, const BlockJob* jobs, int count) noexcept
{
    constexpr int most = oscphases::maxGroup;
    OscillatorPart* together[most];
    const BlockJob* togetherJobs[most];
    int t = 0, length = 0;
    // The jobs of one frequency first: groups of them alone hold their increments in registers
    // (the order the parts run in does not matter; jobs that fit in one group need none).
    constexpr int mostOrdered = 4 * most; // more jobs than this run in the order given
    int order[mostOrdered];
    const bool ordered = count > most && count <= mostOrdered;
    int placed = 0;
    if (ordered)
    {
        for (int k = 0; k < count; ++k)
            if (jobs[k].oneFrequency)
                order[placed++] = k;
        for (int k = 0; k < count; ++k)
            if (! jobs[k].oneFrequency)
                order[placed++] = k;
    }
    for (int j = 0; j < count; ++j)
    {
        const int k = ordered ? order[j] : j;
        const BlockJob& job = jobs[k];
        if (t == 0 && parts[k]->isPrepared())
            length = job.numSamples;
        if (parts[k]->isPrepared() && job.numSamples == length && length > 0)
        {
            together[t] = parts[k];
            togetherJobs[t] = &job;
            if (++t == most)
            {
                processTogether (together, togetherJobs, t);
                t = 0;
            }
        }
        else
        {
            parts[k]->processJob (job);
        }
    }
    if (t > 0)
        processTogether (together, togetherJobs, t);
}

void OscillatorPart::processJob (const BlockJob& job) noexcept
{
    if (! job.firstSampleOnly)
        return processBlock (job.frequencyHz, job.widths, job.numSamples, job.sawOut, job.triangleOut, job.sineOut,
                             job.pwmOut, job.needed);
    if (job.numSamples <= 0)
        return;
    processBlock (job.frequencyHz, job.widths, 1, job.sawOut, job.triangleOut, job.sineOut, job.pwmOut, job.needed);
    const int rest = job.numSamples - 1;
    double* const unused[4] = { job.sawOut + 1, job.triangleOut + 1, job.sineOut + 1, job.pwmOut + 1 };
    processBlock (job.frequencyHz + 1, job.widths != nullptr ? job.widths + 1 : nullptr, rest, unused[0], unused[1],
                  unused[2], unused[3], 0u);
}

void OscillatorPart::processTogether (OscillatorPart* const* parts, const BlockJob* const* jobs, int count) noexcept
{
    static constexpr ChunkReader readers[16] = {
        &OscillatorPart::readChunk<0>,  &OscillatorPart::readChunk<1>,  &OscillatorPart::readChunk<2>,  &OscillatorPart::readChunk<3>,
        &OscillatorPart::readChunk<4>,  &OscillatorPart::readChunk<5>,  &OscillatorPart::readChunk<6>,  &OscillatorPart::readChunk<7>,
        &OscillatorPart::readChunk<8>,  &OscillatorPart::readChunk<9>,  &OscillatorPart::readChunk<10>, &OscillatorPart::readChunk<11>,
        &OscillatorPart::readChunk<12>, &OscillatorPart::readChunk<13>, &OscillatorPart::readChunk<14>, &OscillatorPart::readChunk<15>
    };

    static constexpr ChunkReader firstReaders[16] = {
        &OscillatorPart::readFirst<0>,  &OscillatorPart::readFirst<1>,  &OscillatorPart::readFirst<2>,  &OscillatorPart::readFirst<3>,
        &OscillatorPart::readFirst<4>,  &OscillatorPart::readFirst<5>,  &OscillatorPart::readFirst<6>,  &OscillatorPart::readFirst<7>,
        &OscillatorPart::readFirst<8>,  &OscillatorPart::readFirst<9>,  &OscillatorPart::readFirst<10>, &OscillatorPart::readFirst<11>,
        &OscillatorPart::readFirst<12>, &OscillatorPart::readFirst<13>, &OscillatorPart::readFirst<14>, &OscillatorPart::readFirst<15>
    };

    constexpr int most = oscphases::maxGroup;
    const int numSamples = jobs[0]->numSamples;
    Chunk chunks[most];
    oscphases::FourPhases* four[most];
    const double* increments[most];
    const int (*draws[most])[4];
    double (*phases[most])[oscphases::maxRun];
    // Where every part reads only its first sample (nobody hears the rest), the advance writes
    // no phases: the first sample's are the ones the chunk starts at.
    bool firstOnly = true;
    for (int k = 0; k < count; ++k)
    {
        four[k] = &chunks[k].four;
        increments[k] = chunks[k].increments;
        draws[k] = chunks[k].draws;
        phases[k] = chunks[k].phases;
        firstOnly = firstOnly && jobs[k]->firstSampleOnly;
    }

    for (int done = 0; done < numSamples;)
    {
        const int n = numSamples - done < kChunk ? numSamples - done : kChunk;
        for (int k = 0; k < count; ++k)
        {
            const BlockJob& job = *jobs[k];
            const float* const w = job.widths != nullptr ? job.widths + done : nullptr;
            if ((job.needed & pwmMask) != 0 && job.firstSampleOnly)
            {
                // Only the first sample's square is read: its width (the last that is a
                // number holds), without a pass over the rest.
                OscillatorPart& part = *parts[k];
                const float first = w != nullptr && std::isfinite (w[0]) ? w[0] : part.width;
                part.frameChunk<false> (job.frequencyHz + done, w, n, chunks[k], job.oneFrequency);
                chunks[k].widthStore[0] = first;
                chunks[k].pwmWidths = chunks[k].widthStore;
            }
            else if ((job.needed & pwmMask) != 0)
            {
                parts[k]->frameChunk<true> (job.frequencyHz + done, w, n, chunks[k], job.oneFrequency);
            }
            else
            {
                parts[k]->frameChunk<false> (job.frequencyHz + done, w, n, chunks[k], job.oneFrequency);
            }
            if (firstOnly)
                for (int o = 0; o < 4; ++o)
                    chunks[k].phases[o][0] = chunks[k].four.phase[o];
        }

        // Where every part's frequency holds for the chunk the advance keeps each one's one
        // increment in a register; else the parts that have one spread it over the chunk.
        bool oneIncrement = true;
        for (int k = 0; k < count; ++k)
            oneIncrement = oneIncrement && chunks[k].oneIncrement;
        if (! oneIncrement)
            for (int k = 0; k < count; ++k)
                chunks[k].fillIncrements();
        oscphases::advanceGroup (four, increments, draws, count, n, firstOnly ? nullptr : phases, oneIncrement);

        for (int k = 0; k < count; ++k)
        {
            const BlockJob& job = *jobs[k];
            Chunk& c = chunks[k];
            parts[k]->keepAdvance (c);
            if (job.firstSampleOnly)
            {
                // The first sample read as a block of one reads it (one increment), and the
                // rest of the block's waves left unmade.
                if (done == 0)
                    (parts[k]->*firstReaders[job.needed & allWaves]) (c, job.sawOut, job.triangleOut, job.sineOut, job.pwmOut);
                continue;
            }
            (parts[k]->*readers[job.needed & allWaves]) (c, job.sawOut + done, job.triangleOut + done,
                                                         job.sineOut + done, job.pwmOut + done);
        }
        done += n;
    }
}

void OscillatorPart::resetPhases() noexcept
{
    for (auto* osc : { &saw, &pwm, &triangle, &sine })
    {
        if (osc->has_value())
        {
            (*osc)->setPhase (0.0);
            (*osc)->setWidth (0.0);
        }
    }
}

const WTableOsc* OscillatorPart::getOscillator (Waveform which) const noexcept
{
    switch (which)
    {
        case sawWave:      return saw ? &*saw : nullptr;
        case pwmWave:      return pwm ? &*pwm : nullptr;
        case triangleWave: return triangle ? &*triangle : nullptr;
        case sineWave:     return sine ? &*sine : nullptr;
    }
    return nullptr;
}

const WaveTableBank& OscillatorPart::getBank() const noexcept
{
    static const WaveTableBank empty;
    return bank != nullptr ? *bank : empty;
}

size_t OscillatorPart::memoryBytes() const noexcept
{
    const size_t holders = bank != nullptr ? (size_t) bank.use_count() : 1;
    const size_t tableShare = bank != nullptr ? bank->memoryBytes() / holders : 0;
    return sizeof (*this) + tableShare;
}
