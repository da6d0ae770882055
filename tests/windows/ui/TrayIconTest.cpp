// The tray icon against Wine's real notification area, in a virtual desktop of the test's own.
#include "tests/support/TrayIconTestSupport.h"

#include "foundation/Sentries.h"
#include "tests/support/TraceCapture.h"
#include "windows/ui/TrayIcon.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace TrayIconTest;
using Windows::TrayIcon;

namespace {

const wchar_t IgnoringTimerLine[] = L"AnimateTrayIconTimerProc: Ignoring timer - tray icon object not found.";

class TrayIconTest : public ::testing::Test {
protected:
    // Before the fixture's owner window: a thread with a window cannot move to another desktop.
    static void SetUpTestSuite() { UseOwnVirtualDesktop(); }

    void SetUp() override
    {
        ASSERT_NE(owner.get(), nullptr);
        frames[0] = LoadIconW(nullptr, IDI_APPLICATION);
        frames[1] = LoadIconW(nullptr, IDI_INFORMATION);
    }

    bool hasTip(const std::wstring& tip) const
    {
        std::vector<std::wstring> tips = ShellTipTexts();
        return std::find(tips.begin(), tips.end(), tip) != tips.end();
    }

    OwnerWindow owner;
    HICON frames[2] = {nullptr, nullptr};
    ShellNotifySpy spy;
};

TEST_F(TrayIconTest, AddsModifiesAndDeletesTheShellsIcon)
{
    TraceCapture trace;
    {
        TrayIcon icon;
        EXPECT_FALSE(ShellKnowsIcon(owner.get())); // construction shows nothing
        ASSERT_TRUE(icon.create(owner.get(), frames[0], L"Vantrel tip"));
        EXPECT_TRUE(ShellKnowsIcon(owner.get()));
        EXPECT_TRUE(hasTip(L"Vantrel tip"));

        // The add, then the request for the protocol that reports keyboard selection, which Wine grants.
        ASSERT_EQ(spy.calls().size(), 2u);
        EXPECT_EQ(spy.calls()[1].message, static_cast<DWORD>(NIM_SETVERSION));
        EXPECT_EQ(spy.calls()[1].data.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
        EXPECT_EQ(spy.calls()[1].data.hWnd, owner.get());
        EXPECT_TRUE(icon.usesVersion4());
        const NOTIFYICONDATAW& added = spy.calls()[0].data;
        EXPECT_EQ(spy.calls()[0].message, static_cast<DWORD>(NIM_ADD));
        EXPECT_EQ(added.cbSize, sizeof(NOTIFYICONDATAW));
        EXPECT_EQ(added.uID, 0u);
        EXPECT_EQ(added.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP));
        EXPECT_EQ(added.uCallbackMessage, 0x484u);
        EXPECT_EQ(added.hIcon, frames[0]);

        EXPECT_TRUE(icon.setIcon(frames[1]));
        EXPECT_EQ(spy.calls().back().data.hIcon, frames[1]);
        EXPECT_EQ(spy.calls().back().data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_SHOWTIP));

        // An empty tip leaves the shell's tip as it was.
        EXPECT_TRUE(icon.setTip(L""));
        EXPECT_EQ(spy.calls().back().data.uFlags & NIF_TIP, 0u);
        EXPECT_TRUE(hasTip(L"Vantrel tip"));
        EXPECT_TRUE(icon.setTip(L"Another tip"));
        EXPECT_TRUE(hasTip(L"Another tip"));
    }
    EXPECT_FALSE(ShellKnowsIcon(owner.get())); // the destructor removed it
    EXPECT_EQ(spy.calls().back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_TRUE(trace.textLines().empty());
}

// A copy that hands over to a running one, and "-stop", never add an icon: ending them must not ask the
// shell to delete one, which fails and wrote a false "Shell_NotifyIcon failed!".
TEST_F(TrayIconTest, AnIconNeverAddedIsNotDeleted)
{
    TraceCapture trace;
    {
        TrayIcon never;
    }
    {
        TrayIcon deleted;
        ASSERT_TRUE(deleted.create(owner.get(), frames[0], L"tip"));
        EXPECT_TRUE(deleted.controlTrayIcon(NIM_DELETE, nullptr));
    }
    EXPECT_EQ(1u, spy.callsWith(NIM_DELETE, 0).size()); // the explicit one only
    EXPECT_TRUE(trace.textLines().empty());
}

TEST_F(TrayIconTest, FailedRequestsReportAllButAModify)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"first"));
    {
        TraceCapture trace;
        // A second add of the same icon is refused by the shell.
        EXPECT_FALSE(icon.controlTrayIcon(NIM_ADD, L"second"));
        EXPECT_TRUE(trace.containsText(L"\"Shell_NotifyIcon failed!\""));
        EXPECT_TRUE(trace.containsLine(L"TrayIcon::controlTrayIcon: Failed to show tip [second]."));
    }
    ASSERT_TRUE(ShellForgetsIcon(owner.get()));
    {
        TraceCapture trace;
        EXPECT_FALSE(icon.setTip(L"lost"));
        EXPECT_FALSE(icon.setIcon(frames[1]));
        EXPECT_TRUE(trace.textLines().empty()); // a failed modify is silent
        EXPECT_FALSE(icon.showBalloonTip(L"message", L"title", 1000, NIIF_INFO));
        EXPECT_TRUE(
            trace.containsLine(L"TrayIcon::showBalloonTip: Failed to show balloon tip [title]/[message]."));
    }
    // A failed create may be repeated.
    EXPECT_TRUE(icon.create(owner.get(), frames[0], nullptr));
    EXPECT_TRUE(ShellKnowsIcon(owner.get()));
}

TEST_F(TrayIconTest, LongTipShowsItsFirst127Characters)
{
    TraceCapture trace;
    TrayIcon icon;
    std::wstring tip = Repeat(L"0123456789abcdefghij", 200);
    ASSERT_TRUE(icon.create(owner.get(), frames[0], nullptr));
    ASSERT_TRUE(icon.setTip(tip));
    EXPECT_TRUE(hasTip(tip.substr(0, 127)));
    EXPECT_TRUE(trace.textLines().empty()); // cut silently
}

TEST_F(TrayIconTest, LongBalloonIsShownCutAfterCheckReports)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    std::wstring message = Repeat(L"The quick brown fox. ", 300);
    std::wstring title = Repeat(L"Title-", 70);
    TraceCapture trace;
    spy.clear();
    ASSERT_TRUE(icon.showBalloonTip(message.c_str(), title.c_str(), 3000, NIIF_WARNING));

    EXPECT_TRUE(trace.containsText(
        L"[ Expression = szMsg == NULL || _tcslen(szMsg) < NUMCHARS_T(notifyIconData.szInfo) ]"));
    EXPECT_TRUE(trace.containsText(
        L"[ Expression = szTitle == NULL || _tcslen(szTitle) < NUMCHARS_T(notifyIconData.szInfoTitle) ]"));
    ASSERT_EQ(spy.calls().size(), 1u);
    const NOTIFYICONDATAW& sent = spy.calls()[0].data;
    EXPECT_EQ(spy.calls()[0].message, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(sent.uFlags, static_cast<UINT>(NIF_INFO)); // icon and tip untouched
    EXPECT_EQ(sent.uTimeout, 3000u);
    EXPECT_EQ(sent.dwInfoFlags, static_cast<DWORD>(NIIF_WARNING));
    EXPECT_EQ(std::wstring(sent.szInfoTitle), title.substr(0, 63));
    EXPECT_EQ(WaitForShellBalloon(10000), message.substr(0, 255));
}

TEST_F(TrayIconTest, BalloonLimitsAreTheStructuresLastCharacters)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    struct Case {
        size_t messageLength, titleLength;
        bool messageReported, titleReported;
    } cases[] = {
        {255, 63, false, false}, {256, 63, true, false}, {255, 64, false, true}, {1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.messageLength << "/" << c.titleLength);
        TraceCapture trace;
        spy.clear();
        std::wstring message = Repeat(L"m", c.messageLength), title = Repeat(L"t", c.titleLength);
        EXPECT_TRUE(icon.showBalloonTip(message.c_str(), title.c_str(), 1000, NIIF_INFO));
        EXPECT_EQ(trace.containsText(L"_tcslen(szMsg)"), c.messageReported);
        EXPECT_EQ(trace.containsText(L"_tcslen(szTitle)"), c.titleReported);
        ASSERT_EQ(spy.calls().size(), 1u);
        EXPECT_EQ(wcslen(spy.calls()[0].data.szInfo), std::min<size_t>(c.messageLength, 255));
        EXPECT_EQ(wcslen(spy.calls()[0].data.szInfoTitle), std::min<size_t>(c.titleLength, 63));
    }
    // A null title is an empty one.
    spy.clear();
    EXPECT_TRUE(icon.showBalloonTip(L"message", nullptr, 1000, NIIF_ERROR));
    ASSERT_EQ(spy.calls().size(), 1u);
    EXPECT_EQ(std::wstring(spy.calls()[0].data.szInfoTitle), L"");
}

TEST_F(TrayIconTest, EmptyBalloonIsRefusedWithItsTitleInTheTrace)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    struct Case {
        const wchar_t* message;
        const wchar_t* title;
        const wchar_t* line;
    } cases[] = {
        {L"", L"Service status",
         L"TrayIcon::showBalloonTip: Empty message for balloon tip titled [Service status]. "
         L"Ignoring it."},
        {nullptr, nullptr,
         L"TrayIcon::showBalloonTip: Empty message for balloon tip titled [(null)]. Ignoring it."},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        spy.clear();
        EXPECT_FALSE(icon.showBalloonTip(c.message, c.title, 1000, NIIF_INFO));
        EXPECT_TRUE(trace.containsText(L"\"Empty balloon tip message!\""));
        EXPECT_TRUE(trace.containsLine(c.line));
        EXPECT_TRUE(spy.calls().empty()); // nothing reaches the shell
    }
}

TEST_F(TrayIconTest, AnimationShowsTheFramesInTurnEvery500Ms)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    spy.clear();
    ULONGLONG started = GetTickCount64();
    ASSERT_TRUE(icon.startAnimation(frames, 2));
    EXPECT_TRUE(spy.calls().empty()); // the shell keeps the current icon until the first tick
    ASSERT_TRUE(PumpUntil([this] { return spy.calls().size() >= 3; }, 5000));

    const HICON expected[] = {frames[1], frames[0], frames[1]};
    ULONGLONG previous = started;
    for (size_t i = 0; i < 3; ++i) {
        const ShellNotifySpy::Call& tick = spy.calls()[i];
        EXPECT_EQ(tick.message, static_cast<DWORD>(NIM_MODIFY));
        EXPECT_EQ(tick.data.uFlags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_SHOWTIP));
        EXPECT_EQ(tick.data.hIcon, expected[i]) << "tick " << i;
        EXPECT_TRUE(tick.result);
        // A timer never fires early: a shorter period would show here.
        EXPECT_GE(tick.tick - previous, 450u) << "tick " << i;
        previous = tick.tick;
    }

    // While animating, a tip change sends the current frame, not the static icon.
    ASSERT_TRUE(icon.setTip(L"busy tip"));
    EXPECT_EQ(spy.calls().back().data.hIcon, frames[icon.frameIndex()]);

    UINT_PTR timer = icon.animationTimerID();
    icon.stopAnimation();
    EXPECT_FALSE(icon.isAnimating());
    EXPECT_EQ(icon.animationTimerID(), 0u);
    EXPECT_FALSE(KillTimer(nullptr, timer)); // already gone

    // The last frame stays until the owner sets the icon.
    spy.clear();
    PumpFor(700);
    EXPECT_TRUE(spy.calls().empty());
    ASSERT_TRUE(icon.setIcon(frames[0]));
    EXPECT_EQ(spy.calls().back().data.hIcon, frames[0]);

    // A tick of the stopped timer finds a null entry and is only traced.
    TraceCapture trace;
    spy.clear();
    Windows::AnimateTrayIconTimerProc(nullptr, WM_TIMER, timer, 0);
    EXPECT_EQ(trace.textLines(), std::vector<std::wstring>{IgnoringTimerLine});
    EXPECT_TRUE(spy.calls().empty());
}

TEST_F(TrayIconTest, InvalidAnimationDataLeavesARunningAnimationRunning)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    ASSERT_TRUE(icon.startAnimation(frames, 2));
    UINT_PTR timer = icon.animationTimerID();
    for (auto [pointer, count] : {std::pair<HICON*, int>{nullptr, 2}, {frames, 0}}) {
        TraceCapture trace;
        EXPECT_FALSE(icon.startAnimation(pointer, count));
        EXPECT_TRUE(trace.containsText(L"\"Invalid anomation data!\""));
        EXPECT_TRUE(icon.isAnimating());
        EXPECT_EQ(icon.animationTimerID(), timer);
    }
    spy.clear();
    ASSERT_TRUE(PumpUntil([this] { return !spy.calls().empty(); }, 3000)); // and it still ticks
    EXPECT_EQ(spy.calls()[0].data.hIcon, frames[1]);
    icon.stopAnimation();
}

TEST_F(TrayIconTest, RestartingAnimationStartsANewTimerAtFrameZero)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    ASSERT_TRUE(icon.startAnimation(frames, 2));
    ASSERT_TRUE(PumpUntil([&icon] { return icon.frameIndex() == 1; }, 3000));
    UINT_PTR first = icon.animationTimerID();

    ASSERT_TRUE(icon.startAnimation(frames, 2));
    EXPECT_EQ(icon.frameIndex(), 0);
    UINT_PTR second = icon.animationTimerID();
    EXPECT_NE(second, 0u);
    if (second != first) { // the system may hand out the same identifier again
        EXPECT_FALSE(KillTimer(nullptr, first));
        TraceCapture trace;
        Windows::AnimateTrayIconTimerProc(nullptr, WM_TIMER, first, 0);
        EXPECT_TRUE(trace.containsLine(IgnoringTimerLine));
    }
    icon.stopAnimation();
}

TEST_F(TrayIconTest, NoTickReachesADestroyedIcon)
{
    UINT_PTR timer = 0;
    {
        TrayIcon icon;
        ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
        ASSERT_TRUE(icon.startAnimation(frames, 2));
        timer = icon.animationTimerID();
    }
    EXPECT_FALSE(KillTimer(nullptr, timer)); // the destructor stopped it
    TraceCapture trace;
    Windows::AnimateTrayIconTimerProc(nullptr, WM_TIMER, timer, 0);
    EXPECT_TRUE(trace.containsLine(IgnoringTimerLine));
}

TEST_F(TrayIconTest, StoppedAnimationsLeaveNoTimerEntryBehind)
{
    // Each busy period animates the icon with a new timer: over a long run the process-wide timer table
    // must not keep one entry per period.
    const size_t before = TrayIcon::AnimationTimerCount();
    {
        TrayIcon icon;
        ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(icon.startAnimation(frames, 2));
            EXPECT_EQ(before + 1, TrayIcon::AnimationTimerCount());
            if (i % 2)
                icon.stopAnimation(); // a start while animating stops the running animation itself
        }
        icon.stopAnimation();
        EXPECT_EQ(before, TrayIcon::AnimationTimerCount());
        ASSERT_TRUE(icon.startAnimation(frames, 2));
    }
    EXPECT_EQ(before, TrayIcon::AnimationTimerCount()) << "the destructor's stop";
}

TEST_F(TrayIconTest, NextFrameWithoutAnimationOnlyReports)
{
    TrayIcon icon;
    ASSERT_TRUE(icon.create(owner.get(), frames[0], L"tip"));
    TraceCapture trace;
    spy.clear();
    icon.nextFrame();
    EXPECT_TRUE(trace.containsText(L"\"Not animating!\""));
    EXPECT_TRUE(spy.calls().empty());
}

} // namespace
