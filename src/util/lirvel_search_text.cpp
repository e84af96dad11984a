#include "util/lirvel_search_text.h"

#include <QChar>

#include <array>
#include <cstdint>

namespace {

constexpr char32_t SmallIo = 0x451; // ё
constexpr char32_t SmallIe = 0x435; // е

// The folded forms of U+0400 to U+047F, the part of the Cyrillic block that Russian text keeps to,
// whose two-byte sequences begin with 0xD0 or 0xD1: the common case of every book, taken without
// a general lookup.
constexpr std::array<char16_t, 0x80> CyrillicFolds = [] {
    std::array<char16_t, 0x80> folds{};
    for (char16_t c = 0x400; c < 0x480; ++c) {
        char16_t folded = c;
        if (c < 0x410)
            folded = static_cast<char16_t>(c + 0x50); // Ѐ to Џ
        else if (c < 0x430)
            folded = static_cast<char16_t>(c + 0x20); // А to Я
        else if (c >= 0x460 && c % 2 == 0)
            folded = static_cast<char16_t>(c + 1); // Ѡ to Ѿ, in pairs
        if (folded == SmallIo)
            folded = SmallIe;
        folds[c - 0x400] = folded;
    }
    return folds;
}();

// Writes the character's UTF-8 bytes; returns the position after them.
char* PutUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The well-formed character at the start of the text and its length in bytes; length 0 when the
// bytes there are no well-formed UTF-8 (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (text.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if (!Continuation(byte(i)))
            return {0, 0};
        c = (c << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {0, 0};
    return {c, length};
}

bool Blank(std::string_view text, std::size_t i, std::size_t& length)
{
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        length = 1;
        return true;
    }
    if (text.substr(i, 2) == "\xC2\xA0") {
        length = 2;
        return true;
    }
    return false;
}

} // namespace

void AppendSearchFolded(std::string& out, std::string_view text)
{
    // Every title of the catalogue passes through here at each keystroke: the bytes are written
    // through a pointer into room made once. A character folds into at most twice its bytes (a
    // two-byte letter into three at most, a three-byte one into no more than four).
    const std::size_t kept = out.size();
    out.resize(kept + 2 * text.size());
    char* put = out.data() + kept;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            *put++ =
                lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead - 'A' + 'a') : static_cast<char>(lead);
            ++i;
            continue;
        }
        if ((lead == 0xD0 || lead == 0xD1) && i + 1 < text.size() &&
            Continuation(static_cast<unsigned char>(text[i + 1]))) {
            const auto c = static_cast<char32_t>(((lead & 0x1F) << 6) | (text[i + 1] & 0x3F));
            put = PutUtf8(put, CyrillicFolds[c - 0x400]);
            i += 2;
            continue;
        }
        const auto [c, length] = DecodeUtf8(text.substr(i));
        if (length == 0) {
            *put++ = static_cast<char>(lead);
            ++i;
            continue;
        }
        char32_t folded = QChar::toCaseFolded(c);
        if (folded == SmallIo)
            folded = SmallIe;
        put = PutUtf8(put, folded);
        i += length;
    }
    out.resize(static_cast<std::size_t>(put - out.data()));
}

std::string SearchFolded(std::string_view text)
{
    std::string out;
    AppendSearchFolded(out, text);
    return out;
}

std::vector<std::string> SearchWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t length = 1;
        if (i == text.size() || Blank(text, i, length)) {
            if (i > start)
                words.push_back(SearchFolded(text.substr(start, i - start)));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    return words;
}
