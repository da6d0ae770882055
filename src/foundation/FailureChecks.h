// One-line checks of failed system calls. The error code is taken at the failed call, before a report or
// a trace line can change the thread's last error; the site's report and trace line keep their texts, and
// what is thrown is the system Error of that code.
//
//     THROW_LAST_ERROR_IF(!OpenProcessToken(process, TOKEN_QUERY, token.put()));
//     THROW_LAST_ERROR_IF_MSG(!ControlService(service, control, &status), L"ControlService() failed!");
//     THROW_IF_WIN32_ERROR(RegOpenKeyExW(root, path, 0, KEY_READ, key.put()));
//     if (!QueryServiceStatus(service, &status))
//         LAST_ERROR_FAILURE().trace(L"getStatus: failed: [%s].\n").report(L"failed!").raise();
#pragma once

#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"

#include <windows.h>

namespace Windows {

// A failed call's error code and where it failed; what the site writes about it, in the site's order.
class SystemFailure {
public:
    SystemFailure(DWORD code, const wchar_t* file, int line) noexcept : _code(code), _file(file), _line(line)
    {
    }

    DWORD code() const { return _code; }
    std::wstring text() const { return GetErrorMessage(_code); }
    // The failure report REPORT_FAILURE writes, for the failing line.
    const SystemFailure& report(const wchar_t* message) const
    {
        Tessel::ReportFailure(_file, _line, message);
        return *this;
    }
    // One trace line: the arguments, then the system's text for the code as the format's last %s.
    template <typename... Args> const SystemFailure& trace(const wchar_t* format, Args... args) const
    {
        if (Tessel::IsTracing())
            TRACE(format, args..., GetErrorMessage(_code).c_str());
        return *this;
    }
    [[noreturn]] void raise() const { throw SystemError(_code); }

private:
    DWORD _code;
    const wchar_t* _file;
    int _line;
};

} // namespace Windows

#define LAST_ERROR_FAILURE() ::Windows::SystemFailure(::GetLastError(), VANTREL_WFILE, __LINE__)
#define WIN32_FAILURE(code) ::Windows::SystemFailure(static_cast<DWORD>(code), VANTREL_WFILE, __LINE__)

#define THROW_LAST_ERROR_IF(condition)                                                                       \
    do {                                                                                                     \
        if (condition)                                                                                       \
            LAST_ERROR_FAILURE().raise();                                                                    \
    } while (0)

#define THROW_LAST_ERROR_IF_MSG(condition, reportText)                                                       \
    do {                                                                                                     \
        if (condition)                                                                                       \
            LAST_ERROR_FAILURE().report(reportText).raise();                                                 \
    } while (0)

// For the calls that return their error code (the registry's, the network's).
#define THROW_IF_WIN32_ERROR(result)                                                                         \
    do {                                                                                                     \
        const LONG vantrelResult_ = static_cast<LONG>(result);                                               \
        if (vantrelResult_ != ERROR_SUCCESS)                                                                 \
            WIN32_FAILURE(vantrelResult_).raise();                                                           \
    } while (0)
