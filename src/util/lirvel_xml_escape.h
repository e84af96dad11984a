#pragma once

#include <string>
#include <string_view>

// What the configuration file escapes in element texts: "&", "<" and ">", and the carriage return as
// "&#13;", since the reader turns a literal one into a line feed; in one pass.
std::string EscapeXmlText(std::string_view text);
// The same plus the double quote, the tab and the line feed, for values inside attributes, where
// the reader would turn every blank other than the space into a space.
std::string EscapeXmlAttr(std::string_view text);
// The same, appended to a text: the configuration file of a large catalogue is written without a
// string per value.
void AppendEscapedXmlText(std::string& target, std::string_view text);
void AppendEscapedXmlAttr(std::string& target, std::string_view text);
