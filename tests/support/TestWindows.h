// Windows of a test's own, and reading the windows that the code under test shows, from a timer of the
// thread that shows them.
#pragma once

#include <windows.h>

#include <string>

// A hidden window of a class of the test's own, registered with `proc` the first time: top-level, or
// message-only with HWND_MESSAGE as `parent`. Null when it cannot be created.
HWND CreateTestWindow(const wchar_t* className, WNDPROC proc, DWORD style, HWND parent = nullptr,
                      const wchar_t* title = L"");

// A visible dialog box (class "#32770") of the calling thread; null when none is up yet.
HWND VisibleDialogOfThisThread();

// A window's text (up to 511 characters).
std::wstring TextOf(HWND window);
