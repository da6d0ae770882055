// Message texts for Win32 codes, HRESULTs and NTSTATUS values.
#pragma once

#include "foundation/Error.h"

#include <windows.h>
#include <string>

namespace Windows {

std::wstring GetErrorMessage(DWORD code, bool useOwnTexts = true, bool emptyOnFailure = false);
std::wstring GetLastErrorMessage(bool useOwnTexts = true);
std::wstring GetNTSTATUSErrorMessage(LONG status, HMODULE module = nullptr, bool emptyOnFailure = false);

// A system Error: the system's text for the code, fatal set, the code kept for callers that recognise it.
Tessel::Error SystemError(DWORD code);
Tessel::Error LastSystemError();

} // namespace Windows
