/*
 * Switches the console to the session in which services run. It first clears a registry value that
 * forbids interactive services, then makes sure the Interactive Services Detection service is
 * running, then calls an undocumented winsta.dll export on a thread of its own so that a crash
 * inside it ends only that thread. The export is tried again only after ERROR_INVALID_STATE; any
 * other failure, and a crash, stop a detection service that this code started itself. After a
 * successful switch, a thread timer can poll the session's connect state and stop that service
 * once the session is connected again. The system entry points and waits come from a table that
 * ScopedSessionZeroApi can replace, and the answer to whether the switch is offered is worked out
 * once per process.
 */
#include "windows/services/SessionZero.h"

#include "foundation/FailureChecks.h"
#include "foundation/Sentries.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceEnumeration.h"
#include "windows/system/WinOSInfo.h"

#include <atomic>

namespace Windows {

// The marker files are checked on every call of IsSwitchToSessionZeroSupported, before the cached
// answer; when both exist, the not-supported file wins.
const wchar_t* const ForceSessionZeroNotSupportedFile = L"C:\\ambrook_force-session0-not-supported.txt";
const wchar_t* const ForceSessionZeroSupportedFile = L"C:\\ambrook_force-session0-supported.txt";
const wchar_t* const InteractiveServicesDetectionService = L"UI0Detect";

namespace {

const wchar_t* const InteractiveServicesKey = L"SYSTEM\\CurrentControlSet\\Control\\Windows";
const wchar_t* const NoInteractiveServicesValue = L"NoInteractiveServices";
// At most three calls of the export, and so at most two pauses between them, since only
// ERROR_INVALID_STATE leads to another try.
const int SwitchTries = 3;
const DWORD PauseStepMs = 50;

enum class Support { Unknown, Yes, No };
// Stays Unknown until a call gets past the marker files and the service query succeeds, and again
// after ResetSessionZeroSupportCache.
Support s_supported = Support::Unknown;

// In field order: 30000 ms for the detection service's start and stop, 5000 ms of pause, and a
// connect-state poll every 10000 ms.
const SessionZeroApi s_systemApi = {
    ::GetProcAddress, ::WTSQuerySessionInformationW, ::WTSFreeMemory, 30000, 5000, 10000,
};
// ScopedSessionZeroApi swaps only this pointer, so a table it puts in force must outlive that
// scope.
const SessionZeroApi* s_api = &s_systemApi;

bool FileExists(const wchar_t* path)
{
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsVistaOrLater()
{
    return GetOSVersion().major >= 6;
}

// The name under which the detection service's stop appears in the trace of an ignored failure.
void StopInteractiveServicesDetectionService()
{
    StopUI0DetectService();
}

void AllowInteractiveServices()
{
    // Read access only: a standard user may read the key, and writing is needed only to change the value.
    RegKeySentry key;
    THROW_IF_WIN32_ERROR(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, InteractiveServicesKey, 0, KEY_QUERY_VALUE, key.put()));
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = 0;
    LONG result = RegQueryValueExW(key.get(), NoInteractiveServicesValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size);
    // Nothing is written unless the value exists, is a REG_DWORD and equals 1; any other value, a
    // missing one included, is left as it is and needs no write access.
    if (result != ERROR_SUCCESS || type != REG_DWORD || value != 1)
        return;
    TRACE(L"SwitchToSessionZero: NoInteractiveServices is set to 1. Setting it to 0.\n");
    // Opened a second time, now with write access, only when the value has to change; a failure
    // here throws, and SwitchToSessionZero only traces it.
    THROW_IF_WIN32_ERROR(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, InteractiveServicesKey, 0, KEY_SET_VALUE, key.put()));
    value = 0;
    THROW_IF_WIN32_ERROR(RegSetValueExW(key.get(), NoInteractiveServicesValue, 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(&value), sizeof(value)));
}

// Whether the detection service is installed; true also when that cannot be told (traced).
bool DetectionServiceMayBeInstalled(const wchar_t* operation)
{
    try {
        return isServiceInstalled(InteractiveServicesDetectionService, std::wstring());
    } catch (const Tessel::Error&) {
        TRACE(L"Service::%s: Unable to determine if the ISD is installed. Proceeding past the check.\n",
              operation);
        return true;
    }
}

using SwitchFunction = BOOL(WINAPI*)();

// The export is undocumented, so a crash inside it must not end the program. GCC has no structured
// exception handling for C++, and a vectored handler would also see the exceptions the export handles
// itself (its RPC calls raise and catch them): the export runs on a thread of its own instead, and an
// exception that nothing inside it handles ends that thread alone. What the export held at that moment
// stays held; the program goes on.
struct SwitchCall {
    SwitchFunction function = nullptr;
    BOOL result = FALSE;
    DWORD error = 0;
    bool returned = false;
};

// Zero when no switch runs; the filter compares the faulting thread against it, so an exception on
// any other thread goes on to the previous filter.
std::atomic<DWORD> s_switchThread{0};
LPTOP_LEVEL_EXCEPTION_FILTER s_previousFilter = nullptr;

LONG WINAPI EndTheSwitchThreadOnly(EXCEPTION_POINTERS* exception)
{
    // The exception code becomes the thread's exit code, which CallContained reads back for its
    // trace.
    if (GetCurrentThreadId() == s_switchThread.load())
        ExitThread(exception && exception->ExceptionRecord ? exception->ExceptionRecord->ExceptionCode : 0);
    return s_previousFilter ? s_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

DWORD WINAPI SwitchThreadProc(void* context)
{
    SwitchCall& call = *static_cast<SwitchCall*>(context);
    call.result = call.function();
    // Read right after the call and on the same thread, because the last error is kept per thread
    // and the waiting thread could not see it.
    call.error = GetLastError();
    // Stays false when the filter ended the thread inside the export, which is how CallContained
    // tells a crash from a return.
    call.returned = true;
    return 0;
}

// False when the export did not return (it crashed); the calling thread keeps pumping meanwhile.
bool CallContained(SwitchCall& call)
{
    // The filter is process-wide: it is put in before the thread exists and restored on every way
    // out, the failed CreateThread included.
    s_previousFilter = SetUnhandledExceptionFilter(&EndTheSwitchThreadOnly);
    // A bare system thread, not a worker of RunOnWorkerAndWait: ended by ExitThread from the filter, a
    // worker would never release what its procedure holds.
    HandleSentry thread(CreateThread(nullptr, 0, &SwitchThreadProc, &call, CREATE_SUSPENDED, nullptr));
    if (!thread) {
        const DWORD code = GetLastError();
        SetUnhandledExceptionFilter(s_previousFilter);
        throw SystemError(code);
    }
    // The thread was created suspended so that this id is set before the export can run; a crash
    // before that would not be matched by the filter.
    s_switchThread = GetThreadId(thread.get());
    ResumeThread(thread.get());
    // If the pumping wait reports failure, a plain wait still makes sure the thread has ended
    // before call is read.
    if (!WaitForObject(thread.get(), INFINITE))
        WaitForSingleObject(thread.get(), INFINITE);
    // Cleared before the previous filter comes back, so no later exception is taken for one of the
    // switch thread's.
    s_switchThread = 0;
    SetUnhandledExceptionFilter(s_previousFilter);
    if (!call.returned) {
        DWORD code = 0;
        GetExitCodeThread(thread.get(), &code);
        TRACE(L"SwitchToSessionZero: WinStationSwitchToServicesSession crashed: [0x%08X].\n", code);
    }
    return call.returned;
}

void KillReconnectionTimer(UINT_PTR timerID)
{
    // The id comes from the timer procedure, because the one SetTimer returned is never stored.
    VERIFY(KillTimer(NULL, timerID));
}

} // namespace

const SessionZeroApi& SystemSessionZeroApi()
{
    return s_systemApi;
}

const SessionZeroApi& CurrentSessionZeroApi()
{
    return *s_api;
}

// Nested scopes restore in reverse order, each to the table that was in force when it began.
ScopedSessionZeroApi::ScopedSessionZeroApi(const SessionZeroApi& api) : _previous(s_api)
{
    s_api = &api;
}

ScopedSessionZeroApi::~ScopedSessionZeroApi()
{
    s_api = _previous;
}

bool IsSwitchToSessionZeroSupported()
{
    // With both marker files present, this check comes first and the answer is false; what the
    // files say is never cached.
    if (FileExists(ForceSessionZeroNotSupportedFile))
        return false;
    if (FileExists(ForceSessionZeroSupportedFile))
        return true;
    if (s_supported != Support::Unknown)
        return s_supported == Support::Yes;
    // Before Vista the service is not queried; a throw from the query leaves the cache Unknown, so
    // the next call asks again.
    bool supported =
        IsVistaOrLater() && isServiceInstalled(InteractiveServicesDetectionService, std::wstring());
    s_supported = supported ? Support::Yes : Support::No;
    return supported;
}

void ResetSessionZeroSupportCache()
{
    s_supported = Support::Unknown;
}

void StartUI0DetectService(int* wasRunning)
{
    // An answer that cannot be read counts as installed, so only a definite "not installed" throws
    // here.
    if (!DetectionServiceMayBeInstalled(L"StartUI0DetectService"))
        throw Tessel::Error(L"The Interactive Services Detection service is not installed");
    int running = 0;
    try {
        running = Service::serviceStateByName(InteractiveServicesDetectionService, std::wstring()) ==
                          SERVICE_RUNNING
                      ? 1
                      : 0;
    } catch (const Tessel::Error&) {
        // A state of -1 is still followed by a start attempt, but SwitchToSessionZero then does
        // not count the service as one it started.
        running = -1;
    }
    if (wasRunning)
        *wasRunning = running;
    if (running == 1)
        return;
    TRACE(L"StartUI0DetectService: Starting the service.\n");
    Service::startServiceByName(InteractiveServicesDetectionService, std::wstring(), nullptr,
                                s_api->serviceWaitMs);
}

void StopUI0DetectService()
{
    if (!DetectionServiceMayBeInstalled(L"StopUI0DetectService"))
        throw Tessel::Error(L"The Interactive Services Detection service is not installed");
    try {
        // Only a state read as stopped skips the stop.
        if (Service::serviceStateByName(InteractiveServicesDetectionService, std::wstring()) ==
            SERVICE_STOPPED)
            return;
    } catch (const Tessel::Error&) {
        // Unknown state: try to stop it all the same.
    }
    TRACE(L"StopUI0DetectService: Stopping the service.\n");
    Service::stopServiceByName(InteractiveServicesDetectionService, std::wstring(), true,
                               s_api->serviceWaitMs);
}

void SwitchToSessionZero(bool stopWhenReconnected)
{
    if (!IsVistaOrLater()) {
        REPORT_FAILURE(L"Shouldn't try isolated Session 0 stuff prior to Vista!");
        throw Tessel::Error(L"Not supported");
    }

    try {
        // A failure to clear NoInteractiveServices is only traced; the switch is tried all the
        // same.
        AllowInteractiveServices();
    } catch (const Tessel::Error& error) {
        TRACE(L"SwitchToSessionZero: Trouble setting NoInteractiveServices to 0: %s.\n",
              error.message().c_str());
    } catch (...) {
        TRACE(L"SwitchToSessionZero: Trouble setting NoInteractiveServices to 0: Unknown exception!\n");
    }

    LibrarySentry winsta(LoadSystemLibrary(L"winsta.dll"));
    if (!winsta)
        LAST_ERROR_FAILURE()
            .report(L"Failed to load winsta.dll!")
            .trace(L"SwitchToSessionZero: Failed to load winsta.dll: %s\n")
            .raise();
    // Looked up through the table in force, so a test table can supply the export where the system
    // lacks it.
    auto switchToServicesSession = reinterpret_cast<SwitchFunction>(
        reinterpret_cast<void*>(s_api->GetProcAddress(winsta.get(), "WinStationSwitchToServicesSession")));
    if (!switchToServicesSession) {
        TRACE(L"SwitchToSessionZero: Unable to find \"WinStationSwitchToServicesSession\" in winsta.dll.\n");
        throw Tessel::Error(L"Windows API error");
    }

    int wasRunning = 0;
    try {
        StartUI0DetectService(&wasRunning);
    } catch (const Tessel::Error& error) {
        throw Tessel::Error(L"Failed to start the Interactive Services Detection Service: " +
                            error.message());
    }
    // Only a state read as not running (0) counts as started here; 1 and -1 skip the start-up
    // pause and never lead to a stop below.
    const bool startedHere = wasRunning == 0;
    TRACE(L"SwitchToSessionZero: Interactive Service Detection Service was %salready running.\n",
          startedHere ? L"not " : L"");
    if (startedHere) {
        // pauseMs is traced in whole seconds: the system table's 5000 ms shows as 5.
        TRACE(L"SwitchToSessionZero: Pausing for [%d] seconds to allow the ISD service to start up...\n",
              static_cast<int>(s_api->pauseMs / 1000));
        PumpingSleep(s_api->pauseMs, PauseStepMs);
    }

    for (int attempt = 0;; ++attempt) {
        // A fresh SwitchCall for each try, so the result, error and returned flag of an earlier
        // try cannot carry over.
        SwitchCall call;
        call.function = switchToServicesSession;
        if (!CallContained(call)) {
            REPORT_FAILURE(L"Unknown error calling WinStationSwitchToServicesSession!");
            if (startedHere)
                IGNORE_ERRORS(StopInteractiveServicesDetectionService());
            throw Tessel::Error(L"Unable to switch");
        }
        if (call.result)
            break;
        DWORD code = call.error;
        REPORT_FAILURE(L"WinStationSwitchToServicesSession failed!");
        TRACE(L"SwitchToSessionZero: WinStationSwitchToServicesSession failed (try #%d): [%s].\n",
              attempt + 1, GetErrorMessage(code).c_str());
        // With three tries, ERROR_INVALID_STATE at attempts 0 and 1 pauses and retries; a third
        // failure, or any other code at any try, stops a service started here and throws
        // SystemError.
        if (code != ERROR_INVALID_STATE || attempt + 1 >= SwitchTries) {
            if (startedHere)
                IGNORE_ERRORS(StopInteractiveServicesDetectionService());
            throw SystemError(code);
        }
        TRACE(L"SwitchToSessionZero: Pausing for [%d] seconds before try #%d.\n",
              static_cast<int>(s_api->pauseMs / 1000), attempt + 2);
        PumpingSleep(s_api->pauseMs, PauseStepMs);
    }

    // The reconnection watch is started only for a service started here; its failures are ignored
    // because the switch itself has already succeeded.
    if (startedHere && stopWhenReconnected) {
        TRACE(L"SwitchToSessionZero: Monitoring and stopping the Interactive Service Detection Service when "
              L"the "
              L"session is re-connected.\n");
        IGNORE_ERRORS(StopISDServiceWhenSessionReconnects());
    }
}

int GetSessionConnectState(int session)
{
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    // -1 maps to WTS_CURRENT_SESSION; any other value is passed on as a session id.
    DWORD sessionID = session == -1 ? WTS_CURRENT_SESSION : static_cast<DWORD>(session);
    if (!s_api->WTSQuerySessionInformationW(WTS_CURRENT_SERVER_HANDLE, sessionID, WTSConnectState, &buffer,
                                            &bytes) ||
        !buffer)
        LAST_ERROR_FAILURE()
            .trace(L"GetSessionConnectState: WTSQuerySessionInformation failed: [%s].\n")
            .raise();
    // A buffer shorter than an int gives -1, which no connect state has, instead of a read past
    // the buffer.
    int state = bytes >= sizeof(int) ? *reinterpret_cast<const int*>(buffer) : -1;
    // Freed through the same table that allocated it.
    s_api->WTSFreeMemory(buffer);
    return state;
}

void StopISDServiceWhenSessionReconnects()
{
    int state = GetSessionConnectState(-1);
    // The watch is only set up from a disconnected session; any other starting state is reported,
    // and no timer is set.
    if (state != WTSDisconnected) {
        REPORT_FAILURE(L"Not Disconnected!");
        TRACE(L"StopISDServiceWhenSessionReconnects: The initial connect state is [%d] - not disconnected.\n",
              state);
        return;
    }
    // A thread timer with no window: its procedure runs only while this thread dispatches
    // messages, and it receives its own id, so that id is not kept here.
    if (!SetTimer(nullptr, 0, s_api->reconnectPollMs, StopISDServiceTimerProc))
        LAST_ERROR_FAILURE()
            .report(L"SetTimer failed!")
            .trace(L"StopISDServiceWhenSessionReconnects: SetTimer failed: [%s].\n")
            .raise();
}

void CALLBACK StopISDServiceTimerProc(HWND, UINT, UINT_PTR timerID, DWORD)
{
    // Nothing may be thrown out through the system's timer dispatch, so any exception is handed to
    // DeferException.
    try {
        TRACE(L"StopISDServiceTimerProc: Checking if the session is re-connected.\n");
        int state = 0;
        try {
            state = GetSessionConnectState(-1);
        } catch (const Tessel::Error& error) {
            TRACE(L"StopISDServiceTimerProc: Failed to get connect state: [%s]. Bailing out.\n",
                  error.message().c_str());
            KillReconnectionTimer(timerID);
            return;
        }
        switch (state) {
        case WTSActive:
        case WTSConnected:
            TRACE(L"StopISDServiceTimerProc: Connected. Stopping the ISD service.\n");
            IGNORE_ERRORS(StopInteractiveServicesDetectionService());
            KillReconnectionTimer(timerID);
            break;
        // A query state counts as still disconnected, and the timer stays for the next poll.
        case WTSConnectQuery:
        case WTSDisconnected:
            TRACE(L"StopISDServiceTimerProc: Still disconected.\n");
            break;
        // Any other state ends the watch without stopping the service.
        default:
            TRACE(L"StopISDServiceTimerProc: Unhandled connect state [%d]. Bailing out.\n", state);
            KillReconnectionTimer(timerID);
            break;
        }
    } catch (...) {
        DeferException(std::current_exception());
    }
}

} // namespace Windows
