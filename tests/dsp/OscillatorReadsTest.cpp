// The oscillator part's table reads over runs of samples, at every vector width, against a
// plain model: the one-sample oscillator's linear interpolation (in double, rounded to float),
// the PWM's second phase held and wrapped as the one-sample read does it,
// the sine's saturation through the one-sample tanh. Every sample must match the model bit
// for bit, whatever the run's length, where it starts and which table each sample reads.
#include "dsp/FastTanh.h"
#include "dsp/OscillatorReads.h"
#include "dsp/VectorWidth.h"
#include "dsp/WTableOsc.h"
#include "dsp/WaveTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    /** One cycle of `length` samples and the first two again after the last, as the sets keep
        them, then a NaN: a read past the table's end (even one weighted by 0) shows in the result. */
    std::vector<float> cycle (int length, float seedPhase)
    {
        std::vector<float> w ((size_t) length + 3);
        for (int i = 0; i < length; ++i)
            w[(size_t) i] = (float) std::sin (6.283185307179586 * i / length + seedPhase) * 0.9f + (float) (i % 3) * 0.01f;
        w[(size_t) length] = w[0];
        w[(size_t) length + 1] = w[1];
        w[(size_t) length + 2] = std::numeric_limits<float>::quiet_NaN();
        return w;
    }

    /** One sample of the one-sample oscillator's read (0 for a missing table). */
    float modelRead (const float* w, int length, double x)
    {
        WTableOsc::Running table;
        table.samples = w;
        table.length = length;
        return WTableOsc::read (table, x);
    }

    float modelPwm (const float* w, int length, double x, float width)
    {
        const double held = width < -1.0f ? -1.0 : (width > 1.0f ? 1.0 : (double) width);
        double second = x + held;
        if (second >= 1.0)
            second -= 1.0;
        second = second < 0.0 ? 0.0 : (second > 1.0 ? 1.0 : second);
        return -(modelRead (w, length, x) - modelRead (w, length, second));
    }

    float modelSine (const float* w, int length, double x, float peak)
    {
        return -stk::tanhSingle (1.2f * modelRead (w, length, x)) * peak;
    }

    uint64_t bitsOf (double x)
    {
        uint64_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    }

    /** Phases over the whole cycle and at its edges: 0, exact sample positions, the last
        phase below 1 and 1 itself (a held second phase reaches it). */
    std::vector<double> phasesFor (int count, std::mt19937& random)
    {
        std::uniform_real_distribution<double> any (0.0, 1.0);
        const double edges[] = { 0.0, 1.0e-300, 0.25, 0.5, 0.999, std::nextafter (1.0, 0.0), 1.0, 3.0 / 7.0, 0.1 };
        std::vector<double> phases ((size_t) count);
        for (int i = 0; i < count; ++i)
            phases[(size_t) i] = i % 3 == 0 ? edges[(size_t) (i / 3) % std::size (edges)] : any (random);
        return phases;
    }

    std::vector<float> widthsFor (int count, std::mt19937& random)
    {
        std::uniform_real_distribution<float> any (-1.0f, 1.0f);
        const float edges[] = { -1.5f, -1.0f, -0.25f, 0.0f, 0.5f, 1.0f, 2.0f, std::nextafter (1.0f, 0.0f) };
        std::vector<float> widths ((size_t) count);
        for (int i = 0; i < count; ++i)
            widths[(size_t) i] = i % 2 == 0 ? edges[(size_t) (i / 2) % std::size (edges)] : any (random);
        return widths;
    }

    enum class Wave { saw, pwm, sine };
    const char* nameOf (Wave w) { return w == Wave::saw ? "saw" : (w == Wave::pwm ? "pwm" : "sine"); }

    struct TableCase
    {
        const char* name;
        int length;
        bool missing; // a null table (reads 0); only for the one-table reads
    };

    struct Reads : ::testing::TestWithParam<vectorwidth::Width>
    {
        void SetUp() override
        {
            if (! vectorwidth::force (GetParam()))
                GTEST_SKIP() << "this processor lacks the vector unit";
        }
        void TearDown() override { vectorwidth::force (vectorwidth::widest()); }
    };

    std::string nameOfWidth (const ::testing::TestParamInfo<vectorwidth::Width>& width)
    {
        const char* names[] = { "plain", "two", "four", "eight" };
        return names[(int) width.param];
    }

    constexpr float peak = 1.005f;
    constexpr int longest = 64;
    constexpr double unwritten = -12345.0;
}

// Runs of every length up to 64 and from several starts (the lanes, the four-lane rest and
// the single samples after them), through one table: a bank-sized one, the sine's, one of odd
// length (where a phase just below 1 lands on the last sample's far end) and a missing one.
TEST_P (Reads, OneTableRunsMatchTheModel)
{
    const TableCase tables[] = { { "2048", 2048, false }, { "256", 256, false }, { "odd7", 7, false },
                                 { "one", 1, false }, { "missing", 16, true } };
    std::mt19937 random (17);
    const std::vector<double> phases = phasesFor (longest + 8, random);
    const std::vector<float> widths = widthsFor (longest + 8, random);

    for (const TableCase& tc : tables)
    {
        const std::vector<float> w = cycle (tc.length, 0.3f);
        const oscreads::Table table { tc.missing ? nullptr : w.data(), tc.missing ? 0 : tc.length };
        for (Wave wave : { Wave::saw, Wave::pwm, Wave::sine })
            for (int start : { 0, 1, 3 })
                for (int n = 1; n <= longest; ++n)
                {
                    std::vector<double> out ((size_t) (start + n + 1), unwritten);
                    const double* x = phases.data() + start;
                    if (wave == Wave::saw)
                        oscreads::readRun (table, x, out.data() + start, n);
                    else if (wave == Wave::pwm)
                        oscreads::readPwmRun (table, x, widths.data() + start, out.data() + start, n);
                    else
                        oscreads::readSineRun (table, x, peak, out.data() + start, n);

                    for (int i = 0; i < n; ++i)
                    {
                        const int at = start + i;
                        const float* const t = table.samples;
                        const double expected = wave == Wave::saw ? modelRead (t, table.length, phases[(size_t) at])
                                                : wave == Wave::pwm ? modelPwm (t, table.length, phases[(size_t) at], widths[(size_t) at])
                                                                    : modelSine (t, table.length, phases[(size_t) at], peak);
                        ASSERT_EQ (bitsOf (out[(size_t) at]), bitsOf (expected))
                            << nameOf (wave) << " table " << tc.name << " start " << start << " run " << n << " sample " << i
                            << " phase " << phases[(size_t) at] << ": " << out[(size_t) at] << " != " << expected;
                    }
                    ASSERT_EQ (out[(size_t) (start + n)], unwritten) << nameOf (wave) << " wrote past the run of " << n;
                    if (start > 0)
                    {
                        ASSERT_EQ (out[(size_t) (start - 1)], unwritten) << nameOf (wave) << " wrote before the run";
                    }
                }
    }
}

// Each sample its own table, all of one length: neighbours read different tables (as a
// frequency modulated at audio rate gives them), runs of one table, and every lane of a
// register reading another.
TEST_P (Reads, TablePerSampleRunsMatchTheModel)
{
    for (int length : { 2048, 256, 7 })
    {
        std::vector<std::vector<float>> sets;
        for (int t = 0; t < 5; ++t)
            sets.push_back (cycle (length, 0.7f * (float) t));

        std::mt19937 random ((unsigned) length);
        const std::vector<double> phases = phasesFor (longest + 8, random);
        const std::vector<float> widths = widthsFor (longest + 8, random);
        // The tables in runs of growing length, then at random.
        std::vector<const float*> chosen;
        for (int run = 1, t = 0; (int) chosen.size() < longest / 2; ++run, t = (t + 1) % 5)
            for (int r = 0; r < run; ++r)
                chosen.push_back (sets[(size_t) t].data());
        std::uniform_int_distribution<int> anyTable (0, 4);
        while ((int) chosen.size() < longest + 8)
            chosen.push_back (sets[(size_t) anyTable (random)].data());

        for (Wave wave : { Wave::saw, Wave::pwm, Wave::sine })
            for (int start : { 0, 1, 5 })
                for (int n = 1; n <= longest; ++n)
                {
                    std::vector<double> out ((size_t) (start + n + 1), unwritten);
                    const float* const* t = chosen.data() + start;
                    const double* x = phases.data() + start;
                    if (wave == Wave::saw)
                        oscreads::readEachRun (t, length, x, out.data() + start, n);
                    else if (wave == Wave::pwm)
                        oscreads::readPwmEachRun (t, length, x, widths.data() + start, out.data() + start, n);
                    else
                        oscreads::readSineEachRun (t, length, x, peak, out.data() + start, n);

                    for (int i = 0; i < n; ++i)
                    {
                        const size_t at = (size_t) (start + i);
                        const double expected = wave == Wave::saw ? modelRead (chosen[at], length, phases[at])
                                                : wave == Wave::pwm ? modelPwm (chosen[at], length, phases[at], widths[at])
                                                                    : modelSine (chosen[at], length, phases[at], peak);
                        ASSERT_EQ (bitsOf (out[at]), bitsOf (expected))
                            << nameOf (wave) << " length " << length << " start " << start << " run " << n << " sample " << i
                            << ": " << out[at] << " != " << expected;
                    }
                    ASSERT_EQ (out[(size_t) (start + n)], unwritten) << nameOf (wave) << " wrote past the run of " << n;
                }
    }
}

// The bank's own tables: each holds its first two samples again after the last (the lane
// reads take the pair at the table's length for a phase of 1 instead of wrapping to 0), and
// the reads at the table's edges, a phase of 1 among them, match the model in every table.
TEST_P (Reads, BankTablesReadAtTheirEdgesAsTheModel)
{
    WaveTableBank bank;
    bank.build();
    const double edges[] = { 1.0, std::nextafter (1.0, 0.0), 0.0, 1.0, 0.5, 1.0, std::nextafter (1.0, 0.0), 1.0 };
    constexpr int n = (int) std::size (edges);
    const float widths[n] = { 0.0f, 1.0f, 1.0f, 0.0f, 0.5f, 2.0f, 0.0f, 1.0f };

    for (const char* name : { "Sawtooth", "Square", "Triangle", "Sine" })
    {
        const WaveTableSet* set = bank.find (name);
        ASSERT_NE (set, nullptr);
        for (int t = 0; t < set->getCount(); ++t)
        {
            const WaveTableEntry& e = set->getEntry (t);
            ASSERT_GT (e.length, 1) << name;
            const float* w = e.samples.get();
            ASSERT_EQ (bitsOf ((double) w[e.length]), bitsOf ((double) w[0])) << name << " table " << t;
            ASSERT_EQ (bitsOf ((double) w[e.length + 1]), bitsOf ((double) w[1])) << name << " table " << t;

            double saw[n], pwm[n];
            oscreads::readRun ({ w, e.length }, edges, saw, n);
            oscreads::readPwmRun ({ w, e.length }, edges, widths, pwm, n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (bitsOf (saw[i]), bitsOf (modelRead (w, e.length, edges[i]))) << name << " table " << t << " phase " << edges[i];
                ASSERT_EQ (bitsOf (pwm[i]), bitsOf (modelPwm (w, e.length, edges[i], widths[i])))
                    << name << " table " << t << " phase " << edges[i] << " width " << widths[i];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryWidth, Reads,
                          ::testing::Values (vectorwidth::Width::plain, vectorwidth::Width::two, vectorwidth::Width::four,
                                             vectorwidth::Width::eight),
                          nameOfWidth);

// indicesFor against a search of the tops, for increments that stay inside one table's span
// (one lookup answers for the run), cross a border at every place of the run, sit on the tops
// and their neighbours, or jump between tables every sample; in runs of every length. The
// start of the last run it reports, and the same tables without the indices.
TEST (WaveTableSet, IndicesForRunsMatchASearch)
{
    WaveTableBank bank;
    bank.build();

    for (const char* name : { "Sawtooth", "Sine" })
    {
        const WaveTableSet* set = bank.find (name);
        ASSERT_NE (set, nullptr);
        ASSERT_TRUE (set->hasQuickIndex());
        const int count = set->getCount();
        const auto searched = [set, count] (double inc)
        {
            int t = 0;
            while (t < count - 1 && inc >= set->getEntry (t).topIncrement)
                ++t;
            return t;
        };
        const auto topOf = [set] (int t) { return set->getEntry (t).topIncrement; };

        std::mt19937 random (5);
        struct Pattern
        {
            std::string name;
            std::vector<double> increments;
        };
        std::vector<Pattern> patterns;
        for (int t : { 0, 1, count / 2, count - 2, count - 1 })
        {
            const double lower = t > 0 ? topOf (t - 1) : 0.0;
            const double upper = t < count - 1 ? topOf (t) : 0.9;
            std::uniform_real_distribution<double> inside (lower, upper);
            Pattern held { "inside table " + std::to_string (t), {} };
            for (int i = 0; i < longest; ++i)
                held.increments.push_back (i % 5 == 0 ? lower : (i % 7 == 0 ? std::nextafter (upper, 0.0) : inside (random)));
            patterns.push_back (held);

            // The same run with one increment beyond either side, at every place of the run.
            if (t < count - 1)
                for (int at = 0; at < longest; at += 1)
                {
                    Pattern crossed { "table " + std::to_string (t) + " crossed at " + std::to_string (at), held.increments };
                    crossed.increments[(size_t) at] = at % 2 == 0 ? upper : (t > 0 ? std::nextafter (lower, 0.0) : -0.0);
                    patterns.push_back (crossed);
                }
        }
        Pattern glide { "a glide over every border", {} };
        for (int i = 0; i < longest * 4; ++i)
            glide.increments.push_back (1.0e-5 * std::pow (1.05, i));
        patterns.push_back (glide);
        Pattern edges { "tops and their neighbours", { 0.0, -0.0, -1.0, 1.0e-9, 0.5, 1.0, 2.0 } };
        for (int t = 0; t < count; ++t)
            edges.increments.insert (edges.increments.end(), { topOf (t), std::nextafter (topOf (t), 0.0), std::nextafter (topOf (t), 2.0) });
        patterns.push_back (edges);
        Pattern jumps { "a new table every sample or two", {} };
        std::uniform_int_distribution<int> anyTable (0, count - 1);
        for (int i = 0; i < longest * 2; ++i)
        {
            const int t = anyTable (random);
            jumps.increments.push_back (i % 3 == 0 ? topOf (t) : 0.5 * (topOf (t) + (t > 0 ? topOf (t - 1) : 0.0)));
        }
        patterns.push_back (jumps);

        for (const Pattern& p : patterns)
            for (int n = 1; n <= longest; ++n)
                for (size_t start = 0; start + (size_t) n <= p.increments.size(); start += (size_t) n)
                {
                    int indices[longest + 1];
                    const float* samples[longest + 1];
                    indices[n] = -7;
                    samples[n] = nullptr;
                    const int lastStart = set->indicesFor (p.increments.data() + start, n, indices, samples);
                    for (int i = 0; i < n; ++i)
                    {
                        const double inc = p.increments[start + (size_t) i];
                        ASSERT_EQ (indices[i], searched (inc)) << name << ", " << p.name << ", run " << n << " from " << start
                                                               << ", sample " << i << " at increment " << inc;
                        ASSERT_EQ (samples[i], set->getEntry (indices[i]).samples.get()) << name << ", " << p.name;
                    }
                    ASSERT_EQ (indices[n], -7) << name << ", " << p.name << ": wrote past the run of " << n;
                    int expectedStart = n - 1;
                    while (expectedStart > 0 && indices[expectedStart - 1] == indices[n - 1])
                        --expectedStart;
                    ASSERT_EQ (lastStart, expectedStart) << name << ", " << p.name << ", run " << n << " from " << start;

                    // Without the indices: the same tables and the same last run.
                    const float* tablesOnly[longest + 1];
                    tablesOnly[n] = nullptr;
                    ASSERT_EQ (set->indicesFor (p.increments.data() + start, n, nullptr, tablesOnly), lastStart) << name << ", " << p.name;
                    ASSERT_EQ (std::memcmp (tablesOnly, samples, sizeof (samples[0]) * (size_t) n), 0) << name << ", " << p.name;
                    ASSERT_EQ (tablesOnly[n], nullptr) << name << ", " << p.name << ": wrote past the run of " << n;
                }
    }
}
