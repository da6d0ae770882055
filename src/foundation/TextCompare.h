// Comparisons of texts that ignore case. Names (services, computers, accounts, programs, settings words)
// compare as the C library's _wcsicmp compares them: character by character, each lowered by towlower in
// the program's locale, ordered by the lowered values. A NUL inside a text is a character like another.
#pragma once

#include <string_view>

namespace Windows {

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);
bool LessIgnoringCase(std::wstring_view a, std::wstring_view b);

// Whether `part` occurs in `text` with only A to Z folded: the system's English texts are looked for in
// messages, and what matches must not depend on the locale.
bool ContainsIgnoringAsciiCase(std::wstring_view text, std::wstring_view part);

} // namespace Windows
