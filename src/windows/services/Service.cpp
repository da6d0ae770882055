/*
 * Drives a single service through the function table that Scm() returns. Static operations take a
 * bare SC_HANDLE and do the work, while the member versions check that the object is open and pass
 * _handle on to them. Stop, pause and resume share ControlAndWait, which is driven by a
 * ControlOperation record holding each one's states and messages. Start has its own path because
 * it calls StartServiceW on a StartServiceThread while the calling thread pumps messages. When
 * asked to wait, each operation polls through WaitWhileServicePending while the service stays
 * pending, then reads the status once more and throws for any state other than the target.
 */
#include "windows/services/Service.h"

#include "foundation/FailureChecks.h"
#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/services/ServiceApi.h"
#include "windows/services/ServiceStateWait.h"

namespace Windows {

namespace {

// A state query inside a skip test or a poll: a failure must not end the operation.
bool TryCurrentState(SC_HANDLE service, DWORD& state)
{
    // Only Tessel::Error is caught; the caller then treats the state as unknown and goes on with
    // the operation instead of skipping it.
    try {
        state = Service::currentState(service);
        return true;
    } catch (const Tessel::Error&) {
        return false;
    }
}

void TraceLastStatus(const wchar_t* opening, const SERVICE_STATUS& status)
{
    // The opening text is joined in front of the fixed part so that one TRACE call prints both,
    // and the state is shown as a number and through StateName.
    std::wstring format = std::wstring(opening) +
                          L"Last status: State=[%d / %s], Win32ExitCode=[%d], ServiceSpecificExitCode=[%d], "
                          L"ControlsAccepted=[%d], WaitHint=[%d].\n";
    TRACE(format.c_str(), status.dwCurrentState, Service::StateName(status.dwCurrentState),
          status.dwWin32ExitCode, status.dwServiceSpecificExitCode, status.dwControlsAccepted,
          status.dwWaitHint);
}

// What differs between stop, pause and resume.
struct ControlOperation {
    // State in which the operation has nothing to do: when the service is already in it,
    // ControlAndWait skips the control.
    DWORD skipState;
    DWORD control;
    // State during which the wait keeps polling; if the service is still in it afterwards, that
    // counts as a timeout.
    DWORD pendingState;
    // State that counts as success once the wait is over.
    DWORD targetState;
    const wchar_t* lastStatusOpening;
    // Reported, after which stillPendingMessage is thrown, when the wait ends with the service
    // still pending.
    const wchar_t* stillPendingReport;
    const wchar_t* stillPendingMessage;
    const wchar_t* exitCodeReport; // NULL: no report before the exit code's Error
    // Message of the Error thrown when the service ends in neither the target nor the pending
    // state and has no exit code.
    const wchar_t* failedMessage;
};

void ReportSkip(DWORD control)
{
    // Finding a stopped service when asked to stop is reported, yet ControlAndWait then returns
    // without throwing.
    if (control == SERVICE_CONTROL_STOP)
        REPORT_FAILURE(L"The service is already stopped");
    else
        ASSERT(false);
}

void ControlAndWait(SC_HANDLE service, const ControlOperation& op, bool wait, DWORD maxWaitMs)
{
    DWORD state = 0;
    // If the state cannot be read, the control is sent anyway and ControlService has the final
    // say.
    if (TryCurrentState(service, state) && state == op.skipState) {
        ReportSkip(op.control);
        return;
    }
    SERVICE_STATUS status{};
    THROW_LAST_ERROR_IF_MSG(!Scm().ControlService(service, op.control, &status), L"ControlService() failed!");
    // Without waiting, success only means that the SCM accepted the control.
    if (!wait)
        return;
    // Returns once the state leaves pendingState or the time runs out; the outcome is judged only
    // from the fresh status read below.
    WaitWhileServicePending(service, op.pendingState, maxWaitMs, {1000, 1000});
    // Cleared and read again, because the status that ControlService returned dates from before
    // the service changed state.
    status = SERVICE_STATUS{};
    Service::getStatus(service, status);
    if (status.dwCurrentState == op.targetState)
        return;
    TraceLastStatus(op.lastStatusOpening, status);
    // The order of checks picks the error: for stop, ending in STOP_PENDING gives "still
    // stopping", a nonzero dwWin32ExitCode gives a SystemError with that code, and anything else
    // gives failedMessage.
    if (status.dwCurrentState == op.pendingState) {
        REPORT_FAILURE(op.stillPendingReport);
        throw Tessel::Error(op.stillPendingMessage);
    }
    if (status.dwWin32ExitCode != 0) {
        if (op.exitCodeReport)
            REPORT_FAILURE(op.exitCodeReport);
        throw SystemError(status.dwWin32ExitCode);
    }
    throw Tessel::Error(op.failedMessage);
}

// Stop is the only operation that reports before throwing an exit-code error; pause and resume
// leave exitCodeReport null.
const ControlOperation StopOperation = {
    SERVICE_STOPPED,
    SERVICE_CONTROL_STOP,
    SERVICE_STOP_PENDING,
    SERVICE_STOPPED,
    L"Service::stop: Failed to stop the service. ",
    L"The service is still stopping!",
    L"The service is still stopping",
    L"Failed to stop the service!",
    L"Failed to stop the service",
};

const ControlOperation PauseOperation = {
    SERVICE_PAUSED,
    SERVICE_CONTROL_PAUSE,
    SERVICE_PAUSE_PENDING,
    SERVICE_PAUSED,
    L"Service::pause: Failed to pause the service. ",
    L"The service is still pausing!",
    L"The service is still pausing",
    nullptr,
    L"Failed to pause the service",
};

// Resume skips a service that is already running and waits out CONTINUE_PENDING.
const ControlOperation ResumeOperation = {
    SERVICE_RUNNING,
    SERVICE_CONTROL_CONTINUE,
    SERVICE_CONTINUE_PENDING,
    SERVICE_RUNNING,
    L"Service::resume: Failed to resume the service. ",
    L"The service is still resuming!",
    L"The service is still resuming",
    nullptr,
    L"Failed to resume the service",
};

} // namespace

std::vector<const wchar_t*> StartArgumentVector(const ServiceArguments* arguments)
{
    std::vector<const wchar_t*> vector;
    // A missing list and an empty list both give an empty vector, which callers turn into argc 0
    // and a null argv.
    if (!arguments || arguments->empty())
        return vector;
    // The pointers come from c_str(), so they stay valid only while *arguments lives on unchanged.
    for (const auto& argument : *arguments)
        vector.push_back(argument.c_str());
    // Terminating null for argv; callers take argc as size minus one, so {L"-a", L"-b"} gives
    // three entries and argc 2.
    vector.push_back(nullptr);
    return vector;
}

Service::~Service()
{
    // Named explicitly; in a destructor an override from a derived class would not run anyway.
    Service::close();
}

void Service::close()
{
    ServiceHandle::close();
}

// ---- Static operations ------------------------------------------------------------------------

void Service::getStatus(SC_HANDLE service, SERVICE_STATUS& status)
{
    RequireValidHandle(service);
    // On failure the last error is traced, reported and raised as an exception.
    if (!Scm().QueryServiceStatus(service, &status))
        LAST_ERROR_FAILURE()
            .trace(L"Service::getStatus: QueryServiceStatus failed: [%s].\n")
            .report(L"QueryServiceStatus() failed!")
            .raise();
}

void Service::getStatusEx(SC_HANDLE service, SERVICE_STATUS_PROCESS& status)
{
    RequireValidHandle(service);
    DWORD needed = 0;
    // The buffer is exactly one SERVICE_STATUS_PROCESS, so needed is not used for a retry.
    if (!Scm().QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                    sizeof(SERVICE_STATUS_PROCESS), &needed))
        LAST_ERROR_FAILURE()
            .trace(L"Service::getStatusEx: QueryServiceStatusEx failed: [%s].\n")
            .report(L"QueryServiceStatusEx() failed!")
            .raise();
}

DWORD Service::currentState(SC_HANDLE service)
{
    SERVICE_STATUS status{};
    getStatus(service, status);
    return status.dwCurrentState;
}

bool Service::isRunning(SC_HANDLE service)
{
    return currentState(service) == SERVICE_RUNNING;
}

bool Service::isStopped(SC_HANDLE service)
{
    return currentState(service) == SERVICE_STOPPED;
}

bool Service::isPaused(SC_HANDLE service)
{
    return currentState(service) == SERVICE_PAUSED;
}

DWORD Service::controlsAccepted(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status{};
    getStatusEx(service, status);
    return status.dwControlsAccepted;
}

void Service::control(SC_HANDLE service, DWORD code, SERVICE_STATUS& status)
{
    if (!Scm().ControlService(service, code, &status))
        LAST_ERROR_FAILURE()
            .trace(L"Service::control: ControlService failed: [%s].\n")
            .report(L"Failed to control the service!")
            .raise();
}

void Service::start(SC_HANDLE service, const ServiceArguments* arguments, bool wait, DWORD maxWaitMs)
{
    DWORD state = 0;
    // If the state cannot be read, the start is attempted anyway; an already running service
    // returns quietly here, whereas stop reports that case.
    if (TryCurrentState(service, state) && state == SERVICE_RUNNING) {
        TRACE(L"Service::start: The service is already running.\n");
        return;
    }

    // The thread holds the service handle and the argument pointer; its destructor stops and waits
    // for it before this function returns.
    StartServiceThread thread(service, arguments);
    // If the thread cannot be started, StartServiceW is called directly on this thread in the else
    // branch.
    if (thread.start()) {
        // Looked at often: the start request returns within milliseconds, and the sleep answers messages.
        while (!thread.isIdle())
            PumpingSleep(10, 10);
        // The thread clears ERROR_SERVICE_ALREADY_RUNNING, so on this path a service started
        // meanwhile is not an error.
        if (thread.errorCode != 0)
            WIN32_FAILURE(thread.errorCode).report(L"StartService() failed!").raise();
    } else {
        std::vector<const wchar_t*> argv = StartArgumentVector(arguments);
        // argv ends with a null that argc leaves out; with no arguments, argc is 0 and argv is
        // null.
        DWORD argc = argv.empty() ? 0 : static_cast<DWORD>(argv.size() - 1);
        THROW_LAST_ERROR_IF_MSG(!Scm().StartServiceW(service, argc, argv.empty() ? nullptr : argv.data()),
                                L"StartService() failed!");
    }
    if (!wait)
        return;

    // Only the state bounds the wait; checkpoints and wait hints are not trusted to.
    WaitWhileServicePending(service, SERVICE_START_PENDING, maxWaitMs, {1000, 500});
    // Read after the wait: the state alone now decides between success and four failure messages.
    SERVICE_STATUS status{};
    getStatus(service, status);
    if (status.dwCurrentState == SERVICE_RUNNING)
        return;
    TraceLastStatus(L"Service::start: Failed to start the service. ", status);
    if (status.dwCurrentState == SERVICE_START_PENDING) {
        REPORT_FAILURE(L"The service is still starting!");
        throw Tessel::Error(L"The service is still starting");
    }
    // A service that ends at once usually left an exit code too; "stopped" says more to the user.
    if (status.dwCurrentState == SERVICE_STOPPED) {
        REPORT_FAILURE(L"The service stopped immediately after it was started!");
        throw Tessel::Error(L"The service stopped immediately after it was started");
    }
    // Reached for any other state, such as paused; a nonzero exit code is raised as a Win32
    // failure.
    if (status.dwWin32ExitCode != 0)
        WIN32_FAILURE(status.dwWin32ExitCode).report(L"Failed to start the service!").raise();
    throw Tessel::Error(L"Failed to start the service");
}

void Service::stop(SC_HANDLE service, bool wait, DWORD maxWaitMs)
{
    TRACE(L"Service::stop: Max wait = [%d].\n", maxWaitMs);
    ControlAndWait(service, StopOperation, wait, maxWaitMs);
}

void Service::pause(SC_HANDLE service, bool wait, DWORD maxWaitMs)
{
    ControlAndWait(service, PauseOperation, wait, maxWaitMs);
}

void Service::resume(SC_HANDLE service, bool wait, DWORD maxWaitMs)
{
    ControlAndWait(service, ResumeOperation, wait, maxWaitMs);
}

const wchar_t* Service::StateName(DWORD state)
{
    static const wchar_t* const names[] = {L"Unknown", L"Stopped",    L"Starting", L"Stopping",
                                           L"Running", L"Continuing", L"Pausing",  L"Paused"};
    // Indexes match dwCurrentState: SERVICE_RUNNING (4) gives L"Running", while 8 or above is
    // reported and yields "(Invalid)".
    if (state < sizeof names / sizeof names[0])
        return names[state];
    REPORT_FAILURE(L"Invalid service status!");
    return L"(Invalid)";
}

// ---- Members -----------------------------------------------------------------------------------

void Service::open(SC_HANDLE manager, const std::wstring& serviceName, DWORD access, bool readConfiguration)
{
    open(manager, serviceName.c_str(), access, readConfiguration);
}

void Service::open(SC_HANDLE manager, const wchar_t* serviceName, DWORD access, bool readConfiguration)
{
    // The handle is opened first; if that throws, name keeps its earlier value.
    ServiceHandle::open(manager, serviceName, access);
    // Set before readConfig because its optional reads trace failures under this name; a null name
    // becomes empty.
    name = serviceName ? serviceName : L"";
    if (!readConfiguration)
        return;
    try {
        readConfig();
    } catch (...) {
        // A failed configuration read undoes the open, so the object is never left open without
        // its snapshot.
        close();
        name.clear();
        throw;
    }
}

void Service::start(const ServiceArguments* arguments, bool wait, DWORD maxWaitMs)
{
    // Each member checks with requireOpen before passing _handle to the static operation.
    requireOpen();
    start(_handle, arguments, wait, maxWaitMs);
}

void Service::stop(bool wait, DWORD maxWaitMs)
{
    requireOpen();
    stop(_handle, wait, maxWaitMs);
}

void Service::pause(bool wait, DWORD maxWaitMs)
{
    requireOpen();
    pause(_handle, wait, maxWaitMs);
}

void Service::resume(bool wait, DWORD maxWaitMs)
{
    requireOpen();
    resume(_handle, wait, maxWaitMs);
}

bool Service::isRunning() const
{
    requireOpen();
    return isRunning(_handle);
}

bool Service::isStopped() const
{
    requireOpen();
    return isStopped(_handle);
}

bool Service::isPaused() const
{
    requireOpen();
    return isPaused(_handle);
}

void Service::getStatus(SERVICE_STATUS& status) const
{
    requireOpen();
    getStatus(_handle, status);
}

void Service::getStatusEx(SERVICE_STATUS_PROCESS& status) const
{
    requireOpen();
    getStatusEx(_handle, status);
}

DWORD Service::currentState() const
{
    requireOpen();
    return currentState(_handle);
}

std::wstring Service::stateName() const
{
    // Goes through currentState(), which does the open check.
    return StateName(currentState());
}

void Service::control(DWORD code, SERVICE_STATUS& status)
{
    requireOpen();
    control(_handle, code, status);
}

DWORD Service::controlsAccepted() const
{
    requireOpen();
    return controlsAccepted(_handle);
}

// ---- StartServiceThread ------------------------------------------------------------------------

StartServiceThread::StartServiceThread(SC_HANDLE service, const ServiceArguments* arguments)
    : _hService(service), args(arguments)
{
    ASSERT(_hService != NULL);
    setName(L"StartServiceThread");
}

StartServiceThread::~StartServiceThread()
{
    // Waits for the thread, so run() can no longer use _hService or args once they go away.
    stopAndWait();
}

void StartServiceThread::run()
{
    std::vector<const wchar_t*> argv = StartArgumentVector(args);
    DWORD argc = argv.empty() ? 0 : static_cast<DWORD>(argv.size() - 1);
    // Reset on each run so that an earlier failure does not linger.
    errorCode = 0;
    // Times the StartServiceW call for the trace.
    Tessel::ProfilingTimer timer(L"StartServiceThread::run: ::StartService: ", true);
    if (!Scm().StartServiceW(_hService, argc, argv.empty() ? nullptr : argv.data())) {
        DWORD code = GetLastError();
        // A service that is already running counts as started and leaves errorCode at 0.
        if (code != ERROR_SERVICE_ALREADY_RUNNING)
            errorCode = code;
    }
}

} // namespace Windows
