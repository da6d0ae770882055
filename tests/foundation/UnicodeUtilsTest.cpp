/*
 * Checks conversion between UTF-16 wide strings and byte encodings. UTF-8 and explicit code pages
 * must round-trip, including characters outside the BMP and embedded NULs. Failed conversions are
 * traced and thrown as Errors carrying the system code. ANSI conversion reports substituted
 * characters but still returns a result. A buffer is read as ANSI or as UTF-16 depending on its
 * contents.
 */
#include "foundation/UnicodeUtils.h"
#include "foundation/Error.h"
#include "foundation/GetErrorMessage.h"
#include "tests/support/TraceCapture.h"

#include <windows.h>
#include <gtest/gtest.h>

TEST(UnicodeUtils, UTF8RoundTrips)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"Spooler", "Spooler"},
        {L"caf\u00e9", "caf\xc3\xa9"},
        {L"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},
        {L"\U0001D11E", "\xf0\x9d\x84\x9e"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.utf8, Windows::UnicodeToUTF8(c.wide));
        EXPECT_EQ(c.wide, Windows::UTF8ToUnicode(c.utf8));
        // The byte count is passed, so the NUL inside the last case is converted too.
        EXPECT_EQ(c.wide, Windows::MBToUnicodeStr(CP_UTF8, c.utf8.c_str(), static_cast<int>(c.utf8.size())));
    }
    // Length -1: up to the terminator, which is not part of the result.
    EXPECT_EQ(L"caf\u00e9", Windows::MBToUnicodeStr(CP_UTF8, "caf\xc3\xa9", -1));
    EXPECT_EQ("caf\xc3\xa9", Windows::UnicodeToMBStr(CP_UTF8, L"caf\u00e9", -1));
    EXPECT_EQ(L"", Windows::MBToUnicodeStr(CP_UTF8, "", -1));
}

TEST(UnicodeUtils, FailuresAreTracedAndThrown)
{
    TraceCapture trace;
    const unsigned noSuchCodePage = 12345;
    try {
        // The conversion fails at its first, size-computing call, and the trace line names that
        // step.
        Windows::MBToUnicodeStr(noSuchCodePage, "abc");
        ADD_FAILURE() << "no error";
    } catch (const Tessel::Error& error) {
        // The thrown code is the system error of the failed call, and the message is that code's
        // text.
        EXPECT_EQ(Windows::GetErrorMessage(static_cast<DWORD>(error.code())), error.message());
        EXPECT_TRUE(trace.containsLine(L"MBToUnicodeStr: MultiByteToWideChar failed (compute size): [" +
                                       error.message() + L"]."));
    }
    try {
        Windows::UnicodeToMBStr(noSuchCodePage, L"abc");
        ADD_FAILURE() << "no error";
    } catch (const Tessel::Error& error) {
        EXPECT_TRUE(trace.containsLine(L"UnicodeToMBStr: WideCharToMultiByte failed (compute size): [" +
                                       error.message() + L"]."));
    }
}

TEST(UnicodeUtils, AnsiSubstitutionIsReportedButConverted)
{
    TraceCapture trace;
    // The character after x has no mapping in the ANSI code page, so a default character is put in
    // its place; the failed !usedDefault check reports this, but the converted text is still
    // returned.
    std::string ansi = Windows::UnicodeToAnsi(L"x\U0001D11E");
    EXPECT_EQ('x', ansi.at(0));
    EXPECT_GT(ansi.size(), 1u);
    EXPECT_TRUE(trace.containsText(L"[ Expression = !usedDefault ]"));
    // Plain ASCII converts directly, and the result is the converted text.
    EXPECT_EQ(L"plain", Windows::AnsiToUnicode(std::string("plain"), L"(Ansi to Unicode conversion failed)"));
}

TEST(UnicodeUtils, AnsiOrUnicodeBuffers)
{
    const wchar_t wide[] = L"Wide text that is clearly UTF-16";
    // The length is in bytes without the terminator; this buffer is returned as UTF-16 text.
    EXPECT_EQ(wide, Windows::AnsiOrUnicodeBufferToUnicode(wide, sizeof(wide) - sizeof(wchar_t)));
    const char narrow[] = "Narrow text";
    EXPECT_EQ(L"Narrow text", Windows::AnsiOrUnicodeBufferToUnicode(narrow, sizeof(narrow) - 1));
    // A zero length or a null buffer gives an empty result.
    EXPECT_EQ(L"", Windows::AnsiOrUnicodeBufferToUnicode(narrow, 0));
    EXPECT_EQ(L"", Windows::AnsiOrUnicodeBufferToUnicode(nullptr, 4));
}
