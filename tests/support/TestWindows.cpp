/*
 * Makes hidden windows of classes the test registers, finds a visible dialog box among the calling
 * thread's windows, and reads a window's text into a bounded buffer.
 */
#include "tests/support/TestWindows.h"

#include <cwchar>

HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, DWORD style, HWND parent, const wchar_t* title)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass); // fails harmlessly once the class is there
    return CreateWindowExW(0, className, title, style, 0, 0, 0, 0, parent, nullptr, windowClass.hInstance,
                           nullptr);
}

HWND VisibleDialogOfThisThread()
{
    HWND dialog = nullptr;
    // The callback returns FALSE at the first visible window of the dialog class; this stops the
    // enumeration with that window stored through the LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t className[32] = L"";
            GetClassNameW(window, className, ARRAYSIZE(className));
            if (wcscmp(className, L"#32770") != 0 || !IsWindowVisible(window))
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    return dialog;
}

std::wstring TextOf(HWND window)
{
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, ARRAYSIZE(text));
    return text;
}
