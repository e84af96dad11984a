#include "util/lirvel_xml_escape.h"

namespace {

std::string Escape(std::string_view text, bool attribute)
{
    std::string result;
    result.reserve(text.size() + 16);
    for (const char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '\r':
            result += "&#13;";
            break;
        case '"':
            if (attribute)
                result += "&quot;";
            else
                result += c;
            break;
        case '\t':
            if (attribute)
                result += "&#9;";
            else
                result += c;
            break;
        case '\n':
            if (attribute)
                result += "&#10;";
            else
                result += c;
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

std::string EscapeXmlText(std::string_view text) { return Escape(text, false); }

std::string EscapeXmlAttr(std::string_view text) { return Escape(text, true); }
