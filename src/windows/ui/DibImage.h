// The description of a 32-bit top-down device-independent bitmap: the form in which icons and menu
// images are read and drawn pixel by pixel, alpha included.
#pragma once

#include <windows.h>

namespace Windows {

inline BITMAPINFO TopDownImageInfo(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace Windows
