// A thread object with a small state machine around a body that subclasses give in run().
#pragma once

#include "foundation/Sentries.h"
#include "windows/runtime/Runnable.h"
#include "windows/runtime/ThreadLaunch.h"

#include <windows.h>
#include <atomic>
#include <memory>
#include <string>

namespace Windows {

class Thread : public Runnable {
public:
    Thread();
    ~Thread() override;

    // The entry the new thread executes: execute() inside a timer, exceptions traced, then Idle.
    void runInternal() override;
    // False when no thread could be created (the state is Idle again).
    bool start() override;
    // Asks the body to end: StopRequested and the wake event set. Nothing forces it to end.
    bool requestStop() override;
    void preExecute() override {}
    void postExecute() override {}

    virtual void beforeRun() {}
    virtual void afterRun() {}
    virtual void execute();
    virtual void run() {}
    virtual void stopAndWait();
    virtual void setEvent();
    virtual void resetEvent();
    virtual void pulseEvent();
    // Waits for the body to end; true unless called from the thread itself while it runs.
    virtual bool waitUntilDone(DWORD maxWaitMs = INFINITE, bool pump = true);
    // Sleeps until requestStop (or setEvent) wakes it; true when woken, false after maxWaitMs.
    virtual bool waitForEvent(DWORD maxWaitMs, bool resetFirst);
    virtual std::wstring label() const { return L"unnamed"; }

    const std::wstring& name() const { return _name; }
    void setName(std::wstring name) { _name = std::move(name); }
    // The thread handle while the body runs; NULL before start and once the body has ended.
    HANDLE handle() const { return _handle.load(); }

    bool pumpMessages = true;
    // When set the thread deletes this object after the body; nobody may touch it after start().
    bool autoDestruct = false;

protected:
    std::wstring _name;

private:
    static unsigned ThreadEntry(void* context);

    HandleSentry _wakeEvent;
    std::atomic<HANDLE> _handle{nullptr};
    // Our own handle to the last thread started: valid for waits even after the thread has ended.
    WaitableThread _waitable;
    std::atomic<DWORD> _threadId{0};
};

// Number of Thread objects alive in the process (the thread registry).
size_t RegisteredThreadCount();

} // namespace Windows
