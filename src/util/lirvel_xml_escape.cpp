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

std::string Escape(std::string_view text, bool attribute)
{
    std::string result;
    result.reserve(text.size() + 16);
    for (const char c : text) {
        if (const char* reference = Reference(c, attribute))
            result += reference;
        else
            result += c;
    }
    return result;
}

} // namespace

std::string EscapeXmlText(std::string_view text)
{
    return Escape(text, false);
}

std::string EscapeXmlAttr(std::string_view text)
{
    return Escape(text, true);
}
