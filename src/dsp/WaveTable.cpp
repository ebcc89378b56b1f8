#include "dsp/WaveTable.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace
{
    constexpr double kPi = 3.141592653589793;
}

float WaveTableSet::addTable (int length, float re[], float im[], float scale, double topIncrement)
{
    if (count >= maxTables)
        return 0.0f;

    fft (length, re, im);

    if (scale == 0.0f)
    {
        double peak = 0.0;
        for (int i = 0; i < length; ++i)
            peak = std::max (peak, std::abs ((double) im[i]));
        scale = (float) (0.999 / peak);
    }

    auto& entry = tables[count];
    entry.topIncrement = topIncrement;
    entry.samples.reset (new (std::nothrow) float[(size_t) length + 2]);
    entry.length = entry.samples != nullptr ? length : 0;

    for (int i = 0; i < entry.length; ++i)
        entry.samples[(size_t) i] = im[i] * scale;
    if (entry.length > 0)
    {
        // The first two again after the last (the one sample twice for a table of one).
        entry.samples[(size_t) entry.length] = entry.samples[0];
        entry.samples[(size_t) entry.length + 1] = entry.samples[1];
    }

    ++count;
    buildQuickIndex();
    return scale;
}

int WaveTableSet::indicesFor (const double* increments, int n, int* indices, const float** samples) const noexcept
{
    // One at a time: in lanes the three lookups are gathers, and those made the loop slower.
    // indexFor with the set's fields in locals (the stores to the results could otherwise
    // overwrite them, as far as the compiler knows, and it would load them every sample).
    const int64_t base = quickBase, lastKey = quickCount - 1;
    const int tableCount = count;
    const int32_t* const start = quickStart;
    const double* const top = quickTop;
    const float* const* const tablesOf = tableSamples;
    const auto lookUp = [=] (double increment) noexcept
    {
        int64_t key = (bitsOf (increment) >> quickShift) - base;
        key = key < 0 ? 0 : key;
        key = key < lastKey ? key : lastKey;
        return start[key] + (increment >= top[start[key]] ? 1 : 0);
    };

    // A glide or a slow modulation keeps the increments within one table's span for a whole
    // run, or for most of it: the first increment is looked up, and the next ones only
    // compared with the span of its table (its top and the top below, lower <= increment <
    // upper) until one falls outside (a border crossed, or an increment no table spans). From
    // there on each is looked up: a frequency modulated at audio rate crosses borders every
    // few samples, and walking such short runs one by one costs more than the lookups.
    // Without `indices` only the tables are written (the loops are made for both).
    const auto fill = [=] (auto writeIndices) noexcept
    {
        constexpr bool writing = decltype (writeIndices)::value;
        const int first = lookUp (increments[0]);
        int i = 0;
        if (first < tableCount)
        {
            const double lower = first > 0 ? top[first - 1] : -std::numeric_limits<double>::infinity();
            const double upper = top[first];
            const float* const table = tablesOf[first];
            if constexpr (writing)
                indices[0] = first;
            samples[0] = table;
            for (i = 1; i < n && increments[i] >= lower && increments[i] < upper; ++i)
            {
                if constexpr (writing)
                    indices[i] = first;
                samples[i] = table;
            }
            if (i == n)
                return 0; // one run
        }
        for (; i < n; ++i)
        {
            const int index = lookUp (increments[i]);
            if constexpr (writing)
                indices[i] = index;
            samples[i] = tablesOf[index];
        }

        // The last run: back from the end while the increments lie in the last table's span.
        const int index = lookUp (increments[n - 1]);
        const double lower = index > 0 ? top[index - 1] : -std::numeric_limits<double>::infinity();
        const double upper = top[index];
        int last = n - 1;
        while (last > 0 && increments[last - 1] >= lower && increments[last - 1] < upper)
            --last;
        return last;
    };
    if (n <= 0)
        return 0;
    return indices != nullptr ? fill (std::true_type {}) : fill (std::false_type {});
}

void WaveTableSet::buildQuickIndex() noexcept
{
    commonLength = count > 0 ? tables[0].length : 0;
    for (int i = 0; i < count; ++i)
        if (tables[i].samples == nullptr || tables[i].length != commonLength)
            commonLength = 0;

    quickCount = 0;
    if (count <= 0 || ! (tables[0].topIncrement > 0.0))
        return;
    for (int i = 1; i < count; ++i)
        if (! (tables[i].topIncrement > tables[i - 1].topIncrement))
            return;

    const auto keyOf = [] (double x) noexcept { return bitsOf (x) >> quickShift; };
    const auto lowestOf = [] (int64_t key) noexcept
    {
        double x;
        const int64_t bits = key << quickShift;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    };

    // Bucket 0 also takes every increment below the first top's bucket; the last bucket every
    // increment above the last top's.
    const int64_t base = keyOf (tables[0].topIncrement);
    const int64_t buckets = keyOf (tables[count - 1].topIncrement) - base + 2;
    if (buckets > maxQuick)
        return;

    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (int64_t b = 0; b < buckets; ++b)
    {
        const double lowest = b == 0 ? -infinity : lowestOf (base + b);
        const double beyond = b == buckets - 1 ? infinity : lowestOf (base + b + 1);
        int below = 0, inside = 0;
        for (int i = 0; i < count; ++i)
        {
            below += tables[i].topIncrement <= lowest ? 1 : 0;
            inside += tables[i].topIncrement >= lowest && tables[i].topIncrement < beyond ? 1 : 0;
        }
        if (inside > 1)
            return; // one comparison could not tell the tables of this bucket apart
        quickStart[b] = below < count - 1 ? below : count - 1;
    }
    for (int i = 0; i < count; ++i)
    {
        quickTop[i] = i < count - 1 ? tables[i].topIncrement : infinity;
        tableSamples[i] = tables[i].samples.get();
    }
    quickBase = base;
    quickCount = (int) buckets;
}

void WaveTableSet::buildFromSpectrum (float re[], float im[], int length, float reduction)
{
    const int half = length / 2;
    re[0] = im[0] = re[half] = im[half] = 0.0f;

    int harmonics = half;
    double topIncrement = 1.0 / (2.0 * harmonics);
    float scale = 0.0f;

    std::vector<float> workRe ((size_t) length), workIm ((size_t) length);

    while (harmonics > 0)
    {
        std::fill (workRe.begin(), workRe.end(), 0.0f);
        std::fill (workIm.begin(), workIm.end(), 0.0f);

        for (int k = 1; k <= harmonics; ++k)
        {
            workRe[(size_t) k] = re[k];
            workIm[(size_t) k] = im[k];
            workRe[(size_t) (length - k)] = re[length - k];
            workIm[(size_t) (length - k)] = im[length - k];
        }

        scale = addTable (length, workRe.data(), workIm.data(), scale, topIncrement);

        const int next = (int) ((float) harmonics * reduction);
        if (next == 0)
            break;

        topIncrement *= (double) ((float) harmonics / (float) next);
        harmonics = next;
    }
}

void WaveTableSet::fft (int length, float re[], float im[])
{
    // Written with 1-based indices as the classic statement has them: element i is [i - 1].
    const int n = length;

    int j = 1;
    for (int i = 1; i < n; ++i)
    {
        if (i < j)
        {
            std::swap (re[j - 1], re[i - 1]);
            std::swap (im[j - 1], im[i - 1]);
        }

        int k = n / 2;
        while (k < j)
        {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    for (int span = 1; span < n; span *= 2)
    {
        const float wr = (float) std::cos (kPi / span);
        const float wi = (float) -std::sin (kPi / span);
        float ur = 1.0f, ui = 0.0f;

        for (int first = 1; first <= span; ++first)
        {
            for (int i = first; i <= n; i += 2 * span)
            {
                const int p = i + span;
                const float tr = re[p - 1] * ur - im[p - 1] * ui;
                const float ti = re[p - 1] * ui + im[p - 1] * ur;
                re[p - 1] = re[i - 1] - tr;
                im[p - 1] = im[i - 1] - ti;
                re[i - 1] = re[i - 1] + tr;
                im[i - 1] = im[i - 1] + ti;
            }

            const float oldUr = ur;
            ur = oldUr * wr - ui * wi;
            ui = oldUr * wi + ui * wr;
        }
    }
}

size_t WaveTableSet::memoryBytes() const noexcept
{
    size_t bytes = sizeof (*this);
    for (int i = 0; i < count; ++i)
        bytes += tables[i].length > 0 ? (size_t) (tables[i].length + 2) * sizeof (float) : 0;
    return bytes;
}

//==============================================================================
std::shared_ptr<const WaveTableBank> WaveTableBank::shared()
{
    static std::mutex lock;
    static std::weak_ptr<const WaveTableBank> current;

    const std::lock_guard<std::mutex> guard (lock);
    auto bank = current.lock();
    if (bank == nullptr)
    {
        auto built = std::make_shared<WaveTableBank>();
        built->build();
        bank = std::move (built);
        current = bank;
    }
    return bank;
}

void WaveTableBank::build()
{
    if (find ("Sawtooth") != nullptr)
        return;

    makeSawtooth (2048, 0.9f);
    makeSquare (2048, 0.9f);
    makeTriangle (2048, 0.9f);
    makeSine (256, 0.5f);
}

const WaveTableSet* WaveTableBank::find (std::string name) const
{
    const auto it = sets.find (name);
    return it != sets.end() ? it->second.get() : nullptr;
}

template <typename Amplitude>
void WaveTableBank::makeSet (const std::string& name, int length, float reduction, Amplitude amplitudeOfHarmonic)
{
    std::vector<float> re ((size_t) length, 0.0f), im ((size_t) length, 0.0f);

    for (int k = 1; k < length / 2; ++k)
    {
        const float a = amplitudeOfHarmonic (k);
        re[(size_t) k] = a;
        re[(size_t) (length - k)] = -a;
    }

    auto set = std::make_unique<WaveTableSet>();
    set->buildFromSpectrum (re.data(), im.data(), length, reduction);
    sets[name] = std::move (set);
}

void WaveTableBank::makeSawtooth (int length, float reduction)
{
    makeSet ("Sawtooth", length, reduction, [] (int k) { return (float) (1.0 / k); });
}

void WaveTableBank::makeSquare (int length, float reduction)
{
    makeSet ("Square", length, reduction, [] (int k) { return (k & 1) ? (float) (1.0 / k) : 0.0f; });
}

void WaveTableBank::makeTriangle (int length, float reduction)
{
    // Odd harmonics at 1/k², signs alternating from -1 at the fundamental.
    makeSet ("Triangle", length, reduction, [] (int k)
    {
        if ((k & 1) == 0)
            return 0.0f;
        const float magnitude = (float) (1.0 / ((double) k * k));
        return ((k / 2) & 1) ? magnitude : -magnitude;
    });
}

void WaveTableBank::makeSine (int length, float reduction)
{
    makeSet ("Sine", length, reduction, [] (int k) { return k == 1 ? 1.0f : 0.0f; });
}

size_t WaveTableBank::memoryBytes() const noexcept
{
    size_t bytes = sizeof (*this);
    for (const auto& [name, set] : sets)
        bytes += name.size() + set->memoryBytes();
    return bytes;
}
