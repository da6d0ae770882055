// The dialog and property-page bases and the kits around them: modeless creation, the OK/Cancel switch,
// exceptions kept out of the system's frames, tooltips, templates, the child property sheet, the banner
// and the balloon.
#include "windows/ui/Dialog.h"
#include "foundation/Error.h"
#include "tests/support/DialogTestSupport.h"
#include "tests/support/TraceCapture.h"
#include "tests/windows/ui/DialogTestResources.h"
#include "windows/ui/BalloonHelp.h"
#include "windows/ui/ButtonControl.h"
#include "windows/ui/DialogHeader.h"
#include "windows/ui/DialogTemplate.h"
#include "windows/ui/PropertySheetHost.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Windows;
using DialogTest::ChildBounds;
using DialogTest::Pump;

namespace {

// A dialog over the IDD_TEST_CONTROLS template that runs each test's own setup when WM_INITDIALOG
// arrives and records every command id that reaches its own command handling before passing it on
// to the base class.
class TestDialog : public Dialog {
public:
    TestDialog() : Dialog(IDD_TEST_CONTROLS) {}
    // Destroying the window here ties each dialog's window to its C++ scope, even when an ASSERT
    // leaves a test early; GoesWithItsOwner relies on this to see a balloon go with its owner.
    ~TestDialog() override { destroyWindow(); }

    std::function<void()> initialize;
    std::vector<UINT> commands; // the commands that reached the dialog's own handling

protected:
    // The child controls exist by now, so setup run from here can subclass them with
    // subclassDlgItem; with no setup set, nothing extra happens.
    bool onInitDialog() override
    {
        if (initialize)
            initialize();
        return true;
    }
    // The id is recorded before Dialog::onCommand runs, because with the default OK/Cancel switch
    // on, that call ends the dialog and destroys its window.
    bool onCommand(UINT id, UINT code, HWND control) override
    {
        commands.push_back(id);
        return Dialog::onCommand(id, code, control);
    }
};

// Each pass builds a fresh dialog, since ending one destroys its window: afterwards hasEnded() is
// true, result() is the command id (IDOK or IDCANCEL), and hwnd() is null again.
TEST(Dialog, ModelessDialogEndsWithTheDefaultOkAndCancel)
{
    for (UINT command : {IDOK, IDCANCEL}) {
        TestDialog dialog;
        HWND window = dialog.createModeless();
        ASSERT_TRUE(IsWindow(window));
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_FALSE(dialog.hasEnded());
        // SendMessageW returns only after the dialog has handled the command, so the checks below
        // see the ending without pumping messages.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        EXPECT_TRUE(dialog.hasEnded());
        EXPECT_EQ(dialog.result(), static_cast<INT_PTR>(command));
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(dialog.hwnd(), nullptr);
    }
}

TEST(Dialog, WithDefaultOkCancelOffOnlyLibraryButtonsAct)
{
    TestDialog dialog;
    ButtonControl ok;
    int okClicks = 0;
    // The switch is turned off before createModeless. The subclassing sits in initialize because
    // the IDOK child window exists only while the dialog is being created.
    dialog.setDefaultOkCancel(false);
    dialog.initialize = [&] {
        ASSERT_TRUE(ok.subclassDlgItem(IDOK, &dialog));
        ok.clickSignal.connect([&] { ++okClicks; });
    };
    HWND window = dialog.createModeless();

    // Commands that no library button consumed do nothing.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // The key goes to a child control, which is how a user presses Escape inside a dialog; with
    // the switch off, this must not end the dialog either.
    DialogTest::PressKey(GetDlgItem(window, IDC_TEST_CHECK), VK_ESCAPE);
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_TRUE(IsWindow(window));

    // The library button takes its click; the dialog's command handling never sees it.
    dialog.commands.clear();
    // The commands sent above already reached onCommand, so the list is emptied first; only what
    // the click below adds counts.
    SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(okClicks, 1);
    EXPECT_TRUE(dialog.commands.empty());
    // Enter presses the default button, which is the library button.
    DialogTest::PressKey(GetDlgItem(window, IDC_TEST_CHECK), VK_RETURN);
    EXPECT_EQ(okClicks, 2);
    EXPECT_FALSE(dialog.hasEnded());
}

// The handler throws inside a window procedure that the system called through SendMessageW.
TEST(Dialog, ExceptionsInHandlersGoToTheMessageLoop)
{
    TestDialog dialog;
    ButtonControl plain;
    dialog.initialize = [&] {
        plain.subclassDlgItem(IDC_TEST_PLAIN_BUTTON, &dialog);
        plain.clickSignal.connect([] { throw Tessel::Error(L"Handler failed"); });
    };
    HWND window = dialog.createModeless();
    SendMessageW(GetDlgItem(window, IDC_TEST_PLAIN_BUTTON), BM_CLICK, 0, 0);
    // The exception does not leave SendMessageW. It is kept and handed over by TakeDeferred, and
    // rethrowing it shows it is the same error with the same message.
    std::exception_ptr deferred = DialogTest::TakeDeferred();
    ASSERT_TRUE(deferred);
    // If the rethrown exception were of another type, this catch would not match and the test
    // would fail with the uncaught exception.
    try {
        std::rethrow_exception(deferred);
    } catch (const Tessel::Error& error) {
        EXPECT_EQ(error.message(), L"Handler failed");
    }
    EXPECT_TRUE(IsWindow(window)); // the dialog itself carries on
}

TEST(Dialog, ToolTipsShowAfterOneSecondWithTheirTexts)
{
    TraceCapture trace;
    TestDialog dialog;
    dialog.initialize = [&] {
        dialog.addToolTip(IDC_TEST_CHECK, L"Check this.");
        dialog.addToolTip(IDC_TEST_PLAIN_BUTTON, L"First text");
        // A second text for the same control replaces the first rather than adding a tool, so the
        // count below is 2 and the text is "Second text".
        dialog.addToolTip(IDC_TEST_PLAIN_BUTTON, L"Second text");
        // No control in the template has this id. Adding it does not throw; it traces the failed
        // check, which the last expectation finds, and adds no tool.
        dialog.addToolTip(4711, L"No such control");
    };
    HWND window = dialog.createModeless();
    HWND toolTip = dialog.toolTips().hwnd();
    ASSERT_NE(toolTip, nullptr);
    // TTDT_INITIAL is the hover delay in milliseconds, so 1000 is one second.
    EXPECT_EQ(SendMessageW(toolTip, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 1000);
    EXPECT_EQ(dialog.toolTips().toolCount(), 2);
    EXPECT_EQ(dialog.toolTips().toolText(GetDlgItem(window, IDC_TEST_CHECK)), L"Check this.");
    EXPECT_EQ(dialog.toolTips().toolText(GetDlgItem(window, IDC_TEST_PLAIN_BUTTON)), L"Second text");
    EXPECT_TRUE(trace.containsText(L"[ Expression = control != NULL ]"));
}

TEST(DialogTemplate, ReadsCaptionAndSizeOfBothTemplateForms)
{
    // IDD_TEST_PAGE_TWO is stored in the extended template form and IDD_TEST_CLASSIC in the
    // classic form; the size reads back in the template's own dialog units.
    DialogTemplate extended(IDD_TEST_PAGE_TWO);
    EXPECT_TRUE(extended.isExtended());
    EXPECT_EQ(extended.caption(), L"Second");
    EXPECT_EQ(extended.size().cx, 240);
    EXPECT_EQ(extended.size().cy, 80);
    EXPECT_EQ(extended.style() & WS_CHILD, static_cast<DWORD>(WS_CHILD));
    // setStyle replaces the whole style, so exactly WS_POPUP remains. Reading the caption again
    // shows that rewriting the style leaves the other fields of the template intact.
    extended.setStyle(WS_POPUP);
    EXPECT_EQ(extended.style(), static_cast<DWORD>(WS_POPUP));
    EXPECT_EQ(extended.caption(), L"Second");

    DialogTemplate classic(IDD_TEST_CLASSIC);
    EXPECT_FALSE(classic.isExtended());
    EXPECT_EQ(classic.caption(), L"Classic form");
    EXPECT_EQ(classic.size().cx, 120);
    EXPECT_EQ(classic.size().cy, 60);

    // A template id with no resource behind it throws instead of giving an empty template.
    EXPECT_THROW(DialogTemplate(4711), Tessel::Error);
}

// A page that logs its activations into a vector shared by every page, so the order across pages
// can be checked. The sheet calls validate before it lets the page go, and mayLeave decides the
// answer.
class TestPage : public PropertyPage {
public:
    TestPage(UINT templateId, std::vector<std::wstring>& events, const wchar_t* name)
        : PropertyPage(templateId), _events(events), _name(name)
    {
        activatedSignal.connect([this] { _events.push_back(std::wstring(L"activated ") + _name); });
        deactivatedSignal.connect([this] { _events.push_back(std::wstring(L"deactivated ") + _name); });
    }
    bool validate() override { return mayLeave; }
    // Counts WM_INITDIALOG calls, so a test can show a page window is created only once.
    int initializations = 0;
    bool mayLeave = true;

protected:
    bool onInitDialog() override
    {
        ++initializations;
        return true;
    }

private:
    std::vector<std::wstring>& _events;
    const wchar_t* _name;
};

// events is declared before the pages because each page binds a reference to it when constructed.
// The destructor destroys the dialog window, and with it the child sheet and pages, before any
// member's destructor runs.
struct SheetFixture {
    std::vector<std::wstring> events;
    TestPage first{IDD_TEST_PAGE_ONE, events, L"first"};
    TestPage second{IDD_TEST_PAGE_TWO, events, L"second"};
    PropertySheetHost sheet;
    TestDialog dialog;

    SheetFixture()
    {
        dialog.initialize = [this] {
            sheet.addPage(&first);
            sheet.addPage(&second);
            // The sheet is created inside initialize so that its parent is the dialog's live
            // window. Pages are added before create so the sheet can size itself to them.
            sheet.create(dialog.hwnd(), WS_CHILD | WS_VISIBLE, 0);
        };
        dialog.createModeless();
    }
    ~SheetFixture() { dialog.destroyWindow(); }
};

TEST(PropertySheetHost, CreatesAPageWhenItFirstBecomesCurrent)
{
    SheetFixture fixture;
    PropertySheetHost& sheet = fixture.sheet;
    ASSERT_NE(sheet.hwnd(), nullptr);
    EXPECT_EQ(GetParent(sheet.hwnd()), fixture.dialog.hwnd());
    // WS_EX_CONTROLPARENT lets the dialog's keyboard navigation move into the controls of the
    // sheet's pages.
    EXPECT_TRUE(GetWindowLongPtrW(sheet.hwnd(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

    // Tabs titled by the templates' captions.
    ASSERT_EQ(SendMessageW(sheet.tabControl(), TCM_GETITEMCOUNT, 0, 0), 2);
    wchar_t title[32] = L"";
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = title;
    tab.cchTextMax = 32;
    // Index 1 is the second page added, so its tab shows the caption of the IDD_TEST_PAGE_TWO
    // template, "Second".
    SendMessageW(sheet.tabControl(), TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&tab));
    EXPECT_STREQ(title, L"Second");

    // The sheet holds the widest and the tallest page.
    RECT largest{0, 0, 240, 100};
    // 240 by 100 dialog units are converted to this dialog's pixels. The comparisons below are
    // strict: the sheet's client area is larger than the page area it has to hold.
    MapDialogRect(fixture.dialog.hwnd(), &largest);
    RECT sheetBounds{};
    GetClientRect(sheet.hwnd(), &sheetBounds);
    EXPECT_GT(sheetBounds.right, largest.right);
    EXPECT_GT(sheetBounds.bottom, largest.bottom);

    EXPECT_EQ(sheet.activeIndex(), 0);
    EXPECT_TRUE(fixture.first.isCreated());
    // Only the current page exists; the second stays uncreated until it first becomes current.
    EXPECT_FALSE(fixture.second.isCreated());
    EXPECT_EQ(GetParent(fixture.first.hwnd()), sheet.hwnd());
    EXPECT_TRUE(GetWindowLongPtrW(fixture.first.hwnd(), GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongPtrW(fixture.first.hwnd(), GWL_STYLE) & WS_CAPTION);

    // The first page's activation when the sheet was created is already logged, so the list is
    // cleared. A switch logs the old page's deactivation before the new page's activation.
    fixture.events.clear();
    ASSERT_TRUE(sheet.setActivePage(1));
    EXPECT_TRUE(fixture.second.isCreated());
    EXPECT_TRUE(IsWindowVisible(fixture.second.hwnd()));
    EXPECT_FALSE(IsWindowVisible(fixture.first.hwnd()));
    EXPECT_EQ(SendMessageW(sheet.tabControl(), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(fixture.events, (std::vector<std::wstring>{L"deactivated first", L"activated second"}));

    // Coming back does not create the page again.
    ASSERT_TRUE(sheet.setActivePage(&fixture.first));
    // Switching back by page pointer reuses the existing window, so onInitDialog still ran only
    // once.
    EXPECT_EQ(fixture.first.initializations, 1);
    // Index 2 is past the two pages, so the call fails and the active index stays 0.
    EXPECT_FALSE(sheet.setActivePage(2));
    EXPECT_EQ(sheet.activeIndex(), 0);
}

// Clicks on a tab as the mouse would.
void ClickTab(HWND tab, int index)
{
    // Aims at the centre of the tab's rectangle, which TCM_GETITEMRECT gives in the tab control's
    // client coordinates, as mouse messages expect. For example, a tab spanning x 60 to 120 is
    // clicked at x 90.
    RECT bounds{};
    SendMessageW(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&bounds));
    LPARAM point = MAKELPARAM((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    SendMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageW(tab, WM_LBUTTONUP, 0, point);
}

TEST(PropertySheetHost, APageThatRefusesToGoStaysCurrent)
{
    SheetFixture fixture;
    fixture.first.mayLeave = false;
    // The first page's validate returns false, so the switch fails and the second page is never
    // created.
    EXPECT_FALSE(fixture.sheet.setActivePage(1));
    EXPECT_FALSE(fixture.second.isCreated());

    // A click on the tab asks the page too.
    ClickTab(fixture.sheet.tabControl(), 1);
    EXPECT_EQ(fixture.sheet.activeIndex(), 0);
    // The tab strip's selection goes back to 0 as well, so it never shows a tab whose page is not
    // current.
    EXPECT_EQ(SendMessageW(fixture.sheet.tabControl(), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(fixture.second.isCreated());

    fixture.first.mayLeave = true;
    ClickTab(fixture.sheet.tabControl(), 1);
    EXPECT_EQ(fixture.sheet.activeIndex(), 1);
    EXPECT_TRUE(IsWindowVisible(fixture.second.hwnd()));
}

TEST(DialogHeader, MovesTheControlsDownAndGrowsTheDialog)
{
    TestDialog dialog;
    HWND window = dialog.createModeless();
    const RECT okBefore = ChildBounds(GetDlgItem(window, IDOK));
    RECT before{};
    GetWindowRect(window, &before);

    DialogHeader header;
    // The banner's height() may grow past the last argument, 108, when the long text needs more
    // lines, but the EXPECT_GE below holds it to at least that value.
    header.create(window, 4711, 32, L"Title",
                  L"A text that is long enough to need more than one line in the banner.", 108);
    ASSERT_NE(header.hwnd(), nullptr);
    EXPECT_GE(header.height(), 108);
    const RECT bannerBounds = ChildBounds(header.hwnd());
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(bannerBounds.top, 0);
    EXPECT_EQ(bannerBounds.right - bannerBounds.left, client.right);
    EXPECT_EQ(bannerBounds.bottom, header.height());

    const RECT okAfter = ChildBounds(GetDlgItem(window, IDOK));
    // Each control moves down by exactly the banner's height, and the window grows by the same
    // amount, so the layout below the banner keeps its spacing; the width stays the same.
    EXPECT_EQ(okAfter.top - okBefore.top, header.height());
    EXPECT_EQ(okAfter.left, okBefore.left);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ((after.bottom - after.top) - (before.bottom - before.top), header.height());
    EXPECT_EQ(after.right - after.left, before.right - before.left);

    // White where nothing is drawn.
    UpdateWindow(header.hwnd());
    // UpdateWindow paints the banner synchronously, so the pixel read below shows the finished
    // drawing.
    HDC dc = GetDC(header.hwnd());
    EXPECT_EQ(GetPixel(dc, client.right - 3, 3), RGB(255, 255, 255));
    ReleaseDC(header.hwnd(), dc);
}

TEST(BalloonHelp, AnchorsAtAQuarterOfTheWidthAndHalfTheHeight)
{
    TestDialog dialog;
    HWND window = dialog.createModeless();
    HWND button = GetDlgItem(window, IDC_TEST_PLAIN_BUTTON);
    RECT bounds{};
    GetWindowRect(button, &bounds);
    POINT anchor = BalloonHelp::AnchorOf(button);
    // Screen coordinates from GetWindowRect. For example, a button from x 100 to 180 and y 10 to
    // 34 anchors at (120, 22). A null window gives (0, 0).
    EXPECT_EQ(anchor.x, bounds.left + (bounds.right - bounds.left) / 4);
    EXPECT_EQ(anchor.y, bounds.top + (bounds.bottom - bounds.top) / 2);
    POINT none = BalloonHelp::AnchorOf(nullptr);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
}

TEST(BalloonHelp, ShowsTitleTextAndIconAndClosesAfterItsTimeout)
{
    TestDialog dialog;
    HWND window = dialog.createModeless();
    // This first balloon has a 10-second time-out and is replaced before that time-out can end it.
    dialog.showBalloon(IDC_TEST_PLAIN_BUTTON, L"First", L"Will be replaced", IDI_INFORMATION, 10000);
    const BalloonHelp::Shown* first = BalloonHelp::Current();
    ASSERT_NE(first, nullptr);
    HWND firstWindow = first->window;

    dialog.showBalloon(IDC_TEST_PLAIN_BUTTON, L"Title", L"Line one\nLine two", IDI_WARNING, 300);
    EXPECT_FALSE(IsWindow(firstWindow)); // one balloon at a time
    const BalloonHelp::Shown* shown = BalloonHelp::Current();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title, L"Title");
    EXPECT_EQ(shown->text, L"Line one\nLine two");
    EXPECT_EQ(shown->icon, IDI_WARNING);
    EXPECT_EQ(shown->options, BalloonHelp::DialogOptions);
    POINT anchor = BalloonHelp::AnchorOf(GetDlgItem(window, IDC_TEST_PLAIN_BUTTON));
    EXPECT_EQ(shown->anchor.x, anchor.x);
    EXPECT_EQ(shown->anchor.y, anchor.y);
    HWND balloon = shown->window;
    EXPECT_TRUE(IsWindowVisible(balloon));
    // The dialog owns the balloon window; GoesWithItsOwner relies on this.
    EXPECT_EQ(GetWindow(balloon, GW_OWNER), window);

    wchar_t text[64] = L"";
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window;
    // The tool is looked up by the dialog's window and id 1; TTM_GETTEXTW copies at most 64
    // characters into text.
    tool.uId = 1;
    tool.lpszText = text;
    SendMessageW(balloon, TTM_GETTEXTW, 64, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(text, L"Line one\nLine two");

    // Its 300 ms time-out closes it while messages are dispatched; the limit only ends a broken run.
    const ULONGLONG limit = GetTickCount64() + 30000;
    // PumpingSleep dispatches messages while it waits, so the balloon's timer can fire. The loop
    // ends as soon as Current() turns null.
    while (BalloonHelp::Current() != nullptr && GetTickCount64() < limit)
        PumpingSleep(20, 20);
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
    EXPECT_FALSE(IsWindow(balloon));
}

TEST(BalloonHelp, GoesWithItsOwner)
{
    HWND balloon = nullptr;
    {
        TestDialog dialog;
        dialog.createModeless();
        dialog.showBalloon(IDOK, L"Title", L"Text", IDI_INFORMATION, 10000);
        ASSERT_NE(BalloonHelp::Current(), nullptr);
        // The handle is saved inside the scope, because the dialog's destructor destroys the owner
        // window and, with it, the balloon.
        balloon = BalloonHelp::Current()->window;
    }
    EXPECT_FALSE(IsWindow(balloon));
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
}

} // namespace
