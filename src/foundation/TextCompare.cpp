/*
 * Case-blind comparisons: equality and ordering fold each unit with towlower in the current
 * locale, while the substring search folds only A to Z.
 */
#include "foundation/TextCompare.h"

#include <algorithm>
#include <cwctype>

namespace Windows {

namespace {

int CompareIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const wint_t left = std::towlower(a[i]);
        const wint_t right = std::towlower(b[i]);
        if (left != right)
            return left < right ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first: "ab" before "ABC",
    // while "ab" and "AB" compare equal.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

wchar_t LowerAsciiLetter(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

} // namespace

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

bool LessIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    return CompareIgnoringCase(a, b) < 0;
}

bool ContainsIgnoringAsciiCase(std::wstring_view text, std::wstring_view part)
{
    auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                             [](wchar_t a, wchar_t b) { return LowerAsciiLetter(a) == LowerAsciiLetter(b); });
    // An empty part counts as found even in an empty text, where std::search returns begin(),
    // which then equals end().
    return found != text.end() || part.empty();
}

} // namespace Windows
