#include "common/LogTrace.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Sentries.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"

#include <windows.h>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace LogTrace {

namespace {

std::atomic<bool (*)(HANDLE, DWORD)> g_wait{nullptr};
std::atomic<void (*)()> g_startupReport{nullptr};

void Wait(HANDLE handle, DWORD maxWaitMs)
{
    if (bool (*wait)(HANDLE, DWORD) = g_wait.load())
        wait(handle, maxWaitMs);
    else
        WaitForSingleObject(handle, maxWaitMs);
}

// The writer lock. Uncontended it costs no system call; a writer that finds it taken waits with the
// environment's wait, so a user-interface thread keeps dispatching its messages meanwhile.
class WriterLock {
public:
    bool lock()
    {
        const DWORD self = GetCurrentThreadId();
        if (_owner.load() == self)
            return false; // a trace from inside this thread's own write
        while (!_mutex.try_lock()) {
            ++_waiters;
            if (!_mutex.try_lock()) {
                Wait(_released.get(), 100);
                --_waiters;
                continue;
            }
            --_waiters;
            break;
        }
        _owner = self;
        return true;
    }
    void unlock()
    {
        _owner = 0;
        _mutex.unlock();
        if (_waiters.load() > 0)
            SetEvent(_released.get());
    }

private:
    std::mutex _mutex;
    std::atomic<DWORD> _owner{0};
    std::atomic<int> _waiters{0};
    Windows::HandleSentry _released{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

struct LogState {
    std::wstring path;
    std::atomic<bool> pathSet{false};
    std::atomic<uint32_t> sizeLimit{5120000};
    std::atomic<bool> enabled{true};
    WriterLock writerLock;
    // The file's size when its last cut-back failed; 0 after a success. Guarded by the writer lock.
    uint64_t cutBackFailedAt = 0;
};

LogState& State()
{
    static LogState* state = new LogState; // never destroyed: threads may trace during process exit
    return *state;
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

Windows::FileHandleSentry OpenForAppend(const std::wstring& path)
{
    return Windows::FileHandleSentry(CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// One open, one size query, one write and one close per record: each is a system call, and under
// a file share or Wine each one costs far more than the formatting.
void WriteRecord(LogState& state, const wchar_t* text, int length)
{
    const std::wstring& path = state.path;
    const uint32_t limit = state.sizeLimit;
    Windows::FileHandleSentry file = OpenForAppend(path);
    if (!file)
        return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        throw Tessel::Error(L"Unable to access the file");
    const uint64_t current = static_cast<uint64_t>(size.QuadPart);
    if (current <= limit)
        state.cutBackFailedAt = 0;
    // A cut-back that failed (a nearly full disk, a file another program holds) copies most of the file
    // each time: it is tried again only once the file has grown by another tenth of the limit, and the
    // records meanwhile are appended.
    const bool retry = state.cutBackFailedAt == 0 || current >= state.cutBackFailedAt + limit / 10;
    if (current > limit && retry) {
        file.reset();
        state.cutBackFailedAt = current;
        ShrinkFile(path, current, static_cast<uint64_t>(limit * 0.9));
        state.cutBackFailedAt = 0;
        file = OpenForAppend(path);
        if (!file || !GetFileSizeEx(file.get(), &size))
            return;
    }

    std::string record;
    if (size.QuadPart == 0)
        record = "\xEF\xBB\xBF";
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "%.02d/%.02d/%.02d %.02d:%.02d:%.02d.%.03d [%4lu/%4lu] ", now.wMonth,
                  now.wDay, now.wYear % 100, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                  GetCurrentProcessId(), GetCurrentThreadId());
    record += prefix;
    record += RecordText(text, length);
    DWORD written = 0;
    WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
}

} // namespace

bool IsEnabled()
{
    LogState& state = State();
    return state.pathSet.load(std::memory_order_acquire) && state.enabled.load(std::memory_order_relaxed);
}

void SetEnvironment(const Environment& environment)
{
    g_wait = environment.wait;
    g_startupReport = environment.startupReport;
}

void SetLogFilePath(const std::wstring& path)
{
    LogState& state = State();
    Tessel::SetTraceSink({IsEnabled, WriteBuffer});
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
    if (!state.writerLock.lock())
        return;
    // Traces raised while this record is written (by any thread) are dropped, never nested.
    state.enabled = false;
    try {
        WriteRecord(state, text, length);
    } catch (...) {
    }
    state.enabled = true;
    state.writerLock.unlock();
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

void StartApplicationLogging(const std::wstring& applicationName, const std::wstring& name,
                             uint32_t sizeLimitKB)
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
    if (void (*startupReport)() = g_startupReport.load())
        startupReport();
}

} // namespace LogTrace
