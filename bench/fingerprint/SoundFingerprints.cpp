/*
 * Renders fixed musical and module test cases and reduces each to a 64-bit hash of its exact
 * output bits. The engine cases play patches through an EngineHost, collect interleaved stereo
 * samples and can pass them to a sink beside the hash. The module cases take their inputs from one
 * Drive, which is moved on once per block before the modules render, and feed the output ports
 * into a running Hash. Everything that shapes the signals, from block counts to connection order,
 * is part of the result, so editing a case changes its hash even when the modules stay the same.
 */
#include "SoundFingerprints.h"

#include "BusyChord.h"
#include "engine/EngineHost.h"
#include "engine/SharedLookupTables.h"
#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/GainModule.h"
#include "engine/modules/LfoModule.h"
#include "engine/modules/NoiseModule.h"
#include "engine/modules/OutputVcaModule.h"
#include "engine/ports/SoundLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    // FNV-1a: each byte is XORed in first and then the hash is multiplied by the 64-bit FNV prime,
    // with overflow wrapping as unsigned arithmetic does. The caller passes the start value, so
    // hashing can go on from an earlier result.
    uint64_t fnv1a (uint64_t hash, const void* data, size_t bytes) noexcept
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ p[i]) * 0x100000001b3ull;
        return hash;
    }

    /** Silence first, then the chord, its release until every envelope has finished, and
        new notes on voices that were idle: what idle voices and modules leave behind must
        not change what they play later. */
    fingerprints::Hashed idleCase (const fingerprints::SampleSink& samples)
    {
        constexpr double rate = 44100.0;
        constexpr int hostBlock = 256;
        EngineHost host;
        host.initialise (rate);
        busychord::sendBusyPatch (host);

        std::vector<double> l ((size_t) hostBlock), r ((size_t) hostBlock), all;
        // Renders whole host blocks only: one second is 44100 / 256 = 172.27, so 172 blocks. Every
        // call appends to all, left sample before right, so the hash covers the phases in the
        // order they are played.
        auto play = [&] (double seconds) {
            for (int b = 0; b < (int) (seconds * rate / hostBlock); ++b)
            {
                host.processBlock (l.data(), r.data(), true, hostBlock);
                for (int i = 0; i < hostBlock; ++i)
                {
                    all.push_back (l[(size_t) i]);
                    all.push_back (r[(size_t) i]);
                }
            }
        };
        // Sends count messages with the keys five semitones apart: first = 50 and count = 3 give
        // keys 50, 55 and 60. The same helper presses and releases, depending on the status byte,
        // so both calls must use the same first and count.
        auto keys = [&] (uint8_t status, int first, int count) {
            for (int k = 0; k < count; ++k)
            {
                const uint8_t message[4] = { status, (uint8_t) (first + 5 * k), 90, 0 };
                host.handleMidiMessage (message, 0);
            }
        };
        // The silent second makes the voices idle before their first note, which the other engine
        // cases do not do: they play the chord straight after the patch.
        play (1.0);
        busychord::playChord (host);
        play (1.0);
        // Releases one key per voice: 40, 43, 46 and so on. These have to be the keys the chord
        // pressed, or its notes would keep sounding through the next phase.
        for (int k = 0; k < EngineHost::numVoices; ++k)
        {
            const uint8_t off[4] = { 0x80, (uint8_t) (40 + 3 * k), 0, 0 };
            host.handleMidiMessage (off, 0);
        }
        // Long enough for the releases to end before new notes arrive; a shorter wait would
        // restart voices that are still sounding and lose the point of the case.
        play (2.0);
        keys (0x90, 50, 3);
        play (1.0);
        keys (0x80, 50, 3);
        play (1.5);

        // Hashes the raw bytes of the doubles, so the last bit of a sample counts, and 0.0 and
        // -0.0 give different hashes although they compare equal.
        const fingerprints::Hashed hashed { "idle", rate, hostBlock,
                                            fnv1a (0xcbf29ce484222325ull, all.data(), all.size() * sizeof (double)) };
        // The sink is optional. The sample vector is a local of this function, so a sink that
        // wants the samples later has to keep its own copy.
        if (samples)
            samples (hashed, all);
        return hashed;
    }

    // Plays the chord through the given patch for about three seconds at one sample rate and one
    // host block size. Unlike idleCase it starts the notes before the first block and never
    // releases them.
    fingerprints::Hashed engineCase (const char* name, void (*patch) (EngineHost&), double rate, int hostBlock,
                                     const fingerprints::SampleSink& samples)
    {
        EngineHost host;
        host.initialise (44100.0);
        // The host is first initialised at 44.1 kHz and then moved to the case's rate, so the 48
        // and 96 kHz cases also pass through a change of rate. The patch comes afterwards and
        // meets the final rate.
        host.setSampleRate (rate);
        patch (host);
        busychord::playChord (host);

        // The fraction is cut off: 258 blocks at 44.1 kHz with 512 samples, 2,880 at 96 kHz with
        // 100, and 3,891 at 48 kHz with 37.
        const int blocks = (int) (3.0 * rate / hostBlock);
        std::vector<double> l ((size_t) hostBlock), r ((size_t) hostBlock), all;
        // Two doubles per frame, 264,192 for the first case, set aside at once so the vector does
        // not have to grow while rendering.
        all.reserve ((size_t) blocks * (size_t) hostBlock * 2);
        for (int b = 0; b < blocks; ++b)
        {
            host.processBlock (l.data(), r.data(), true, hostBlock);
            for (int i = 0; i < hostBlock; ++i)
            {
                all.push_back (l[(size_t) i]);
                all.push_back (r[(size_t) i]);
            }
        }
        const fingerprints::Hashed hashed { name, rate, hostBlock,
                                            fnv1a (0xcbf29ce484222325ull, all.data(), all.size() * sizeof (double)) };
        if (samples)
            samples (hashed, all);
        return hashed;
    }
}

namespace
{
    constexpr int kBlock = soundlimits::kEngineBlock;

    // The running form of fnv1a: the bytes may arrive in many pieces and give the same value as
    // one pass over all of them joined. The value therefore depends on the order of the add calls
    // as much as on the data.
    struct Hash
    {
        uint64_t value = 0xcbf29ce484222325ull;

        void add (const void* data, size_t bytes) noexcept
        {
            const auto* p = static_cast<const unsigned char*> (data);
            for (size_t i = 0; i < bytes; ++i)
                value = (value ^ p[i]) * 0x100000001b3ull;
        }

        /** The samples a reader sees: one for a one-value output, the block otherwise. */
        void add (const OutputPort* port) noexcept
        {
            // Outputs a case did not request stay null in its table and add nothing, so the loops
            // can hand over every entry without checking.
            if (port == nullptr || port->data == nullptr)
                return;
            // The rate goes in before the samples, so an output that changes from a full block to
            // a single value alters the hash even if the first sample is the same.
            add (&port->rate, sizeof (port->rate));
            add (port->data, sizeof (float) * (port->rate == ports::ratePerBlock ? 1 : kBlock));
        }

        void add (int v) noexcept { add (&v, sizeof (v)); }
    };

    // Starts out as zeros; atBlock fills it. The port points at the vector's samples, which are
    // overwritten in place and never resized, so connections made before the first block stay
    // valid.
    struct Signal
    {
        explicit Signal (int rate = ports::ratePerSample, int polarity = ports::polarityBipolar) : block ((size_t) kBlock, 0.0f)
        {
            port.rate = rate;
            port.polarity = polarity;
            port.data = block.data();
        }
        void set (float v) { std::fill (block.begin(), block.end(), v); }
        /** A moving per-sample signal: a slow sine with a block-dependent offset. */
        void wave (int b, float depth, float offset)
        {
            for (int i = 0; i < kBlock; ++i)
                block[(size_t) i] = offset + depth * (float) std::sin (0.0131 * (double) (b * kBlock + i));
        }
        std::vector<float> block;
        OutputPort port;
    };

    /** The inputs every case is fed from. */
    struct Drive
    {
        Signal gate, trigger, forced, audio, control, unipolar { ports::ratePerSample, ports::polarityUnipolar };
        Signal oneValue { ports::ratePerBlock }, slowValue { ports::ratePerBlock }, zeroValue { ports::ratePerBlock };

        // Must be called once per block before anything renders. The values depend on b alone and
        // not on earlier calls, so each case sees the same inputs at the same block.
        void atBlock (int b)
        {
            // The trigger repeats every 370 blocks and the gate every 290, so they drift against
            // each other: at block 375 the gate is at 1, while at block 1115 the trigger falls
            // into its closed part.
            trigger.set (b % 370 == 5 ? 1.0f : 0.0f);
            // Three levels: 1 for 200 blocks, 0.25 for 40 and 0 for 50, so the inputs also see a
            // gate that is neither fully open nor shut.
            gate.set (b % 290 < 200 ? 1.0f : (b % 290 < 240 ? 0.25f : 0.0f));
            // Up for the 99 blocks from 901 to 999 of each thousand.
            forced.set (b % 1000 > 900 ? 1.0f : 0.0f);
            audio.wave (b, 0.8f, 0.05f);
            // Three times b moves the start on by three blocks while only one is written, so this
            // signal jumps at block edges where audio runs on smoothly. The values stay between
            // -0.4 and 0.8.
            control.wave (b * 3, 0.6f, 0.2f);
            unipolar.wave (b * 2, 0.5f, 0.5f);
            oneValue.set (0.2f * (float) std::sin (0.05 * b));
            // Zero for 200 blocks, then a jump to 0.1 and a climb to 0.1995 over the next 200.
            // Inputs fed from it are exercised at zero, at a sudden step and along a slow ramp.
            slowValue.set (b % 400 < 200 ? 0.0f : 0.1f + 0.0005f * (float) (b % 200));
            zeroValue.set (0.0f);
        }
    };

    using CaseFn = void (*) (float sampleRate, int blocks, Drive& d, Hash& h);

    // Six envelopes whose options are spread by the case number c, so that each setting meets
    // different neighbours. All share the same inputs, and in each block they are rendered
    // together before their states, triggers and outputs are hashed.
    void envelopes (float sr, int blocks, Drive& d, Hash& h)
    {
        constexpr int kCases = 6;
        EnvelopeModule env[kCases];
        const OutputPort* out[kCases][4] {};
        for (int c = 0; c < kCases; ++c)
        {
            auto& e = env[c];
            e.prepare (sr, kBlock);
            const int twoPole = c % 2;
            // Odd cases set the first two options to 1; the other three options switch with c as
            // well, so cases 2 and 5 share the fourth option but differ in the first three.
            e.configure (twoPole, twoPole, c >= 3 ? 1 : 0, c == 2 || c == 5 ? 1 : 0, c >= 2 ? 1 : 0,
                         1.8f, 0.02f, 0.02f, 0.0001f);
            e.setCurveMode (c % 3 == 0 ? 1 : 0);
            e.setAttack (2.0f + 3.0f * (float) c);
            e.setDecay (50.0f + 40.0f * (float) c);
            e.setSustain (0.3f + 0.1f * (float) c);
            e.setRelease (60.0f + 50.0f * (float) c);
            e.setAttackResetFlag (c == 4 ? 1 : 0);
            if (c == 1)
                e.setSpread (0.7f);
            // Cases 0 and 1 have a gate without a trigger, case 3 a trigger without a gate, and
            // cases 2, 4 and 5 have both.
            if (c != 3)
                e.connectGateInput (EnvelopeModule::inGate, &d.gate.port, 111);
            if (c >= 2)
                e.connectGateInput (EnvelopeModule::inTrigger, &d.trigger.port, 110);
            if (c == 0 || c == 4)
                e.connectGateInput (EnvelopeModule::inForcedRelease, &d.forced.port, 112);
            e.connect (EnvelopeModule::inAttack, &d.slowValue.port, 3, 2, 0);
            e.setAmount (3, EnvelopeModule::inAttack, 0.1f);
            e.connect (EnvelopeModule::inDecay, &d.oneValue.port, 4, 2, 0);
            e.setAmount (4, EnvelopeModule::inDecay, 0.2f);
            e.connect (EnvelopeModule::inRelease, &d.oneValue.port, 5, 1, 0);
            e.setAmount (5, EnvelopeModule::inRelease, -0.2f);
            // The fourth argument changes between 1 and 2 with c, so both values are tried on the
            // same input and source.
            e.connect (EnvelopeModule::inSustain, &d.unipolar.port, 6, c % 2 == 0 ? 1 : 2, 0);
            e.setAmount (6, EnvelopeModule::inSustain, 0.5f);
            e.connect (EnvelopeModule::inPeak, &d.unipolar.port, 7, 2, 0);
            e.setAmount (7, EnvelopeModule::inPeak, 0.9f);
            e.connect (EnvelopeModule::inHold, &d.slowValue.port, 8, 2, 0);
            e.setAmount (8, EnvelopeModule::inHold, 0.05f);
            e.connect (EnvelopeModule::inPause, &d.slowValue.port, 9, 2, 0);
            e.setAmount (9, EnvelopeModule::inPause, 0.1f);
            e.connect (EnvelopeModule::inLevel, &d.control.port, 10, c % 2 == 0 ? 1 : 2, (uint32_t) (c % 2));
            e.setAmount (10, EnvelopeModule::inLevel, 0.7f);
            // The ports are fetched once and kept for the whole run, so they must stay valid until
            // the last hash; the buffers are released only after that.
            for (int o = 0; o < 4; ++o)
                out[c][o] = e.getOutput (EnvelopeModule::outEnvelope + o);
        }
        // All of them rendered together, as the engine renders its voices' envelopes (each
        // gives what its own render would).
        EnvelopeModule* all[kCases];
        for (int c = 0; c < kCases; ++c)
            all[c] = &env[c];
        for (int b = 0; b < blocks; ++b)
        {
            d.atBlock (b);
            // One envelope is reset halfway, at block 1,503 of 3,006 at 44.1 kHz, while the others
            // run on in the same joint render.
            if (b == blocks / 2)
                env[5].reset();
            // Set to zero again for each block, so the hashed states cannot be left over from the
            // block before.
            int states[kCases] = {};
            EnvelopeModule::renderTogether (all, kCases, states);
            for (int c = 0; c < kCases; ++c)
            {
                h.add (states[c]);
                h.add (env[c].takeTriggered());
                for (auto* o : out[c])
                    h.add (o);
            }
        }
        for (auto& e : env)
            e.releaseBuffers();
    }

    // Five LFOs. Case 0 has all four prepare flags on and each later case turns a different one
    // off, so every flag is seen both ways. The tables are declared first, since each LFO is
    // prepared with one of them.
    void lfos (float sr, int blocks, Drive& d, Hash& h)
    {
        SharedLookupTables tables;
        constexpr int kCases = 5;
        LfoModule lfo[kCases];
        const OutputPort* out[kCases][11] {};
        for (int c = 0; c < kCases; ++c)
        {
            auto& l = lfo[c];
            l.prepare (sr, SharedLookupTables::getTable (0), kBlock, c == 1 ? 0 : 1, c == 2 ? 0 : 1, c == 3 ? 0 : 1, c == 4 ? 0 : 1);
            // Case 3 is the only one with a negative second argument; the first runs 3, 5, 7, 9
            // and 11.
            l.setRate (3.0f + 2.0f * (float) c, c == 3 ? -2.0 : 0.5);
            l.setSync (c == 3 || c == 4 ? 1 : 0, 133.0f);
            l.setDelay (c == 2 ? 40.0f : 0.0f, 100.0f);
            l.setSymmetry (0.2f + 0.15f * (float) c);
            l.setDepthOffset (c == 1 ? 0.2f : 1.0f);
            l.setSpread (0.5f * (float) c);
            l.connectGateInput (LfoModule::inDelayGate, &d.gate.port, 111);
            if (c >= 2)
                l.connectGateInput (LfoModule::inRetrigger, &d.trigger.port, 110);
            l.connect (LfoModule::inRate, &d.slowValue.port, 3, 2, 0);
            l.setAmount (3, LfoModule::inRate, 12.0f);
            // c % 3 gives the depth connection all three values, 0, 1 and 2, across the cases, and
            // case 4 adds a negative amount.
            l.connect (LfoModule::inDepth, &d.control.port, 4, (uint32_t) (c % 3), 0);
            l.setAmount (4, LfoModule::inDepth, c == 4 ? -0.5f : 0.5f);
            l.connect (LfoModule::inDepth, &d.unipolar.port, 5, 2, 0);
            l.setAmount (5, LfoModule::inDepth, 0.3f);
            if (c != 0)
            {
                l.connect (LfoModule::inSymmetry, &d.oneValue.port, 6, 2, 0);
                l.setAmount (6, LfoModule::inSymmetry, 0.5f);
            }
            l.setWaveFlags (1, 1, c % 2, c % 2 == 0 ? 1 : 0, 1, 1);
            // Case 4 requests only outputs 5 and 9. Its other entries stay null and are passed
            // over by Hash, so this LFO runs with few outputs wanted while the others have all
            // eleven.
            for (int o = 5; o <= 15; ++o)
                if (c != 4 || o == 5 || o == 9)
                    out[c][o - 5] = l.getOutput (o);
        }
        for (int b = 0; b < blocks; ++b)
        {
            d.atBlock (b);
            // Pairs as a voice renders its two LFOs, the last one alone.
            for (int c = 0; c + 1 < kCases; c += 2)
            {
                // The loop makes the pairs 0 with 1 and 2 with 3 and stops there, because c + 1
                // would be 5 for the fifth LFO. That one goes through its own render, so both ways
                // of rendering are covered.
                LfoModule* pair[2] = { &lfo[c], &lfo[c + 1] };
                LfoModule::renderTogether (pair, 2);
            }
            lfo[kCases - 1].render();
            for (int c = 0; c < kCases; ++c)
            {
                h.add (&b, sizeof (b));
                // Copied into a variable because this form of add needs an address. The frequency
                // is hashed beside the outputs, so a change to it shows even where no waveform
                // reveals it.
                const float f = lfo[c].getFrequency();
                h.add (&f, sizeof (f));
                for (auto* o : out[c])
                    h.add (o);
            }
        }
        for (auto& l : lfo)
            l.releaseBuffers();
    }

    // Eight gain stages with different sets of connections: cases 0 to 2 have one audio source, 3
    // to 5 and 7 have two, and 6 has only the per-block one. Cases 6 and 7 have no control
    // connected at all.
    void gains (float sr, int blocks, Drive& d, Hash& h)
    {
        constexpr int kCases = 8;
        GainModule gain[kCases];
        const OutputPort* out[kCases] {};
        for (int c = 0; c < kCases; ++c)
        {
            auto& g = gain[c];
            g.prepare (sr, kBlock);
            g.setCvModes (1, c % 2);
            g.setSpread (c == 2 ? 0.5f : 0.0f);
            if (c != 6)
            {
                g.connect (GainModule::audioInput, &d.audio.port, 1, 0, 0);
                g.setAmount (1, GainModule::audioInput, 0.8f);
            }
            if (c >= 3)
            {
                g.connect (GainModule::audioInput, &d.oneValue.port, 11, 0, 0);
                g.setAmount (11, GainModule::audioInput, 0.5f);
            }
            if (c < 6)
            {
                // Cases 0 and 3 connect with 1 and the other four with 2; case 4 also turns the
                // amount negative.
                g.connect (GainModule::controlLevel0, &d.control.port, 2, c % 3 == 0 ? 1 : 2, 0);
                g.setAmount (2, GainModule::controlLevel0, c == 4 ? -0.5f : 0.5f);
                g.connect (GainModule::controlLevel6, &d.oneValue.port, 3, 2, 0);
                g.setAmount (3, GainModule::controlLevel6, 0.5f);
            }
            // A second source on the same control input, with its own connection number, so two
            // sources are combined there.
            if (c == 5)
            {
                g.connect (GainModule::controlLevel6, &d.unipolar.port, 4, 1, 0);
                g.setAmount (4, GainModule::controlLevel6, 0.4f);
            }
            g.setParameter (0.7f, 7);
            g.setParameter (0.9f, 0);
            out[c] = g.getOutput();
            g.setActive (1);
        }
        for (int b = 0; b < blocks; ++b)
        {
            d.atBlock (b);
            for (int c = 0; c < kCases; ++c)
            {
                // Every 300 blocks, first at 150, parameters and amounts change in the middle of
                // the run. Parameter 7 becomes 0.303 at block 150, since 150 % 7 is 3. Case 6 has
                // no connection 1, so there the amount is set for a number that was not connected.
                if (b % 300 == 150)
                {
                    gain[c].setParameter (0.3f + 0.001f * (float) (b % 7), 7);
                    gain[c].setParameter (1.2f, 6);
                    gain[c].setAmount (1, GainModule::audioInput, 0.2f + 0.0001f * (float) b);
                }
                // Case 7 goes inactive at block 499 and active again at 999, and so on. It is
                // still rendered and hashed in between, so what an inactive module leaves in its
                // output counts too.
                if (c == 7 && b % 500 == 499)
                    gain[c].setActive (b % 1000 == 999 ? 1 : 0);
                gain[c].render();
                h.add (out[c]);
            }
        }
        for (auto& g : gain)
            g.releaseBuffers();
    }

    void vcas (float sr, int blocks, Drive& d, Hash& h)
    {
        constexpr int kCases = 6;
        OutputVcaModule vca[kCases];
        const OutputPort* out[kCases] {};
        for (int c = 0; c < kCases; ++c)
        {
            auto& v = vca[c];
            v.prepare (sr, kBlock);
            // The six cases cover every pairing of the first mode 0, 1 or 2 with the second mode 0
            // or 1 exactly once.
            v.setCvModes (c % 3, c >= 3 ? 1 : 0);
            v.setSpread (c == 1 ? 0.4f : 0.0f);
            for (int p = 0; p < 3; ++p)
            {
                // Case 2 leaves the middle path out completely: continue also skips its control
                // and its setParameter call.
                if (c == 2 && p == 1)
                    continue;
                // Paths 0 and 1 get per-sample audio, while path 2 gets one value per block as its
                // audio.
                v.connect (OutputVcaModule::audioPath0 + p, p == 2 ? &d.oneValue.port : &d.audio.port, 1, 0, 0);
                v.setAmount (1, OutputVcaModule::audioPath0 + p, 1.0f - 0.2f * (float) p);
                // Only path 0 receives a second audio source, so a path with two sources is
                // rendered beside paths with one.
                if (p == 0)
                {
                    v.connect (OutputVcaModule::audioPath0, &d.control.port, 5, 0, 0);
                    v.setAmount (5, OutputVcaModule::audioPath0, 0.3f);
                }
                // The middle path has a control in cases 0 and 4 only: odd cases fail the test,
                // and case 2 never gets here.
                if (p != 1 || c % 2 == 0)
                {
                    v.connect (OutputVcaModule::controlPath0 + p, p == 1 ? &d.unipolar.port : &d.oneValue.port, 2, 2, 0);
                    v.setAmount (2, OutputVcaModule::controlPath0 + p, 0.3f);
                }
                v.setParameter (0.5f + 0.2f * (float) p, p);
            }
            // Case 4 runs without a final control, so the module is also rendered with that input
            // unconnected.
            if (c != 4)
            {
                v.connect (OutputVcaModule::controlFinal, &d.control.port, 3, 1, 0);
                v.setAmount (3, OutputVcaModule::controlFinal, 1.0f);
            }
            v.setParameter (0.8f, 6);
            v.setParameter (0.9f, 7);
            out[c] = v.getOutput();
            v.setActive (1);
        }
        for (int b = 0; b < blocks; ++b)
        {
            d.atBlock (b);
            for (int c = 0; c < kCases; ++c)
            {
                // The paths take turns, as 200, 600 and 1000 leave 2, 0 and 1 when divided by 3.
                // Each change happens between two blocks, while the module is sounding.
                if (b % 400 == 200)
                    vca[c].setParameter (0.3f, b % 3);
                vca[c].render();
                h.add (out[c]);
            }
        }
        for (auto& v : vca)
            v.releaseBuffers();
    }

    // Runs one noise module with all its voices, giving them the five types in turn by v % 5. Some
    // voices get modulated filters and levels, and voices are stopped and restarted along the way.
    // Both noise cases share this function, so their hashes differ through the types alone and
    // through what the process-wide generators hand out.
    void noiseOf (const int (&types)[5], float sr, int blocks, Drive& d, Hash& h)
    {
        NoiseModule noise;
        noise.prepare (sr, kBlock);
        noise.setOutputGain (1.5f);
        noise.setFilters (6000.0f, 1.1f, 150.0f, 0.6f);
        const OutputPort* out[NoiseModule::kVoices] {};
        for (int v = 0; v < NoiseModule::kVoices; ++v)
        {
            out[v] = noise.getOutput (0, v);
            noise.setVoiceActive (v, 1);
            noise.setNoiseType (types[v % 5], v);
            // Since the types repeat every five voices and these connections every four, the
            // modulated voices 1, 5 and 9 have different types.
            if (v % 4 == 1)
            {
                noise.connect (NoiseModule::inLevel, &d.oneValue.port, 1, 0, 0, v);
                noise.setAmount (1, NoiseModule::inLevel, 0.5f, v);
                noise.connect (NoiseModule::inLowpassCutoff, &d.slowValue.port, 2, 0, 0, v);
                noise.setAmount (2, NoiseModule::inLowpassCutoff, -40.0f, v);
                noise.connect (NoiseModule::inHighpassQ, &d.slowValue.port, 3, 0, 0, v);
                noise.setAmount (3, NoiseModule::inHighpassQ, 2.0f, v);
            }
            if (v % 4 == 2)
            {
                noise.connect (NoiseModule::inHighpassCutoff, &d.oneValue.port, 4, 0, 0, v);
                noise.setAmount (4, NoiseModule::inHighpassCutoff, 12.0f, v);
                noise.connect (NoiseModule::inLowpassQ, &d.oneValue.port, 5, 0, 0, v);
                noise.setAmount (5, NoiseModule::inLowpassQ, 0.3f, v);
            }
        }
        // The rate is connected once, on voice 0, and with a small negative amount.
        noise.connect (NoiseModule::inRate, &d.slowValue.port, 6, 0, 0, 0);
        noise.setAmount (6, NoiseModule::inRate, -0.001f, 0);
        for (int b = 0; b < blocks; ++b)
        {
            d.atBlock (b);
            // In every stretch of 250 blocks one voice is silent from block 100 to 199. It is
            // voice 3 first, then 4 and on to 7, then 3 again; b / 250 is the same at both points,
            // so the voice that was stopped is the one restarted.
            if (b % 250 == 100)
                noise.setVoiceActive (3 + (b / 250) % 5, 0);
            if (b % 250 == 200)
                noise.setVoiceActive (3 + (b / 250) % 5, 1);
            // Voice 4 starts as the fractal type in both callers, so this is a real change of type
            // in a running voice. It is active at that moment at both sample rates used.
            if (b == blocks / 2)
                noise.setNoiseType (NoiseModule::typeGradient, 4);
            // One render serves all voices, so it runs once per block, and only then are the
            // voices' outputs hashed in order.
            noise.render();
            for (auto* o : out)
                h.add (o);
        }
        noise.releaseBuffers();
    }

    void noise (float sr, int blocks, Drive& d, Hash& h)
    {
        // Five entries because noiseOf picks by v % 5. The typeNone voices are active and hashed
        // as well, so whatever the module puts in their outputs is covered.
        const int types[5] = { NoiseModule::typeWhite, NoiseModule::typePink, NoiseModule::typeGradient,
                               NoiseModule::typeNone, NoiseModule::typeFractal };
        noiseOf (types, sr, blocks, d, h);
    }

    /** Without pink noise the output filters take another path. */
    void noiseWithoutPink (float sr, int blocks, Drive& d, Hash& h)
    {
        const int types[5] = { NoiseModule::typeWhite, NoiseModule::typeGradient, NoiseModule::typeWhite,
                               NoiseModule::typeNone, NoiseModule::typeFractal };
        noiseOf (types, sr, blocks, d, h);
    }
}

namespace fingerprints
{
    // Returns the cases in this order, and the sink sees them in the same order, because a braced
    // list is evaluated from left to right. None of the host block sizes, 512, 100, 37 and 256, is
    // a multiple of the 44-sample engine block, so host and engine blocks do not line up.
    std::vector<Hashed> engineHashes (const SampleSink& samples)
    {
        return { engineCase ("busy", busychord::sendBusyPatch, 44100.0, 512, samples),
                 engineCase ("sweep", busychord::sendSweepPatch, 44100.0, 512, samples),
                 engineCase ("busy", busychord::sendBusyPatch, 96000.0, 100, samples),
                 engineCase ("sweep", busychord::sendSweepPatch, 48000.0, 37, samples),
                 idleCase (samples) };
    }

    std::vector<Hashed> moduleHashes()
    {
        // Keep the order and the number of modules each case builds: the LFO seeds and noise
        // generators come from process-wide counters, so an added or moved case could change the
        // hashes of those that follow.
        const struct { const char* name; CaseFn fn; } cases[] = {
            { "envelopes", envelopes }, { "LFOs", lfos }, { "gain stages", gains }, { "output VCAs", vcas }, { "noise", noise },
            { "noise, no pink", noiseWithoutPink },
        };
        std::vector<Hashed> hashes;
        // Two rates times six cases give twelve hashes, with all cases at 44.1 kHz coming before
        // those at 192 kHz.
        for (float sr : { 44100.0f, 192000.0f })
            for (const auto& c : cases)
            {
                // A new Drive and Hash for each case, so no input samples or hash state carry over
                // from the one before.
                Drive drive;
                Hash hash;
                // Three seconds in whole blocks: 3,006 at 44.1 kHz and 13,090 at 192 kHz. The
                // block-numbered events in the cases therefore occur more often at the higher
                // rate.
                const int blocks = (int) (3.0f * sr / (float) kBlock);
                c.fn (sr, blocks, drive, hash);
                // The third field holds the host block size in the engine cases; modules are
                // rendered without a host, so it is 0 here.
                hashes.push_back ({ c.name, (double) sr, 0, hash.value });
            }
        return hashes;
    }
}
