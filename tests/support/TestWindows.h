// Reading the windows that the code under test shows, from a timer of the thread that shows them.
#pragma once

#include <windows.h>

#include <string>

// A visible dialog box (class "#32770") of the calling thread; null when none is up yet.
HWND VisibleDialogOfThisThread();

// A window's text (up to 511 characters).
std::wstring TextOf(HWND window);
