/*
 * Checks the error layer. It covers how Win32 and NTSTATUS codes become message text, with one
 * trailing CR LF and one period trimmed and the program's own texts or a hexadecimal fallback used
 * where set. It also covers the Error value type, the failure-check macros that throw the thread's
 * last error or a given code, the trace lines written by ASSERT, VERIFY, REPORT_FAILURE,
 * IGNORE_ERRORS and CONVERT_EXCEPTIONS, and the wording of critical-error boxes and %APP
 * expansion. Output is caught either by TraceCapture or by a sink that overwrites the last error
 * after every write, so the order of trace, report and throw is observable.
 */
#include "common/LogTrace.h"
#include "foundation/AppName.h"
#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "tests/support/TraceCapture.h"
#include "windows/runtime/Application.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using Tessel::Error;

// Only one CR LF and then one period are removed, so an expected text that still ends in a period
// or CR LF shows what a second one leaves behind.
TEST(GetErrorMessage, TrimsOneCrLfThenOnePeriodFromMessageTexts)
{
    // Texts of this program's own message table (SystemTextCases.mc), read through the same path as
    // the system's: each ending is known, so the expected text is written out, not derived.
    struct Case {
        // LONG because the ids go through the NTSTATUS lookup, which takes a signed status.
        LONG id;
        const wchar_t* text;
    } cases[] = {
        {0x7001, L"Ends with a period"},
        {0x7002, L"Two periods."},
        {0x7003, L"No period"},
        {0x7004, L"First line.\r\nSecond line"},
        {0x7005, L"No line end"},
        {0x7006, L"A blank line follows.\r\n"},
        {0x7007, L"A blank follows the period. "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Windows::GetNTSTATUSErrorMessage(c.id, GetModuleHandleW(nullptr))) << c.id;
}

TEST(GetErrorMessage, SystemTextsLoseTheirLineEndAndPeriod)
{
    // Wine's and Windows' texts for this code differ in wording, but both end with a period and CR LF.
    wchar_t raw[1024] = {};
    // Language 0 lets the system pick its default language; 1023 leaves the last of the zeroed
    // 1024 units as terminator, and on failure length is 0, which the size check below turns into
    // a stopped test.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                  ERROR_FILE_NOT_FOUND, 0, raw, 1023, nullptr);
    const std::wstring system(raw, length);
    ASSERT_GT(system.size(), 3u);
    // Stops the test rather than comparing against a wrongly trimmed text if the system's ending
    // is not exactly period, CR, LF.
    ASSERT_EQ(L".\r\n", system.substr(system.size() - 3)) << "the system's text changed its ending";
    // The expected text is the system's text with those three characters cut off.
    EXPECT_EQ(system.substr(0, system.size() - 3), Windows::GetErrorMessage(ERROR_FILE_NOT_FOUND));
}

TEST(GetErrorMessage, OwnTextsReplaceSystemTexts)
{
    // Each code here has a text of the program's own that wins over the system's; 188 and 202
    // share one text.
    struct Case {
        DWORD code;
        const wchar_t* text;
    } cases[] = {
        {34, L"The wrong diskette is in the drive. Please insert the correct diskette"},
        {188, L"The operating system cannot run the application"},
        {202, L"The operating system cannot run the application"},
        {193, L"Not a valid Win32 application"},
        {317, L"The system cannot find the message text in the message file"},
        {0x80030002, L"The file could not be found"},
        {0x80030105, L"The compound file was produced with a newer version of storage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Windows::GetErrorMessage(c.code)) << c.code;
    // With false as second argument the own text for 193 is no longer returned, so that argument
    // switches the replacement off.
    EXPECT_NE(L"Not a valid Win32 application", Windows::GetErrorMessage(193, false));
}

TEST(GetErrorMessage, UnknownCodeGivesHexadecimalFallbackOrEmpty)
{
    // The fallback prints the code in lower-case hexadecimal without leading zeros: 0x0DEADBEE
    // becomes 0xdeadbee.
    EXPECT_EQ(L"Unknown error (0xdeadbee)", Windows::GetErrorMessage(0x0DEADBEE));
    // The third argument set to true asks for an empty text instead of the fallback.
    EXPECT_EQ(L"", Windows::GetErrorMessage(0x0DEADBEE, true, true));
}

TEST(GetErrorMessage, SystemErrorCarriesTheCode)
{
    // ERROR_SERVICE_DOES_NOT_EXIST is 1060; SystemError keeps it as the code, marks the error
    // fatal and takes its message from GetErrorMessage.
    Error error = Windows::SystemError(ERROR_SERVICE_DOES_NOT_EXIST);
    EXPECT_EQ(1060, error.code());
    EXPECT_TRUE(error.fatal());
    EXPECT_EQ(Windows::GetErrorMessage(1060), error.message());
}

namespace {

// Records every trace write and then spoils the thread's last error, as writing to a file can: a check
// that took the code after its report would throw the wrong one.
class SpoilingTraceSink {
public:
    // A new sink empties the shared record, so each case starts from zero writes; the first
    // function enables tracing unconditionally.
    SpoilingTraceSink()
    {
        Writes().clear();
        Tessel::SetTraceSink({[] { return true; }, &Write});
    }
    // Resets the log file path to empty when a case ends.
    ~SpoilingTraceSink() { LogTrace::SetLogFilePath(std::wstring()); }
    static std::vector<std::wstring>& Writes()
    {
        // A function-local static, because Write is a plain static function the sink calls without
        // an object; all sinks share this one record.
        static std::vector<std::wstring> writes;
        return writes;
    }

private:
    // The int argument is not used here.
    static void Write(const wchar_t* text, int)
    {
        Writes().push_back(text);
        // Overwrites the last error after the write has been recorded; a check that read
        // GetLastError after writing its report would then throw ERROR_WRITE_FAULT.
        SetLastError(ERROR_WRITE_FAULT);
    }
};

// A failure report is matched by where it names (this file) and its message; trace lines exactly.
struct Written {
    // True when the write is a failure report, matched loosely by Matches; false for a trace line
    // compared exactly.
    bool report;
    std::wstring text;
};
Written Report(const std::wstring& message)
{
    // The final part of a report: the message in quotes inside the Expression bracket.
    return {true, L"\t[ Expression = \"" + message + L"\" ]\n"};
}
Written Line(const std::wstring& text)
{
    return {false, text};
}

// For a report, the write must start with the assert banner, name this file and end with the
// expected text; the line number between them is not checked, so moving code in this file does not
// break it.
bool Matches(const std::wstring& write, const Written& expected)
{
    if (!expected.report)
        return write == expected.text;
    // rfind with start position 0 only looks at position 0, so it tests for a prefix.
    return write.rfind(L"**** ASSERT FAILED **** [ File ", 0) == 0 &&
           write.find(L"ErrorTest.cpp, Line ") != std::wstring::npos &&
           write.size() >= expected.text.size() &&
           write.compare(write.size() - expected.text.size(), expected.text.size(), expected.text) == 0;
}

} // namespace

TEST(FailureChecks, ThrowTheCodeOfTheFailureAfterTheSitesReportAndTraceInTheirOrder)
{
    const std::wstring denied = Windows::GetErrorMessage(ERROR_ACCESS_DENIED);
    const std::wstring missing = Windows::GetErrorMessage(ERROR_SERVICE_DOES_NOT_EXIST);
    struct Case {
        const char* name;
        std::function<void()> check;
        // Compared with the code of the caught Error, which stays 0 when nothing is thrown.
        DWORD thrown; // 0: nothing is thrown
        // Expected writes in order; Report entries match loosely, Line entries exactly.
        std::vector<Written> written;
    } cases[] = {
        {"last error, condition true",
         [] {
             SetLastError(ERROR_ACCESS_DENIED);
             // 1 + 1 == 2 is true, so the macro throws the code set just before.
             THROW_LAST_ERROR_IF(1 + 1 == 2);
         },
         ERROR_ACCESS_DENIED,
         {}},
        {"last error, condition false",
         [] {
             SetLastError(ERROR_ACCESS_DENIED);
             // A false condition throws nothing and writes nothing, even though a last error is
             // set.
             THROW_LAST_ERROR_IF(1 + 1 == 3);
         },
         0,
         {}},
        {"last error with a report",
         [] {
             SetLastError(ERROR_ACCESS_DENIED);
             // The message goes into the report, and the code thrown is still the one set before
             // the report was written.
             THROW_LAST_ERROR_IF_MSG(true, L"OpenThing() failed!");
         },
         ERROR_ACCESS_DENIED,
         {Report(L"OpenThing() failed!")}},
        {"returned code", [] { THROW_IF_WIN32_ERROR(ERROR_FILE_NOT_FOUND); }, ERROR_FILE_NOT_FOUND, {}},
        {"returned success", [] { THROW_IF_WIN32_ERROR(ERROR_SUCCESS); }, 0, {}},
        {"trace, then report",
         [] {
             SetLastError(ERROR_ACCESS_DENIED);
             // The failure takes the code when created; the trace fills its last %s with that
             // code's message, and raise throws that code although both writes spoiled the last
             // error.
             LAST_ERROR_FAILURE()
                 .trace(L"Thing::open: OpenThing failed: [%s].\n")
                 .report(L"Open failed!")
                 .raise();
         },
         ERROR_ACCESS_DENIED,
         {Line(L"Thing::open: OpenThing failed: [" + denied + L"].\n"), Report(L"Open failed!")}},
        {"report, then a trace with arguments before the text",
         [] {
             SetLastError(ERROR_ACCESS_DENIED);
             // Arguments given to trace fill the format first and the message takes the final %s:
             // host, 7, then the access-denied text.
             LAST_ERROR_FAILURE().report(L"Open failed!").trace(L"Open [%s/%d]: [%s].\n", L"host", 7).raise();
         },
         ERROR_ACCESS_DENIED,
         {Report(L"Open failed!"), Line(L"Open [host/7]: [" + denied + L"].\n")}},
        {"a given code, traced and not thrown",
         [] { WIN32_FAILURE(ERROR_SERVICE_DOES_NOT_EXIST).trace(L"Lookup: %s.\n"); },
         0,
         {Line(L"Lookup: " + missing + L".\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so each case gets a fresh, empty record.
        SpoilingTraceSink sink;
        DWORD thrown = 0;
        try {
            c.check();
        } catch (const Error& error) {
            // Error::code is signed; the cast lets it be compared with the DWORD codes above.
            thrown = static_cast<DWORD>(error.code());
            EXPECT_EQ(Windows::GetErrorMessage(thrown), error.message());
            EXPECT_TRUE(error.fatal());
        }
        EXPECT_EQ(c.thrown, thrown);
        const std::vector<std::wstring>& writes = SpoilingTraceSink::Writes();
        // ASSERT rather than EXPECT, so the loop below never indexes past the shorter list.
        ASSERT_EQ(c.written.size(), writes.size());
        for (size_t i = 0; i < writes.size(); ++i)
            EXPECT_TRUE(Matches(writes[i], c.written[i])) << i << ": " << testing::PrintToString(writes[i]);
    }
}

TEST(GetNTSTATUSErrorMessage, KnownAndUnknownStatus)
{
    // Wine's ntdll has no message table, Windows' has: either the text or the fallback, never empty.
    std::wstring known = Windows::GetNTSTATUSErrorMessage(static_cast<LONG>(0xC0000005));
    // 0xC0000005 is the access-violation status, a code with a system text where one exists.
    EXPECT_FALSE(known.empty());
    // The trailing period is trimmed here as for Win32 texts.
    EXPECT_NE(L'.', known.back());
    // The NTSTATUS fallback is worded "Error code", unlike the "Unknown error" fallback for Win32
    // codes.
    EXPECT_EQ(L"Error code 0x7ffffff1", Windows::GetNTSTATUSErrorMessage(0x7ffffff1));
    // No module and true as third argument give an empty text instead of the fallback.
    EXPECT_EQ(L"", Windows::GetNTSTATUSErrorMessage(0x7ffffff1, nullptr, true));
}

TEST(Error, CopiesClearsAndDescribes)
{
    // Arguments in order: message, fatal, code, auxiliary code.
    Error error(L"Boom", true, 5, 7);
    // A TimeoutError built from an Error takes over all four fields.
    Tessel::TimeoutError timeout(error);
    EXPECT_EQ(L"Boom", timeout.message());
    EXPECT_TRUE(timeout.fatal());
    EXPECT_EQ(5, timeout.code());
    EXPECT_EQ(7, timeout.auxCode());
    // clear resets every field: empty message, not fatal, both codes 0.
    timeout.clear();
    EXPECT_EQ(L"", timeout.message());
    EXPECT_FALSE(timeout.fatal());
    EXPECT_EQ(0, timeout.code());
    EXPECT_EQ(0, timeout.auxCode());
    // describe returns a narrow string that starts with the class name and the code in
    // hexadecimal.
    EXPECT_EQ(0u, error.describe().find("Tessel::Error: [0x"));
}

TEST(Error, DumpWritesCodeFatalAndMessage)
{
    TraceCapture trace;
    // Dump format: prefix, then {code, fatal or not fatal}, then the message in brackets.
    Error(L"Disk full", false, 112).dump(L"Saving: ");
    Error(L"Gone", true, 2).dump(L"");
    EXPECT_TRUE(trace.containsLine(L"Saving: {112, not fatal} [Disk full]"));
    EXPECT_TRUE(trace.containsLine(L"{2, fatal} [Gone]"));
}

TEST(Checks, FailedAssertWritesTwoLinesAndContinues)
{
    TraceCapture trace;
    int after = 0;
    int value = 3;
    // ASSERT returns whether the expression held and does not stop the code that follows.
    bool result = ASSERT(value == 4);
    after = 1;
    EXPECT_FALSE(result);
    EXPECT_EQ(1, after);
    std::vector<std::wstring> lines = trace.textLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"**** ASSERT FAILED **** [ File "));
    EXPECT_NE(std::wstring::npos, lines[0].find(L"ErrorTest.cpp, Line "));
    // ASSERT writes the expression as written without quotes, unlike a failure report, which
    // quotes its text.
    EXPECT_EQ(L"\t[ Expression = value == 4 ]", lines[1]);
    // A passing ASSERT writes nothing, so the count stays at two.
    EXPECT_TRUE(ASSERT(value == 3));
    EXPECT_EQ(2u, trace.textLines().size());
}

TEST(Checks, VerifyAndFailureReport)
{
    TraceCapture trace;
    VERIFY(1 + 1 == 3);
    REPORT_FAILURE(L"Unable to start a thread!");
    std::vector<std::wstring> lines = trace.textLines();
    // Two lines from the failed VERIFY and two from the report.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(0u, lines[0].find(L"**** VERIFY FAILED ****"));
    EXPECT_EQ(L"\t[ Expression = \"Unable to start a thread!\" ]", lines[3]);
}

TEST(Trace, LongTextIsCutAt4095Units)
{
    TraceCapture trace;
    std::wstring text(5000, L'x');
    // The text goes in through %s, so the cut applies to the formatted result.
    TRACE(L"%s", text.c_str());
    std::vector<std::wstring> lines = trace.textLines();
    ASSERT_EQ(1u, lines.size());
    // 5000 characters in, 4095 out, still one line.
    EXPECT_EQ(std::wstring(4095, L'x'), lines[0]);
}

namespace {
int FailingValue()
{
    // Throws before returning, so the assignment in the test is never carried out.
    throw Error(L"The value cannot be had");
}
} // namespace

TEST(IgnoreErrors, LeavesTargetUnchangedWithOneLineAndOneReport)
{
    TraceCapture trace;
    int target = 42;
    // An Error is caught here: the trace line names the expression, the message and (ignored), and
    // a two-line report follows.
    IGNORE_ERRORS(target = FailingValue());
    EXPECT_EQ(42, target);
    std::vector<std::wstring> lines = trace.textLines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(L"target = FailingValue() failed: [The value cannot be had] (ignored).", lines[0]);
    EXPECT_EQ(L"\t[ Expression = \"target = FailingValue()\" ]", lines[2]);

    trace.clear();
    // An exception that is not an Error gets only the report, without the trace line.
    IGNORE_ERRORS(throw std::runtime_error("x"));
    EXPECT_EQ(2u, trace.textLines().size()); // the report only
}

TEST(ConvertExceptions, EachKindBecomesAnError)
{
    // A type outside every exception hierarchy, to reach the catch-all branch.
    struct Unknown {};
    TraceCapture trace;
    try {
        // A std::exception becomes a fatal Error with its what() text and code 0, and is traced
        // and reported.
        CONVERT_EXCEPTIONS(throw std::runtime_error("Bad thing"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(L"Bad thing", e.message());
        EXPECT_TRUE(e.fatal());
        EXPECT_EQ(0, e.code());
    }
    EXPECT_TRUE(trace.containsText(L"Caught std::exception @ {"));
    EXPECT_TRUE(trace.containsText(L"\"Caught std::exception!\""));

    try {
        // Anything else becomes a fatal Error with a fixed message.
        CONVERT_EXCEPTIONS(throw Unknown());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(L"An unknown exception has occurred", e.message());
        EXPECT_TRUE(e.fatal());
    }
    EXPECT_TRUE(trace.containsText(L"Caught unknown exception @ {"));

    trace.clear();
    try {
        // An Error passes through unchanged and writes nothing, as the empty trace below checks.
        CONVERT_EXCEPTIONS(throw Error(L"Mine", false, 9));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(L"Mine", e.message());
        EXPECT_FALSE(e.fatal());
        EXPECT_EQ(9, e.code());
    }
    EXPECT_TRUE(trace.textLines().empty());

    int value = 0;
    // Without an exception the statement simply runs.
    CONVERT_EXCEPTIONS(value = 7);
    EXPECT_EQ(7, value);
}

#if __has_include(<comdef.h>)
#include <comdef.h>
TEST(ConvertExceptions, ComErrorKeepsItsCode)
{
    TraceCapture trace;
    try {
        // A _com_error also becomes a fatal Error with a message, traced with its own "Caught a
        // COM error" line.
        CONVERT_EXCEPTIONS(throw _com_error(E_OUTOFMEMORY));
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.fatal());
        EXPECT_FALSE(e.message().empty());
    }
    EXPECT_TRUE(trace.containsText(L"Caught a COM error @ {"));
}
#endif

TEST(CriticalError, CaptionAndTextForStartAndContinue)
{
    // With an application name the caption is "name: Unable to start"; with an empty name only the
    // second part remains, and false selects "continue".
    EXPECT_EQ(L"Vantrel: Unable to start", Windows::Application::CriticalErrorCaption(L"Vantrel", true));
    EXPECT_EQ(L"Unable to continue", Windows::Application::CriticalErrorCaption(L"", false));
    // The fault text is appended as the last paragraph in parentheses.
    std::wstring text = Windows::Application::CriticalErrorText(L"Vantrel", true, L"No settings");
    EXPECT_EQ(
        0u, text.find(L"Vantrel has encountered a critical error and is\nunable to start. Please accept our "
                      L"apologies for this inconvenience.\n\nPlease contact us at "));
    EXPECT_NE(std::wstring::npos,
              text.find(L" to\nhelp you resolve this issue.\n\n(Internal fault: No settings)"));
    // An empty name falls back to "This application", and an empty fault leaves the fault line
    // out, so the text then ends with a newline.
    std::wstring plain = Windows::Application::CriticalErrorText(L"", false, L"");
    EXPECT_EQ(0u,
              plain.find(L"This application has encountered a critical error and is\nunable to continue."));
    EXPECT_EQ(std::wstring::npos, plain.find(L"Internal fault"));
    EXPECT_EQ(L'\n', plain.back());
}

TEST(ExpandAppName, ReplacesEveryMarker)
{
    // Sets the name for the whole process, so later expansions in this test see it.
    Windows::SetApplicationName(L"Vantrel");
    EXPECT_EQ(L"Vantrel is ready.", Windows::ExpandAppName(L"%APP is ready."));
    EXPECT_EQ(L"Vantrel and Vantrel", Windows::ExpandAppName(L"%APP and %APP"));
    // Only the exact marker %APP is replaced; "% APP" with a space is left alone.
    EXPECT_EQ(L"100% APPlied", Windows::ExpandAppName(L"100% APPlied"));
}
