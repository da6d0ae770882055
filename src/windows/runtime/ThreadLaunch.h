// Worker threads: a thread object that can delete itself when its procedure returns, the guard a thread
// procedure runs its work in, and the pattern by which a user-interface thread starts a worker and waits
// for it while dispatching its messages.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace Windows {

using WorkerProc = unsigned (*)(void* context);

class WorkerThread {
public:
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    HANDLE handle() const { return _handle.get(); }
    DWORD id() const { return _id; }
    DWORD resume() { return ResumeThread(_handle.get()); }

    // When set (the default) the object deletes itself, closing its handle, as soon as the procedure has
    // returned. It is read when the thread begins: change it only before resuming a suspended thread.
    bool autoDelete = true;

private:
    friend WorkerThread* BeginThread(WorkerProc, void*, int, bool);
    WorkerThread(WorkerProc proc, void* context) : _proc(proc), _context(context) {}
    static unsigned __stdcall Entry(void* self);

    WorkerProc _proc;
    void* _context;
    HandleSentry _handle;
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

// What a worker reports when its work throws: the failure report (none when null) and, for a Tessel::Error,
// the trace line `errorTraceFormat` (one %s, the message; none when null).
struct WorkerFailureReport {
    const wchar_t* report = nullptr;
    const wchar_t* errorTraceFormat = nullptr;
};

// Runs work on the calling thread and lets nothing escape: returns what it threw, after reporting it, or
// null. The body of every thread procedure, so that no exception ends a thread unreported.
std::exception_ptr RunGuarded(const WorkerFailureReport& failure, const std::function<void()>& work) noexcept;

// How a worker is started by RunOnWorkerAndWait, and how its failures are told.
struct WorkerLaunch {
    int priority = THREAD_PRIORITY_NORMAL;
    // As for StartWaitableThread: the trace line when the thread's handle cannot be duplicated.
    const wchar_t* duplicateFailureFormat = nullptr;
    WorkerFailureReport failure = {};
    // The message of the Tessel::Error that stands for anything else the work throws.
    const wchar_t* otherFailureMessage = L"Unknown error";
};

enum class WorkerWait {
    Finished,
    NotStarted, // no thread could be started: the work did not run
    Cancelled,  // the cancel event came first: the work runs on, and what it returns or throws is dropped
};

// What a void work "returns".
struct WorkDone {};

template <class Value> struct WorkerOutcome {
    WorkerWait wait = WorkerWait::NotStarted;
    std::optional<Value> value; // set when wait is Finished
};

namespace Detail {

// Shared by the worker and its waiting caller, so that a caller that stops waiting leaves the worker
// nothing dangling: the last of the two to let go deletes it.
struct WorkerJob {
    virtual ~WorkerJob() = default;
    virtual void run() = 0;
    WorkerFailureReport failure;
    std::exception_ptr thrown;
};

WorkerWait StartAndWait(const WorkerLaunch& launch, const std::shared_ptr<WorkerJob>& job, HANDLE cancel);
[[noreturn]] void RethrowWorkerFailure(std::exception_ptr thrown, const wchar_t* otherFailureMessage);

} // namespace Detail

// Runs work() on a new worker while this thread waits for it dispatching its messages (and, when `cancel`
// is given, until that event is set), and brings back what it returned. What it threw is rethrown here: a
// Tessel::Error as itself, anything else as a Tessel::Error of launch.otherFailureMessage; the worker has
// reported it as launch.failure says. The work is moved into the worker's keeping: one that may outlive a
// cancelled wait must own what it uses.
template <class Work> auto RunOnWorkerAndWait(const WorkerLaunch& launch, Work work, HANDLE cancel = nullptr)
{
    using Returned = std::invoke_result_t<Work&>;
    using Value = std::conditional_t<std::is_void_v<Returned>, WorkDone, Returned>;
    struct Job : Detail::WorkerJob {
        explicit Job(Work&& given) : work(std::move(given)) {}
        void run() override
        {
            if constexpr (std::is_void_v<Returned>) {
                work();
                value.emplace();
            } else {
                value.emplace(work());
            }
        }
        Work work;
        std::optional<Value> value;
    };
    auto job = std::make_shared<Job>(std::move(work));
    job->failure = launch.failure;
    WorkerOutcome<Value> outcome;
    outcome.wait = Detail::StartAndWait(launch, job, cancel);
    if (outcome.wait != WorkerWait::Finished)
        return outcome;
    if (job->thrown)
        Detail::RethrowWorkerFailure(job->thrown, launch.otherFailureMessage);
    outcome.value = std::move(job->value);
    return outcome;
}

} // namespace Windows
