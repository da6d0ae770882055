#include "windows/services/ServiceStateWait.h"

#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceApi.h"

#include <algorithm>

namespace Windows {

namespace {

// A notification can be lost (a service that dies, an SCM that restarts): the state is looked at this often
// whatever happens.
const DWORD SafetyLookMs = 1000;
const int QuickLooks = 12;
const DWORD QuickLookMs = 100;

ULONGLONG Now()
{
    return GetTickCount64();
}

bool StillPending(SC_HANDLE service, DWORD pendingState)
{
    try {
        return Service::currentState(service) == pendingState;
    } catch (const Tessel::Error&) {
        return false; // the caller's final read reports it
    }
}

// The SCM writes into the block until its callback has run or the service handle is closed.
struct Notification {
    SERVICE_NOTIFYW block{};
    bool fired = false;
};

void CALLBACK OnStatusChange(void* parameter)
{
    auto* block = static_cast<SERVICE_NOTIFYW*>(parameter);
    static_cast<Notification*>(block->pContext)->fired = true;
}

DWORD NotifyMaskLeaving(DWORD pendingState)
{
    const DWORD all = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_START_PENDING | SERVICE_NOTIFY_STOP_PENDING |
                      SERVICE_NOTIFY_RUNNING | SERVICE_NOTIFY_CONTINUE_PENDING |
                      SERVICE_NOTIFY_PAUSE_PENDING | SERVICE_NOTIFY_PAUSED;
    // The notify bits follow the state values: bit (state - 1).
    return all & ~(1u << (pendingState - 1));
}

void Poll(SC_HANDLE service, DWORD pendingState, ULONGLONG start, DWORD maxWaitMs,
          ServiceStatePolling polling)
{
    DWORD step = polling.firstLookMs;
    for (;;) {
        const ULONGLONG elapsed = Now() - start;
        if (elapsed >= maxWaitMs)
            return;
        PumpingSleep(static_cast<DWORD>(std::min<ULONGLONG>(step, maxWaitMs - elapsed)), 50);
        if (!StillPending(service, pendingState))
            return;
        step = polling.pollMs;
    }
}

} // namespace

void WaitWhileServicePending(SC_HANDLE service, DWORD pendingState, DWORD maxWaitMs,
                             ServiceStatePolling polling)
{
    const ULONGLONG start = Now();
    // Most changes come within moments: a few quick looks see them without a registration (each of which
    // the SCM has to set up, and Wine keeps a little of for good); longer waits are left to the notification.
    for (int look = 0; look < QuickLooks; ++look) {
        const ULONGLONG elapsed = Now() - start;
        if (elapsed >= maxWaitMs)
            return;
        PumpingSleep(static_cast<DWORD>(std::min<ULONGLONG>(QuickLookMs, maxWaitMs - elapsed)), QuickLookMs);
        if (!StillPending(service, pendingState))
            return;
    }
    const auto notify = Scm().NotifyServiceStatusChangeW;
    if (!notify) {
        Poll(service, pendingState, start, maxWaitMs, polling);
        return;
    }
    auto* notification = new Notification;
    notification->block.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
    notification->block.pfnNotifyCallback = OnStatusChange;
    notification->block.pContext = notification;
    bool armed = false;
    for (;;) {
        if (!armed) {
            notification->fired = false;
            const DWORD result = notify(service, NotifyMaskLeaving(pendingState), &notification->block);
            if (result != ERROR_SUCCESS) {
                TRACE(L"WaitWhileServicePending: NotifyServiceStatusChange failed: [%d]; polling.\n",
                      static_cast<int>(result));
                delete notification;
                Poll(service, pendingState, start, maxWaitMs, polling);
                return;
            }
            armed = true;
        }
        const ULONGLONG elapsed = Now() - start;
        if (elapsed >= maxWaitMs)
            break;
        const DWORD wait = static_cast<DWORD>(std::min<ULONGLONG>(maxWaitMs - elapsed, SafetyLookMs));
        const DWORD result =
            MsgWaitForMultipleObjectsEx(0, nullptr, wait, QS_ALLINPUT, MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0)
            DrainMessageQueue(0, true, true);
        // The callback may also have run inside another alertable wait while messages were dispatched.
        if (notification->fired) {
            armed = false;
            if (notification->block.ServiceStatus.dwCurrentState != pendingState)
                break;
        } else if (result == WAIT_TIMEOUT && !StillPending(service, pendingState)) {
            break;
        } else if (result == WAIT_FAILED) {
            Sleep(10);
        }
    }
    // The state left the pending one but its notification has not come yet: it is on its way, and taking it
    // here lets the system release what it holds for the registration (the thread that registered it may
    // end right after this wait, and a notification for a thread that is gone is never released).
    for (int i = 0; armed && i < 20 && !StillPending(service, pendingState); ++i) {
        SleepEx(25, TRUE);
        armed = !notification->fired;
    }
    // A block still armed stays with the SCM until the caller closes the service handle: it is left to it
    // rather than freed under it (a few dozen bytes, only after a time-out or a lost notification).
    if (!armed)
        delete notification;
}

} // namespace Windows
