// A service program that dies while it starts, for the fault tests. The SCM runs it with one mode:
//   --exit-at-once        ends before it ever reaches the service control manager
//   --die-while-starting  reports that it is starting, then ends abruptly with an access violation's code
// The process ends through TerminateProcess rather than a real fault, so that no debugger is called in.
#include <windows.h>

#include <cwchar>

namespace {

const DWORD AccessViolation = 0xC0000005;
SERVICE_STATUS_HANDLE g_status = nullptr;

DWORD WINAPI Handler(DWORD, DWORD, void*, void*)
{
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_status = RegisterServiceCtrlHandlerExW(L"", Handler, nullptr);
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_START_PENDING;
    status.dwCheckPoint = 1;
    status.dwWaitHint = 3000;
    SetServiceStatus(g_status, &status);
    Sleep(300);
    TerminateProcess(GetCurrentProcess(), AccessViolation);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--exit-at-once") == 0)
            TerminateProcess(GetCurrentProcess(), AccessViolation);
    }
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
