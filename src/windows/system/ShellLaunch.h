// Opening a program or document through the shell, with readable reasons when that fails.
#pragma once

#include <windows.h>

namespace Windows {

// The text for a failing ShellExecuteW result (32 and below).
const wchar_t* ShellExecuteErrorText(INT_PTR result);

// ShellExecuteW(no owner, operation, file, parameters, no directory, SW_SHOW). Returns the instance value
// (above 32); throws an Error with the table's text and the value as its code on failure, and the plain
// Error "No program/file name specified" for a missing file name.
HINSTANCE LaunchWithShell(const wchar_t* fileName, const wchar_t* operation, const wchar_t* parameters);

} // namespace Windows
