#include "core/StateBinary.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace statebinary
{
namespace
{
constexpr juce::uint32 xmlMagic = 0x21324356; // "VC2!" little-endian
constexpr size_t headerBytes = 8;

bool isHexDigit (char c) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c) >= 0; }

// The parser turns "&#...;" into a code point without checking it; only references to real,
// non-NUL characters pass.
bool characterReferencesAreValid (const char* text, size_t numBytes)
{
    for (size_t i = 0; i + 1 < numBytes; ++i)
    {
        if (text[i] != '&' || text[i + 1] != '#')
            continue;

        size_t pos = i + 2;
        const bool hex = pos < numBytes && (text[pos] == 'x' || text[pos] == 'X');
        pos += hex ? 1 : 0;

        juce::uint32 code = 0;
        int digits = 0;

        for (; pos < numBytes && text[pos] != ';'; ++pos, ++digits)
        {
            const char c = text[pos];

            if (digits >= 8 || ! (hex ? isHexDigit (c) : (c >= '0' && c <= '9')))
                return false;

            code = hex ? code * 16 + (juce::uint32) juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c)
                       : code * 10 + (juce::uint32) (c - '0');
        }

        if (pos >= numBytes || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i = pos;
    }

    return true;
}

// A light scan of the element structure. The parser recurses once per level, so absurd
// nesting would exhaust the stack; and a state never holds a DOCTYPE, comment or CDATA
// section ("<!"), whose entity expansion the parser handles poorly. Quoted attribute values
// and the "<?xml ...?>" declaration are skipped.
bool structureIsSimple (const char* text, size_t numBytes)
{
    int depth = 0;
    size_t i = 0;

    while (i < numBytes)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const char next = i + 1 < numBytes ? text[i + 1] : '\0';

        if (next == '!')
            return false;

        if (next == '?')
        {
            while (i < numBytes && text[i] != '>')
                ++i;
            continue;
        }

        const bool closing = next == '/';
        char quote = 0;
        char lastSignificant = 0;

        for (++i; i < numBytes; ++i)
        {
            const char c = text[i];

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                break;
            }
            else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            {
                lastSignificant = c;
            }
        }

        if (closing)
            depth = depth > 0 ? depth - 1 : 0;
        else if (lastSignificant != '/')
            ++depth;

        if (depth > maxElementDepth)
            return false;

        ++i;
    }

    return true;
}
} // namespace

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* s = reinterpret_cast<const juce::uint8*> (text);
    size_t i = 0;

    while (i < numBytes)
    {
        const juce::uint8 lead = s[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        juce::uint32 code = 0;

        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; code = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; code = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; code = lead & 0x07u; }
        else                                   return false; // continuation byte, 0xc0/0xc1 or above 0xf4

        if (numBytes - i <= extra)
            return false; // the sequence runs past the end

        for (size_t k = 1; k <= extra; ++k)
        {
            const juce::uint8 c = s[i + k];

            if ((c & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (c & 0x3fu);
        }

        static constexpr juce::uint32 smallestForLength[] = { 0, 0x80, 0x800, 0x10000 };

        if (code < smallestForLength[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}

juce::String extractXmlText (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
        return {};

    size_t length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length == 0 || length > maxXmlBytes || length > sizeInBytes - headerBytes)
        return {};

    const char* text = bytes + headerBytes;

    // Writers end the text with a zero byte, usually outside the counted length, but a
    // terminator inside it is tolerated; the text stops there, as the framework reads it.
    for (size_t i = 0; i < length; ++i)
    {
        if (text[i] == '\0')
        {
            length = i;
            break;
        }
    }

    if (length == 0
        || ! isValidUtf8 (text, length)
        || ! characterReferencesAreValid (text, length)
        || ! structureIsSimple (text, length))
        return {};

    return juce::String::fromUTF8 (text, (int) length);
}

std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, size_t sizeInBytes)
{
    const auto text = extractXmlText (data, sizeInBytes);

    if (text.isEmpty())
        return {};

    return juce::parseXML (text);
}

void writeStateXml (const juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}
} // namespace statebinary
