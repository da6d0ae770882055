// The About data from a real version resource (this program's own, 1.2.3.4) and the About box as shown.
#include "app/AboutBox.h"

#include "foundation/AppName.h"
#include "resource_about.h"
#include "tests/support/TestWindows.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/TrayIconTestSupport.h"
#include "windows/system/FileVersion.h"
#include "windows/ui/HyperLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vantrel::AboutInfo;

namespace {

// Builds the " (date)" tail that every product line ends with, from the same BuildDate call the
// About code uses, so the expected strings match whatever day the build ran.
std::wstring DateSuffix()
{
    return std::wstring(L" (") + Vantrel::BuildDate() + L")";
}

// Returns a path in the folder of the running test program: the module path is cut just after its
// last backslash or slash, keeping the separator, and the name is appended. For example,
// "C:\bin\tests.exe" with "X.exe" gives "C:\bin\X.exe". With no separator, find_last_of gives
// npos, npos + 1 wraps to 0, and the name alone comes back.
std::wstring SiblingProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1) + name;
}

// Each test starts and ends with the application name "Vantrel", because one test empties it and
// the product line is built from it.
class AboutInfoTest : public ::testing::Test {
protected:
    void SetUp() override { Windows::SetApplicationName(L"Vantrel"); }
    void TearDown() override { Windows::SetApplicationName(L"Vantrel"); }
};

} // namespace

TEST_F(AboutInfoTest, ProductLineIsTheNameTheVersionAndTheBuildDate)
{
    // A null title makes the product line start with the application name; the version and the
    // notice come from this test program's own version resource.
    AboutInfo info = Vantrel::ReadAboutInfo(nullptr);
    EXPECT_EQ(info.productLine, L"Vantrel Version 1.2.3.4" + DateSuffix());
    EXPECT_EQ(info.legalNotice, L"Copyright (C) 2026 Probe Makers");
    EXPECT_EQ(info.companyWebSite, L"https://company.example/");
    EXPECT_EQ(info.productWebSite, L"https://company.example/probe/");

    // A title that is given replaces the application name in the product line.
    EXPECT_EQ(Vantrel::ReadAboutInfo(L"Given").productLine, L"Given Version 1.2.3.4" + DateSuffix());
    // With no title at all the resource's product name stands in.
    Windows::SetApplicationName(L"");
    EXPECT_EQ(Vantrel::ReadAboutInfo(nullptr).productLine, L"Vantrel Probe Version 1.2.3.4" + DateSuffix());
}

// The day of a moment as the compiler writes __DATE__ ("Mmm dd yyyy", the day padded with a blank).
std::wstring CompilerDate(FILETIME utc)
{
    // The write time is moved to the local day before formatting, because the compiler stamps its
    // local day.
    FILETIME local{};
    SYSTEMTIME day{};
    FileTimeToLocalFileTime(&utc, &local);
    FileTimeToSystemTime(&local, &day);
    // SYSTEMTIME months run from 1 to 12, so the table is indexed with wMonth - 1.
    static const wchar_t* const months[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    wchar_t text[16];
    // %2u pads a one-digit day to two places with a blank, so the 5th prints as " 5".
    swprintf(text, 16, L"%ls %2u %u", months[day.wMonth - 1], day.wDay, day.wYear);
    return text;
}

TEST_F(AboutInfoTest, BuildDateIsTheDayTheProgramWasCompiled)
{
    // The object file holding the date was written by the compilation that took it (a compilation that
    // ran across midnight may carry the day before).
    const std::string object = VANTREL_ABOUT_BOX_OBJECT;
    // The build must define the object path; an empty one means the build gave no object file to
    // check.
    ASSERT_FALSE(object.empty());
    // The narrow object path is widened one char at a time, which keeps ASCII paths intact, and is
    // placed under drive Z:.
    const std::wstring path = L"Z:" + std::wstring(object.begin(), object.end());
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) << object;
    ULARGE_INTEGER written{};
    written.LowPart = attributes.ftLastWriteTime.dwLowDateTime;
    written.HighPart = attributes.ftLastWriteTime.dwHighDateTime;
    ULARGE_INTEGER minuteBefore = written;
    // FILETIME counts 100-nanosecond ticks, so one minute is 60 × 10,000,000 ticks.
    minuteBefore.QuadPart -= 60ull * 10000000ull;
    FILETIME before{minuteBefore.LowPart, minuteBefore.HighPart};

    const std::wstring date = Vantrel::BuildDate();
    const std::wstring compiled = CompilerDate(attributes.ftLastWriteTime);
    // Either day is accepted, so a compilation that wrote its object just after midnight still
    // passes.
    EXPECT_TRUE(date == compiled || date == CompilerDate(before))
        << "build date \"" << std::string(date.begin(), date.end()) << "\", object written on \""
        << std::string(compiled.begin(), compiled.end()) << "\"";
}

TEST_F(AboutInfoTest, AVersionTextWithoutFourNumbersOrNoResourceLeavesTheVersionOut)
{
    {
        // The capture must record a trace whose expression is "false", which shows that the
        // missing version was reported and not silently dropped.
        TraceCapture trace;
        Windows::FileVersion badVersion;
        // The sibling program's version resource holds text that is not four numbers, so the
        // product line keeps the name and the date but no version.
        ASSERT_TRUE(badVersion.Open(SiblingProgram(L"AboutBadVersion.exe")));
        AboutInfo info = Vantrel::ComposeAboutInfo(&badVersion, nullptr);
        EXPECT_EQ(info.productLine, L"Vantrel" + DateSuffix());
        EXPECT_TRUE(trace.containsText(L"[ Expression = \"false\" ]"));
    }
    {
        TraceCapture trace;
        // With no version resource at all, the notice and both web addresses stay empty.
        AboutInfo info = Vantrel::ComposeAboutInfo(nullptr, nullptr);
        EXPECT_EQ(info.productLine, L"Vantrel" + DateSuffix());
        EXPECT_TRUE(info.legalNotice.empty());
        EXPECT_TRUE(info.companyWebSite.empty());
        EXPECT_TRUE(info.productWebSite.empty());
        EXPECT_TRUE(trace.containsText(L"[ Expression = \"false\" ]"));
    }
}

TEST(ParseFileVersion, TakesFourCommaSeparatedNumbersOnly)
{
    struct Case {
        const wchar_t* text;
        bool parsed;
        int numbers[4];
    } cases[] = {
        {L"1, 2, 3, 4", true, {1, 2, 3, 4}},
        {L"10,0,19041,1", true, {10, 0, 19041, 1}},
        {L"1, 2, 3", false, {}},
        {L"1.2.3.4", false, {}},
        {L"5.6 beta", false, {}},
        {L"", false, {}},
    };
    for (const Case& c : cases) {
        // Starting from -1 in every slot shows whether a successful parse wrote all four numbers.
        int numbers[4] = {-1, -1, -1, -1};
        ASSERT_EQ(Vantrel::ParseFileVersion(c.text, numbers), c.parsed) << c.text;
        // The numbers are compared only after a successful parse; what a rejected text leaves in
        // the array is not checked.
        if (c.parsed) {
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(numbers[i], c.numbers[i]) << c.text;
        }
    }
}

namespace {

// What the About box showed, read while it was open; then the link is clicked and the box closed.
struct Shown {
    std::wstring caption;
    std::wstring product;
    std::wstring link;
    bool linkVisible = false;
    // Every target handed to the replaced link opener, in click order.
    std::vector<std::wstring> opened;
    // Set only when the timer saw the dialog. If it stays false, the box was never seen while it
    // was up.
    bool found = false;
};
// The timer callback gets no user data, so it reaches the record through this pointer. The pointer
// is valid only while ShowAndInspect runs.
Shown* s_shown = nullptr;

void CALLBACK InspectAboutBox(HWND, UINT, UINT_PTR timerID, DWORD)
{
    // The timer keeps firing every 100 ms inside the box's modal loop until a visible dialog of
    // this thread appears.
    HWND dialog = VisibleDialogOfThisThread();
    if (!dialog)
        return; // not up yet
    // The timer is killed before reading, so the dialog is inspected and closed once.
    KillTimer(nullptr, timerID);
    s_shown->found = true;
    s_shown->caption = TextOf(dialog);
    s_shown->product = TextOf(GetDlgItem(dialog, IDC_ABOUT_PRODUCT));
    HWND link = GetDlgItem(dialog, IDC_ABOUT_WEBSITE);
    s_shown->link = TextOf(link);
    s_shown->linkVisible = IsWindowVisible(link) != FALSE;
    // The button-up is sent, not posted, so the link's opener runs and records its target before
    // OK is posted.
    SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    // OK is posted, so the dialog closes after this callback returns, which ends the modal loop in
    // ShowAboutBox.
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

Shown ShowAndInspect(const AboutInfo& info)
{
    // Dialogs need a desktop window of their own under a bare X server.
    TrayIconTest::UseOwnVirtualDesktop();
    Shown shown;
    s_shown = &shown;
    // The opener is swapped for a recorder, so a click opens no browser; the previous opener is
    // put back afterwards.
    Windows::HyperLink::Opener previous = Windows::HyperLink::SetOpener(
        [&shown](const std::wstring& target) { shown.opened.push_back(target); });
    // A thread timer with no window is dispatched by the modal loop of the About box, which runs
    // on this same thread.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, InspectAboutBox);
    Vantrel::ShowAboutBox(nullptr, info);
    // The timer is killed here as well, in case the box returned before the timer found it.
    KillTimer(nullptr, timer);
    Windows::HyperLink::SetOpener(previous);
    s_shown = nullptr;
    return shown;
}

} // namespace

TEST_F(AboutInfoTest, AboutBoxShowsTheProductLineTheNoticeAndTheCompanyLink)
{
    AboutInfo info = Vantrel::ReadAboutInfo(nullptr);
    Shown shown = ShowAndInspect(info);
    ASSERT_TRUE(shown.found);
    // The caption is "About" followed by the application name.
    EXPECT_EQ(shown.caption, L"About Vantrel");
    EXPECT_EQ(shown.product,
              L"Vantrel Version 1.2.3.4" + DateSuffix() + L"\n\nCopyright (C) 2026 Probe Makers");
    EXPECT_EQ(shown.link, L"https://company.example/");
    EXPECT_TRUE(shown.linkVisible);
    EXPECT_EQ(shown.opened, std::vector<std::wstring>{L"https://company.example/"});

    // Without a company address, no link is made: a click there opens nothing.
    info.companyWebSite.clear();
    // With the notice cleared as well, the product static shows the product line alone, with no
    // blank lines after it.
    info.legalNotice.clear();
    shown = ShowAndInspect(info);
    ASSERT_TRUE(shown.found);
    EXPECT_EQ(shown.product, L"Vantrel Version 1.2.3.4" + DateSuffix());
    EXPECT_EQ(shown.link, L"");
    EXPECT_TRUE(shown.opened.empty());
}
