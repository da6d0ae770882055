#include "foundation/Sentries.h"
#include "tests/support/TraceCapture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

struct Outcome {
    DWORD exitCode = 12345;
    std::wstring report;
};

std::wstring HelperPath()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.rfind(L'\\') + 1) + L"LifecycleApp.exe";
}

// The report file of a helper run: read, then removed with its folder.
std::wstring TakeReport(const std::wstring& folder, const std::wstring& report)
{
    std::wstring text;
    HANDLE file = CreateFileW(report.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        wchar_t buffer[2048] = {};
        DWORD read = 0;
        ReadFile(file, buffer, sizeof buffer - sizeof(wchar_t), &read, nullptr);
        CloseHandle(file);
        text.assign(buffer, read / sizeof(wchar_t));
    }
    DeleteFileW(report.c_str());
    RemoveDirectoryW(folder.c_str());
    return text;
}

// Runs the helper in `mode` (with `more` arguments after the report file) and waits for it to end.
Outcome RunLifecycle(const std::wstring& mode, const std::wstring& more = L"")
{
    std::wstring folder = TraceCapture::MakeTempFolder(L"vantrel_lifecycle_");
    std::wstring report = folder + L"\\report.txt";
    std::wstring command = L"\"" + HelperPath() + L"\" " + mode + L" \"" + report + L"\" " + more;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Outcome outcome;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return outcome;
    Windows::HandleSentry process(info.hProcess), thread(info.hThread);
    WaitForSingleObject(process.get(), 30000);
    GetExitCodeProcess(process.get(), &outcome.exitCode);
    outcome.report = TakeReport(folder, report);
    return outcome;
}

// A copy that runs with a main window (mode "serve" or "serve-deaf") until a "-stop" copy started for
// its window title has ended; the outcomes of both.
struct StopOutcome {
    Outcome running;
    Outcome stopping;
    bool runningEnded = false;
};

StopOutcome StopARunningCopy(const std::wstring& mode)
{
    StopOutcome result;
    const std::wstring title = L"Lifecycle Main Window " + std::to_wstring(GetCurrentProcessId());
    const std::wstring readyName = L"Local\\LifecycleReady" + std::to_wstring(GetCurrentProcessId());
    Windows::HandleSentry ready(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    std::wstring folder = TraceCapture::MakeTempFolder(L"vantrel_lifecycle_");
    std::wstring report = folder + L"\\report.txt";
    std::wstring command =
        L"\"" + HelperPath() + L"\" " + mode + L" \"" + report + L"\" \"" + title + L"\" " + readyName;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        ADD_FAILURE() << "LifecycleApp could not be started: " << GetLastError();
        return result;
    }
    Windows::HandleSentry process(info.hProcess), thread(info.hThread);
    HANDLE readyOrGone[] = {ready.get(), process.get()};
    if (WaitForMultipleObjects(2, readyOrGone, FALSE, 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the running copy made no window";
        TerminateProcess(process.get(), 1);
        return result;
    }
    result.stopping = RunLifecycle(L"stop", L"\"" + title + L"\" unused");
    result.runningEnded = WaitForSingleObject(process.get(), 30000) == WAIT_OBJECT_0;
    if (!result.runningEnded)
        TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), 30000);
    GetExitCodeProcess(process.get(), &result.running.exitCode);
    result.running.report = TakeReport(folder, report);
    return result;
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
        {L"stop", 0, L""}, // "-stop" with no running instance (no window of that title)
        {L"throw-start", 0, L"Lifecycle: Unable to start|No settings;"},
        // A handler's exception ends the loop with the critical error; uninitialize is skipped.
        {L"throw-run", static_cast<DWORD>(-1), L"Lifecycle: Unable to continue|Handler failed;"},
        // The same inside a modal loop of start-up (the first-run dialog) is a failure to start.
        {L"throw-in-start-dialog", 0, L"Lifecycle: Unable to start|Handler failed;"},
    };
    for (const Case& c : cases) {
        Outcome outcome = RunLifecycle(c.mode);
        EXPECT_EQ(c.exitCode, outcome.exitCode) << c.mode;
        EXPECT_EQ(c.report, outcome.report) << c.mode;
    }
}

TEST(Lifecycle, LogFolderAtTheDriveRootSwitchesOnTheStartupReport)
{
    const wchar_t* folder = L"C:\\Lifecycle_logging";
    const wchar_t* file = L"C:\\Lifecycle_logging\\Lifecycle.txt";
    DeleteFileW(file);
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
    EXPECT_EQ(0u, content.find("\xEF\xBB\xBF"));
    const char* items[] = {
        "StartLoggingIfNecessary: Logging to file [C:\\Lifecycle_logging\\Lifecycle.txt].",
        // This helper program has no version resource: the check report stands in for item 3.
        "**** VERIFY FAILED ****",
        "[ Expression = versionInfo.Open() ]",
        "Username = [",
        "Host name = [",
        "Boot time = [",
        "Desktop = [",
        "Running in session [",
        "This process is ",
        "DEP is ",
        "Windows autologon is not enabled.",
        "Current executable path = [",
        "LifecycleApp.exe].",
    };
    for (const char* item : items)
        EXPECT_NE(std::string::npos, content.find(item)) << item;
}

TEST(LifecycleStop, EndsTheRunningCopyThroughItsWindow)
{
    StopOutcome outcome = StopARunningCopy(L"serve");
    EXPECT_TRUE(outcome.runningEnded);
    EXPECT_EQ(0u, outcome.stopping.exitCode);
    // The request reached its window, and it ended through its own loop (uninitialize ran).
    EXPECT_EQ(L"stop request;uninitialize;", outcome.running.report);
    EXPECT_EQ(0u, outcome.running.exitCode);
}

TEST(LifecycleStop, TerminatesACopyThatIgnoresTheRequestAndWmClose)
{
    StopOutcome outcome = StopARunningCopy(L"serve-deaf");
    EXPECT_TRUE(outcome.runningEnded);
    EXPECT_EQ(0u, outcome.stopping.exitCode);
    EXPECT_EQ(L"", outcome.running.report); // terminated: its own end never ran
}
