#include "Images.h"

#include <BinaryData.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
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

const unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

bool hasPngSignature (const void* data, size_t size)
{
    return size > sizeof (pngSignature) && std::memcmp (data, pngSignature, sizeof (pngSignature)) == 0;
}

bool isPng (const Embedded& e)
{
    return hasPngSignature (e.data, (size_t) e.size);
}

// No strip is unpacked past this many pixels (the largest is under 7 million).
constexpr juce::int64 maxUnpackedPixels = 1 << 25;

juce::int64 cacheKey (const void* data) { return (juce::int64) (juce::pointer_sized_int) data; }

// Where the frames of a packed strip sit: each frame's non-transparent pixels are stored as a
// box of one size, the boxes stacked; the "boXS" chunk (before the image data) holds the frame
// and box sizes and each box's place in its frame (tools/artwork/pngfile.py writes it).
struct Packing
{
    int frameWidth = 0, frameHeight = 0, boxWidth = 0, boxHeight = 0;
    std::vector<juce::Point<int>> places;
};

int bigEndian16 (const unsigned char* p) { return (p[0] << 8) | p[1]; }
juce::uint32 bigEndian32 (const unsigned char* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

// The packing a boXS chunk describes, or none when its boxes do not fit their frames.
std::optional<Packing> readPacking (const unsigned char* body, juce::uint32 length)
{
    if (length < 10)
        return {};
    Packing p;
    p.frameWidth = bigEndian16 (body);
    p.frameHeight = bigEndian16 (body + 2);
    const int count = bigEndian16 (body + 4);
    p.boxWidth = bigEndian16 (body + 6);
    p.boxHeight = bigEndian16 (body + 8);
    if (count < 1 || length != 10u + 4u * (juce::uint32) count || p.boxWidth < 1 || p.boxHeight < 1
        || p.boxWidth > p.frameWidth || p.boxHeight > p.frameHeight
        || (juce::int64) p.frameWidth * p.frameHeight * count > maxUnpackedPixels)
        return {};
    for (int i = 0; i < count; ++i)
    {
        const juce::Point<int> at (bigEndian16 (body + 10 + 4 * i), bigEndian16 (body + 12 + 4 * i));
        if (at.x + p.boxWidth > p.frameWidth || at.y + p.boxHeight > p.frameHeight)
            return {};
        p.places.push_back (at);
    }
    return p;
}

// A PNG's chunk list as far as the decoding needs it: whether every chunk up to IEND lies
// inside the data (JUCE's PNG reader does not survive a file that breaks off or a chunk that
// runs past its end, so such data is not handed to it), and the packing, if any.
struct Chunks
{
    bool whole = false;
    std::optional<Packing> packing;
};

Chunks readChunks (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    Chunks chunks;
    for (size_t pos = sizeof (pngSignature); pos + 12 <= size;)
    {
        const juce::uint32 length = bigEndian32 (bytes + pos);
        if (length > size - pos - 12)
            return {};
        const auto* kind = bytes + pos + 4;
        if (std::memcmp (kind, "boXS", 4) == 0)
        {
            chunks.packing = readPacking (bytes + pos + 8, length);
            if (! chunks.packing)
                return {};
        }
        if (std::memcmp (kind, "IEND", 4) == 0)
        {
            chunks.whole = true;
            return chunks;
        }
        pos += 12 + (size_t) length;
    }
    return {};
}

// The whole strip of a packed one: transparent frames with each box copied to its place.
juce::Image unpack (const juce::Image& boxes, const Packing& p)
{
    const int count = (int) p.places.size();
    if (! boxes.isValid() || boxes.getFormat() != juce::Image::ARGB || boxes.getWidth() != p.boxWidth
        || boxes.getHeight() != p.boxHeight * count)
        return {};

    // A cleared image this large normally comes as fresh zeroed memory from the system,
    // untouched until written: the empty parts of the frames then cost no time, and no memory
    // until they are read.
    juce::Image whole (juce::Image::ARGB, p.frameWidth, p.frameHeight * count, true);
    const juce::Image::BitmapData from (boxes, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (whole, juce::Image::BitmapData::writeOnly);
    const size_t rowBytes = (size_t) p.boxWidth * (size_t) from.pixelStride;
    for (int i = 0; i < count; ++i)
        for (int row = 0; row < p.boxHeight; ++row)
            std::memcpy (to.getPixelPointer (p.places[(size_t) i].x, i * p.frameHeight + p.places[(size_t) i].y + row),
                         from.getLinePointer (i * p.boxHeight + row), rowBytes);
    return whole;
}
} // namespace

juce::Image decode (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    if (! hasPngSignature (data, (size_t) size))
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    const auto chunks = readChunks (data, (size_t) size);
    if (! chunks.whole)
        return {};
    auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    return chunks.packing ? unpack (image, *chunks.packing) : image;
}

juce::Image fromMemory (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return {};
    // The cache is keyed by the data's address: identical pictures are asked for by one address.
    const void* canonical = canonicalData (data);
    if (auto cached = juce::ImageCache::getFromHashCode (cacheKey (canonical)); cached.isValid())
        return cached;
    auto image = decode (canonical, size);
    if (image.isValid())
        juce::ImageCache::addImageToCache (image, cacheKey (canonical));
    return image;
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
            decoded[i] = decode (toDecode[i]->data, toDecode[i]->size);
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

// Drawing leaves out a picture's transparent margins, which would leave every pixel under
// them as it is. A resampled copy is cut one pixel past its last non-transparent column and
// row: it keeps its origin, and so its placement. The rest of the margin is clipped away, one
// device pixel out from the pixels for what the filtering of a placement between device pixels
// spreads. At whole device pixels that gives exactly the pixels of drawing the picture whole;
// between them JUCE starts its filtering of each row at the clip, as it does when it repaints
// just that region, which can move a value by one step in 256.
struct ResampledEntry
{
    juce::Image source;   // keeps the source's pixels, and so the key, alive
    juce::Image scaled;   // null at the source's own size
    juce::Image drawn;    // the scaled copy cut at the right and bottom; null for the source
    juce::Rectangle<int> clip;   // in the drawn pixels; empty when nothing is to be drawn

    // Whole at its own size: a cut of the source would hold a second reference to it, and
    // dropUnusedResampled tells by the count whether a look still uses it.
    const juce::Image& image() const { return drawn.isValid() ? drawn : source; }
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

bool hasPixel (const juce::Image::BitmapData& d, int x, int y)
{
    return d.getPixelPointer (x, y)[juce::PixelARGB::indexA] != 0;
}

bool rowHasPixels (const juce::Image::BitmapData& d, int y)
{
    for (int x = 0; x < d.width; ++x)
        if (hasPixel (d, x, y))
            return true;
    return false;
}

// The smallest rectangle holding every pixel that is not fully transparent; quick for an
// opaque picture, which has pixels in its corners.
juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    if (image.getFormat() != juce::Image::ARGB)
        return image.getBounds();
    const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
    int top = 0, bottom = d.height;
    while (top < bottom && ! rowHasPixels (d, top))
        ++top;
    if (top == bottom)
        return {};
    while (! rowHasPixels (d, bottom - 1))
        --bottom;

    int left = d.width, right = 0;
    for (int y = top; y < bottom && (left > 0 || right < d.width); ++y)
    {
        for (int x = 0; x < left; ++x)
            if (hasPixel (d, x, y))
            {
                left = x;
                break;
            }
        for (int x = d.width; x > right; --x)
            if (hasPixel (d, x - 1, y))
            {
                right = x;
                break;
            }
    }
    return { left, top, right - left, bottom - top };
}

// The cache's entry for the picture at width x height, made at the first request.
ResampledEntry entryFor (const juce::Image& picture, int width, int height)
{
    const juce::Image::BitmapData data (picture, juce::Image::BitmapData::readOnly);
    const ResampledKey key { data.data, picture.getWidth(), picture.getHeight(), data.lineStride, width, height };

    auto& c = cache();
    const juce::ScopedLock sl (c.lock);
    if (auto it = c.entries.find (key); it != c.entries.end())
        return it->second;

    ResampledEntry entry { picture, {}, {}, {} };
    size_t size = 0;
    if (width != picture.getWidth() || height != picture.getHeight())
    {
        entry.scaled = juce::Image (juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g (entry.scaled);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (picture, entry.scaled.getBounds().toFloat());
        }
        size = (size_t) width * (size_t) height * 4u;
        entry.drawn = entry.scaled;
    }

    const auto opaque = opaqueBounds (entry.image());
    if (! opaque.isEmpty())
    {
        entry.clip = opaque.expanded (1).getIntersection (entry.image().getBounds());
        if (entry.scaled.isValid() && (entry.clip.getRight() < width || entry.clip.getBottom() < height))
            entry.drawn = entry.scaled.getClippedImage ({ 0, 0, entry.clip.getRight(), entry.clip.getBottom() });
    }

    if (c.bytes + size > ResampledCache::limitBytes)
    {
        c.entries.clear();
        c.bytes = 0;
    }
    c.entries[key] = entry;
    c.bytes += size;
    return entry;
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (ResampledCache)

juce::Image resampled (const juce::Image& picture, int width, int height)
{
    if (! picture.isValid() || width <= 0 || height <= 0)
        return {};
    if (width == picture.getWidth() && height == picture.getHeight())
        return picture;
    return entryFor (picture, width, height).scaled;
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

    const auto entry = entryFor (picture, w, h);
    if (entry.clip.isEmpty())
        return;

    // Undo the device scale so that the resampled copy lands pixel for pixel.
    const auto placement = juce::AffineTransform::scale (1.0f / scale).translated (dest.getX(), dest.getY());
    if (entry.clip == entry.image().getBounds())
    {
        g.drawImageTransformed (entry.image(), placement);
        return;
    }
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (entry.clip.toFloat().transformedBy (placement).getSmallestIntegerContainer());
    g.drawImageTransformed (entry.image(), placement);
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
