// The program's icon with a coloured badge in its lower right corner, for the watched services' state.
#pragma once

#include <windows.h>

namespace Vantrel {

// A new icon of size x size pixels: `base` drawn at that size with a round badge of `color` (with a white
// rim) over a third of it; null when it cannot be made. The caller owns the icon.
HICON MakeBadgedIcon(HICON base, int size, COLORREF color);

} // namespace Vantrel
