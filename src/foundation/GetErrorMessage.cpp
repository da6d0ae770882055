/*
 * Turns Win32 codes, HRESULTs and NTSTATUS values into message text. GetErrorMessage uses a fixed
 * table of its own texts first when asked to, then the system message table, and strips the system
 * text's trailing CR LF and period. When the system has no text, the lookup's own failure is
 * traced unless it only says the message is missing. The caller then gets either an empty string
 * or a text with the code in hex. GetNTSTATUSErrorMessage does the same with a module's message
 * table, loading ntdll.dll from the system directory when no module is given, and SystemError
 * wraps the text and code in a Tessel::Error.
 */
#include "foundation/GetErrorMessage.h"

#include "foundation/Sentries.h"
#include "foundation/Trace.h"

namespace Windows {

namespace {

// Fixed texts that replace the system's for the listed codes, several codes sharing one text; any
// other code gives null so that the caller falls back to FormatMessageW.
const wchar_t* OwnText(DWORD code)
{
    switch (code) {
    case 34:
        return L"The wrong diskette is in the drive. Please insert the correct diskette";
    case 106:
        return L"Insert the diskette for the drive";
    case 129:
        return L"The application cannot be run in Win32 mode";
    case 182:
    case 188:
    case 189:
    case 190:
    case 192:
    case 194:
    case 195:
    case 198:
    case 201:
    case 202:
        return L"The operating system cannot run the application";
    case 191:
        return L"Cannot run the application in Win32 mode";
    case 193:
        return L"Not a valid Win32 application";
    case 216:
        return L"The image file is valid, but is for a machine type other than the current machine";
    case 317:
        return L"The system cannot find the message text in the message file";
    case 0x80030002:
        return L"The file could not be found";
    case 0x80030003:
        return L"The path could not be found";
    case 0x80030050:
        return L"The file already exists";
    case 0x800300FB:
        return L"The file is not a valid compound file";
    case 0x800300FC:
        return L"The name is not valid";
    case 0x80030104:
        return L"The compound file was produced with an incompatible version of storage";
    case 0x80030105:
        return L"The compound file was produced with a newer version of storage";
    default:
        return nullptr;
    }
}

// One trailing CR LF, then one trailing period.
std::wstring TrimSystemText(std::wstring text)
{
    // For example "Text.\r\n" becomes "Text"; only one CR LF and then one period go, so
    // "Text..\r\n" keeps "Text.".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0)
        text.resize(text.size() - 2);
    if (!text.empty() && text.back() == L'.')
        text.pop_back();
    return text;
}

} // namespace

std::wstring GetErrorMessage(DWORD code, bool useOwnTexts, bool emptyOnFailure)
{
    // With useOwnTexts false even the codes in the table get the system's text.
    if (useOwnTexts) {
        if (const wchar_t* own = OwnText(code))
            return own;
    }
    wchar_t buffer[1024];
    // The size of 1023 keeps one unit free for the terminator; IGNORE_INSERTS leaves any %1
    // placeholder as it is, since no arguments are passed.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 1023, nullptr);
    if (length > 0) {
        buffer[length < 1023 ? length : 1023] = L'\0';
        return TrimSystemText(buffer);
    }
    // Read at once, before any other call can overwrite the thread's last error.
    DWORD failure = GetLastError();
    // A lookup that fails with the code itself or with "message not found" only means the code has
    // no text, so it is not traced; any other failure is traced with its own text, looked up by a
    // nested call.
    if (failure != code && failure != ERROR_MR_MID_NOT_FOUND) {
        TRACE(L"Error processing code (0x%x): [%s / %d]\n", code,
              GetErrorMessage(failure, useOwnTexts, false).c_str(), failure);
    }
    // For example 0x1234 with no text gives "Unknown error (0x1234)", or an empty string when
    // emptyOnFailure is set.
    return emptyOnFailure ? std::wstring() : Tessel::FormatString(L"Unknown error (0x%x)", code);
}

std::wstring GetLastErrorMessage(bool useOwnTexts)
{
    // The last error is read before anything else runs in this call.
    return GetErrorMessage(GetLastError(), useOwnTexts);
}

std::wstring GetNTSTATUSErrorMessage(LONG status, HMODULE module, bool emptyOnFailure)
{
    // Owns the library only when it is loaded here; a module the caller passes is never freed.
    LibrarySentry loaded;
    if (!module) {
        loaded.reset(LoadLibraryExW(L"ntdll.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (!loaded) {
            REPORT_FAILURE(L"Failed to load ntdll.dll!");
            return emptyOnFailure ? std::wstring() : Tessel::FormatString(L"Error code 0x%x", status);
        }
        module = loaded.get();
    }
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, which
    // is why the pointer's address is passed as the buffer.
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                           FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       module, static_cast<DWORD>(status), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                       reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Frees the system's buffer on every return path, including a failed call that left it null.
    LocalMemorySentry owned(text);
    if (length > 0 && text)
        return TrimSystemText(std::wstring(text, length));
    DWORD failure = GetLastError();
    REPORT_FAILURE(L"FormatMessage failed!");
    if (failure != static_cast<DWORD>(status) && failure != ERROR_MR_MID_NOT_FOUND) {
        TRACE(L"GetNTSTATUSErrorMessage: Trouble processing NTSTATUS value [0x%x]: [%s / %d]\n", status,
              GetErrorMessage(failure).c_str(), failure);
    }
    return emptyOnFailure ? std::wstring() : Tessel::FormatString(L"Error code 0x%x", status);
}

Tessel::Error SystemError(DWORD code)
{
    return Tessel::Error(GetErrorMessage(code), true, static_cast<int32_t>(code));
}

Tessel::Error LastSystemError()
{
    return SystemError(GetLastError());
}

} // namespace Windows
