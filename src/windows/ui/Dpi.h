// Dots per inch: of the system, of a monitor, of a window, and lengths given at 96 DPI scaled to them. The
// program is per-monitor DPI aware (its manifest): everything it draws itself is sized with these.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>

namespace Windows {

const UINT DefaultDpi = USER_DEFAULT_SCREEN_DPI;

// The DPI of the screen when the process started: that of the system's own metrics and fonts.
UINT SystemDpi();
// The DPI of the monitor that holds the point (the system DPI where monitors have none of their own).
UINT DpiAtPoint(POINT point);
// The DPI a window is drawn at: that of its monitor.
UINT WindowDpi(HWND window);
// A length of 96-DPI pixels at a DPI, rounded.
int ScaleForDpi(int pixels, UINT dpi);

// The image size nearest to an icon of `pixels` at 96 DPI scaled to `dpi`, among the images the program's
// .ico resources hold (16, 20, 24, 32, 48): the picture is drawn as drawn for that size, never scaled up from
// a smaller one (ties go to the larger image).
int NearestIconImageSize(int pixels, UINT dpi);

// A function of a system DLL that older systems lack (per-monitor DPI came with Windows 8.1 and 10): looked
// up, not imported, so that the program still starts where it is missing. The DLL stays loaded.
template <typename Function> Function SystemFunction(const wchar_t* library, const char* name)
{
    HMODULE module = GetModuleHandleW(library);
    if (!module)
        module = LoadSystemLibrary(library);
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                  : nullptr;
}

} // namespace Windows
