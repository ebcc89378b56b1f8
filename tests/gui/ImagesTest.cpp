// The embedded pictures: each decodes at the size the looks cut it by (packed strips come
// back whole), decoding is shared, frames are views into the strip rather than copies, and
// stretched drawing gives the pixels a plain draw of the resampled picture gives.
#include "EditorHarness.h"
#include "gui/Images.h"
#include "gui/SliderLAF.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
// One row of the table that drives the size tests. Frames are stacked downwards in equal heights,
// so height is that of the whole strip once unpacked and one frame is height / frames tall:
// knob_standard_png has 20125 rows in 161 frames, 125 rows each.
struct Picture
{
    // Must be spelled exactly as the resource is named in BinaryData, since it is both looked up
    // through Images::named and compared with the embedded name list.
    const char* resource;
    int width, height, frames;
};

// The resource contract: every picture the interface draws.
const Picture contract[] = {
    { "face_background_png", 2066, 1308, 1 }, { "overlay_vco2_png", 709, 569, 1 },
    { "overlay_vco3_png", 709, 569, 1 }, { "overlay_vcf2_png", 1356, 572, 1 },
    { "logo_png", 512, 512, 1 }, { "matrix_header_png", 502, 183, 1 },
    { "arp_step_cell_png", 72, 68, 2 }, { "btn_ab_png", 78, 104, 2 },
    { "btn_abcopy_png", 72, 208, 4 }, { "btn_tof1_png", 88, 96, 2 },
    { "btn_tof2_png", 88, 96, 2 }, { "btn_round_png", 54, 108, 2 },
    { "btn_lfo2mono_png", 96, 96, 2 }, { "btn_arpon_png", 57, 114, 2 },
    { "btn_unison_png", 102, 100, 2 }, { "btn_arpsync_png", 54, 108, 2 },
    { "btn_menu_png", 45, 96, 2 }, { "btn_panic_png", 45, 90, 2 },
    { "btn_platelamp_png", 112, 56, 2 }, { "btn_routelamp_png", 19, 110, 2 },
    { "btn_keyhold_png", 40, 200, 2 }, { "amount_knob_1_png", 60, 3939, 101 },
    { "amount_knob_2_png", 60, 3939, 101 }, { "knob_standard_png", 125, 20125, 161 },
    { "knob_large_a_png", 99, 13959, 141 }, { "knob_large_b_png", 99, 13959, 141 },
    { "knob_small_png", 51, 4131, 81 }, { "knob_small_width_png", 51, 4131, 81 },
    { "lever2_fm_png", 110, 180, 2 }, { "lever3_mode_png", 110, 270, 3 },
    { "lever2_play_png", 110, 180, 2 }, { "lever3_glide_png", 110, 270, 3 },
    { "selector4_png", 147, 588, 4 }, { "selector5_vco12_png", 147, 735, 5 },
    { "selector5_vco3_png", 147, 735, 5 }, { "fader_png", 141, 48158, 121 },
    { "arp_step_png", 72, 198, 3 }, { "arp_laststep_segment_png", 72, 68, 2 },
    { "secsw_vco_1_png", 84, 114, 2 }, { "secsw_vco_2_png", 84, 114, 2 },
    { "secsw_vco_3_png", 84, 114, 2 }, { "secsw_eg_1_png", 72, 132, 2 },
    { "secsw_eg_2_png", 72, 132, 2 }, { "secsw_eg_3_png", 72, 132, 2 },
};

// The checksum that closes every PNG chunk, worked out bit by bit without a table. The register
// starts as all ones and is inverted at the end, as the PNG standard requires; leaving out either
// step gives a different value for the same bytes.
juce::uint32 crc32 (const juce::uint8* data, size_t size)
{
    juce::uint32 crc = 0xffffffffu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // Each round shifts one bit out at the low end. When that bit is 1, 0u - 1u is a mask of
        // all ones and the polynomial is mixed in; when it is 0 the mask is 0 and only the shift
        // remains.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the lowest bytes of value, highest byte first, which is the order PNG uses for its
// numbers. With bytes = 2, 300 becomes 0x01 0x2c; anything above the requested width is dropped,
// so a two-byte field holds at most 65535.
void appendBigEndian (juce::MemoryBlock& out, juce::uint32 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
    {
        const auto byte = (juce::uint8) (value >> (8 * i));
        out.append (&byte, 1);
    }
}

juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A strip written packed as the artwork tools write it: each frame's box of boxSize at its
// place, the boxes stacked into one PNG, and a boXS chunk after the header saying where they go.
juce::MemoryBlock packedPng (const juce::Image& strip, int frames, juce::Point<int> boxSize,
                             const std::vector<juce::Point<int>>& places)
{
    // The strip's height must be a multiple of frames, or the division would shift every later
    // frame. The strip used below gives 93 / 3 = 31.
    const int frameHeight = strip.getHeight() / frames;
    // Cleared to transparent because drawImage blends onto what is there; over transparent pixels
    // the source colours and alphas arrive unchanged.
    juce::Image boxes (juce::Image::ARGB, boxSize.x, boxSize.y * frames, true);
    {
        // The inner scope ends the drawing before the boxes are encoded. Source and target
        // rectangles have the same size, so nothing is resampled: box i goes to row i * boxSize.y
        // and comes from its place inside frame i.
        juce::Graphics g (boxes);
        for (int i = 0; i < frames; ++i)
            g.drawImage (strip, 0, i * boxSize.y, boxSize.x, boxSize.y, places[(size_t) i].x,
                         i * frameHeight + places[(size_t) i].y, boxSize.x, boxSize.y);
    }
    const auto plain = pngOf (boxes);

    juce::MemoryBlock body;
    // Five 16-bit fields come first, 10 bytes in all: frame width, frame height, frame count, box
    // width, box height. One x, y pair of 4 bytes follows for each frame, measured from that
    // frame's own top left corner, so three frames make a body of 22 bytes.
    for (int v : { strip.getWidth(), frameHeight, frames, boxSize.x, boxSize.y })
        appendBigEndian (body, (juce::uint32) v, 2);
    for (auto p : places)
    {
        appendBigEndian (body, (juce::uint32) p.x, 2);
        appendBigEndian (body, (juce::uint32) p.y, 2);
    }
    juce::MemoryBlock chunk;
    // A PNG chunk's length counts its data alone, not the length field, the type or the checksum.
    appendBigEndian (chunk, (juce::uint32) body.getSize(), 4);
    // In PNG a lower-case first letter marks a chunk as optional, so a reader that does not know
    // this type skips it and still decodes the stacked boxes.
    chunk.append ("boXS", 4);
    chunk.append (body.getData(), body.getSize());
    // The checksum covers the type and the data but not the length, so the first 4 bytes are
    // skipped. It is computed before the append changes the block.
    appendBigEndian (chunk, crc32 (static_cast<const juce::uint8*> (chunk.getData()) + 4, chunk.getSize() - 4), 4);

    // IHDR must stay the first chunk of a PNG, so the new one can go in at byte 33 at the
    // earliest: 8 of signature, 8 of length and type, 13 of data and 4 of checksum.
    const size_t afterHeader = 8 + 8 + 13 + 4;   // signature, then the IHDR chunk
    juce::MemoryBlock file (plain.getData(), afterHeader);
    file.append (chunk.getData(), chunk.getSize());
    file.append (static_cast<const char*> (plain.getData()) + afterHeader, plain.getSize() - afterHeader);
    return file;
}

juce::Image decoded (const juce::MemoryBlock& file)
{
    return Images::decode (file.getData(), (int) file.getSize());
}

// The largest difference of any channel of any pixel; 256 when the sizes differ.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // Has to come first: the loops below use a's width and height to read b as well.
    if (a.getBounds() != b.getBounds())
        return 256;
    // The walk goes byte by byte with a's pixel stride for both images, so they must share a pixel
    // format. For ARGB images JUCE stores colours multiplied by alpha, and it is those stored
    // values that are compared.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth() * da.pixelStride; ++x)
            largest = juce::jmax (largest, std::abs ((int) da.getLinePointer (y)[x] - (int) db.getLinePointer (y)[x]));
    return largest;
}
} // namespace

TEST (Images, EveryContractPictureDecodesAtItsSizeAndCutsIntoWholeFrames)
{
    for (const auto& p : contract)
    {
        SCOPED_TRACE (p.resource);
        const auto image = Images::named (p.resource);
        // ASSERT ends the whole test at the first picture that does not load, and the trace above
        // tells which one it was.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), p.width);
        EXPECT_EQ (image.getHeight(), p.height);
        EXPECT_EQ (p.height % p.frames, 0) << "frames of unequal height";
    }
}

// The reverse of the test above: that one catches a listed picture that is missing or has the
// wrong size, this one an embedded file that nobody listed. A new resource therefore needs a row
// in contract.
TEST (Images, EveryEmbeddedFileIsInTheContract)
{
    std::set<std::string> known;
    for (const auto& p : contract)
        known.insert (p.resource);
    // The font is embedded alongside the pictures but has no size or frames, so it is allowed here
    // rather than listed in contract.
    known.insert ("kolvo_pixel_ttf");
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        EXPECT_EQ (known.count (BinaryData::namedResourceList[i]), 1u) << BinaryData::namedResourceList[i];
}

TEST (Images, OneDecodePerEmbeddedPicture)
{
    const auto a = Images::fromMemory (BinaryData::knob_standard_png, BinaryData::knob_standard_pngSize);
    const auto b = Images::named ("knob_standard_png");
    // Needed for the comparison below to mean anything: two null images both have null pixel data
    // and would count as shared.
    ASSERT_TRUE (a.isValid());
    // Images are handles to reference-counted pixel data, so equal pointers mean one decoded copy,
    // reached once through the memory address and once through the name.
    EXPECT_EQ (a.getPixelData(), b.getPixelData());
}

TEST (Images, DecodingAheadFillsTheCacheAndIdenticalPicturesShareOneImage)
{
    // Lets go of cached images that nobody holds, so that earlier tests do not do the decoding for
    // this one.
    juce::ImageCache::releaseUnusedImages();
    // Kept until the end of the test: while these handles live, their pixel data cannot be freed,
    // so the addresses collected below stay meaningful.
    const auto held = Images::decodeAll();

    std::set<const juce::ImagePixelData*> decoded;
    for (const auto& image : held)
        decoded.insert (image.getPixelData());
    // The set drops repeated pointers, so equal sizes mean that decodeAll returned each shared
    // image once.
    EXPECT_EQ (decoded.size(), held.size()) << "a picture decoded twice";

    // Every picture is then found, not decoded again.
    for (const auto& p : contract)
        EXPECT_EQ (decoded.count (Images::named (p.resource).getPixelData()), 1u) << p.resource;

    // The two large knobs are the same file under two names.
    ASSERT_EQ (BinaryData::knob_large_a_pngSize, BinaryData::knob_large_b_pngSize);
    // Equal lengths alone would not show sharing; equal pointers do. The next line is the
    // counter-check that different pictures are kept apart.
    EXPECT_EQ (Images::named ("knob_large_a_png").getPixelData(), Images::named ("knob_large_b_png").getPixelData());
    EXPECT_NE (Images::named ("knob_large_a_png").getPixelData(), Images::named ("knob_standard_png").getPixelData());

    // A second pass finds everything cached.
    const auto again = Images::decodeAll();
    ASSERT_EQ (again.size(), held.size());
    for (const auto& image : again)
        EXPECT_EQ (decoded.count (image.getPixelData()), 1u);
}

TEST (Images, MissingOrBrokenDataGivesANullImage)
{
    // Four ways to fail, each ending in a null image: no data despite a positive size, data with
    // size zero, bytes that are not a picture, and a name that is not embedded.
    EXPECT_FALSE (Images::fromMemory (nullptr, 10).isValid());
    EXPECT_FALSE (Images::fromMemory (BinaryData::knob_standard_png, 0).isValid());
    static const char notAPicture[] = "certainly not a PNG";
    EXPECT_FALSE (Images::fromMemory (notAPicture, (int) sizeof (notAPicture)).isValid());
    EXPECT_FALSE (Images::named ("no_such_png").isValid());
}

TEST (Images, PackedStripsComeBackWhole)
{
    // Three 23 x 31 frames with a few pixels each, one of them against the frame's left and
    // bottom edges, in colours from opaque to faint.
    juce::Image strip (juce::Image::ARGB, 23, 93, true);
    // The places below touch the edges exactly: 18 + 5 = 23 is the frame's right edge and 27 + 4 =
    // 31 its bottom. A bounds check in the unpacking that is off by one would refuse or cut these
    // boxes.
    const juce::Point<int> box (5, 4);
    const std::vector<juce::Point<int>> places { { 2, 3 }, { 18, 20 }, { 0, 27 } };
    // Alpha steps through 255, 195, 135 and 75 and shifts with x, y and the frame number, so
    // swapped frames or a box moved by one pixel change the result. Frame i starts at row i * 31,
    // which puts the last box in rows 89 to 92 of 93.
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < box.y; ++y)
            for (int x = 0; x < box.x; ++x)
                strip.setPixelAt (places[(size_t) i].x + x, i * 31 + places[(size_t) i].y + y,
                                  juce::Colour ((juce::uint8) (40 * i + x * 9), (juce::uint8) (200 - y * 30), (juce::uint8) (x * y * 7),
                                                (juce::uint8) (255 - 60 * ((x + y + i) % 4))));

    // The same pixels as the whole strip written plain (both go through the same writer).
    const auto whole = decoded (pngOf (strip));
    const auto unpacked = decoded (packedPng (strip, 3, box, places));
    ASSERT_TRUE (unpacked.isValid());
    // An exact match is possible because all pixels outside the boxes are transparent, so packing
    // drops nothing. The blank check after it rules out two empty pictures agreeing.
    EXPECT_EQ (largestDifference (unpacked, whole), 0);
    EXPECT_FALSE (EditorHarness::isBlank (unpacked));
}

TEST (Images, BrokenPackingGivesANullPictureAndNoCrash)
{
    // A copy of the embedded strip, since the mutations below write into the bytes.
    const juce::MemoryBlock good (BinaryData::fader_png, (size_t) BinaryData::fader_pngSize);
    const auto* bytes = static_cast<const char*> (good.getData());
    // Zero stands for not found. The search starts after the 8-byte signature, so a real match
    // gives at least 8 - 4 = 4.
    size_t chunk = 0;
    for (size_t i = 8; i + 4 <= good.getSize() && chunk == 0; ++i)
        if (std::memcmp (bytes + i, "boXS", 4) == 0)
            chunk = i - 4;   // the chunk's length field
    ASSERT_NE (chunk, 0u) << "the fader strip is stored packed";
    ASSERT_TRUE (decoded (good).isValid());
    // Skips the chunk's length and type. From here the fields lie at +0 frame width, +2 frame
    // height, +4 frame count, +6 box width, +8 box height, and from +10 the places, 4 bytes for
    // each frame.
    const size_t body = chunk + 8;

    struct Mutation
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> apply;
    };
    // High byte first, as the chunk stores its fields: 122 is written as 0x00 0x7a.
    const auto set16 = [] (juce::MemoryBlock& m, size_t at, int v) {
        m[at] = (char) (v >> 8);
        m[at + 1] = (char) v;
    };
    // The values sit just past what the fader strip allows: it has 121 frames, hence 122, and is
    // 141 wide, hence 142. Offset 10 + 4 * 7 is the x of the frame with index 7. Frames of 65535 x
    // 65535 would need about 2 terabytes for the strip at 4 bytes a pixel. A length of 6 cannot
    // hold the 10 bytes of fixed fields.
    const Mutation mutations[] = {
        { "no frames", [&] (auto& m) { set16 (m, body + 4, 0); } },
        { "one frame more than places", [&] (auto& m) { set16 (m, body + 4, 122); } },
        { "box wider than the frame", [&] (auto& m) { set16 (m, body + 6, 142); } },
        { "boxes that do not fill the image", [&] (auto& m) { set16 (m, body + 8, 50); } },
        { "empty box", [&] (auto& m) { set16 (m, body + 6, 0); } },
        { "a box placed past the frame's edge", [&] (auto& m) { set16 (m, body + 10 + 4 * 7, 100); } },
        { "frames too large to unpack", [&] (auto& m) { set16 (m, body, 65535); set16 (m, body + 2, 65535); } },
        { "chunk too short for its fields", [&] (auto& m) { m[chunk + 2] = 0; m[chunk + 3] = 6; } },
        { "chunk longer than the file", [&] (auto& m) { m[chunk] = (char) 0x7f; } },
        { "file ends inside the chunk", [&] (auto& m) { m.setSize (body + 20); } },
    };
    for (const auto& mutation : mutations)
    {
        SCOPED_TRACE (mutation.what);
        // Each mutation starts from its own copy of the intact file, so a failure belongs to the
        // one change named in the trace.
        auto broken = good;
        mutation.apply (broken);
        EXPECT_FALSE (decoded (broken).isValid());
    }
}

TEST (Images, FramesAreViewsIntoTheStrip)
{
    const auto strip = Images::named ("knob_standard_png");
    const auto frames = Images::cutStrip (strip, 161);
    // ASSERT, because index 160 is read below.
    ASSERT_EQ (frames.size(), 161u);

    const juce::Image::BitmapData whole (strip, juce::Image::BitmapData::readOnly);
    // The first two, the middle and the last frame. Frame 80 must start at row 80 * 125 = 10000.
    for (int i : { 0, 1, 80, 160 })
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (frames[(size_t) i].getWidth(), 125);
        EXPECT_EQ (frames[(size_t) i].getHeight(), 125);
        const juce::Image::BitmapData part (frames[(size_t) i], juce::Image::BitmapData::readOnly);
        // The frames are as wide as the strip, so a view begins exactly at the first byte of its
        // row in the strip's memory. A copy would have the same pixels at another address.
        EXPECT_EQ (part.data, whole.getLinePointer (i * 125)) << "a copy, not a view";
    }
}

TEST (Images, CuttingEdgeCases)
{
    EXPECT_TRUE (Images::cutStrip ({}, 0).empty());
    // A null strip still gives one null image for each frame asked for, so code that indexes by
    // frame number stays within the vector.
    const auto nulls = Images::cutStrip ({}, 3);
    ASSERT_EQ (nulls.size(), 3u);
    for (const auto& f : nulls)
        EXPECT_FALSE (f.isValid());

    // More frames than rows: no frame can be cut.
    const juce::Image tiny (juce::Image::ARGB, 4, 2, true);
    for (const auto& f : Images::cutStrip (tiny, 5))
        EXPECT_FALSE (f.isValid());

    // Two frames of 114 / 2 = 57 rows. A view's bounds start at 0, 0 whatever its position in the
    // strip.
    const auto halves = Images::cutHalves (Images::named ("secsw_vco_1_png"));
    ASSERT_EQ (halves.size(), 2u);
    EXPECT_EQ (halves[0].getBounds(), juce::Rectangle<int> (0, 0, 84, 57));
    EXPECT_EQ (halves[1].getHeight(), 57);
}

TEST (Images, StretchedDrawingThroughTheCacheMatchesAPlainStretch)
{
    const auto frames = Images::cutStrip (Images::named ("knob_standard_png"), 161);
    struct Case
    {
        float scale;
        juce::Rectangle<float> dest;
    };
    // The 125-pixel frame is shrunk to about half, drawn at 62 x 2 = 124 device pixels, moved off
    // the origin, drawn at a fractional scale, and stretched to 70 x 197.6, where its proportions
    // are not kept.
    for (const auto& c : { Case { 1.0f, { 0, 0, 62, 62 } }, Case { 2.0f, { 0, 0, 62, 62 } }, Case { 1.0f, { 3, 5, 40, 40 } },
                           Case { 1.5f, { 2, 2, 50, 50 } }, Case { 1.0f, { 0, 0, 70, 197.6f } } })
    {
        SCOPED_TRACE (c.dest.toString() + " at " + juce::String (c.scale));
        // The two extra units at the right and bottom keep pixels that spill over the edge on the
        // canvas, where the comparison sees them. At scale 1.5 the 50-wide case gives (52 + 2) x
        // 1.5 = 81 pixels.
        const int w = (int) std::ceil ((c.dest.getRight() + 2) * c.scale), h = (int) std::ceil ((c.dest.getBottom() + 2) * c.scale);
        juce::Image cached (juce::Image::ARGB, w, h, true), plain (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (cached);
            // Plays the part of a display scale: dest stays in logical units while the pixels
            // painted follow the scale.
            g.addTransform (juce::AffineTransform::scale (c.scale));
            Images::drawStretched (g, frames[40], c.dest);
        }
        {
            juce::Graphics g (plain);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.drawImage (frames[40], c.dest);
        }
        // A tolerance rather than equality, as the cached copy and JUCE's direct stretch need not
        // filter alike. The check against an empty canvas below keeps two blank results from
        // passing.
        EXPECT_LT (EditorHarness::difference (cached, plain), 3.0);
        EXPECT_GT (EditorHarness::difference (cached, juce::Image (juce::Image::ARGB, w, h, true)), 10.0) << "nothing drawn";
    }
}

TEST (Images, StretchedDrawingLeavesOutOnlyWhatChangesNoPixel)
{
    // Drawing leaves out a picture's transparent margins. At whole device pixels that gives
    // exactly the pixels of drawing the resampled picture whole; placed between device pixels,
    // JUCE's filtering starts each row where the drawing is clipped, which moves a sample by at
    // most 1/256 of a pixel: the pixels JUCE itself paints when it repaints just that region.
    struct Case
    {
        const char* resource;
        int frames, frame;
        float scale;
        juce::Rectangle<float> dest;
        juce::Point<int> origin;
        // Chooses the tolerance: true demands identical pixels, false allows a channel to differ
        // by 1. In the rows marked true, (dest position + origin) x scale is whole, as in 0.5 x 2
        // = 1 and 1.5 x 2 = 3, or 4 x 0.75 = 3. Check that when adding a row.
        bool wholePixels;
    };
    const Case cases[] = {
        { "knob_standard_png", 161, 40, 1.0f, { 0, 0, 62, 62 }, { 3, 5 }, true },
        { "knob_standard_png", 161, 160, 2.0f, { 0.5f, 1.5f, 62, 62 }, { 0, 0 }, true },
        { "knob_standard_png", 161, 0, 1.5f, { 2, 4, 50, 50 }, { 0, 0 }, true },
        { "knob_standard_png", 161, 90, 1.25f, { 0.3f, 0.7f, 45, 45 }, { 1, 0 }, false },
        { "fader_png", 121, 100, 1.0f, { 4, 2, 141, 398 }, { 0, 0 }, true },      // its own size
        { "fader_png", 121, 10, 2.0f, { 1, 1, 70.5f, 199 }, { 2, 0 }, true },     // its own size at 2x
        { "fader_png", 121, 60, 1.37f, { 0.6f, 0.2f, 70.5f, 199 }, { 0, 3 }, false },
        { "overlay_vco3_png", 1, 0, 1.0f, { 0, 0, 354.5f, 284.5f }, { 0, 0 }, true },
        { "overlay_vco3_png", 1, 0, 1.0f, { 0.4f, 0.4f, 709, 569 }, { 0, 0 }, false },
        { "btn_ab_png", 2, 1, 1.5f, { 1, 1, 39, 26 }, { 1, 1 }, false },
        { "lever3_mode_png", 3, 2, 0.75f, { 0, 4, 55, 45 }, { 4, 0 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.resource) + " frame " + juce::String (c.frame) + " into " + c.dest.toString()
                      + " at " + juce::String (c.scale));
        // Copying the image out of the temporary vector is enough: the handle keeps the pixels
        // alive after the vector is gone.
        const auto picture = Images::cutStrip (Images::named (c.resource), c.frames)[(size_t) c.frame];
        // The origin counts in the canvas size because it is applied inside the scale. The lever
        // case gives (55 + 4 + 2) x 0.75 = 45.75, rounded up to 46.
        const int w = (int) std::ceil ((c.dest.getRight() + (float) c.origin.x + 2) * c.scale);
        const int h = (int) std::ceil ((c.dest.getBottom() + (float) c.origin.y + 2) * c.scale);

        // An opaque ground that differs everywhere, so a pixel drawn or left out shows.
        juce::Image ground (juce::Image::ARGB, w, h, true);
        {
            juce::Graphics g (ground);
            g.setGradientFill ({ juce::Colour (0xff203040), 0, 0, juce::Colour (0xffc0a060), (float) w, (float) h, false });
            g.fillAll();
        }
        // Runs draw on a fresh copy of the ground with the same transform, so the two results
        // differ only by how the picture was drawn. createCopy is needed because plain assignment
        // would share the pixels, and the first drawing would show in the second.
        const auto paint = [&] (auto&& draw) {
            auto canvas = ground.createCopy();
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            g.setOrigin (c.origin);
            draw (g);
            return canvas;
        };
        const auto drawn = paint ([&] (juce::Graphics& g) { Images::drawStretched (g, picture, c.dest); });
        // The reference: the picture resampled to its size in device pixels and drawn with its
        // margins. Scaling by 1 / c.scale cancels the scale set in paint, so one resampled pixel
        // covers one device pixel: 50 units at 1.5 become 75 pixels, drawn 75 device pixels wide.
        const auto whole = paint ([&] (juce::Graphics& g) {
            g.drawImageTransformed (Images::resampled (picture, juce::roundToInt (c.dest.getWidth() * c.scale),
                                                       juce::roundToInt (c.dest.getHeight() * c.scale)),
                                    juce::AffineTransform::scale (1.0f / c.scale).translated (c.dest.getX(), c.dest.getY()));
        });
        EXPECT_LE (largestDifference (drawn, whole), c.wholePixels ? 0 : 1);
        // Without this, two drawings that both left the ground untouched would count as equal.
        EXPECT_GT (largestDifference (drawn, ground), 50) << "nothing drawn";
    }
}

TEST (Images, ResampledFramesAreSharedAndBounded)
{
    // The cache outlives a single test, and the byte counts below are exact, so it must start
    // empty.
    Images::clearResampled();
    const auto strip = Images::named ("knob_standard_png");
    const auto a = Images::cutStrip (strip, 161);
    // A second cut gives new image objects over the same rows. The checks below need the cache to
    // recognise the pixels, not the object that views them.
    const auto b = Images::cutStrip (strip, 161);
    const auto first = Images::resampled (a[7], 62, 62);
    EXPECT_EQ (Images::resampled (b[7], 62, 62).getPixelData(), first.getPixelData()) << "the same pixels share an entry";
    EXPECT_NE (Images::resampled (a[8], 62, 62).getPixelData(), first.getPixelData());
    // Two entries of 62 x 62 x 4 = 15376 bytes, for frames 7 and 8. The request through b[7] must
    // not have added a third.
    EXPECT_EQ (Images::resampledBytes(), 2u * 62u * 62u * 4u);
    EXPECT_EQ (Images::resampled (a[7], 125, 125).getPixelData(), a[7].getPixelData()) << "no copy at the picture's own size";

    // Past its limit the cache starts again rather than growing.
    for (int i = 0; i < 161; ++i)
        Images::resampled (a[(size_t) i], 400, 400);
    // One 400 x 400 copy takes 640000 bytes, so all 161 would come to 103040000, well past the
    // 67108864 allowed. The loop is therefore sure to cross the limit.
    EXPECT_LE (Images::resampledBytes(), 64u * 1024u * 1024u);
    Images::clearResampled();
    EXPECT_EQ (Images::resampledBytes(), 0u);
}

TEST (Images, ResampledCopiesGoWithTheLastLookThatDrewThem)
{
    Images::clearResampled();
    {
        // The look owns the frames, and the block sets its lifetime. Canvas and graphics are
        // declared after it and so are destroyed before it.
        LAFs::SliderLAF look (3, 0);
        juce::Image canvas (juce::Image::ARGB, 62, 62, true);
        juce::Graphics g (canvas);
        Images::drawStretched (g, look.frames[3], { 0, 0, 62, 62 });
        // Asked for while the look still holds its frames, so the copy just made has to survive.
        Images::dropUnusedResampled();
        EXPECT_EQ (Images::resampledBytes(), 62u * 62u * 4u) << "still in use";
    }
    // Nothing is dropped by hand between the end of the block and this check: destroying the look
    // must itself release the copy.
    EXPECT_EQ (Images::resampledBytes(), 0u);

    // A frame drawn at its own size is not copied; what the cache notes about it goes as well,
    // and with it the last hold on the strip.
    const auto strip = Images::named ("fader_png");
    // Counted before the look exists, with strip held throughout so that the pixel data stays
    // alive. Coming back to the same number afterwards shows that neither the look's frames nor
    // the cache still refer to it.
    const int holds = strip.getPixelData()->getReferenceCount();
    {
        LAFs::SliderLAF look (19, 0);
        juce::Image canvas (juce::Image::ARGB, 141, 398, true);
        juce::Graphics g (canvas);
        // 141 x 398 is the frame's own size, as 48158 / 121 = 398.
        Images::drawStretched (g, look.frames[5], { 0, 0, 141, 398 });
    }
    EXPECT_EQ (strip.getPixelData()->getReferenceCount(), holds);
}
