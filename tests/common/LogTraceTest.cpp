/*
 * Tests the trace log by writing records through the TRACE macro and then checking the raw bytes
 * of the file: its format, its encoding, how it is cut back and how it handles threads. Most tests
 * rely on TraceCapture to point logging at a file of its own and to read that file back. Tests
 * that need a file with existing content write it first with WriteFileBytes, so the next record
 * appends to or cuts back that file. The size limit is set in units of 1024 bytes.
 */
#include "common/LogTrace.h"
#include "app/StartupReport.h"
#include "foundation/Trace.h"
#include "tests/support/TraceCapture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace {

void WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    // CREATE_ALWAYS empties an existing file, so each call sets the whole content rather than
    // adding to it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed assertion here leaves only this helper, so the test itself goes on.
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

uint64_t FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A missing or unreadable file reads as size 0.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

TEST(LogTrace, RecordFormatWithBomOnNewFileAndCrLf)
{
    TraceCapture trace;
    TRACE(L"First %d\n", 1);
    TRACE(L"Two\nlines\n");
    std::string bytes = trace.bytes();
    // The UTF-8 byte-order mark must begin a file the log creates.
    ASSERT_EQ(0u, bytes.find("\xEF\xBB\xBF"));
    EXPECT_EQ(std::string::npos, bytes.find("\xEF\xBB\xBF", 3)); // the mark only once
    std::regex record(R"(^\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d \[ *\d+/ *\d+\] First 1\r\n)"
                      R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d \[ *\d+/ *\d+\] Two\r\nlines\r\n$)");
    // Each record starts with a time stamp and two space-padded ids in brackets, and every LF of
    // the message becomes CRLF, including the one inside "Two\nlines".
    EXPECT_TRUE(std::regex_match(bytes.substr(3), record)) << bytes;
    // No bare LF anywhere.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            // i is never 0 here, because the file starts with the three-byte mark.
            EXPECT_EQ('\r', bytes[i - 1]);
        }
    }
}

TEST(LogTrace, ExistingFileWithoutMarkIsContinuedWithoutOne)
{
    TraceCapture trace;
    // Because the file already exists when the first record comes, the log adds no mark.
    WriteFileBytes(trace.path(), "old line\r\n");
    TRACE(L"Ünïcode ✓\n");
    std::string bytes = trace.bytes();
    EXPECT_EQ(0u, bytes.find("old line\r\n"));
    EXPECT_EQ(std::string::npos, bytes.find("\xEF\xBB\xBF"));
    // The traced text must appear encoded as UTF-8.
    EXPECT_NE(std::string::npos, bytes.find("\xC3\x9Cn\xC3\xAF"
                                            "code \xE2\x9C\x93\r\n"));
}

TEST(LogTrace, NoFolderMeansNoFileAndNoFolder)
{
    std::wstring base = TraceCapture::MakeTempFolder(L"vantrel_nolog_");
    std::wstring missing = base + L"\\Vantrel_logging";
    // The logging folder does not exist, so logging must not start and must not create the folder.
    LogTrace::StartLoggingIfNecessary(missing, L"Vantrel.txt", 5000);
    TRACE(L"Dropped\n");
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str()));
    EXPECT_TRUE(LogTrace::GetLogFilePath().empty());
    RemoveDirectoryW(base.c_str());
}

TEST(LogTrace, FolderPresentStartsTracingWithTheStartupReport)
{
    std::wstring folder = TraceCapture::MakeTempFolder(L"vantrel_logging_");
    // The program's own start-up report, given to the log as the program gives it.
    LogTrace::SetEnvironment({nullptr, Vantrel::WriteStartupReport});
    LogTrace::StartLoggingIfNecessary(folder, L"Vantrel.txt", 5000);
    LogTrace::SetEnvironment({});
    std::wstring path = folder + L"\\Vantrel.txt";
    EXPECT_EQ(path, LogTrace::GetLogFilePath());
    // Logging to the file stops here, so the file can be read and deleted.
    LogTrace::SetLogFilePath(std::wstring());
    std::ifstream file(path.c_str(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    // The separator record: time stamp and ids alone, then 71 "=".
    EXPECT_NE(std::string::npos, content.find("] \r\n" + std::string(71, '=') + "\r\n"));
    EXPECT_NE(std::string::npos, content.find("StartLoggingIfNecessary: Logging to file ["));
    EXPECT_NE(std::string::npos, content.find("Username = ["));
    EXPECT_NE(std::string::npos, content.find("Running in session ["));
    // This assumes a machine on which autologon is not enabled.
    EXPECT_NE(std::string::npos, content.find("Windows autologon is not enabled."));
    EXPECT_EQ(std::string::npos, content.find("The autologon user is"));
    EXPECT_NE(std::string::npos, content.find("Current executable path = ["));
    DeleteFileW(path.c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST(LogTrace, CutBackOnlyAboveTheLimitToALineStart)
{
    TraceCapture trace;
    LogTrace::SetSizeLimit(5000); // 5,120,000 bytes
    std::string line(99, 'a');
    line += "\n"; // 100-byte lines
    std::string content;
    for (int i = 0; i < 51200; ++i)
        content += line;
    ASSERT_EQ(5120000u, content.size());
    WriteFileBytes(trace.path(), content);
    TRACE(L"At the limit\n");
    // A file of exactly 5,120,000 bytes is not above the limit, so the record is only appended.
    uint64_t notCut = FileSize(trace.path());
    EXPECT_GT(notCut, 5120000u);

    WriteFileBytes(trace.path(), content + "b");
    TRACE(L"Past the limit\n");
    std::string after = trace.bytes();
    size_t record = after.find("Past the limit\r\n");
    ASSERT_NE(std::string::npos, record);
    // The single 'b' ends the old content, so rfind('b') + 1 is how much old content was kept: at
    // most 4,608,000 bytes, nine tenths of the limit.
    EXPECT_LE(after.rfind('b', record) + 1, 4608000u);
    EXPECT_EQ(0u, after.find(line)); // starts at a whole line
    EXPECT_EQ(std::string::npos, after.find("\xEF\xBB\xBF"));
}

TEST(LogTrace, NoDelimiterAfterTheCutLeavesOnlyTheNewRecord)
{
    TraceCapture trace;
    LogTrace::SetSizeLimit(1); // 1024 bytes
    WriteFileBytes(trace.path(), std::string(2000, 'z'));
    // 2000 bytes with no line break leave no line start to cut back to, so the whole old content
    // goes.
    TRACE(L"Fresh\n");
    std::vector<std::wstring> lines = trace.textLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"Fresh", lines[0]);
    EXPECT_EQ(0u, trace.bytes().find("\xEF\xBB\xBF")); // an emptied file starts again with the mark
}

TEST(LogTrace, ShrinkLeavesNoTemporaryFileBehind)
{
    TraceCapture trace;
    LogTrace::SetSizeLimit(1);
    // 1802 bytes are above the 1024-byte limit; cutting back to a line start keeps only the line
    // of 300 'x'.
    WriteFileBytes(trace.path(), std::string(1500, 'y') + "\n" + std::string(300, 'x') + "\n");
    TRACE(L"After\n");
    std::wstring folder = trace.path().substr(0, trace.path().rfind(L'\\'));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\temp_*").c_str(), &found);
    EXPECT_EQ(INVALID_HANDLE_VALUE, search);
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    // The kept file starts with old content, so it gets no mark.
    EXPECT_EQ(0u, trace.bytes().find(std::string(300, 'x') + "\n"));
}

TEST(LogTrace, ThreadsNeverInterleaveWithinARecord)
{
    TraceCapture trace;
    auto writer = [](wchar_t letter) {
        std::wstring text(300, letter);
        for (int i = 0; i < 100; ++i)
            TRACE(L"%s\n", text.c_str());
    };
    std::thread a(writer, L'A'), b(writer, L'B');
    a.join();
    b.join();
    int whole = 0;
    for (const std::wstring& line : trace.textLines()) {
        // A writer that waited for the lock traces its own wait before writing.
        if (line.empty() || line.find(L"WaitForSingleObject: Processed [") == 0)
            continue;
        EXPECT_TRUE(line == std::wstring(300, L'A') || line == std::wstring(300, L'B')) << line.substr(0, 40);
        ++whole;
    }
    EXPECT_GT(whole, 0); // records of a writer that found the other one writing are dropped
}
