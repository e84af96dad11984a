#include "util/lirvel_xml_escape.h"

namespace {

// The reference for a character that must not stand as itself, or null. Every XML reader turns a
// literal CR into LF, and in an attribute also tab and LF into blanks: as references they survive.
const char* Reference(char c, bool attribute)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\r':
        return "&#13;";
    case '"':
        return attribute ? "&quot;" : nullptr;
    case '\t':
        return attribute ? "&#9;" : nullptr;
    case '\n':
        return attribute ? "&#10;" : nullptr;
    default:
        return nullptr;
    }
}

void AppendEscaped(std::string& target, std::string_view text, bool attribute)
{
    // Most texts need no reference at all: they go in whole pieces.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const char* reference = Reference(text[i], attribute)) {
            target.append(text.substr(start, i - start)).append(reference);
            start = i + 1;
        }
    }
    target.append(text.substr(start));
}

} // namespace

std::string EscapeXmlText(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 16);
    AppendEscaped(result, text, false);
    return result;
}

std::string EscapeXmlAttr(std::string_view text)
{
    std::string result;
    result.reserve(text.size() + 16);
    AppendEscaped(result, text, true);
    return result;
}

void AppendEscapedXmlText(std::string& target, std::string_view text)
{
    AppendEscaped(target, text, false);
}

void AppendEscapedXmlAttr(std::string& target, std::string_view text)
{
    AppendEscaped(target, text, true);
}
