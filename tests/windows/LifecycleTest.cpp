#include "windows/Sentries.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>
#include <fstream>

namespace {

struct Outcome {
    // This value stays if CreateProcessW fails, so a launch failure fails every expected exit
    // code.
    DWORD exitCode = 12345;
    std::wstring report;
};

std::wstring HelperPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // The +1 keeps the trailing backslash, so the helper's name is appended to the folder path.
    return path.substr(0, path.rfind(L'\\') + 1) + L"LifecycleApp.exe";
}

Outcome RunLifecycle(const std::wstring& mode)
{
    std::wstring folder = TraceCapture::MakeTempFolder(L"vantrel_lifecycle_");
    std::wstring report = folder + L"\\report.txt";
    std::wstring command = L"\"" + HelperPath() + L"\" " + mode + L" \"" + report + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Outcome outcome;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return outcome;
    Windows::HandleSentry process(info.hProcess), thread(info.hThread);
    WaitForSingleObject(process.get(), 30000);
    // If the helper is still running after 30 seconds, this yields STILL_ACTIVE, which matches no
    // expected code.
    GetExitCodeProcess(process.get(), &outcome.exitCode);
    HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        wchar_t buffer[2048] = {};
        DWORD read = 0;
        // At most 2046 bytes are read, leaving the last character zero. The text is cut by the
        // byte count read, and an odd trailing byte is dropped.
        ReadFile(file, buffer, sizeof buffer - sizeof(wchar_t), &read, nullptr);
        CloseHandle(file);
        outcome.report.assign(buffer, read / sizeof(wchar_t));
    }
    // The file and folder are removed even when the helper wrote no report, so the next run starts
    // empty.
    DeleteFileW(report.c_str());
    RemoveDirectoryW(folder.c_str());
    return outcome;
}

} // namespace

TEST(Lifecycle, ExitCodesAndCriticalErrors)
{
    struct Case {
        const wchar_t* mode;
        DWORD exitCode;
        const wchar_t* report;
    } cases[] = {
        {L"normal", 0, L"uninitialize;"},
        {L"refuse", 0, L""},
        {L"stop", 0, L""}, // "-stop" with no running instance
        {L"throw-start", 0, L"Lifecycle: Unable to start|No settings;"},
        // A handler's exception ends the loop with the critical error; uninitialize is skipped.
        {L"throw-run", static_cast<DWORD>(-1), L"Lifecycle: Unable to continue|Handler failed;"},
        // The same inside a modal loop of start-up (the first-run dialog) is a failure to start.
        {L"throw-in-start-dialog", 0, L"Lifecycle: Unable to start|Handler failed;"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunLifecycle(c.mode);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << c.mode;
        // An empty expected report means the helper must not have written anything at all.
        EXPECT_EQ(c.report, outcome.report) << c.mode;
    }
}

TEST(Lifecycle, LogFolderAtTheDriveRootSwitchesOnTheStartupReport)
{
    const wchar_t* folder = L"C:\\Lifecycle_logging";
    const wchar_t* file = L"C:\\Lifecycle_logging\\Lifecycle.txt";
    DeleteFileW(file);
    // The folder exists before the run. File and folder are removed before the expectations, so a
    // failing check leaves nothing behind on C:.
    CreateDirectoryW(folder, nullptr);
    Outcome outcome = RunLifecycle(L"normal");
    std::string content;
    {
        std::ifstream log(file, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    DeleteFileW(file);
    RemoveDirectoryW(folder);
    EXPECT_EQ(0u, outcome.exitCode);
    // The log must start with the UTF-8 byte order mark at offset 0.
    EXPECT_EQ(0u, content.find("\xEF\xBB\xBF"));
    const char* items[] = {
        "StartLoggingIfNecessary: Logging to file [C:\\Lifecycle_logging\\Lifecycle.txt].",
        // This helper program has no version resource: the check report stands in for item 3.
        "**** VERIFY FAILED ****", "[ Expression = versionInfo.Open() ]",
        "Username = [", "Host name = [", "Boot time = [", "Desktop = [", "Running in session [",
        "This process is ", "DEP is ", "Windows autologon is not enabled.", "Current executable path = [",
        "LifecycleApp.exe].",
    };
    // Each item only has to appear somewhere in the log; their order is not checked.
    for (const char* item : items)
        EXPECT_NE(std::string::npos, content.find(item)) << item;
}
