/*
 * Creates a desktop of this process that Wine makes virtual, with a shell of its own. It writes a
 * size under Wine's Explorer Desktops registry key just before CreateDesktopW and deletes that
 * value right after. It then makes one short-lived window on the new desktop so the desktop's
 * shell starts. That window is made on the calling thread when it moves to the desktop, otherwise
 * on a helper thread. The destructor closes the handle only when the current thread is not
 * attached to the desktop.
 */
#include "tests/support/VirtualDesktop.h"

#include "foundation/Sentries.h"

#include <gtest/gtest.h>

namespace {

const wchar_t* const DesktopsKey = L"Software\\Wine\\Explorer\\Desktops";

std::wstring WindowStationName()
{
    // The buffer is preset to "WinSta0", which is what is returned if the query leaves it
    // untouched; `sizeof name` is 512 bytes, the unit UOI_NAME expects.
    wchar_t name[256] = L"WinSta0";
    DWORD needed = 0;
    GetUserObjectInformationW(GetProcessWindowStation(), UOI_NAME, name, sizeof name, &needed);
    return name;
}

} // namespace

void DeclareVirtualDesktop(const std::wstring& name, const std::wstring& size)
{
    Windows::RegKeySentry key;
    // The byte count includes the terminating null: for "800x600" it is (7 + 1) * 2 = 16. Failures
    // are ignored, and the desktop is then created without the value.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, DesktopsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                        nullptr) == ERROR_SUCCESS)
        RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(size.c_str()),
                       static_cast<DWORD>((size.size() + 1) * sizeof(wchar_t)));
}

void ForgetVirtualDesktop(const std::wstring& name)
{
    Windows::RegKeySentry key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, DesktopsKey, 0, KEY_SET_VALUE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.get(), name.c_str());
}

VirtualDesktop::VirtualDesktop(const std::wstring& name, bool enter)
{
    // The size must be in the registry before CreateDesktopW, since the desktop is sized by it
    // when it is made.
    DeclareVirtualDesktop(name, L"800x600");
    _desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    _qualifiedName = WindowStationName() + L"\\" + name;
    // SetThreadDesktop fails on a thread that already owns windows or hooks, so it is called
    // before the starter window is made.
    if (_desktop && enter && !SetThreadDesktop(_desktop))
        ADD_FAILURE() << "SetThreadDesktop failed with " << GetLastError();
    if (_desktop) {
        // The desktop's shell starts with its first window, on this thread or on a helper's.
        auto makeFirstWindow = [](void* desktop) -> DWORD {
            if (desktop && !SetThreadDesktop(static_cast<HDESK>(desktop)))
                return 1;
            HWND first = CreateWindowExW(0, L"STATIC", L"desktop starter", WS_POPUP, 0, 0, 0, 0, nullptr,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
            if (first)
                DestroyWindow(first);
            return 0;
        };
        // With `enter` the thread is already on the desktop, so the lambda gets nullptr and skips
        // SetThreadDesktop. Otherwise a helper thread attaches itself and makes the window, and
        // the constructor waits for it for up to 10 seconds.
        if (enter) {
            makeFirstWindow(nullptr);
        } else if (HANDLE starter = CreateThread(nullptr, 0, makeFirstWindow, _desktop, 0, nullptr)) {
            WaitForSingleObject(starter, 10000);
            CloseHandle(starter);
        }
    }
    // The value is removed once the desktop exists, so later desktops created with this name are
    // not sized by it.
    ForgetVirtualDesktop(name);
}

VirtualDesktop::~VirtualDesktop()
{
    // The desktop stays while the thread that entered it lives; a desktop nobody uses can go.
    if (_desktop && GetThreadDesktop(GetCurrentThreadId()) != _desktop)
        CloseDesktop(_desktop);
}
