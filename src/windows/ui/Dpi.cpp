/*
 * Finds the DPI of the system, of a monitor and of a window, each falling back to the system DPI,
 * and scales 96-DPI lengths to it. The per-monitor functions are looked up at run time and used
 * only where the system has them.
 */
#include "windows/ui/Dpi.h"

#include <cstdlib>

namespace Windows {

namespace {

const int s_iconImageSizes[] = {16, 20, 24, 32, 48};

} // namespace

UINT SystemDpi()
{
    const WindowDCSentry screen;
    const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
    return dpi > 0 ? static_cast<UINT>(dpi) : DefaultDpi;
}

UINT DpiAtPoint(POINT point)
{
    using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // The lookup happens once; a null pointer means the system lacks the function.
    static const auto getDpiForMonitor =
        SystemFunction<GetDpiForMonitorFunction>(L"shcore.dll", "GetDpiForMonitor");
    if (getDpiForMonitor) {
        UINT dpiX = 0;
        UINT dpiY = 0;
        const int effectiveDpi = 0; // MDT_EFFECTIVE_DPI
        if (SUCCEEDED(getDpiForMonitor(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), effectiveDpi, &dpiX,
                                       &dpiY)) &&
            dpiY > 0)
            return dpiY;
    }
    return SystemDpi();
}

UINT WindowDpi(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow =
        SystemFunction<GetDpiForWindowFunction>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

int ScaleForDpi(int pixels, UINT dpi)
{
    return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(DefaultDpi));
}

int NearestIconImageSize(int pixels, UINT dpi)
{
    const int wanted = ScaleForDpi(pixels, dpi);
    int best = s_iconImageSizes[0];
    // The sizes ascend and ties replace the best, so the larger wins: 16 pixels at 168 DPI want
    // 28, which is equally near 24 and 32, and give 32.
    for (int size : s_iconImageSizes)
        if (std::abs(size - wanted) <= std::abs(best - wanted))
            best = size;
    return best;
}

} // namespace Windows
