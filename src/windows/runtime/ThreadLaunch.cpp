/*
 * Starts worker threads and runs work on them with its exceptions captured. BeginThread creates a
 * suspended thread through _beginthreadex with a heap WorkerThread as its argument; Entry calls
 * the procedure and deletes that object when autoDelete is set. CreateWaitableThread gives the
 * caller a duplicated handle, or keeps the object instead, so a wait outlives the self-deletion.
 * StartAndWait hands a shared job to such a worker and waits with the message-pumping wait,
 * leaving the result or the exception in the job for the caller.
 */
#include "windows/runtime/ThreadLaunch.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"

#include <process.h>

namespace Windows {

WorkerThread::~WorkerThread() = default;

unsigned __stdcall WorkerThread::Entry(void* self)
{
    auto* worker = static_cast<WorkerThread*>(self);
    // Fields are copied before proc runs, because with autoDelete the object is deleted once it
    // returns; autoDelete is read here, at thread start.
    const WorkerProc proc = worker->_proc;
    void* const context = worker->_context;
    const bool autoDelete = worker->autoDelete;
    unsigned result = proc(context);
    if (autoDelete)
        delete worker;
    return result;
}

WorkerThread* BeginThread(WorkerProc proc, void* context, int priority, bool suspended)
{
    std::unique_ptr<WorkerThread> worker(new WorkerThread(proc, context));
    unsigned id = 0;
    // Always created suspended, so _handle and _id are stored before the procedure can run and the
    // object can delete itself.
    uintptr_t handle = _beginthreadex(nullptr, 0, &WorkerThread::Entry, worker.get(), CREATE_SUSPENDED, &id);
    // On failure the unique_ptr deletes the unused WorkerThread.
    if (handle == 0)
        return nullptr;
    worker->_handle.reset(reinterpret_cast<HANDLE>(handle));
    worker->_id = id;
    if (priority != THREAD_PRIORITY_NORMAL)
        VERIFY(SetThreadPriority(worker->_handle.get(), priority));
    // Released only after every setup step; from here the object belongs to the thread or to the
    // caller, as autoDelete says.
    WorkerThread* started = worker.release();
    if (!suspended)
        started->resume();
    return started;
}

bool StartWaitableThread(WorkerProc proc, void* context, int priority, const wchar_t* duplicateFailureFormat,
                         WaitableThread& out)
{
    WorkerThread* worker = CreateWaitableThread(proc, context, priority, duplicateFailureFormat, out);
    if (!worker)
        return false;
    worker->resume();
    return true;
}

WorkerThread* CreateWaitableThread(WorkerProc proc, void* context, int priority,
                                   const wchar_t* duplicateFailureFormat, WaitableThread& out)
{
    out = WaitableThread();
    WorkerThread* worker = BeginThread(proc, context, priority, true);
    if (!worker) {
        REPORT_FAILURE(L"Unable to start a thread!");
        return nullptr;
    }
    HANDLE process = GetCurrentProcess();
    HANDLE duplicate = nullptr;
    // The duplicate is a separate handle, so the worker may delete itself and close its own while
    // the caller still waits on this one.
    if (DuplicateHandle(process, worker->handle(), process, &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        out._duplicate.reset(duplicate);
        worker->autoDelete = true;
    } else {
        std::wstring text = GetLastErrorMessage();
        REPORT_FAILURE(L"Trouble duplicating a handle!");
        TRACE(duplicateFailureFormat, text.c_str());
        // With no duplicate the object must not delete itself: `out` keeps it, so its handle lives
        // as long as `out` does.
        worker->autoDelete = false;
        out._kept.reset(worker);
    }
    return worker;
}

std::exception_ptr RunGuarded(const WorkerFailureReport& failure, const std::function<void()>& work) noexcept
{
    try {
        work();
        return nullptr;
    } catch (const Tessel::Error& error) {
        if (failure.report)
            REPORT_FAILURE(failure.report);
        if (failure.errorTraceFormat)
            TRACE(failure.errorTraceFormat, error.message().c_str());
        return std::current_exception();
    } catch (...) {
        if (failure.report)
            REPORT_FAILURE(failure.report);
        return std::current_exception();
    }
}

namespace Detail {

namespace {

unsigned WorkerJobProc(void* context)
{
    // Takes ownership of the heap shared_ptr StartAndWait released, so this thread holds one
    // reference to the job until it returns, even after the caller has stopped waiting.
    const std::unique_ptr<std::shared_ptr<WorkerJob>> share(
        static_cast<std::shared_ptr<WorkerJob>*>(context));
    WorkerJob& job = **share;
    job.thrown = RunGuarded(job.failure, [&job] { job.run(); });
    return job.thrown ? static_cast<unsigned>(-1) : 0;
}

} // namespace

WorkerWait StartAndWait(const WorkerLaunch& launch, const std::shared_ptr<WorkerJob>& job, HANDLE cancel)
{
    // This extra shared_ptr is the worker's reference; it stays owned here until the thread has
    // started.
    auto share = std::make_unique<std::shared_ptr<WorkerJob>>(job);
    WaitableThread worker;
    if (!StartWaitableThread(WorkerJobProc, share.get(), launch.priority, launch.duplicateFailureFormat,
                             worker))
        return WorkerWait::NotStarted;
    share.release(); // the worker's now
    bool ended;
    if (cancel) {
        // The order fixes the indexes: 0 is the worker ending, 1 the cancel event.
        const HANDLE waited[] = {worker.handle(), cancel};
        const int which = WaitForObjects(waited, 2, false, INFINITE);
        // Cancelled returns at once; the worker keeps its own reference to the job and finishes
        // alone.
        if (which == 1)
            return WorkerWait::Cancelled;
        // Any other result (time-out, abandoned, -1) counts as not ended and falls through to the
        // plain wait.
        ended = which == 0;
    } else {
        ended = WaitForObject(worker.handle(), INFINITE);
    }
    // The job is read next: the worker must be done with it, even when the pumping wait failed.
    if (!ended)
        WaitForSingleObject(worker.handle(), INFINITE);
    // Finished means only that the thread has ended; the caller still checks job->thrown.
    return WorkerWait::Finished;
}

void RethrowWorkerFailure(std::exception_ptr thrown, const wchar_t* otherFailureMessage)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const Tessel::Error&) {
        // A Tessel::Error keeps its own type and message; anything else becomes one carrying
        // otherFailureMessage.
        throw;
    } catch (...) {
        throw Tessel::Error(otherFailureMessage);
    }
}

} // namespace Detail

} // namespace Windows
