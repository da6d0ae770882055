// "-stop" facing a copy of the program that is hung: its window's thread stopped looking at its messages.
#include "windows/system/Processes.h"
#include "foundation/Sentries.h"
#include "tests/support/TestWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const wchar_t HungTitle[] = L"Vantrel Processes Test Hung Window";
std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_stopReturned{false};
std::atomic<bool> g_requestWaitedForTheCopy{false};

LRESULT CALLBACK HungCopyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == 1093 && wParam == 1093 && lParam == 1093) {
        g_stopRequested = true;
        g_requestWaitedForTheCopy = !g_stopReturned;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// The stop request is sent so that a hung copy is recognised at once instead of after the send's time-out:
// the request returns while the copy is still hung, and the copy never sees it. The copy here stays hung
// until the test lets it go, or for 20 s, less than the 30 s the send would otherwise wait.
TEST(StopRunningInstances, AHungCopyIsRecognisedAtOnce)
{
    Windows::HandleSentry release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<HWND> window{nullptr};
    std::thread copy([&] {
        HWND created =
            CreateTestWindow(L"VantrelProcessesTestHung", HungCopyProc, WS_OVERLAPPED, nullptr, HungTitle);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        window = created;
        WaitForSingleObject(release.get(), 20000); // hung: no message is looked at meanwhile
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        DestroyWindow(created);
    });
    while (!window)
        std::this_thread::yield();
    // The system counts a window as hung once its thread has not looked at its messages for a while.
    bool hung = false;
    for (int poll = 0; poll < 300 && !hung; ++poll) {
        hung = IsHungAppWindow(window) != FALSE;
        if (!hung)
            Sleep(50);
    }
    if (!hung) {
        SetEvent(release.get());
        copy.join();
        FAIL() << "the window never counted as hung";
    }

    Windows::StopRunningInstances(HungTitle, L"NoSuchProgram.exe");
    g_stopReturned = true;
    SetEvent(release.get());
    copy.join();
    EXPECT_FALSE(g_requestWaitedForTheCopy) << "the request waited for the hung copy";
    EXPECT_FALSE(g_stopRequested) << "a hung copy was sent the request";
}
