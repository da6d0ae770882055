// A real service for the tests: the SCM starts it with the mode arguments of its binary path.
//   --start-delay=MS    stay START_PENDING this long before running
//   --refuse=CODE       after the start delay, stop with this Win32 exit code instead of running
//   --pausable          accept pause and continue
//   --pause-delay=MS    stay PAUSE_PENDING / CONTINUE_PENDING this long
//   --stop-delay=MS     stay STOP_PENDING this long before stopping
//   --hang-stop         stay STOP_PENDING until the lifetime ends
//   --lifetime=MS       stop by itself after this long (default 300000), so that no test leaves it behind
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// Filled once by ParseOptions in wmain before the dispatcher starts. The ServiceMain and Handler
// threads then only read it.
struct Options {
    DWORD startDelay = 0;
    DWORD refuseCode = 0;
    bool pausable = false;
    DWORD pauseDelay = 0;
    DWORD stopDelay = 0;
    bool hangStop = false;
    DWORD lifetime = 300000;
};

Options g_options;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status{};
// Serializes Report, which runs on both the control handler's thread and ServiceMain's thread and
// updates the shared g_status, including its checkpoint.
CRITICAL_SECTION g_lock;
// These events are auto-reset. Handler sets one, and ServiceMain's wait consumes it.
HANDLE g_stopEvent, g_pauseEvent, g_continueEvent;

// This is a prefix match. For "--lifetime=5000" against "--lifetime=", value becomes 5000. A
// non-numeric tail yields 0, and the function still returns true.
bool ValueOf(const wchar_t* argument, const wchar_t* option, DWORD& value)
{
    size_t length = wcslen(option);
    if (wcsncmp(argument, option, length) != 0)
        return false;
    value = wcstoul(argument + length, nullptr, 10);
    return true;
}

// The options come from wmain's command line, the binary path the SCM runs, not from the start
// arguments given to ServiceMain. Unknown arguments are ignored, and a repeated option keeps its
// last value.
void ParseOptions(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        const wchar_t* a = argv[i];
        if (wcscmp(a, L"--pausable") == 0)
            g_options.pausable = true;
        else if (wcscmp(a, L"--hang-stop") == 0)
            g_options.hangStop = true;
        else if (ValueOf(a, L"--start-delay=", g_options.startDelay) ||
                 ValueOf(a, L"--refuse=", g_options.refuseCode) ||
                 ValueOf(a, L"--pause-delay=", g_options.pauseDelay) ||
                 ValueOf(a, L"--stop-delay=", g_options.stopDelay) ||
                 ValueOf(a, L"--lifetime=", g_options.lifetime))
            continue;
    }
}

// No controls are accepted while starting or stopped. Otherwise stop is accepted, plus
// pause/continue when pausable, including during STOP_PENDING. The checkpoint rises by one with
// each pending report and drops to 0 for any other state: three START_PENDING reports give 1, 2,
// 3, then RUNNING gives 0.
void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD waitHint = 0)
{
    EnterCriticalSection(&g_lock);
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwWin32ExitCode = exitCode;
    g_status.dwWaitHint = waitHint;
    switch (state) {
    case SERVICE_START_PENDING:
    case SERVICE_STOPPED:
        g_status.dwControlsAccepted = 0;
        break;
    default:
        g_status.dwControlsAccepted =
            SERVICE_ACCEPT_STOP | (g_options.pausable ? SERVICE_ACCEPT_PAUSE_CONTINUE : 0);
        break;
    }
    bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
                   state == SERVICE_PAUSE_PENDING || state == SERVICE_CONTINUE_PENDING;
    g_status.dwCheckPoint = pending ? g_status.dwCheckPoint + 1 : 0;
    SetServiceStatus(g_statusHandle, &g_status);
    LeaveCriticalSection(&g_lock);
}

// Stays in a pending state for `ms`, moving the checkpoint on as a well-behaved service does.
void Pending(DWORD state, DWORD ms)
{
    // For ms = 250 this reports at elapsed 0, 100 and 200 with wait hints of 1250, 1150 and 1050,
    // and sleeps 100, 100 and 50 ms. With ms = 0 nothing is reported.
    for (DWORD elapsed = 0; elapsed < ms; elapsed += 100) {
        Report(state, NO_ERROR, ms - elapsed + 1000);
        Sleep(ms - elapsed < 100 ? ms - elapsed : 100);
    }
}

// Runs on the dispatcher thread. It only reports the pending state and signals ServiceMain, which
// does the delays, so the handler returns at once.
DWORD WINAPI Handler(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        Report(SERVICE_STOP_PENDING, NO_ERROR, g_options.stopDelay + 1000);
        SetEvent(g_stopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
        if (!g_options.pausable)
            return ERROR_CALL_NOT_IMPLEMENTED;
        Report(SERVICE_PAUSE_PENDING, NO_ERROR, g_options.pauseDelay + 1000);
        SetEvent(g_pauseEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
        if (!g_options.pausable)
            return ERROR_CALL_NOT_IMPLEMENTED;
        Report(SERVICE_CONTINUE_PENDING, NO_ERROR, g_options.pauseDelay + 1000);
        SetEvent(g_continueEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv)
{
    g_statusHandle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
    if (!g_statusHandle)
        return;
    // The deadline is taken before the start delay, so that delay counts toward the lifetime.
    const ULONGLONG deadline = GetTickCount64() + g_options.lifetime;
    Pending(SERVICE_START_PENDING, g_options.startDelay);
    // The SCM sees START_PENDING and then STOPPED with this Win32 exit code, never RUNNING.
    if (g_options.refuseCode != 0) {
        Report(SERVICE_STOPPED, g_options.refuseCode);
        return;
    }
    Report(SERVICE_RUNNING);
    HANDLE events[] = {g_stopEvent, g_pauseEvent, g_continueEvent};
    for (;;) {
        ULONGLONG now = GetTickCount64();
        DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        // Once the deadline has passed, `left` is 0, and the wait returns WAIT_TIMEOUT unless an
        // event is already set.
        DWORD which = WaitForMultipleObjects(3, events, FALSE, left);
        if (which == WAIT_OBJECT_0) {
            // Nothing more is reported here, so the status stays STOP_PENDING with the hint
            // Handler gave until the remaining lifetime runs out.
            if (g_options.hangStop) {
                now = GetTickCount64();
                Sleep(now < deadline ? static_cast<DWORD>(deadline - now) : 0);
            } else {
                Pending(SERVICE_STOP_PENDING, g_options.stopDelay);
            }
            break;
        }
        if (which == WAIT_OBJECT_0 + 1) {
            Pending(SERVICE_PAUSE_PENDING, g_options.pauseDelay);
            Report(SERVICE_PAUSED);
        } else if (which == WAIT_OBJECT_0 + 2) {
            Pending(SERVICE_CONTINUE_PENDING, g_options.pauseDelay);
            Report(SERVICE_RUNNING);
        } else {
            // This covers WAIT_TIMEOUT (lifetime over) and also WAIT_FAILED.
            break; // lifetime over
        }
    }
    Report(SERVICE_STOPPED);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Options must be parsed before the dispatcher starts, because ServiceMain reads them.
    ParseOptions(argc, argv);
    InitializeCriticalSection(&g_lock);
    g_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_pauseEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_continueEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    wchar_t name[] = L"";
    // For an own-process service the table entry's name is ignored, so an empty name is enough.
    SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    // Blocks until the service stops. When the process is not started by the SCM, the call fails
    // and its error code becomes the exit code.
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
