// The process-wide handlers of failures that escape everything else.
#pragma once

#include <windows.h>

namespace Windows {

void InstallLastResortHandlers();

void throwExceptionForInvalidParameterError(const wchar_t* expression, const wchar_t* function,
                                            const wchar_t* file, unsigned int line, uintptr_t reserved);
LONG WINAPI unhandledExceptionFilter(EXCEPTION_POINTERS* exception);

} // namespace Windows

void terminateHandler();
