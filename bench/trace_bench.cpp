// Cost of tracing: one TRACE with tracing off (ns per call), and records per second with tracing on
// against a plain open-append-close loop that writes the same bytes, measured in the same run.
#include "bench/BenchTiming.h"
#include "common/LogTrace.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"

#include <cstdio>
#include <string>
#include <windows.h>

using Bench::Now;
using Bench::Seconds;

namespace {

std::wstring TempFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name;
}

} // namespace

int main()
{
    const int offCalls = 2000000;
    LogTrace::SetLogFilePath(std::wstring());
    LARGE_INTEGER start = Now();
    for (int i = 0; i < offCalls; ++i)
        TRACE(L"Service::start: Starting [%s] on [%s] (%d).\n", L"Spooler", L"", i);
    double offSeconds = Seconds(start, Now());
    std::printf("TRACE with tracing off: %.1f ns per call (%d calls)\n", offSeconds * 1e9 / offCalls, offCalls);

    const int records = 3000;
    std::wstring traced = TempFile(L"vantrel_trace_bench.txt");
    std::wstring plain = TempFile(L"vantrel_plain_bench.txt");
    DeleteFileW(traced.c_str());
    DeleteFileW(plain.c_str());

    LogTrace::SetLogFilePath(traced);
    start = Now();
    for (int i = 0; i < records; ++i)
        TRACE(L"Service::start: Starting [%s] on [%s] (%d).\n", L"Spooler", L"", i);
    double onSeconds = Seconds(start, Now());
    LogTrace::SetLogFilePath(std::wstring());

    // The same bytes per record: time stamp, ids and text, opened, appended and closed each time.
    std::string record = "12/13/26 01:20:36.123 [1234/5678] " +
                         Windows::UnicodeToUTF8(L"Service::start: Starting [Spooler] on [] (0).\r\n");
    start = Now();
    for (int i = 0; i < records; ++i) {
        HANDLE file = CreateFileW(plain.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
        CloseHandle(file);
    }
    double plainSeconds = Seconds(start, Now());

    double onRate = records / onSeconds;
    double plainRate = records / plainSeconds;
    std::printf("Tracing on: %.0f records/s; plain open-append-close: %.0f records/s; ratio %.2f\n", onRate,
                plainRate, onRate / plainRate);
    DeleteFileW(traced.c_str());
    DeleteFileW(plain.c_str());
    return 0;
}
