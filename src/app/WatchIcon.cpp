/*
 * Draws a base icon into a square 32-bit DIB section, paints an opaque coloured disc with a white
 * rim in its bottom-right corner, and builds a new icon from that bitmap. Any bad argument or
 * failed GDI call gives null. CreateIconIndirect copies the bitmaps, so the sentries can free them
 * on return.
 */
#include "app/WatchIcon.h"

#include "foundation/Sentries.h"
#include "windows/ui/DibImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vantrel {

HICON MakeBadgedIcon(HICON base, int size, COLORREF color)
{
    if (!base || size <= 0)
        return nullptr;
    BITMAPINFO info = Windows::TopDownImageInfo(size, size);
    void* bits = nullptr;
    Windows::BitmapSentry colour;
    {
        const Windows::WindowDCSentry screen;
        colour.reset(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    }
    if (!colour || !bits)
        return nullptr;
    {
        const Windows::MemoryDCSentry memory(CreateCompatibleDC(nullptr));
        if (!memory)
            return nullptr;
        const Windows::SelectionSentry selected(memory.get(), colour.get());
        // Starting from zero alpha leaves whatever the base icon doesn't cover transparent.
        std::fill_n(static_cast<DWORD*>(bits), size * size, 0u);
        DrawIconEx(memory.get(), 0, 0, base, size, size, 0, nullptr, DI_NORMAL);
    }

    // The badge is written pixel by pixel: GDI's own drawing leaves the alpha channel at zero.
    auto* pixels = static_cast<DWORD*>(bits);
    // For size 16: radius 4.8, rim 1, centre 10.7. Pixels within 3.8 get the fill and those from
    // 3.8 to 4.8 get the rim, so the disc reaches the right and bottom edges.
    const double radius = size * 0.3, rim = std::max(1.0, size / 16.0);
    const double cx = size - radius - 0.5, cy = size - radius - 0.5;
    // COLORREF holds red in the low byte, but DIB pixels are 0xAARRGGBB, so the channels are
    // swapped and alpha is made opaque.
    const DWORD fill = 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x - cx, y - cy);
            if (distance <= radius - rim)
                pixels[y * size + x] = fill;
            else if (distance <= radius)
                pixels[y * size + x] = 0xFFFFFFFFu;
        }
    }
    // A 32-bit colour bitmap carries its own transparency; the mask only has to exist.
    const Windows::BitmapSentry mask(CreateBitmap(size, size, 1, 1, nullptr));
    if (!mask)
        return nullptr;
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmColor = colour.get();
    icon.hbmMask = mask.get();
    return CreateIconIndirect(&icon);
}

} // namespace Vantrel
