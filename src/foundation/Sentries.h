// Owners of system resources: each releases its one resource when destroyed, on every path.
#pragma once

#include <utility>
#include <windows.h>

namespace Windows {

// A movable owner of one value of type T, released by Traits::close and empty when equal to Traits::invalid().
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
struct GdiObjectTraits {
    static HGDIOBJ invalid() { return nullptr; }
    static void close(HGDIOBJ h) { ::DeleteObject(h); }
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
using GdiObjectSentry = Sentry<HGDIOBJ, GdiObjectTraits>;
using IconSentry = Sentry<HICON, IconTraits>;
using MenuSentry = Sentry<HMENU, MenuTraits>;
using WindowSentry = Sentry<HWND, WindowTraits>;
using SidSentry = Sentry<PSID, SidTraits>;

class LocalMemorySentry : public Sentry<void*, LocalMemoryTraits> {
public:
    using Sentry::Sentry;
    template <typename P> explicit LocalMemorySentry(P* p) noexcept : Sentry(static_cast<void*>(p)) {}
};

// Loads a system DLL from the system directory only.
inline HMODULE LoadSystemLibrary(const wchar_t* name)
{
    return ::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace Windows
