#include "common/LogTrace.h"

#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"
#include "windows/GetErrorMessage.h"
#include "windows/Sentries.h"
#include "windows/SingleLock.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <windows.h>

namespace LogTrace {

namespace {

struct LogState {
    std::wstring path;
    std::atomic<bool> pathSet{false};
    std::atomic<uint32_t> sizeLimit{5120000};
    std::atomic<bool> enabled{true};
    Windows::HandleSentry writerLock{CreateMutexW(nullptr, FALSE, nullptr)};
};

LogState& State()
{
    static LogState* state = new LogState; // never destroyed: threads may trace during process exit
    return *state;
}

bool FileSize(const std::wstring& path, uint64_t& size, bool& exists)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        DWORD code = GetLastError();
        exists = false;
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    exists = true;
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

void CutBack(const std::wstring& path, uint32_t limit)
{
    uint64_t size = 0;
    bool exists = false;
    if (!FileSize(path, size, exists))
        throw Tessel::Error(L"Unable to access the file");
    if (exists && size > limit)
        ShrinkFile(path, size, static_cast<uint64_t>(limit * 0.9));
}

std::string RecordText(const wchar_t* text, int length)
{
    std::wstring withCrLf;
    size_t units = length < 0 ? wcslen(text) : static_cast<size_t>(length);
    withCrLf.reserve(units + 8);
    for (size_t i = 0; i < units; ++i) {
        if (text[i] == L'\n')
            withCrLf += L'\r';
        withCrLf += text[i];
    }
    return Windows::UnicodeToUTF8(withCrLf, "(Unicode to UTF-8 conversion failed)");
}

void WriteAll(HANDLE file, const std::string& bytes)
{
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void WriteRecord(const std::wstring& path, const wchar_t* text, int length)
{
    Windows::FileHandleSentry file(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart == 0)
        WriteAll(file.get(), "\xEF\xBB\xBF");

    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.02d/%.02d/%.02d %.02d:%.02d:%.02d.%.03d ", now.wMonth, now.wDay,
                  now.wYear % 100, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    char ids[64];
    std::snprintf(ids, sizeof ids, "[%4lu/%4lu] ", GetCurrentProcessId(), GetCurrentThreadId());
    WriteAll(file.get(), stamp);
    WriteAll(file.get(), ids);
    WriteAll(file.get(), RecordText(text, length));
}

} // namespace

bool IsEnabled()
{
    LogState& state = State();
    return state.pathSet.load(std::memory_order_acquire) && state.enabled.load(std::memory_order_relaxed);
}

void SetLogFilePath(const std::wstring& path)
{
    LogState& state = State();
    state.path = path;
    state.pathSet.store(!path.empty(), std::memory_order_release);
}

std::wstring GetLogFilePath()
{
    LogState& state = State();
    return state.pathSet.load(std::memory_order_acquire) ? state.path : std::wstring();
}

void SetSizeLimit(uint32_t kilobytes)
{
    State().sizeLimit = (kilobytes & 0xFFFFFF) * 1024;
}

uint32_t GetSizeLimit()
{
    return State().sizeLimit;
}

void WriteBuffer(const wchar_t* text, int length)
{
    ASSERT(text != NULL);
    LogState& state = State();
    if (!text || !*text || length == 0 || !IsEnabled())
        return;
    Windows::SingleLock lock(state.writerLock.get(), false, true);
    if (!lock.lock(INFINITE))
        return;
    // Traces raised while this record is written (by any thread) are dropped, never nested.
    state.enabled = false;
    try {
        CutBack(state.path, state.sizeLimit);
        WriteRecord(state.path, text, length);
    } catch (...) {
    }
    state.enabled = true;
}

std::wstring GetSafeDriveRootFolder()
{
    static const std::wstring root = [] {
        DWORD attributes = GetFileAttributesW(L"C:\\");
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return std::wstring(L"C:\\");
        TRACE(L"GetSafeDriveRootFolder: The [%s] drive is not accessible!\n", L"C:\\");
        wchar_t windows[MAX_PATH + 1];
        UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
        if (length < 3 || length > MAX_PATH) {
            TRACE(L"GetSafeDriveRootFolder: Failed to get the Windows Directory: [%s].\n",
                  Windows::GetLastErrorMessage().c_str());
            return std::wstring();
        }
        std::wstring drive(windows, 3);
        DWORD driveAttributes = GetFileAttributesW(drive.c_str());
        ASSERT(driveAttributes != INVALID_FILE_ATTRIBUTES && (driveAttributes & FILE_ATTRIBUTE_DIRECTORY));
        return drive;
    }();
    return root;
}

void StartApplicationLogging(const std::wstring& applicationName, const std::wstring& name, uint32_t sizeLimitKB)
{
    if (!ASSERT(!applicationName.empty()) || !ASSERT(!name.empty()))
        return;
    std::wstring root = GetSafeDriveRootFolder();
    if (root.empty())
        return;
    StartLoggingIfNecessary(root + applicationName + L"_logging", name, sizeLimitKB);
}

void StartLoggingIfNecessary(const std::wstring& directory, const std::wstring& name, uint32_t sizeLimitKB)
{
    if (!ASSERT(!directory.empty()) || !ASSERT(!name.empty()))
        return;
    DWORD attributes = GetFileAttributesW(directory.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            REPORT_FAILURE(L"GetFileAttributesW failed!");
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return;
    SetSizeLimit(sizeLimitKB);
    SetLogFilePath(directory + L"\\" + name);
    WriteStartupReport();
}

} // namespace LogTrace
