/*
 * Copies the text and blanks each C0, DEL or C1 unit, leaving every other unit as it is.
 */
#include "foundation/ShownText.h"

namespace Windows {

std::wstring ShownText(const std::wstring& text)
{
    std::wstring shown = text;
    for (wchar_t& c : shown) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            c = L' ';
    }
    return shown;
}

} // namespace Windows
