/*
 * Tests waits that keep dispatching the thread's messages, the queue drain, the pumping sleep and
 * SingleLock. Timing checks use wide upper bounds to allow for coarse system timers. Tests that
 * post messages empty the thread's queue first so nothing left over from another test is counted.
 * TraceCapture checks the reports written for null, closed or bad handles.
 */
#include "windows/MessagePump.h"
#include "windows/Sentries.h"
#include "windows/SingleLock.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>
#include <thread>

using namespace Windows;

namespace {

// Reset by the test that uses it. CountTick runs only when this thread dispatches WM_TIMER, so a
// nonzero count shows the wait pumped messages.
int g_timerTicks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_timerTicks;
}

// Removes messages without dispatching them, so leftover posts from earlier tests neither run nor
// get counted.
void DiscardQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

} // namespace

TEST(WaitForObject, TimesOutAfterItsLimitWhileDispatchingTimers)
{
    HandleSentry never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_timerTicks = 0;
    // A 50 ms timer over a 500 ms wait could fire about ten times; asking for only 3 leaves room
    // for slow dispatch.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, CountTick);
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitForObject(never.get(), 500));
    ULONGLONG elapsed = GetTickCount64() - start;
    KillTimer(nullptr, timer);
    // The lower bound is 480 rather than 500 to allow for the tick counter's resolution.
    EXPECT_GE(elapsed, 480u);
    EXPECT_LT(elapsed, 1500u);
    EXPECT_GE(g_timerTicks, 3); // the thread's timer kept running during the wait
}

TEST(WaitForObject, ReturnsWhenSignalledFromAnotherThread)
{
    HandleSentry event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread setter([&] {
        Sleep(100);
        SetEvent(event.get());
    });
    EXPECT_TRUE(WaitForObject(event.get(), INFINITE));
    setter.join();
    // The event is manual-reset, so it is still signalled and a zero timeout succeeds.
    EXPECT_TRUE(WaitForObject(event.get(), 0)); // already signalled: no wait at all
}

TEST(WaitForObject, NullAndClosedHandlesAreRefusedWithAReport)
{
    TraceCapture trace;
    EXPECT_FALSE(WaitForObject(nullptr, 100));
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    EXPECT_FALSE(WaitForObject(closed, 100));
    EXPECT_TRUE(trace.containsText(L"\"NULL handle passed to WaitForObject!\""));
    EXPECT_TRUE(trace.containsText(L"\"Invalid handle passed to WaitForObject!\""));
}

TEST(WaitForObjects, EmptyListAndClosedHandle)
{
    TraceCapture trace;
    // -1 stands for both an empty list and an invalid handle, while a timeout returns
    // WAIT_TIMEOUT.
    EXPECT_EQ(-1, WaitForObjects(nullptr, 0, false, 100));
    HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CloseHandle(closed);
    EXPECT_EQ(-1, WaitForObjects(&closed, 1, false, 100));
    EXPECT_TRUE(trace.containsText(L"\"WaitForObjects - Invalid handle!\""));
}

TEST(WaitForObjects, AnyAllAndTimeout)
{
    HandleSentry a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HandleSentry b(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HANDLE both[] = {a.get(), b.get()};
    EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(both, 2, false, 200));
    SetEvent(b.get());
    // In any-mode the result is the index of the signalled handle: b is index 1.
    EXPECT_EQ(1, WaitForObjects(both, 2, false, 200));
    // In all-mode, b alone is not enough, so the wait runs out after 300 ms.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(both, 2, true, 300, 50));
    std::thread setter([&] {
        Sleep(100);
        SetEvent(a.get());
    });
    // Once `a` is set as well, the all-mode wait returns index 0.
    EXPECT_EQ(0, WaitForObjects(both, 2, true, 5000, 50));
    setter.join();
}

TEST(DrainMessageQueue, QuitIsRepostedForTheMainLoop)
{
    DiscardQueue();
    PostQuitMessage(3);
    // PostQuitMessage only sets a flag. The drain returns -1 on WM_QUIT and reposts it, which is
    // why the following peek finds WM_QUIT.
    EXPECT_EQ(-1, DrainMessageQueue(0, true, false));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_QUIT), message.message);
    DiscardQueue();
}

TEST(DrainMessageQueue, CountsAndLimit)
{
    DiscardQueue();
    DWORD thread = GetCurrentThreadId();
    for (int i = 0; i < 5; ++i)
        PostThreadMessageW(thread, WM_APP + 1, 0, 0);
    // A limit of 3 leaves two of the five posted messages. A limit of 0 takes the rest, and a
    // further drain finds nothing.
    EXPECT_EQ(3, DrainMessageQueue(3, true, false));
    EXPECT_EQ(2, DrainMessageQueue(0, true, false));
    EXPECT_EQ(0, DrainMessageQueue(0, true, false));
}

TEST(PumpingSleep, SleepsAboutTheTotal)
{
    ULONGLONG start = GetTickCount64();
    PumpingSleep(300, 50);
    ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 250u); // six sleeps of 50 ms, each as coarse as the system timer
    EXPECT_LT(elapsed, 1500u);
}

TEST(SingleLock, LocksReleasesAndReportsABadObject)
{
    HandleSentry mutex(CreateMutexW(nullptr, FALSE, nullptr));
    {
        SingleLock lock(mutex.get(), true, true);
        EXPECT_TRUE(lock.isLocked());
        // The wait is tried from another thread because a mutex is owned per thread, and this
        // thread would simply acquire it again.
        std::thread other([&] { EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(mutex.get(), 50)); });
        other.join();
    }
    // Leaving the scope has released the mutex, so another thread gets it at once.
    std::thread after([&] {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex.get(), 1000));
        ReleaseMutex(mutex.get());
    });
    after.join();

    TraceCapture trace;
    // A null object makes lock fail, and the verification text of that check appears in the trace.
    SingleLock bad(nullptr, false, true);
    EXPECT_FALSE(bad.lock(10));
    EXPECT_TRUE(trace.containsText(L"pObject != NULL && IsValidHandle(pObject->m_hObject)"));
}
