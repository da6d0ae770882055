// Waits that keep the calling thread's window messages flowing: the user-interface thread never blocks
// outright, so the tray icon animates and the window answers the shell while it waits.
#pragma once

#include <windows.h>
#include <exception>
#include <functional>

namespace Windows {

// Dispatches waiting messages; returns their number, or -1 when a quit message was met (it is re-posted so
// that the main loop still ends). maxMessages <= 0 means no limit.
int DrainMessageQueue(int maxMessages, bool dispatchTimers, bool runIdle);
// Sleeps for totalMs, dispatching each message as it arrives (stepMs is kept for callers; it no longer
// matters).
void PumpingSleep(DWORD totalMs, DWORD stepMs);
bool IsValidHandle(HANDLE handle);
// True when the object was signalled; false on time-out or failure.
bool WaitForObject(HANDLE handle, DWORD maxWaitMs);
// Index of the signalled object (0 when all are, in wait-for-all mode), WAIT_TIMEOUT, WAIT_ABANDONED, or -1.
int WaitForObjects(const HANDLE* handles, DWORD count, bool waitForAll, DWORD maxWaitMs, DWORD pollMs = 250);

// Takes one message off the queue and dispatches it, giving modeless dialogs their keyboard handling.
// Returns false when the message was WM_QUIT (not dispatched).
bool PumpMessage();
// Translates and dispatches a message already taken off the queue.
void DispatchOne(MSG& message);

// Modeless dialogs whose keyboard navigation the pump must handle (IsDialogMessage).
void RegisterModelessDialog(HWND dialog);
void UnregisterModelessDialog(HWND dialog);

// An exception that escaped a window or dialog procedure: kept (the first one wins) so that the main message
// loop can rethrow it once the system's frames are unwound, and the loop is told to end.
void DeferException(std::exception_ptr exception);
std::exception_ptr TakeDeferredException();

// The idle hook the application object installs for its own thread.
void SetIdleHandler(std::function<void(long)> handler);

} // namespace Windows
