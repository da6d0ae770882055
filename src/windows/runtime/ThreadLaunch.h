// Worker threads: a thread object that can delete itself when its procedure returns, and the pattern by
// which a user-interface thread starts a worker and waits for it while dispatching its messages.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>
#include <memory>

namespace Windows {

using WorkerProc = unsigned (*)(void* context);

class WorkerThread {
public:
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    HANDLE handle() const { return _handle; }
    DWORD id() const { return _id; }
    DWORD resume() { return ResumeThread(_handle); }

    // When set (the default) the object deletes itself, closing its handle, as soon as the procedure has
    // returned. It is read when the thread begins: change it only before resuming a suspended thread.
    bool autoDelete = true;

private:
    friend WorkerThread* BeginThread(WorkerProc, void*, int, bool);
    WorkerThread(WorkerProc proc, void* context) : _proc(proc), _context(context) {}
    static unsigned __stdcall Entry(void* self);

    WorkerProc _proc;
    void* _context;
    HANDLE _handle = nullptr;
    DWORD _id = 0;
};

// Starts proc(context) on a new thread with the default stack; NULL when no thread could be created.
WorkerThread* BeginThread(WorkerProc proc, void* context, int priority = THREAD_PRIORITY_NORMAL,
                          bool suspended = false);

// A worker started for a caller that waits for it: the handle stays valid for the whole wait, even when
// the thread ends and its WorkerThread object deletes itself before the wait begins.
class WaitableThread {
public:
    WaitableThread() = default;
    WaitableThread(WaitableThread&&) = default;
    WaitableThread& operator=(WaitableThread&&) = default;

    HANDLE handle() const { return _duplicate ? _duplicate.get() : (_kept ? _kept->handle() : nullptr); }

private:
    friend WorkerThread* CreateWaitableThread(WorkerProc, void*, int, const wchar_t*, WaitableThread&);
    HandleSentry _duplicate;
    // Only when the handle could not be duplicated: the thread object is then kept (not self-deleting) so
    // that its own handle lives until this object goes; the thread itself runs on regardless.
    std::unique_ptr<WorkerThread> _kept;
};

// Creates the thread suspended, duplicates its handle into `out`, marks it self-deleting and resumes it.
// No thread: failure report "Unable to start a thread!" and false (the context is still the caller's).
// No duplicate: failure report "Trouble duplicating a handle!" and the trace line
// `duplicateFailureFormat` (one %s, the error text); the thread object's own handle is used instead.
bool StartWaitableThread(WorkerProc proc, void* context, int priority, const wchar_t* duplicateFailureFormat,
                         WaitableThread& out);
// The same without the resume: returns the suspended thread (the caller resumes it once it has recorded
// what it needs, and touches it no more after that), or NULL.
WorkerThread* CreateWaitableThread(WorkerProc proc, void* context, int priority,
                                   const wchar_t* duplicateFailureFormat, WaitableThread& out);

} // namespace Windows
