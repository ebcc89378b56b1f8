#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The binary form of a saved state: the framework's binary XML ("VC2!", a 32-bit little-
// endian length n, n bytes of UTF-8 XML, a zero byte). Bytes come from hosts and files, so
// they are checked before the framework's parser sees them: it trusts the length and the
// UTF-8 and overreads on bad input.
namespace statebinary
{
/** Largest XML text accepted; a real state is a few tens of kilobytes. */
constexpr size_t maxXmlBytes = 8u * 1024u * 1024u;

/** Deepest element nesting accepted; a state is three levels deep. */
constexpr int maxElementDepth = 16;

/** The XML text of a well-formed blob, or an empty string when the magic, the length, the
    UTF-8, the character references or the nesting depth is wrong. */
juce::String extractXmlText (const void* data, size_t sizeInBytes);

/** Checked XML text parsed into an element, or null. */
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, size_t sizeInBytes);

/** Writes the element in the binary form (the block's old content is replaced). */
void writeStateXml (const juce::XmlElement& xml, juce::MemoryBlock& destData);

/** True when the bytes are a whole, valid UTF-8 sequence (no overlong forms, surrogates or
    code points above U+10FFFF, no NUL). */
bool isValidUtf8 (const char* text, size_t numBytes);
} // namespace statebinary
