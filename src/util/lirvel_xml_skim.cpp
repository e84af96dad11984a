#include "util/lirvel_xml_skim.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

bool IsContinuation(unsigned char c)
{
    return c >= 0x80 && c <= 0xBF;
}

} // namespace

void TXmlSkimmer::Start(std::string_view document, std::size_t from)
{
    FDocument = document;
    FStarted = from <= document.size();
    FState = TState::Text;
    FQuote = 0;
    FNext = from;
    FReplaceUntil = 0;
}

void TXmlSkimmer::Replace(char* piece, std::size_t offset, std::size_t length)
{
    if (!FStarted || length == 0)
        return;
    const std::size_t end = std::min(offset + length, FDocument.size());
    // The rest of a character that the last piece cut.
    for (std::size_t i = offset; i < std::min(FReplaceUntil, end); ++i)
        piece[i - offset] = 'a';
    Scan(piece, offset, end);
}

// Characters allowed in XML are U+0009, U+000A, U+000D, U+0020 to U+D7FF, U+E000 to U+FFFD and
// U+10000 to U+10FFFF; in UTF-8 only the shortest form of each counts, and no surrogate.
std::size_t TXmlSkimmer::AllowedCharacter(std::size_t at) const
{
    const auto byte = [&](std::size_t i) {
        return i < FDocument.size() ? static_cast<unsigned char>(FDocument[i]) : 0;
    };
    const unsigned char c = byte(at);
    if (c >= 0xC2 && c <= 0xDF)
        return IsContinuation(byte(at + 1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned char c1 = byte(at + 1);
        const unsigned char c2 = byte(at + 2);
        if (!IsContinuation(c1) || !IsContinuation(c2))
            return 0;
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F))
            return 0; // an overlong form, or a surrogate
        if (c == 0xEF && c1 == 0xBF && c2 >= 0xBE)
            return 0; // U+FFFE and U+FFFF
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned char c1 = byte(at + 1);
        if (!IsContinuation(c1) || !IsContinuation(byte(at + 2)) || !IsContinuation(byte(at + 3)))
            return 0;
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
            return 0; // an overlong form, or beyond U+10FFFF
        return 4;
    }
    return 0;
}

std::string_view TXmlSkimmer::Closing() const
{
    switch (FState) {
    case TState::Quoted:
        return std::string_view(&FQuote, 1);
    case TState::Comment:
        return "-->";
    case TState::CData:
        return "]]>";
    case TState::Instruction:
        return "?>";
    default:
        return {};
    }
}

bool TXmlSkimmer::Follows(std::size_t at, std::string_view text) const
{
    return FDocument.substr(std::min(at, FDocument.size())).starts_with(text);
}

namespace {

constexpr std::uint64_t EveryByte(unsigned char c)
{
    return 0x0101010101010101ull * c;
}

// Whether any of the eight bytes is the byte: a zero byte of the exclusive or.
bool HasByte(std::uint64_t word, unsigned char c)
{
    const std::uint64_t x = word ^ EveryByte(c);
    return ((x - EveryByte(1)) & ~x & EveryByte(0x80)) != 0;
}

} // namespace

// The text from `i` up to the next "<" or "&" (or `end`), its allowed characters replaced within
// [begin, end); answers where it stopped. Eight bytes at a time across ASCII.
std::size_t TXmlSkimmer::ScanText(char* piece, std::size_t begin, std::size_t end, std::size_t i)
{
    const char* const data = FDocument.data();
    while (i < end) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c < 0x80) {
            if (c == '<' || c == '&')
                return i;
            ++i;
            // A run of ASCII: a blank between words, or a whole line of Latin text.
            while (i + 8 <= end) {
                std::uint64_t word;
                std::memcpy(&word, data + i, 8);
                if ((word & EveryByte(0x80)) != 0 || HasByte(word, '<') || HasByte(word, '&'))
                    break;
                i += 8;
            }
            continue;
        }
        // Two bytes: Cyrillic, Greek, Latin with marks, the bulk of a Russian book.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < FDocument.size() &&
            IsContinuation(static_cast<unsigned char>(data[i + 1]))) {
            if (i >= begin && i + 2 <= end) {
                std::memcpy(piece + (i - begin), "aa", 2);
                i += 2;
                continue;
            }
        }
        const std::size_t n = AllowedCharacter(i);
        if (n == 0) {
            // Not well-formed: libxml2 is to see it as it is, and reject it.
            ++i;
            continue;
        }
        // A character that began in a piece handed on before stays as it was, whole.
        if (i >= begin) {
            if (i + n <= end) {
                std::memcpy(piece + (i - begin), "aaaa", n);
            } else {
                std::memcpy(piece + (i - begin), "aaaa", end - i);
                FReplaceUntil = i + n;
            }
        }
        i += n;
    }
    return i;
}

void TXmlSkimmer::Scan(char* piece, std::size_t begin, std::size_t end)
{
    const char* const data = FDocument.data();
    std::size_t i = FNext;
    while (i < end) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        switch (FState) {
        case TState::Text:
            if (c == '<') {
                if (Follows(i, "<!--")) {
                    FState = TState::Comment;
                    i += 4;
                } else if (Follows(i, "<![CDATA[")) {
                    FState = TState::CData;
                    i += 9;
                } else if (Follows(i, "<?")) {
                    FState = TState::Instruction;
                    i += 2;
                } else {
                    FState = TState::Tag;
                    ++i;
                }
            } else if (c == '&') {
                FState = TState::Reference;
                ++i;
            } else {
                i = ScanText(piece, begin, end, i);
            }
            break;
        case TState::Reference:
            if (c == ';') {
                FState = TState::Text;
                ++i;
            } else if (c == '<') {
                FState = TState::Text; // not well-formed; the tag is scanned as one all the same
            } else {
                ++i;
            }
            break;
        case TState::Tag:
            if (c == '"' || c == '\'') {
                FState = TState::Quoted;
                FQuote = static_cast<char>(c);
            } else if (c == '>') {
                FState = TState::Text;
            }
            ++i;
            break;
        case TState::Quoted:
        case TState::Comment:
        case TState::CData:
        case TState::Instruction: {
            // Nothing in it is replaced: it is passed over up to its end, which may lie in a
            // later piece.
            const std::string_view closing = Closing();
            const std::size_t at = FDocument.find(closing, i);
            i = at == std::string_view::npos ? FDocument.size() : at + closing.size();
            FState = FState == TState::Quoted ? TState::Tag : TState::Text;
            break;
        }
        }
    }
    FNext = i;
}
