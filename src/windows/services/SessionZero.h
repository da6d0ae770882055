// The switch of the user's console to the isolated session in which services run (Session 0), through the
// Interactive Services Detection service ("UI0Detect") and an undocumented export of winsta.dll. A
// detection service that the switch started is stopped again when the switch fails or, after it
// succeeded, once the user's session is connected again.
#pragma once

#include <windows.h>
#include <wtsapi32.h>

namespace Windows {

// The system entry points the switch needs beyond the service functions, and its waits. Tests put their
// own in force where Wine lacks the export or the session's connect state.
struct SessionZeroApi {
    FARPROC(WINAPI* GetProcAddress)(HMODULE module, LPCSTR name);
    BOOL(WINAPI* WTSQuerySessionInformationW)
    (HANDLE server, DWORD session, WTS_INFO_CLASS info, LPWSTR* buffer, DWORD* bytes);
    void(WINAPI* WTSFreeMemory)(PVOID memory);
    DWORD serviceWaitMs;  // start and stop of the detection service
    DWORD pauseMs;        // after starting the detection service, and between tries
    UINT reconnectPollMs; // how often the session's connect state is read after a switch
};

const SessionZeroApi& SystemSessionZeroApi();
const SessionZeroApi& CurrentSessionZeroApi();

// Puts another table in force for the life of the object, then restores the previous one.
class ScopedSessionZeroApi {
public:
    explicit ScopedSessionZeroApi(const SessionZeroApi& api);
    ScopedSessionZeroApi(const ScopedSessionZeroApi&) = delete;
    ScopedSessionZeroApi& operator=(const ScopedSessionZeroApi&) = delete;
    ~ScopedSessionZeroApi();

private:
    const SessionZeroApi* _previous;
};

extern const wchar_t* const ForceSessionZeroNotSupportedFile;
extern const wchar_t* const ForceSessionZeroSupportedFile;
extern const wchar_t* const InteractiveServicesDetectionService;

// Whether the switch is offered. The marker files decide first, at every call; otherwise the answer is
// worked out once per process: Vista or later with "UI0Detect" installed. May throw (the service query).
bool IsSwitchToSessionZeroSupported();
// Forgets the worked-out answer (the next question asks the system again).
void ResetSessionZeroSupportCache();

// Throws an Error when the switch cannot be made.
void SwitchToSessionZero(bool stopWhenReconnected);

// wasRunning (may be null): 1 when it ran already, 0 when it did not, -1 when its state could not be read.
void StartUI0DetectService(int* wasRunning);
void StopUI0DetectService();

// The connect state (WTSActive, WTSDisconnected, ...) of a session of this computer; -1: the current one.
int GetSessionConnectState(int session);
// Starts the poll that stops the detection service once the current session is connected again.
void StopISDServiceWhenSessionReconnects();
void CALLBACK StopISDServiceTimerProc(HWND window, UINT message, UINT_PTR timerID, DWORD time);

} // namespace Windows
