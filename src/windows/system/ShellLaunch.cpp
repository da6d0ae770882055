/*
 * Wraps ShellExecuteW so that a failed launch becomes a Tessel::Error whose text comes from a
 * fixed table of the function's error results. ShellExecuteErrorText maps a result of 32 or below
 * to a message. LaunchWithShell throws with that message and with the raw value as the error code.
 */
#include "windows/system/ShellLaunch.h"

#include "foundation/Trace.h"

#include <shellapi.h>

namespace Windows {

const wchar_t* ShellExecuteErrorText(INT_PTR result)
{
    // Results without a named constant in this table are matched by plain number; any unlisted
    // value gets the generic text.
    switch (result) {
    case 0:
        return L"System was out of memory or the executable file was corrupt";
    case ERROR_FILE_NOT_FOUND:
        return L"Unable to access the file";
    case ERROR_PATH_NOT_FOUND:
        return L"Unable to access the path";
    case SE_ERR_OOM:
        return L"There was insufficient memory to start the application";
    case 10:
        return L"Windows version was incorrect";
    case ERROR_BAD_FORMAT:
        return L"Executable file was invalid";
    case 12:
        return L"Application was designed for a different operating system";
    case 14:
        return L"Type of executable file was unknown";
    case 20:
        return L"One of the DLLs required to run this application was corrupt";
    case 21:
        return L"Application requires Microsoft Windows 32-bit extensions";
    case SE_ERR_NOASSOC:
        return L"Unable to open the file - there is no associated application";
    default:
        return L"Unable to launch the program";
    }
}

HINSTANCE LaunchWithShell(const wchar_t* fileName, const wchar_t* operation, const wchar_t* parameters)
{
    // The assertion's result decides the throw, so a null or empty name fails before the shell is
    // ever called.
    if (!ASSERT(fileName != NULL && *fileName != 0))
        throw Tessel::Error(L"No program/file name specified");
    HINSTANCE instance = ShellExecuteW(nullptr, operation, fileName, parameters, nullptr, SW_SHOW);
    INT_PTR value = reinterpret_cast<INT_PTR>(instance);
    // ShellExecuteW signals success with a value above 32. For example, a result of 2 fails here
    // and takes ERROR_FILE_NOT_FOUND's text.
    if (value > 32)
        return instance;
    REPORT_FAILURE(L"Failed to launch the program w/ ShellExecute!");
    const wchar_t* text = ShellExecuteErrorText(value);
    TRACE(L"LaunchWithShell: ShellExecute returns [%d]: [%s].\n", static_cast<int>(value), text);
    throw Tessel::Error(text, false, static_cast<int>(value));
}

} // namespace Windows
