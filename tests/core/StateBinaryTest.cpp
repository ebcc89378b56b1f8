/*
 * Checks the binary form of a saved state: four magic bytes, a 32-bit little-endian text length,
 * the XML as UTF-8 and a closing zero byte. blobFromText wraps that frame around any text, even a
 * malformed one, while goodBlob lets writeStateXml produce a real state. parses reduces
 * parseStateXml to accepted or refused, which the tests ask of intact, altered, cut and extended
 * blobs.
 */
#include "core/StateBinary.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace
{
// The default magic is written low byte first as 56 43 32 21, which is "VC2!". The block is 9
// bytes longer than the text: 8 for the header and 1 for the terminator, so "<KOLVO/>" gives 17
// bytes.
juce::MemoryBlock blobFromText (const std::string& xmlText, juce::uint32 magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    out.writeInt ((int) xmlText.size());
    out.write (xmlText.data(), xmlText.size());
    out.writeByte (0);
    // The stream can reserve more room in the block than it has written. Flushing trims the block
    // to the written size before it is returned, and the length cases depend on that exact size.
    out.flush();
    return block;
}

// The preset name holds a two-byte, a three-byte and a four-byte UTF-8 sequence, so a round trip
// covers each multi-byte length. The child elements belong to root and go with it.
juce::MemoryBlock goodBlob()
{
    juce::XmlElement root ("KOLVO");
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", "bd_klv_vcf1freq_s");
    param->setAttribute ("value", 1000.0);
    auto* extra = root.createNewChildElement ("EXTRA");
    extra->setAttribute ("id", "bd_klv_presetname");
    extra->setAttribute ("value", juce::String::fromUTF8 ("Pads/W\xc3\xa4rme \xe2\x82\xac \xf0\x9f\x8e\xb9"));
    juce::MemoryBlock block;
    statebinary::writeStateXml (root, block);
    return block;
}

bool parses (const juce::MemoryBlock& b) { return statebinary::parseStateXml (b.getData(), b.getSize()) != nullptr; }
} // namespace

TEST (StateBinary, WrittenFormHasMagicLengthAndTerminator)
{
    const auto block = goodBlob();
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Header and terminator take 9 bytes together, so a larger block holds at least some text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4) + 9u, block.getSize());
    EXPECT_EQ (0, bytes[block.getSize() - 1]);
    EXPECT_EQ (0, std::memcmp (bytes + 8, "<?xml", 5));

    const auto xml = statebinary::parseStateXml (block.getData(), block.getSize());
    // This must stop the test on failure, because the next checks dereference the element.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KOLVO");
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("value"),
               juce::String::fromUTF8 ("Pads/W\xc3\xa4rme \xe2\x82\xac \xf0\x9f\x8e\xb9"));
}

// Each mutation of one good state must be refused before the framework's parser sees it.
TEST (StateBinary, RefusesMalformedBlobs)
{
    const std::string good = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KOLVO><EXTRA id=\"a\" value=\"b\"/></KOLVO>";

    // The blob is built when the case runs. Several lambdas capture the good text by reference, so
    // it has to outlive the array.
    struct Case { const char* name; std::function<juce::MemoryBlock()> make; };

    // Index 1 of the block seen as 32-bit words is the length field. For a text of n bytes, n + 1
    // bytes follow the header, so a length of n + 2 reaches one byte past the end. With
    // 0xffffffff, adding the 9 frame bytes in 32 bits would wrap to 8 and look small enough, so
    // the check must not rely on such a sum.
    const Case cases[] = {
        { "empty", [] { return juce::MemoryBlock(); } },
        { "header only", [&] { auto b = blobFromText (good); b.setSize (8); return b; } },
        { "wrong magic", [&] { return blobFromText (good, 0x21324357); } },
        { "length zero", [&] { auto b = blobFromText (good); static_cast<juce::uint32*> (b.getData())[1] = 0; return b; } },
        { "length past end", [&] { auto b = blobFromText (good); static_cast<juce::uint32*> (b.getData())[1] = (juce::uint32) good.size() + 2; return b; } },
        { "length 0x7fffffff", [&] { auto b = blobFromText (good); static_cast<juce::uint32*> (b.getData())[1] = 0x7fffffff; return b; } },
        { "length 0xffffffff", [&] { auto b = blobFromText (good); static_cast<juce::uint32*> (b.getData())[1] = 0xffffffff; return b; } },
        { "lone continuation byte", [&] { return blobFromText ("<?xml version=\"1.0\"?><KOLVO a=\"\x80\"/>"); } },
        { "overlong slash", [&] { return blobFromText ("<?xml version=\"1.0\"?><KOLVO a=\"\xc0\xaf\"/>"); } },
        { "surrogate", [&] { return blobFromText ("<?xml version=\"1.0\"?><KOLVO a=\"\xed\xa0\x80\"/>"); } },
        { "above U+10FFFF", [&] { return blobFromText ("<?xml version=\"1.0\"?><KOLVO a=\"\xf4\x90\x80\x80\"/>"); } },
        { "byte 0xff", [&] { return blobFromText ("<?xml version=\"1.0\"?><KOLVO a=\"\xff\"/>"); } },
        { "sequence cut by the length", [&] {
              // These are three bytes of a four-byte sequence. The counted text ends there, and
              // the terminator after it must not be taken for the fourth.
              const std::string text = "<KOLVO/>\xf0\x9f\x8e";
              return blobFromText (text); } },
        { "NUL character reference", [&] { return blobFromText ("<KOLVO a=\"&#0;\"/>"); } },
        { "reference above U+10FFFF", [&] { return blobFromText ("<KOLVO a=\"&#x110000;\"/>"); } },
        { "surrogate reference", [&] { return blobFromText ("<KOLVO a=\"&#55296;\"/>"); } },
        { "endless reference", [&] { return blobFromText ("<KOLVO a=\"&#123456789012;\"/>"); } },
        { "doctype with entities", [&] { return blobFromText ("<!DOCTYPE KOLVO [<!ENTITY a \"&a;&a;\">]><KOLVO a=\"&a;\"/>"); } },
        { "comment", [&] { return blobFromText ("<KOLVO><!-- x --></KOLVO>"); } },
        { "deep nesting", [&] {
              // A parser that recurses would go one call deeper for each of these 100000 tags and
              // could exhaust the stack.
              std::string text;
              for (int i = 0; i < 100000; ++i) text += "<a>";
              return blobFromText (text); } },
    };

    // The unmodified text has to be accepted first; otherwise the refusals below would prove
    // nothing about the mutations.
    ASSERT_TRUE (parses (blobFromText (good)));

    for (const auto& c : cases)
        EXPECT_FALSE (parses (c.make())) << c.name;
}

TEST (StateBinary, TruncatedBlobsNeverParse)
{
    // The sizes run from 0 to two less than the full block. With one byte less than the full size
    // only the terminator is gone and the counted text is complete, so that size is not part of
    // the claim.
    const auto block = goodBlob();

    // Cut anywhere before the end of the counted text: the length then points past the data.
    for (size_t size = 0; size + 1 < block.getSize(); ++size)
        EXPECT_FALSE (parses (juce::MemoryBlock (block.getData(), size))) << size;
}

TEST (StateBinary, AcceptsTrailingBytesAndShallowNesting)
{
    auto block = goodBlob();
    // The length field still counts the original text, so these four bytes lie outside it and must
    // be ignored.
    block.append ("JUNK", 4);
    EXPECT_TRUE (parses (block));

    // The root and ten children make eleven levels. Each attribute contains "</b>", which a
    // nesting count must skip as quoted text instead of taking it for a closing tag.
    std::string nested = "<KOLVO>";
    for (int i = 0; i < 10; ++i) nested += "<a x=\"</b>\">";
    for (int i = 0; i < 10; ++i) nested += "</a>";
    nested += "</KOLVO>";
    EXPECT_TRUE (parses (blobFromText (nested)));

    // A decimal, a hexadecimal and a named reference, all to permitted characters: the counterpart
    // to the refused references above.
    EXPECT_TRUE (parses (blobFromText ("<KOLVO a=\"&#10;&#x20AC;&amp;\"/>")));
}

// F4 8F BF BF is U+10FFFF, the highest code point, so F5 can start nothing valid. The refused
// texts are cut sequences, a lone continuation byte and overlong forms: E0 80 AF, for example,
// spells the one-byte slash in three bytes.
TEST (StateBinary, Utf8Validation)
{
    const struct { const char* text; bool valid; } cases[] = {
        { "plain ascii", true },
        { "\xc3\xa4", true },
        { "\xe2\x82\xac", true },
        { "\xf0\x9f\x8e\xb9", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xc3", false },
        { "\xe2\x82", false },
        { "\xc1\xbf", false },
        { "\xe0\x80\xaf", false },
        { "\xf0\x80\x80\xaf", false },
        { "\xf5\x80\x80\x80", false },
        { "\xbf", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (statebinary::isValidUtf8 (c.text, std::strlen (c.text)), c.valid) << c.text;
}
