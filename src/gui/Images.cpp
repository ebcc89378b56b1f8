#include "Images.h"

#include <BinaryData.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

namespace Images
{
namespace
{
struct Embedded
{
    const char* data;
    int size;
    const char* canonical;   // the first embedded resource with the same bytes
};

// The embedded resources, each with the first one holding the same bytes.
const std::vector<Embedded>& embedded()
{
    static const std::vector<Embedded> list = []
    {
        std::vector<Embedded> all;
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            int size = 0;
            const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
            if (data == nullptr || size <= 0)
                continue;
            const char* canonical = data;
            for (const auto& earlier : all)
                if (earlier.size == size && std::memcmp (earlier.data, data, (size_t) size) == 0)
                {
                    canonical = earlier.canonical;
                    break;
                }
            all.push_back ({ data, size, canonical });
        }
        return all;
    }();
    return list;
}

const void* canonicalData (const void* data)
{
    for (const auto& e : embedded())
        if (e.data == data)
            return e.canonical;
    return data;
}

bool isPng (const Embedded& e)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G' };
    return e.size > 4 && std::memcmp (e.data, signature, sizeof (signature)) == 0;
}

juce::int64 cacheKey (const void* data) { return (juce::int64) (juce::pointer_sized_int) data; }
} // namespace

juce::Image fromMemory (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    // The cache is keyed by the data's address: identical pictures are asked for by one address.
    return juce::ImageCache::getFromMemory (canonicalData (data), size);
}

std::vector<juce::Image> decodeAll()
{
    std::vector<const Embedded*> toDecode;
    std::vector<juce::Image> held;
    for (const auto& e : embedded())
    {
        if (e.canonical != e.data || ! isPng (e))
            continue;
        if (auto cached = juce::ImageCache::getFromHashCode (cacheKey (e.data)); cached.isValid())
            held.push_back (cached);
        else
            toDecode.push_back (&e);
    }

    // The largest first, so that no thread is left with a big strip at the end.
    std::sort (toDecode.begin(), toDecode.end(), [] (auto* a, auto* b) { return a->size > b->size; });

    std::vector<juce::Image> decoded (toDecode.size());
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (size_t i = next++; i < toDecode.size(); i = next++)
            decoded[i] = juce::ImageFileFormat::loadFrom (toDecode[i]->data, (size_t) toDecode[i]->size);
    };

    const unsigned helpers = std::min (std::max (std::thread::hardware_concurrency(), 1u) - 1u, 7u);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < helpers && t + 1 < toDecode.size(); ++t)
        threads.emplace_back (work);
    work();
    for (auto& t : threads)
        t.join();

    // Into the cache on this thread, under the key fromMemory looks them up by.
    for (size_t i = 0; i < toDecode.size(); ++i)
    {
        if (decoded[i].isValid())
        {
            juce::ImageCache::addImageToCache (decoded[i], cacheKey (toDecode[i]->data));
            held.push_back (decoded[i]);
        }
    }
    return held;
}

juce::Image named (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    return fromMemory (data, size);
}

std::vector<juce::Image> cutStrip (const juce::Image& strip, int frameCount)
{
    std::vector<juce::Image> frames;
    if (frameCount < 1)
        return frames;
    frames.resize ((size_t) frameCount);
    if (! strip.isValid())
        return frames;

    const int frameHeight = strip.getHeight() / frameCount;
    if (frameHeight < 1)
        return frames;
    for (int i = 0; i < frameCount; ++i)
        frames[(size_t) i] = strip.getClippedImage ({ 0, i * frameHeight, strip.getWidth(), frameHeight });
    return frames;
}

std::vector<juce::Image> cutHalves (const juce::Image& picture)
{
    std::vector<juce::Image> halves (2);
    if (! picture.isValid() || picture.getHeight() < 2)
        return halves;
    const int half = picture.getHeight() / 2;
    halves[0] = picture.getClippedImage ({ 0, 0, picture.getWidth(), half });
    halves[1] = picture.getClippedImage ({ 0, half, picture.getWidth(), half });
    return halves;
}
} // namespace Images

namespace Images
{
namespace
{
struct ResampledKey
{
    const void* pixels;
    int width, height, stride, toWidth, toHeight;
    bool operator< (const ResampledKey& o) const
    {
        return std::tie (pixels, width, height, stride, toWidth, toHeight)
             < std::tie (o.pixels, o.width, o.height, o.stride, o.toWidth, o.toHeight);
    }
};

struct ResampledEntry
{
    juce::Image source;   // keeps the source's pixels, and so the key, alive
    juce::Image scaled;
};

// Goes with JUCE's shutdown, before anything counts the images left alive.
struct ResampledCache : juce::DeletedAtShutdown
{
    static constexpr size_t limitBytes = 64u * 1024u * 1024u;
    juce::CriticalSection lock;
    std::map<ResampledKey, ResampledEntry> entries;
    size_t bytes = 0;

    ~ResampledCache() override { clearSingletonInstance(); }
    JUCE_DECLARE_SINGLETON (ResampledCache, false)
};

ResampledCache& cache()
{
    return *ResampledCache::getInstance();
}

constexpr int maxResampledSide = 8192;
} // namespace

JUCE_IMPLEMENT_SINGLETON (ResampledCache)

juce::Image resampled (const juce::Image& picture, int width, int height)
{
    if (! picture.isValid() || width <= 0 || height <= 0)
        return {};
    if (width == picture.getWidth() && height == picture.getHeight())
        return picture;

    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const ResampledKey key { data.data, picture.getWidth(), picture.getHeight(), data.lineStride, width, height };

    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    if (auto it = c.entries.find (key); it != c.entries.end())
        return it->second.scaled;

    juce::Image scaled (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (scaled);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, scaled.getBounds().toFloat());
    }

    const size_t size = (size_t) width * (size_t) height * 4u;
    if (c.bytes + size > ResampledCache::limitBytes)
    {
        c.entries.clear();
        c.bytes = 0;
    }
    c.entries[key] = { picture, scaled };
    c.bytes += size;
    return scaled;
}

void drawStretched (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> dest)
{
    if (! picture.isValid() || dest.isEmpty() || ! dest.isFinite())
        return;

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::roundToInt (dest.getWidth() * scale);
    const int h = juce::roundToInt (dest.getHeight() * scale);
    if (! (scale > 0.0f) || w <= 0 || h <= 0 || w > maxResampledSide || h > maxResampledSide)
    {
        g.drawImage (picture, dest);
        return;
    }

    // Undo the device scale so that the resampled copy lands pixel for pixel.
    g.drawImageTransformed (resampled (picture, w, h),
                            juce::AffineTransform::scale (1.0f / scale).translated (dest.getX(), dest.getY()));
}

size_t resampledBytes()
{
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    return c.bytes;
}

void dropUnusedResampled()
{
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    for (auto it = c.entries.begin(); it != c.entries.end();)
    {
        if (it->second.source.getPixelData()->getReferenceCount() <= 1)
        {
            c.bytes -= (size_t) it->second.scaled.getWidth() * (size_t) it->second.scaled.getHeight() * 4u;
            it = c.entries.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

void clearResampled()
{
    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    c.entries.clear();
    c.bytes = 0;
}
} // namespace Images
