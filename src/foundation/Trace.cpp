/*
 * Formats trace lines and hands them to a sink installed through SetTraceSink; until one is
 * installed with an enabled test, every trace is skipped before any formatting. The check and
 * failure reports are trace lines built on the same path, and FormatString formats into a growing
 * buffer with no fixed limit.
 */
#include "foundation/Trace.h"

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace Tessel {

namespace {
constexpr size_t TraceBufferUnits = 4096;

// The Microsoft CRT's own formatter: %s in a wide format takes a wide string on every compiler.
int FormatInto(wchar_t* buffer, size_t units, const wchar_t* format, va_list args)
{
    return _vsnwprintf(buffer, units, format, args);
}
// Two function pointers set together by SetTraceSink and read from any thread.
std::atomic<bool (*)()> g_isEnabled{nullptr};
std::atomic<void (*)(const wchar_t*, int)> g_write{nullptr};
} // namespace

void SetTraceSink(const TraceSink& sink)
{
    // The writer is stored before the enabled test, so a thread that sees the new test with
    // acquire ordering also sees the writer stored before it.
    g_write.store(sink.write, std::memory_order_release);
    g_isEnabled.store(sink.isEnabled, std::memory_order_release);
}

bool IsTracing()
{
    bool (*isEnabled)() = g_isEnabled.load(std::memory_order_acquire);
    return isEnabled && isEnabled();
}

void TraceV(const wchar_t* format, va_list args)
{
    if (!format || !IsTracing())
        return;
    // Any exception from formatting or from the sink is swallowed, so tracing never throws into
    // its caller.
    try {
        wchar_t buffer[TraceBufferUnits];
        // One unit is held back and set to NUL, because a truncated text is not terminated by the
        // formatter; a longer line is cut at 4095 units.
        FormatInto(buffer, TraceBufferUnits - 1, format, args);
        buffer[TraceBufferUnits - 1] = L'\0';
        if (void (*write)(const wchar_t*, int) = g_write.load(std::memory_order_acquire))
            write(buffer, -1);
    } catch (...) {
    }
}

void Trace(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

void ReportCheck(const wchar_t* title, const wchar_t* file, int line, const wchar_t* expression)
{
    if (!IsTracing())
        return;
    // The title is spliced into the format itself, and file and expression are passed as %s
    // arguments, with null ones shown as empty.
    std::wstring format = std::wstring(title) + L" [ File %s, Line %d ]\n\t[ Expression = %s ]\n";
    Trace(format.c_str(), file ? file : L"", line, expression ? expression : L"");
}

void ReportFailure(const wchar_t* file, int line, const std::wstring& message)
{
    if (!IsTracing())
        return;
    ReportCheck(L"**** ASSERT FAILED ****", file, line, (L"\"" + message + L"\"").c_str());
}

std::wstring FormatStringV(const wchar_t* format, va_list args)
{
    // Starts at 256 units and doubles until the text fits: a 300-unit result fails at 256 and fits
    // at 512.
    std::vector<wchar_t> buffer(256);
    for (;;) {
        va_list copy;
        // Each attempt consumes its argument list, so every try formats from a fresh copy of
        // `args`.
        va_copy(copy, args);
        int written = FormatInto(buffer.data(), buffer.size() - 1, format, copy);
        va_end(copy);
        // A result that fills every unit but the last is also retried, because it cannot be told
        // apart from one that was cut.
        if (written >= 0 && static_cast<size_t>(written) < buffer.size() - 1)
            return std::wstring(buffer.data(), written);
        // Beyond 2^24 units the loop gives up and returns the truncated text instead of growing
        // further.
        if (buffer.size() > (1u << 24))
            return std::wstring(buffer.data(), buffer.size() - 1);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring FormatString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatStringV(format, args);
    va_end(args);
    return text;
}

} // namespace Tessel
