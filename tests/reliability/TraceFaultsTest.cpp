// The trace log under hostile conditions: its file deleted, locked, or its folder removed while threads
// trace, and ten threads tracing at once. Records may be lost, as the log allows; none is torn, nothing
// hangs, no temporary file is left, and tracing goes on once the file can be written again.
#include "common/LogTrace.h"
#include "foundation/Trace.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace {

// A record line as TraceCapture::textLines leaves it, for the texts these tests trace.
bool IsWaitReport(const std::wstring& line)
{
    // A writer that waited for the lock with the pumping wait traces the wait itself.
    return line.find(L"WaitForSingleObject: Processed [") == 0;
}

std::vector<std::wstring> TemporaryFiles(const std::wstring& folder)
{
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\temp_*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do
        found.push_back(data.cFileName);
    while (FindNextFileW(search, &data));
    FindClose(search);
    return found;
}

std::wstring FolderOf(const std::wstring& path)
{
    return path.substr(0, path.rfind(L'\\'));
}

// Holds the file open without sharing what `share` leaves out, for the object's life. A writer may have it
// open at the moment: it is tried again until the writer has let go (for up to two seconds).
class FileLock {
public:
    FileLock(const std::wstring& path, DWORD share)
    {
        for (int attempt = 0; attempt < 2000 && _handle == INVALID_HANDLE_VALUE; ++attempt) {
            _handle = CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
            if (_handle == INVALID_HANDLE_VALUE)
                Sleep(1);
        }
    }
    ~FileLock()
    {
        if (_handle != INVALID_HANDLE_VALUE)
            CloseHandle(_handle);
    }
    bool held() const { return _handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE _handle = INVALID_HANDLE_VALUE;
};

// "writer 3 line 17 xxxx...": numbered lines of one writer, with a payload long enough to be torn.
std::wstring LineText(int writer, int line)
{
    return L"writer " + std::to_wstring(writer) + L" line " + std::to_wstring(line) + L" " +
           std::wstring(200, static_cast<wchar_t>(L'a' + writer));
}

// Checks that every line is a whole record of one of the writers, in each writer's order; returns the
// number of records per writer.
std::map<int, int> CheckRecords(const TraceCapture& trace, int writers)
{
    std::map<int, int> records;
    std::map<int, int> lastLine;
    for (const std::wstring& line : trace.textLines()) {
        if (line.empty() || IsWaitReport(line) || line.find(L"marker ") == 0)
            continue;
        int writer = -1, number = -1;
        if (swscanf(line.c_str(), L"writer %d line %d", &writer, &number) != 2 || writer < 0 || writer >= writers) {
            ADD_FAILURE() << "not a record: " << testing::PrintToString(line.substr(0, 60));
            continue;
        }
        EXPECT_EQ(LineText(writer, number), line) << "a torn record";
        auto last = lastLine.find(writer);
        if (last != lastLine.end()) {
            EXPECT_LT(last->second, number) << "out of order for writer " << writer;
        }
        lastLine[writer] = number;
        ++records[writer];
    }
    return records;
}

} // namespace

TEST(TraceFaults, FileDeletedOrLockedWhileThreadsTrace)
{
    TraceCapture trace;
    std::atomic<bool> stop{false};
    std::atomic<int> reached[2] = {{0}, {0}};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2; ++writer) {
        writers.emplace_back([&, writer] {
            for (int line = 0; !stop; ++line) {
                TRACE(L"%s\n", LineText(writer, line).c_str());
                reached[writer] = line;
            }
        });
    }
    // Deleted twenty times over: each next record starts a new file.
    for (int i = 0; i < 20; ++i) {
        Sleep(5);
        DeleteFileW(trace.path().c_str());
    }
    // Locked against writers for a while: their records are lost, they go on.
    {
        FileLock lock(trace.path(), FILE_SHARE_READ);
        EXPECT_TRUE(lock.held());
        Sleep(300);
    }
    const int released[2] = {reached[0], reached[1]};
    Sleep(100);
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    TRACE(L"marker after the writers\n");

    EXPECT_EQ(0u, trace.bytes().find("\xEF\xBB\xBF")) << "a new file starts with the byte-order mark";
    EXPECT_TRUE(trace.containsLine(L"marker after the writers"));
    // The writers' records go on after the lock.
    int afterLock = 0;
    for (const std::wstring& line : trace.textLines()) {
        int writer = -1, number = -1;
        if (swscanf(line.c_str(), L"writer %d line %d", &writer, &number) == 2 && writer >= 0 && writer < 2 &&
            number > released[writer])
            ++afterLock;
    }
    EXPECT_GT(afterLock, 0);
    std::map<int, int> records = CheckRecords(trace, 2);
    std::printf("records kept after deletions and a lock: %d and %d, %d after the lock\n", records[0], records[1],
                afterLock);
    EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty());
}

TEST(TraceFaults, LockedFileOverTheLimitIsCutBackOnceItIsFree)
{
    TraceCapture trace;
    for (int line = 0; line < 40; ++line)
        TRACE(L"%s\n", LineText(0, line).c_str());
    ASSERT_GT(trace.bytes().size(), 4096u);
    LogTrace::SetSizeLimit(4); // 4096 bytes: the next record cuts the file back first

    // Readers may share it, but nobody may replace it: the cut-back fails and the record is lost.
    {
        FileLock lock(trace.path(), FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(lock.held());
        TRACE(L"marker while locked\n");
        EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty()) << "the failed cut-back left its copy";
    }
    EXPECT_FALSE(trace.containsLine(L"marker while locked"));

    // Once free, records are appended until the file has grown by a tenth of the limit; then it is cut back.
    const size_t failedAt = trace.bytes().size();
    int appended = 0;
    while (trace.bytes().size() >= failedAt && appended < 100) {
        TRACE(L"marker once free %d\n", appended);
        ASSERT_TRUE(trace.containsLine(L"marker once free " + std::to_wstring(appended)));
        ++appended;
    }
    EXPECT_LE(trace.bytes().size(), 4096u * 9 / 10 + 100);
    EXPECT_GT(appended, 1);
    EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty());
    CheckRecords(trace, 1);
}

namespace {
std::atomic<int> g_copyWrites{0};
// A disk with no room left for the cut-back's copy.
size_t FullDiskWrite(const void*, size_t, size_t, FILE*)
{
    ++g_copyWrites;
    return 0;
}
} // namespace

// On a nearly full disk the cut-back cannot write its copy: that copy is removed, and the cut-back is not
// tried again on every record (each try would write most of the file again).
TEST(TraceFaults, FailedCutBackRemovesItsCopyAndIsNotRetriedOnEveryRecord)
{
    TraceCapture trace;
    for (int line = 0; line < 40; ++line)
        TRACE(L"%s\n", LineText(0, line).c_str());
    ASSERT_GT(trace.bytes().size(), 4096u);
    LogTrace::SetSizeLimit(4);
    g_copyWrites = 0;
    LogTrace::CopyWriteFunction previous = LogTrace::SetCopyWriteFunction(&FullDiskWrite);
    TRACE(L"marker lost\n");
    const size_t sizeAtFailure = trace.bytes().size();
    EXPECT_EQ(1, g_copyWrites.load());
    EXPECT_FALSE(trace.containsLine(L"marker lost"));
    EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty()) << "the failed cut-back left its copy";

    for (int record = 0; record < 5; ++record)
        TRACE(L"marker kept %d\n", record);
    EXPECT_EQ(1, g_copyWrites.load()) << "the cut-back was tried again on a following record";
    EXPECT_TRUE(trace.containsLine(L"marker kept 4"));

    // Grown by a tenth of the limit, it is tried again; with room on the disk it succeeds.
    size_t sizeAtRetry = 0;
    for (int record = 0; record < 20 && g_copyWrites.load() == 1; ++record) {
        sizeAtRetry = trace.bytes().size();
        TRACE(L"%s\n", LineText(0, 40 + record).c_str());
    }
    EXPECT_EQ(2, g_copyWrites.load());
    EXPECT_GE(sizeAtRetry, sizeAtFailure + 4096 / 10);
    EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty());
    LogTrace::SetCopyWriteFunction(previous);
    for (int record = 60; record < 80 && trace.bytes().size() > 4096; ++record)
        TRACE(L"%s\n", LineText(0, record).c_str());
    EXPECT_LE(trace.bytes().size(), 4096u * 9 / 10 + 300);
    EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty());
    CheckRecords(trace, 1);
}

TEST(TraceFaults, FolderRemovedWhileTracingIsNotMadeAgain)
{
    TraceCapture trace;
    TRACE(L"marker before\n");
    const std::wstring folder = FolderOf(trace.path());
    ASSERT_TRUE(DeleteFileW(trace.path().c_str()));
    ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));

    TRACE(L"marker without a folder\n");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str())) << "tracing made the folder";

    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    TRACE(L"marker with the folder back\n");
    EXPECT_EQ(std::vector<std::wstring>{L"marker with the folder back"}, trace.textLines());
}

TEST(TraceFaults, TenThreadsTracingAtOnceKeepEveryRecordWhole)
{
    const int Writers = 10;
    const int Lines = 300;
    for (bool meddling : {false, true}) {
        SCOPED_TRACE(meddling ? "file deleted and locked meanwhile" : "file left alone");
        TraceCapture trace;
        std::atomic<int> ready{0};
        std::atomic<int> traced{0};
        std::atomic<bool> meddled{!meddling};
        std::vector<std::thread> writers;
        for (int writer = 0; writer < Writers; ++writer) {
            writers.emplace_back([&, writer] {
                ++ready;
                while (ready < Writers) // all begin together
                    Sleep(0);
                // At least `Lines` each, and still a while after the file was last meddled with.
                int after = 0;
                for (int line = 0; line < Lines || after < 50; ++line) {
                    TRACE(L"%s\n", LineText(writer, line).c_str());
                    ++traced;
                    after += meddled ? 1 : 0;
                }
            });
        }
        // The file deleted and briefly locked now and then, as an editor or a cleaner might.
        std::thread meddler([&] {
            for (int round = 0; meddling && round < 10; ++round) {
                Sleep(20);
                if (round % 2)
                    DeleteFileW(trace.path().c_str());
                else {
                    FileLock lock(trace.path(), FILE_SHARE_READ);
                    Sleep(10);
                }
            }
            meddled = true;
        });
        meddler.join();
        for (std::thread& writer : writers)
            writer.join();

        TRACE(L"marker after the writers\n");
        EXPECT_TRUE(trace.containsLine(L"marker after the writers"));
        std::map<int, int> records = CheckRecords(trace, Writers);
        int total = 0;
        for (const auto& [writer, count] : records)
            total += count;
        std::printf("%s: records kept of %d traced by %d threads at once: %d\n",
                    meddling ? "file deleted and locked meanwhile" : "file left alone", traced.load(), Writers,
                    total);
        EXPECT_GT(total, 0);
        EXPECT_TRUE(TemporaryFiles(FolderOf(trace.path())).empty());
    }
}
