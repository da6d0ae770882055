// Trace and check macros. None of them throws, none stops the program: a failed check is a trace line.
// Formats are wide printf formats with the Microsoft meaning of %s (a wide string) in wide functions.
#pragma once

#include "foundation/Error.h"

#include <cstdarg>
#include <string>

#define VANTREL_WIDEN_(x) L##x
#define VANTREL_WIDEN(x) VANTREL_WIDEN_(x)
#define VANTREL_WFILE VANTREL_WIDEN(__FILE__)

namespace Tessel {

// Formats into a buffer of 4096 UTF-16 units (at most 4095 filled) and hands the text to the trace log.
void Trace(const wchar_t* format, ...);
void TraceV(const wchar_t* format, va_list args);

// Fast test: false when tracing to a file is off, so that callers can skip expensive work.
bool IsTracing();

// Where traces go. The trace log installs itself when it is given a file; until then nothing is traced.
struct TraceSink {
    bool (*isEnabled)() = nullptr;
    void (*write)(const wchar_t* text, int length) = nullptr;
};
void SetTraceSink(const TraceSink& sink);

// "**** <title> **** [ File %s, Line %d ]\n\t[ Expression = %s ]\n"
void ReportCheck(const wchar_t* title, const wchar_t* file, int line, const wchar_t* expression);
// A failure report: a check report whose expression is the message in double quotes.
void ReportFailure(const wchar_t* file, int line, const std::wstring& message);

// printf into a std::wstring, without a length limit.
std::wstring FormatString(const wchar_t* format, ...);
std::wstring FormatStringV(const wchar_t* format, va_list args);

} // namespace Tessel

#define TRACE(...) ::Tessel::Trace(__VA_ARGS__)

#define ASSERT(...)                                                                                          \
    ((__VA_ARGS__) ? true                                                                                    \
                   : (::Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,             \
                                            VANTREL_WIDEN(#__VA_ARGS__)),                                    \
                      false))

#define VERIFY(...)                                                                                          \
    ((__VA_ARGS__) ? true                                                                                    \
                   : (::Tessel::ReportCheck(L"**** VERIFY FAILED ****", VANTREL_WFILE, __LINE__,             \
                                            VANTREL_WIDEN(#__VA_ARGS__)),                                    \
                      false))

// REPORT_FAILURE(L"Unable to start a thread!") writes the check report for "\"Unable to start a thread!\"".
#define REPORT_FAILURE(message) ::Tessel::ReportFailure(VANTREL_WFILE, __LINE__, message)

// Runs a statement whose failure must not stop the caller: the failure is traced and reported.
#define IGNORE_ERRORS(...)                                                                                   \
    do {                                                                                                     \
        try {                                                                                                \
            __VA_ARGS__;                                                                                     \
        } catch (const ::Tessel::Error& ignoredError_) {                                                     \
            TRACE(L"%s failed: [%s] (ignored).\n", VANTREL_WIDEN(#__VA_ARGS__),                              \
                  ignoredError_.message().c_str());                                                          \
            REPORT_FAILURE(VANTREL_WIDEN(#__VA_ARGS__));                                                     \
        } catch (...) {                                                                                      \
            REPORT_FAILURE(VANTREL_WIDEN(#__VA_ARGS__));                                                     \
        }                                                                                                    \
    } while (0)

namespace Tessel {
// Turns every exception but Tessel::Error into a fatal Tessel::Error; see CONVERT_EXCEPTIONS.
[[noreturn]] void RethrowConverted(const wchar_t* file, int line);

template <typename Body> void ConvertExceptions(const wchar_t* file, int line, Body&& body)
{
    try {
        body();
    } catch (...) {
        RethrowConverted(file, line);
    }
}
} // namespace Tessel

#define CONVERT_EXCEPTIONS(...) ::Tessel::ConvertExceptions(VANTREL_WFILE, __LINE__, [&]() { __VA_ARGS__; })
