// Owners of system resources: each releases its one resource when destroyed, on every path.
#pragma once

#include <windows.h>
#include <utility>

namespace Windows {

// A movable owner of one value of type T, released by Traits::close and empty when equal to
// Traits::invalid().
template <typename T, typename Traits> class Sentry {
public:
    Sentry() noexcept : _value(Traits::invalid()) {}
    explicit Sentry(T value) noexcept : _value(value) {}
    Sentry(const Sentry&) = delete;
    Sentry& operator=(const Sentry&) = delete;
    Sentry(Sentry&& other) noexcept : _value(other.release()) {}
    Sentry& operator=(Sentry&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~Sentry() { reset(); }

    T get() const noexcept { return _value; }
    explicit operator bool() const noexcept { return _value != Traits::invalid(); }
    T release() noexcept { return std::exchange(_value, Traits::invalid()); }
    void reset(T value = Traits::invalid()) noexcept
    {
        T old = std::exchange(_value, value);
        if (old != Traits::invalid())
            Traits::close(old);
    }
    // For APIs that return the resource through an out parameter; the current one is released first.
    T* put() noexcept
    {
        reset();
        return &_value;
    }

private:
    T _value;
};

struct KernelHandleTraits {
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};
// Handles that report failure as INVALID_HANDLE_VALUE (files, snapshots).
struct FileHandleTraits {
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { ::CloseHandle(h); }
};
struct RegKeyTraits {
    static HKEY invalid() { return nullptr; }
    static void close(HKEY h) { ::RegCloseKey(h); }
};
struct LibraryTraits {
    static HMODULE invalid() { return nullptr; }
    static void close(HMODULE h) { ::FreeLibrary(h); }
};
struct LocalMemoryTraits {
    static void* invalid() { return nullptr; }
    static void close(void* p) { ::LocalFree(p); }
};
// A GDI object of a Create... call (font, brush, pen, bitmap, region), typed so that get() needs no cast.
template <typename T> struct GdiObjectTraits {
    static T invalid() { return nullptr; }
    static void close(T h) { ::DeleteObject(h); }
};
// A device context of CreateCompatibleDC.
struct MemoryDCTraits {
    static HDC invalid() { return nullptr; }
    static void close(HDC h) { ::DeleteDC(h); }
};
struct IconTraits {
    static HICON invalid() { return nullptr; }
    static void close(HICON h) { ::DestroyIcon(h); }
};
struct MenuTraits {
    static HMENU invalid() { return nullptr; }
    static void close(HMENU h) { ::DestroyMenu(h); }
};
struct WindowTraits {
    static HWND invalid() { return nullptr; }
    static void close(HWND h) { ::DestroyWindow(h); }
};
struct SidTraits {
    static PSID invalid() { return nullptr; }
    static void close(PSID p) { ::FreeSid(p); }
};

using HandleSentry = Sentry<HANDLE, KernelHandleTraits>;
using FileHandleSentry = Sentry<HANDLE, FileHandleTraits>;
using RegKeySentry = Sentry<HKEY, RegKeyTraits>;
using LibrarySentry = Sentry<HMODULE, LibraryTraits>;
template <typename T> using GdiSentry = Sentry<T, GdiObjectTraits<T>>;
using GdiObjectSentry = GdiSentry<HGDIOBJ>;
using FontSentry = GdiSentry<HFONT>;
using BrushSentry = GdiSentry<HBRUSH>;
using BitmapSentry = GdiSentry<HBITMAP>;
using MemoryDCSentry = Sentry<HDC, MemoryDCTraits>;
using IconSentry = Sentry<HICON, IconTraits>;
using MenuSentry = Sentry<HMENU, MenuTraits>;
using WindowSentry = Sentry<HWND, WindowTraits>;
using SidSentry = Sentry<PSID, SidTraits>;

class LocalMemorySentry : public Sentry<void*, LocalMemoryTraits> {
public:
    using Sentry::Sentry;
    template <typename P> explicit LocalMemorySentry(P* p) noexcept : Sentry(static_cast<void*>(p)) {}
};

// A window's device context of GetDC (the screen's for a null window), given back with ReleaseDC.
class WindowDCSentry {
public:
    explicit WindowDCSentry(HWND window = nullptr) noexcept : _window(window), _dc(::GetDC(window)) {}
    WindowDCSentry(const WindowDCSentry&) = delete;
    WindowDCSentry& operator=(const WindowDCSentry&) = delete;
    ~WindowDCSentry()
    {
        if (_dc)
            ::ReleaseDC(_window, _dc);
    }

    HDC get() const noexcept { return _dc; }
    explicit operator bool() const noexcept { return _dc != nullptr; }

private:
    HWND _window;
    HDC _dc;
};

// The device context of one WM_PAINT, from BeginPaint to EndPaint.
class PaintSentry {
public:
    explicit PaintSentry(HWND window) noexcept : _window(window), _dc(::BeginPaint(window, &_paint)) {}
    PaintSentry(const PaintSentry&) = delete;
    PaintSentry& operator=(const PaintSentry&) = delete;
    ~PaintSentry() { ::EndPaint(_window, &_paint); }

    HDC get() const noexcept { return _dc; }

private:
    HWND _window;
    PAINTSTRUCT _paint{};
    HDC _dc;
};

// An object selected into a device context for a scope; the object it replaced is selected again at the end,
// so that the context never keeps an object that is about to be deleted.
class SelectionSentry {
public:
    SelectionSentry(HDC dc, HGDIOBJ object) noexcept : _dc(dc), _previous(::SelectObject(dc, object)) {}
    SelectionSentry(const SelectionSentry&) = delete;
    SelectionSentry& operator=(const SelectionSentry&) = delete;
    ~SelectionSentry()
    {
        if (_previous && _previous != HGDI_ERROR)
            ::SelectObject(_dc, _previous);
    }

    // Another object in the first one's place; the object put back at the end stays the one first replaced.
    void select(HGDIOBJ object) noexcept { ::SelectObject(_dc, object); }

private:
    HDC _dc;
    HGDIOBJ _previous;
};

// Loads a system DLL from the system directory only.
inline HMODULE LoadSystemLibrary(const wchar_t* name)
{
    return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace Windows
