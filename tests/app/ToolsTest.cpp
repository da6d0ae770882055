// Opening programs and documents through Wine's real shell, and the reasons given when that fails.
#include "windows/system/ShellLaunch.h"

#include "foundation/Error.h"

#include "foundation/Sentries.h"
#include "tests/support/TestProcesses.h"
#include "tests/support/TraceCapture.h"
#include "windows/system/Processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using Windows::LaunchWithShell;

namespace {

// Runs LaunchWithShell with the "open" verb and no parameters and hands back the Error it throws;
// when nothing is thrown, the missing failure is recorded and a placeholder Error is returned so
// the caller's own checks still run.
Tessel::Error LaunchError(const wchar_t* file)
{
    try {
        LaunchWithShell(file, L"open", nullptr);
    } catch (const Tessel::Error& error) {
        return error;
    }
    // ADD_FAILURE does not end the test, which is why a value must still be returned below.
    ADD_FAILURE() << "no Error for " << (file ? "a file" : "NULL");
    return Tessel::Error(L"");
}

} // namespace

TEST(LaunchWithShell, OpensTaskManagerAndReturnsTheShellsValue)
{
    // The processes already running are remembered so that only the instance started here is
    // counted and ended.
    std::set<DWORD> before = ProcessesNamed(L"taskmgr.exe");
    HINSTANCE result = LaunchWithShell(L"taskmgr.exe", L"open", nullptr);
    // ShellExecute reports success with a value above 32; lower values are error codes.
    EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
    EXPECT_EQ(EndNewProcesses(L"taskmgr.exe", before), 1);
}

TEST(LaunchWithShell, AFileThatCannotBeOpenedThrowsTheReasonWithTheShellsValue)
{
    // The capture starts before the launch so that both the failure text and the line carrying the
    // shell's value are recorded.
    TraceCapture trace;
    Tessel::Error error = LaunchError(L"services.msc"); // no such console under Wine
    EXPECT_EQ(error.code(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.message(), L"Unable to access the file");
    EXPECT_FALSE(error.fatal());
    EXPECT_TRUE(trace.containsText(L"\"Failed to launch the program w/ ShellExecute!\""));
    EXPECT_TRUE(
        trace.containsLine(L"LaunchWithShell: ShellExecute returns [2]: [Unable to access the file]."));

    Tessel::Error missingPath = LaunchError(L"C:\\no-such-folder\\no-such-program.exe");
    // A missing folder may be reported by the shell as a missing file or as a missing path, so
    // either code is accepted, and the message must be the text for whichever code came back.
    EXPECT_TRUE(missingPath.code() == ERROR_FILE_NOT_FOUND || missingPath.code() == ERROR_PATH_NOT_FOUND)
        << missingPath.code();
    EXPECT_EQ(missingPath.message(), Windows::ShellExecuteErrorText(missingPath.code()));
}

TEST(LaunchWithShell, NoFileNameIsRefusedWithoutAskingTheShell)
{
    // The cast makes the braced list a list of const wchar_t*; a null pointer and an empty string
    // must both be refused before the shell is called, so no code is set and no shell value is
    // traced.
    for (const wchar_t* file : {static_cast<const wchar_t*>(nullptr), L""}) {
        TraceCapture trace;
        Tessel::Error error = LaunchError(file);
        EXPECT_EQ(error.message(), L"No program/file name specified");
        EXPECT_EQ(error.code(), 0);
        EXPECT_TRUE(trace.containsText(L"fileName != NULL && *fileName != 0"));
        EXPECT_FALSE(trace.containsText(L"ShellExecute returns"));
    }
}

// Each value with a text of its own, then 5, 26 and 32 as values that fall to the general text.
TEST(LaunchWithShell, EveryFailureValueHasItsText)
{
    struct Case {
        INT_PTR value;
        const wchar_t* text;
    } cases[] = {
        {0, L"System was out of memory or the executable file was corrupt"},
        {2, L"Unable to access the file"},
        {3, L"Unable to access the path"},
        {8, L"There was insufficient memory to start the application"},
        {10, L"Windows version was incorrect"},
        {11, L"Executable file was invalid"},
        {12, L"Application was designed for a different operating system"},
        {14, L"Type of executable file was unknown"},
        {20, L"One of the DLLs required to run this application was corrupt"},
        {21, L"Application requires Microsoft Windows 32-bit extensions"},
        {31, L"Unable to open the file - there is no associated application"},
        {5, L"Unable to launch the program"},
        {26, L"Unable to launch the program"},
        {32, L"Unable to launch the program"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Windows::ShellExecuteErrorText(c.value), c.text) << c.value;
}
