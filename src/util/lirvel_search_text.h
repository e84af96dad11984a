#pragma once

#include <string>
#include <string_view>
#include <vector>

// Texts compared the way a user searches them: letters of either case alike, and "ё" as "е".
//
// Appends the text folded: every letter in its case-folded form (Unicode simple case folding, so
// Cyrillic and Latin capitals become small letters) and "ё" (either case) as "е". Bytes that are no
// well-formed UTF-8 are appended as they are, so folding never fails and never joins two
// characters into one.
void AppendSearchFolded(std::string& out, std::string_view text);
std::string SearchFolded(std::string_view text);

// The folded words of a typed text: the pieces between blanks (ASCII white space and no-break
// spaces), without empty ones.
std::vector<std::string> SearchWords(std::string_view text);
