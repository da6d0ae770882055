// Names that come from services and other computers are shown as they are, except for what the system
// cannot draw: a tab or another control character would show as a box.
#pragma once

#include <string>

namespace Windows {

// The text with every control character (C0, DEL and C1) replaced by a blank.
std::wstring ShownText(const std::wstring& text);

} // namespace Windows
