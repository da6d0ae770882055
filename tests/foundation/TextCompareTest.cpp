// Case-insensitive comparison: the same answers as _wcsicmp, in the C locale and in the user's.
#include "foundation/TextCompare.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>

using Windows::ContainsIgnoringAsciiCase;
using Windows::EqualsIgnoringCase;
using Windows::LessIgnoringCase;

namespace {

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

struct Ordered {
    std::wstring a;
    std::wstring b;
    int sign; // in the C locale
};

const Ordered Cases[] = {
    {L"Spooler", L"SPOOLER", 0},
    {L"", L"", 0},
    {L"", L"a", -1},
    {L"abc", L"ABD", -1},
    {L"abc", L"ABCD", -1},
    // Letters are lowered, not raised: 'a' (0x61) sorts after '_' (0x5F) and 'z' after '['.
    {L"A", L"_", 1},
    {L"Z", L"[", 1},
    {L"Server_2", L"SERVERA", -1},
    // Beyond ASCII the C locale folds nothing.
    {L"\u00e9cole", L"\u00c9COLE", 1},
    {L"stra\u00dfe", L"STRASSE", 1},
    {L"\u0101", L"\u0100", 1},
};

void ExpectOrder(const std::wstring& a, const std::wstring& b, int sign)
{
    EXPECT_EQ(sign == 0, EqualsIgnoringCase(a, b));
    EXPECT_EQ(sign < 0, LessIgnoringCase(a, b));
    EXPECT_EQ(sign > 0, LessIgnoringCase(b, a));
}

} // namespace

TEST(TextCompare, OrdersAndEqualsAsWcsicmpInTheCLocale)
{
    for (const Ordered& c : Cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " / " + testing::PrintToString(c.b));
        ASSERT_EQ(c.sign, Sign(_wcsicmp(c.a.c_str(), c.b.c_str()))) << "the C library changed";
        ExpectOrder(c.a, c.b, c.sign);
    }
    // A NUL inside a text is compared like any character.
    ExpectOrder(std::wstring(L"a\0b", 3), L"A", 1);
    ExpectOrder(std::wstring(L"a\0b", 3), std::wstring(L"A\0B", 3), 0);
}

TEST(TextCompare, FollowsWcsicmpInTheUsersLocale)
{
    // The program sets the user's locale at start-up, and _wcsicmp then folds letters beyond ASCII too.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, ""));
    for (const Ordered& c : Cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " / " + testing::PrintToString(c.b));
        ExpectOrder(c.a, c.b, Sign(_wcsicmp(c.a.c_str(), c.b.c_str())));
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(TextCompare, FindsEnglishTextsFoldingOnlyAToZ)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* part;
        bool found;
    } cases[] = {
        {L"Error 1722: The RPC server is unavailable.", L"the rpc SERVER is unavailable", true},
        {L"The RPC server", L"The RPC server is unavailable", false},
        {L"The RPC server is not available", L"The RPC server is unavailable", false},
        {L"\u00c9COLE", L"\u00e9cole", false},
        {L"anything", L"", true},
        {L"", L"a", false},
    };
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", ""}) {
        std::setlocale(LC_ALL, locale);
        for (const Case& c : cases)
            EXPECT_EQ(c.found, ContainsIgnoringAsciiCase(c.text, c.part))
                << testing::PrintToString(std::wstring(c.text)) << " locale [" << locale << "]";
    }
    std::setlocale(LC_ALL, previous.c_str());
}
