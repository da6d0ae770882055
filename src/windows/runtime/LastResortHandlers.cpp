/*
 * Installs process-wide handlers for failures that nothing else caught. A CRT invalid-parameter
 * error becomes a thrown Tessel::Error, an unhandled structured exception is reported, and
 * std::terminate reports and ends the process with exit code 1.
 */
#include "windows/runtime/LastResortHandlers.h"

#include "foundation/Trace.h"

#include <cstdlib>
#include <exception>
#include <stdlib.h>

namespace Windows {

void throwExceptionForInvalidParameterError(const wchar_t* expression, const wchar_t* function,
                                            const wchar_t* file, unsigned int line, uintptr_t)
{
    // Null arguments are printed as "(null)" instead of being handed to the formatter.
    IGNORE_ERRORS(
        TRACE(L"Windows::throwExceptionForInvalidParameterError: Fatal error detected in function [%s]: "
              L"Expression: [%s] / File: [%s] / Line: [%d].\n",
              function ? function : L"(null)", expression ? expression : L"(null)", file ? file : L"(null)",
              static_cast<int>(line)));
    REPORT_FAILURE(L"C runtime library error: invalid parameter");
    throw Tessel::Error(L"Internal/unrecognized error");
}

LONG WINAPI unhandledExceptionFilter(EXCEPTION_POINTERS*)
{
    IGNORE_ERRORS(TRACE(L"Windows::unhandledExceptionFilter: Unhandled exception caught!\n"));
    REPORT_FAILURE(L"Unhandled exception");
    // Returning EXCEPTION_EXECUTE_HANDLER from the top-level filter ends the process without the
    // system's error dialog.
    return EXCEPTION_EXECUTE_HANDLER;
}

void InstallLastResortHandlers()
{
    _set_invalid_parameter_handler(throwExceptionForInvalidParameterError);
    SetUnhandledExceptionFilter(unhandledExceptionFilter);
    std::set_terminate(terminateHandler);
}

} // namespace Windows

void terminateHandler()
{
    IGNORE_ERRORS(TRACE(L"terminateHandler: Terminating.\n"));
    REPORT_FAILURE(L"Abnormal termination!");
    // A terminate handler must not return, so it ends the process here with exit code 1.
    ExitProcess(1);
}
