// The turns that copies launched together take at start-up, on the real named mutex of this desktop.
#include "app/StartupTurn.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <thread>

using Vantrel::StartupTurn;

namespace {

// Whether another thread could take the turn at once now.
bool FreeForAnotherThread()
{
    bool taken = false;
    std::thread other([&] {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, StartupTurn::MutexName().c_str());
        if (!mutex)
            return;
        const DWORD result = WaitForSingleObject(mutex, 0);
        taken = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
        if (taken)
            ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    other.join();
    return taken;
}

} // namespace

TEST(StartupTurn, IsHeldUntilReleasedAndThenFreeForTheNextCopy)
{
    StartupTurn turn(1000);
    ASSERT_TRUE(turn.held());
    EXPECT_FALSE(FreeForAnotherThread());
    turn.release();
    EXPECT_FALSE(turn.held());
    EXPECT_TRUE(FreeForAnotherThread());
}

TEST(StartupTurn, ACopyThatDiedWhileStartingDoesNotKeepTheTurn)
{
    // A thread that ends holding the mutex abandons it, as a copy killed in its start-up does.
    HANDLE keep = CreateMutexW(nullptr, FALSE, StartupTurn::MutexName().c_str()); // keeps it in existence
    ASSERT_TRUE(keep != nullptr);
    std::thread dying([keep] { EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(keep, 0)); });
    dying.join();
    {
        TraceCapture trace;
        StartupTurn turn(1000);
        EXPECT_TRUE(turn.held());
        EXPECT_TRUE(trace.containsLine(L"StartupTurn: A copy ended while it was starting."));
    }
    // Released once, it is free: the abandoned ownership was not counted twice.
    EXPECT_TRUE(FreeForAnotherThread());
    CloseHandle(keep);
}

TEST(StartupTurn, AStuckCopyHoldsTheOthersBackOnlyUntilTheLimit)
{
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread stuck([&] {
        StartupTurn turn(1000);
        EXPECT_TRUE(turn.held());
        SetEvent(ready);
        WaitForSingleObject(done, 10000);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready, 10000));
    {
        TraceCapture trace;
        StartupTurn turn(300);
        EXPECT_FALSE(turn.held());
        EXPECT_TRUE(trace.containsLine(L"StartupTurn: Another copy has been starting for [300] ms; going on without a turn."));
    }
    SetEvent(done);
    stuck.join();
    EXPECT_TRUE(FreeForAnotherThread());
    CloseHandle(ready);
    CloseHandle(done);
}
