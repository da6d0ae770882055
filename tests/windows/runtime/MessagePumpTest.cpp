#include "windows/runtime/MessagePump.h"
#include "foundation/GetErrorMessage.h"
#include "foundation/Sentries.h"
#include "tests/support/TestWindows.h"
#include "tests/support/TraceCapture.h"
#include "windows/runtime/SingleLock.h"

#include "windows/runtime/ThreadLaunch.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Windows;

namespace {

int g_timerTicks = 0;
HANDLE g_thirdTick = nullptr;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (++g_timerTicks == 3 && g_thirdTick)
        SetEvent(g_thirdTick);
}

void DiscardQueue()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
}

std::atomic<int> g_idleCalls{0};

// What a worker does with the pump's per-thread state: pump, use an idle handler, a dialog entry and a
// deferred exception, clear them all, pump again, and end.
unsigned PumpingWorker(void*)
{
    DrainMessageQueue(0, true, true);
    SetIdleHandler([](long) { ++g_idleCalls; });
    RegisterModelessDialog(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)));
    DrainMessageQueue(0, true, true);
    UnregisterModelessDialog(reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234)));
    SetIdleHandler(nullptr);
    DeferException(std::make_exception_ptr(std::runtime_error("worker")));
    TakeDeferredException();
    DiscardQueue(); // the quit message DeferException posted
    PumpingSleep(2, 1);
    return 0;
}

bool AllHeapsValid()
{
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    for (HANDLE heap : heaps) {
        if (!HeapValidate(heap, 0, nullptr))
            return false;
    }
    return true;
}

} // namespace

TEST(WaitForObject, TimesOutNoSoonerThanItsLimit)
{
    HandleSentry never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(WaitForObject(never.get(), 500));
    // Only the lower bound: how much later a loaded machine lets it return says nothing about the code.
    // The margin is the tick count's granularity.
    EXPECT_GE(GetTickCount64() - start, 480u);
}

TEST(WaitForObject, DispatchesTheThreadsTimersWhileItWaits)
{
    // The event is set by the thread's own timer, on its third tick: a wait that does not dispatch the
    // timer's messages never sees it and fails at its limit.
    HandleSentry thirdTick(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_thirdTick = thirdTick.get();
    g_timerTicks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, CountTick);
    EXPECT_TRUE(WaitForObject(thirdTick.get(), 30000));
    KillTimer(nullptr, timer);
    g_thirdTick = nullptr;
    EXPECT_GE(g_timerTicks, 3);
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

TEST(PumpingWaits, AHandleNoWaitAcceptsIsReportedWithTheWaitsName)
{
    // A file mapping is a valid handle that no wait accepts: the system wait itself fails.
    HandleSentry mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
    ASSERT_TRUE(mapping);
    HANDLE handle = mapping.get();
    ASSERT_EQ(WAIT_FAILED, WaitForSingleObject(handle, 0));
    const std::wstring reason = GetErrorMessage(GetLastError());
    struct Case {
        const char* name;
        std::function<bool()> waitFails;
        const wchar_t* waitName;
    };
    const Case cases[] = {
        {"one object", [handle] { return !WaitForObject(handle, 100); }, L"WaitForSingleObject"},
        {"any of several", [handle] { return WaitForObjects(&handle, 1, false, 100) == -1; },
         L"WaitForSingleObjects"},
        {"all of several", [handle] { return WaitForObjects(&handle, 1, true, 100) == -1; },
         L"WaitForSingleObjects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceCapture trace;
        EXPECT_TRUE(c.waitFails());
        EXPECT_TRUE(trace.containsText(L"\"MsgWaitForMultipleObjects() failed!\""));
        EXPECT_TRUE(trace.containsLine(std::wstring(c.waitName) + L": MsgWaitForMultipleObjects failed: [" +
                                       reason + L"]"));
    }
}

TEST(WaitForObjects, EmptyListAndClosedHandle)
{
    TraceCapture trace;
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
    EXPECT_EQ(1, WaitForObjects(both, 2, false, 200));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(both, 2, true, 300, 50));
    std::thread setter([&] {
        Sleep(100);
        SetEvent(a.get());
    });
    EXPECT_EQ(0, WaitForObjects(both, 2, true, 5000, 50));
    setter.join();
}

namespace {
HANDLE g_setOnMessage = nullptr;
LRESULT CALLBACK SetEventProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        SetEvent(g_setOnMessage);
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window that signals g_setOnMessage when the waiting thread dispatches its WM_APP: the
// wait then ends only if it pumps.
struct SignallingWindow {
    SignallingWindow()
    {
        window.reset(CreateTestWindow(L"VantrelWaitTestWindow", SetEventProc, 0, HWND_MESSAGE));
    }
    void signalWhilePumping(HANDLE event)
    {
        g_setOnMessage = event;
        PostMessageW(window.get(), WM_APP, 0, 0);
    }
    WindowSentry window;
};
} // namespace

// One system wait takes at most 64 handles (63 beside the message queue); the menu accepts thousands of
// services, and All Services waits for one thread per service.
TEST(WaitForObjects, AnyNumberOfHandlesWithPumping)
{
    SignallingWindow pump;
    ASSERT_TRUE(pump.window);
    for (DWORD count : {63u, 64u, 65u, 70u, 300u, 4000u}) {
        SCOPED_TRACE(count);
        std::vector<HandleSentry> events;
        std::vector<HANDLE> handles;
        for (DWORD i = 0; i < count; ++i) {
            events.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
            ASSERT_TRUE(events.back());
            handles.push_back(events.back().get());
        }
        TraceCapture trace;
        EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(handles.data(), count, false, 100));
        EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(handles.data(), count, true, 100, 20));

        // Any: the one signalled while waiting, then the lowest of those already signalled.
        pump.signalWhilePumping(handles[count - 1]);
        EXPECT_EQ(static_cast<int>(count - 1), WaitForObjects(handles.data(), count, false, 10000));
        ResetEvent(handles[count - 1]);
        pump.signalWhilePumping(handles[count / 2]);
        EXPECT_EQ(static_cast<int>(count / 2), WaitForObjects(handles.data(), count, false, 10000));

        // All: not while one of them is still unsignalled, wherever it stands.
        for (DWORD i = 0; i < count; ++i) {
            if (i == 0 || i == count - 1)
                ResetEvent(handles[i]);
            else
                SetEvent(handles[i]);
        }
        EXPECT_EQ(1, WaitForObjects(handles.data(), count, false, 100));
        EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(handles.data(), count, true, 100, 20));
        SetEvent(handles[0]);
        EXPECT_EQ(WAIT_TIMEOUT, WaitForObjects(handles.data(), count, true, 100, 20));
        pump.signalWhilePumping(handles[count - 1]);
        EXPECT_EQ(0, WaitForObjects(handles.data(), count, true, 10000, 20));
        EXPECT_FALSE(trace.containsText(L"MsgWaitForMultipleObjects() failed!"));
    }
}

TEST(DrainMessageQueue, QuitIsRepostedForTheMainLoop)
{
    DiscardQueue();
    PostQuitMessage(3);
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
    EXPECT_EQ(3, DrainMessageQueue(3, true, false));
    EXPECT_EQ(2, DrainMessageQueue(0, true, false));
    EXPECT_EQ(0, DrainMessageQueue(0, true, false));
}

TEST(PumpingSleep, SleepsAtLeastTheTotal)
{
    ULONGLONG start = GetTickCount64();
    PumpingSleep(300, 50);
    // Six sleeps of 50 ms, each as coarse as the system timer; no upper bound (a loaded machine).
    EXPECT_GE(GetTickCount64() - start, 250u);
}

// Threads that pumped end without harm to the heap, also while others are still pumping: the process'
// stop and start threads do this all the time.
TEST(PumpingThreads, EndWithoutCorruptingTheHeap)
{
    constexpr int Rounds = 100;
    g_idleCalls = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<WaitableThread> threads(4);
        std::vector<HANDLE> handles;
        for (WaitableThread& thread : threads) {
            ASSERT_TRUE(StartWaitableThread(&PumpingWorker, nullptr, THREAD_PRIORITY_NORMAL, L"%s", thread));
            handles.push_back(thread.handle());
        }
        ASSERT_EQ(WAIT_OBJECT_0,
                  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 10000));
        ASSERT_TRUE(AllHeapsValid()) << "round " << round;
        std::vector<std::unique_ptr<char[]>> blocks; // the heap still hands out and takes back memory
        for (int i = 0; i < 64; ++i)
            blocks.emplace_back(new char[16 + i * 8]);
    }
    EXPECT_EQ(Rounds * 4, g_idleCalls.load()); // each worker's handler ran on its own thread, once
}

TEST(SingleLock, LocksReleasesAndReportsABadObject)
{
    HandleSentry mutex(CreateMutexW(nullptr, FALSE, nullptr));
    {
        SingleLock lock(mutex.get(), true, true);
        EXPECT_TRUE(lock.isLocked());
        std::thread other(
            [&] { EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(mutex.get(), 50)); });
        other.join();
    }
    std::thread after([&] {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(mutex.get(), 1000));
        ReleaseMutex(mutex.get());
    });
    after.join();

    TraceCapture trace;
    SingleLock bad(nullptr, false, true);
    EXPECT_FALSE(bad.lock(10));
    EXPECT_TRUE(trace.containsText(L"pObject != NULL && IsValidHandle(pObject->m_hObject)"));
}
