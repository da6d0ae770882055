/*
 * Watches a list of services on a background thread and posts snapshots of their states to a
 * window. Each service is either notified by the SCM (callbacks delivered while the thread waits
 * alertably), read again on every poll pass, or covered by one enumeration per computer every
 * `ListPollMs` when that computer has more than `MaxNotifiedPerComputer` services. `watch` stops
 * any earlier thread and starts a new one tagged with a fresh generation. `stop` signals the
 * thread's event and waits for it to end. Each snapshot reaches the window as a heap `Report` in
 * the `lParam`, which `TakeReport` reclaims. `WatchSummary` turns a snapshot into one line of
 * text.
 */
#include "app/ServiceWatcher.h"

#include "app/ServiceStatusRefresh.h"
#include "app/TrayMenu.h"
#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/runtime/ThreadLaunch.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceApi.h"
#include "windows/services/ServiceEnumeration.h"
#include "windows/services/ServiceHandle.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace Vantrel {

namespace {

// A notification holds a call open in the SCM (and, under Wine, a thread of the program's own, about 1 MiB):
// a computer with more watched services than this is watched by one enumeration every ListPollMs instead.
const size_t MaxNotifiedPerComputer = 8;
const DWORD ListPollMs = 2000;

// The notify flags are `1 << (state - 1)` for each `SERVICE_` state. For example,
// `SERVICE_RUNNING` (4) maps to `SERVICE_NOTIFY_RUNNING` (0x8). This is what lets a single state
// be masked out of `AllStates`.
const DWORD AllStates = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_START_PENDING | SERVICE_NOTIFY_STOP_PENDING |
                        SERVICE_NOTIFY_RUNNING | SERVICE_NOTIFY_CONTINUE_PENDING |
                        SERVICE_NOTIFY_PAUSE_PENDING | SERVICE_NOTIFY_PAUSED;

// One watched service. The SCM writes into `block` until its callback has run or the handle is closed, so
// the handle is always closed before the entry goes.
struct Watched {
    // The service this entry watches.
    ServiceSpecification spec;
    SC_HANDLE handle = nullptr;
    SERVICE_NOTIFYW block{};
    // `armed`: a notification is registered and pending. `fired`: its callback has run and its
    // result is waiting in `block`.
    bool armed = false;
    bool fired = false;
    bool notifies = true; // false: the SCM cannot notify for it, it is polled
    bool listed = false;  // its computer is watched by enumeration
    // The last state reported for this service, and whether its computer was unreachable.
    ServiceWatcher::Seen seen;

    ~Watched()
    {
        if (handle)
            Windows::Scm().CloseServiceHandle(handle);
    }
};

// Runs on the watcher thread during an alertable wait. It only marks the entry; the main loop
// reads `block` and registers again.
void CALLBACK OnStatusChange(void* parameter)
{
    auto* block = static_cast<SERVICE_NOTIFYW*>(parameter);
    static_cast<Watched*>(block->pContext)->fired = true;
}

} // namespace

// Everything the thread uses, owned by the `ServiceWatcher`. It must outlive the thread, which is
// why `stop` waits before resetting it.
struct ServiceWatcher::Run {
    std::vector<ServiceSpecification> services;
    HWND window = nullptr;
    UINT message = 0;
    // The generation in effect when this thread started; it is sent with every report as `wParam`.
    WPARAM generation = 0;
    DWORD pollMs = 30000;
    Windows::HandleSentry stopEvent;
    Windows::WaitableThread thread;
};

ServiceWatcher::ServiceWatcher(HWND window, UINT message, DWORD pollMs)
    : _window(window), _message(message), _pollMs(pollMs)
{
}

ServiceWatcher::~ServiceWatcher()
{
    stop();
}

void ServiceWatcher::stop()
{
    if (!_run)
        return;
    // The event is manual-reset, so every later check in the thread sees it set.
    SetEvent(_run->stopEvent.get());
    // The thread ends within one SCM call; a plain wait keeps this out of the message loop's reach.
    WaitForSingleObject(_run->thread.handle(), INFINITE);
    // Destroys the event and thread handle only after the thread has ended.
    _run.reset();
}

void ServiceWatcher::watch(const std::vector<ServiceSpecification>& services)
{
    stop();
    // The generation is increased even when the list is empty, so reports from the previous thread
    // carry an older number.
    ++_generation;
    if (services.empty())
        return;
    auto run = std::make_unique<Run>();
    run->services = services;
    run->window = _window;
    run->message = _message;
    run->generation = _generation;
    run->pollMs = _pollMs;
    run->stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // If the event or the thread cannot be made, the failure is reported and `_run` stays empty,
    // so nothing is watched.
    if (!run->stopEvent || !Windows::StartWaitableThread(
                               ThreadProc, run.get(), THREAD_PRIORITY_BELOW_NORMAL,
                               L"ServiceWatcher::watch: DuplicateHandle failed: [%s].\n", run->thread)) {
        REPORT_FAILURE(L"Unable to watch the services!");
        return;
    }
    _run = std::move(run);
}

std::unique_ptr<ServiceWatcher::Report> ServiceWatcher::TakeReport(LPARAM lParam)
{
    // Takes ownership of the `Report` that the watcher thread allocated for this message, so it is
    // freed when the result goes out of scope.
    return std::unique_ptr<Report>(reinterpret_cast<Report*>(lParam));
}

// Returns empty text when there is no report, or when its size differs from the service list it is
// read against. For example, with 5 services, one stopped labelled A and one unreachable on
// computer S, the result is "1 of 5 services stopped: A; unreachable: S". With nothing stopped or
// unreachable, 3 running out of 4 gives "3 of 4 services running".
std::wstring WatchSummary(const std::vector<ServiceSpecification>& services,
                          const ServiceWatcher::Report& seen)
{
    if (seen.empty() || seen.size() != services.size())
        return std::wstring();
    size_t running = 0;
    std::vector<std::wstring> stopped;
    std::vector<std::wstring> unreachable;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].unreachable) {
            // Each unreachable computer is named once, however many of its services failed.
            if (std::find(unreachable.begin(), unreachable.end(), services[i].machine) == unreachable.end())
                unreachable.push_back(services[i].machine);
        } else if (seen[i].state == SERVICE_STOPPED) {
            stopped.push_back(ServiceLabel(services[i]));
        } else if (seen[i].state == SERVICE_RUNNING) {
            ++running;
        }
    }
    auto join = [](const std::vector<std::wstring>& parts) {
        std::wstring text;
        for (const std::wstring& part : parts)
            text += (text.empty() ? L"" : L", ") + part;
        return text;
    };
    const std::wstring total = std::to_wstring(services.size());
    std::wstring summary;
    if (!stopped.empty())
        summary = std::to_wstring(stopped.size()) + L" of " + total + L" services stopped: " + join(stopped);
    if (!unreachable.empty())
        summary += (summary.empty() ? L"" : L"; ") + std::wstring(L"unreachable: ") + join(unreachable);
    if (summary.empty())
        summary = running == services.size()
                      ? L"all " + total + L" services running"
                      : std::to_wstring(running) + L" of " + total + L" services running";
    return summary;
}

unsigned ServiceWatcher::ThreadProc(void* context)
{
    Run& run = *static_cast<Run*>(context);
    const std::exception_ptr thrown = Windows::RunGuarded({L"ServiceWatcher thread exception!"}, [&run] {
        // Entries are heap objects, so the `block` addresses given to the SCM and the `pContext`
        // pointers stay fixed while the vector grows.
        std::vector<std::unique_ptr<Watched>> watched;
        for (const ServiceSpecification& spec : run.services) {
            watched.push_back(std::make_unique<Watched>());
            watched.back()->spec = spec;
            watched.back()->block.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
            watched.back()->block.pfnNotifyCallback = OnStatusChange;
            watched.back()->block.pContext = watched.back().get();
        }
        std::map<std::wstring, size_t> perComputer;
        for (const auto& entry : watched)
            ++perComputer[entry->spec.machine];
        // Chosen per computer. For example, 9 services on one computer puts all 9 on enumeration,
        // while 8 keeps all 8 notified.
        for (const auto& entry : watched)
            entry->listed = perComputer[entry->spec.machine] > MaxNotifiedPerComputer;
        Windows::SCHandleMap managers;
        Report last;
        bool reported = false;
        const auto& scm = Windows::Scm();

        auto post = [&] {
            Report report;
            for (const auto& entry : watched)
                report.push_back(entry->seen);
            // Identical consecutive snapshots are not posted again. The first one is always
            // posted.
            if (reported && report == last)
                return;
            last = report;
            reported = true;
            auto* copy = new Report(std::move(report));
            // Ownership passes to the message. If posting fails, nothing will receive it, so the
            // copy is freed here.
            if (!PostMessageW(run.window, run.message, run.generation, reinterpret_cast<LPARAM>(copy)))
                delete copy;
        };

        // A pass opens what is not open yet (one attempt per computer that cannot be reached), reads the
        // state of every service not notified, and registers the notifications.
        auto pass = [&] {
            std::set<std::wstring> unreachable;
            // Connections to the SCM are opened afresh on every pass.
            managers.clear();
            for (const auto& entry : watched) {
                // The stop event is checked between services, so a stop waits for at most one SCM
                // call.
                if (WaitForSingleObject(run.stopEvent.get(), 0) == WAIT_OBJECT_0)
                    return;
                Watched& w = *entry;
                if (w.listed)
                    continue;
                // After one server-unavailable error on a computer, the rest of its entries in
                // this pass are marked unreachable without another attempt. The local computer
                // (empty name) is never skipped this way.
                if (!w.spec.machine.empty() && unreachable.count(w.spec.machine)) {
                    w.seen = Seen{0, true};
                    continue;
                }
                try {
                    if (!w.handle) {
                        SC_HANDLE manager = ServiceSpecification::getSCManager(w.spec, managers,
                                                                               SC_MANAGER_ENUMERATE_SERVICE);
                        w.handle = scm.OpenServiceW(manager, w.spec.name.c_str(), SERVICE_QUERY_STATUS);
                        THROW_LAST_ERROR_IF(!w.handle);
                        // A newly opened handle gets another chance to be notified, even if an
                        // earlier handle could not be.
                        w.notifies = true;
                    }
                    // Armed entries learn their state from the callback, so they are not read
                    // again.
                    if (w.armed)
                        continue;
                    SERVICE_STATUS status{};
                    Windows::Service::getStatus(w.handle, status);
                    w.seen = Seen{status.dwCurrentState, false};
                    if (w.notifies) {
                        w.fired = false;
                        // Registers for every state except the current one. For example, a stopped
                        // service (1) clears bit 0x1. If the function is missing or refuses, the
                        // entry stays unarmed and `notifies` becomes false, so later passes read
                        // its state instead.
                        w.armed = scm.NotifyServiceStatusChangeW &&
                                  scm.NotifyServiceStatusChangeW(
                                      w.handle, AllStates & ~(1u << (status.dwCurrentState - 1)), &w.block) ==
                                      ERROR_SUCCESS;
                        w.notifies = w.armed;
                    }
                } catch (const Tessel::Error& error) {
                    // The entry records state 0 either way; it is marked unreachable only for a
                    // remote computer that reported server-unavailable.
                    const bool down = !w.spec.machine.empty() && IsServerUnavailableError(error);
                    if (down)
                        unreachable.insert(w.spec.machine);
                    w.seen = Seen{0, down};
                    // Closing the handle drops any registration; the next pass opens the service
                    // again.
                    if (w.handle) {
                        scm.CloseServiceHandle(w.handle);
                        w.handle = nullptr;
                        w.armed = false;
                    }
                }
            }
        };

        // The computers watched by enumeration: one listing each, its answer for all their entries.
        const bool anyListed =
            std::any_of(watched.begin(), watched.end(), [](const auto& w) { return w->listed; });
        // Entries are grouped by computer, with one connection and one listing per computer per
        // poll. A service missing from the listing gets state 0 but counts as reachable. A failed
        // listing marks every entry of that computer.
        auto listPoll = [&] {
            std::map<std::wstring, std::vector<Watched*>> computers;
            for (const auto& entry : watched)
                if (entry->listed)
                    computers[entry->spec.machine].push_back(entry.get());
            for (auto& [computer, entries] : computers) {
                if (WaitForSingleObject(run.stopEvent.get(), 0) == WAIT_OBJECT_0)
                    return;
                Windows::SCHandleMap listManagers;
                try {
                    SC_HANDLE manager = ServiceSpecification::getSCManager(
                        entries.front()->spec, listManagers, SC_MANAGER_ENUMERATE_SERVICE);
                    const Windows::ServiceStatusesByName listed = Windows::listServiceStatusesByName(manager);
                    for (Watched* w : entries) {
                        const auto found = listed.find(w->spec.name);
                        w->seen = Seen{found != listed.end() ? found->second.dwCurrentState : 0, false};
                    }
                } catch (const Tessel::Error& error) {
                    const bool down = !computer.empty() && IsServerUnavailableError(error);
                    for (Watched* w : entries)
                        w->seen = Seen{0, down};
                }
            }
        };

        pass();
        if (anyListed)
            listPoll();
        post();
        // The first pass has already run; the next is due after `pollMs`. `nextList` of `~0ull`
        // never comes due when no computer is enumerated.
        ULONGLONG nextPass = GetTickCount64() + run.pollMs;
        ULONGLONG nextList = anyListed ? GetTickCount64() + ListPollMs : ~0ull;
        for (;;) {
            const ULONGLONG now = GetTickCount64();
            const ULONGLONG due = std::min(nextPass, nextList);
            // A wait of 0 means a timer is already overdue. The cap keeps a finite wait from
            // becoming `INFINITE`.
            const DWORD wait =
                now >= due ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(due - now, INFINITE - 1));
            // The wait is alertable so the SCM's notification callbacks can run here. A return of
            // `WAIT_IO_COMPLETION` means at least one callback ran.
            const DWORD result = WaitForSingleObjectEx(run.stopEvent.get(), wait, TRUE);
            if (result == WAIT_OBJECT_0)
                break;
            if (result == WAIT_IO_COMPLETION) {
                for (const auto& entry : watched) {
                    Watched& w = *entry;
                    if (!w.fired)
                        continue;
                    w.fired = false;
                    w.armed = false;
                    // A failed notification records state 0.
                    w.seen = Seen{w.block.dwNotificationStatus == ERROR_SUCCESS
                                      ? w.block.ServiceStatus.dwCurrentState
                                      : 0,
                                  false};
                    // Registered again at once for the state it is in now.
                    w.fired = false;
                    // Only an entry registered earlier can have fired, and registering required
                    // the function to exist. A state of 0 masks out the stopped bit.
                    w.armed = scm.NotifyServiceStatusChangeW(
                                  w.handle, AllStates & ~(1u << (w.seen.state ? w.seen.state - 1 : 0)),
                                  &w.block) == ERROR_SUCCESS;
                    if (!w.armed && w.handle) {
                        // The SCM dropped the handle (a deleted service, a restarted SCM): open it again next
                        // pass.
                        scm.CloseServiceHandle(w.handle);
                        w.handle = nullptr;
                    }
                }
                // Reports after the callbacks without touching the timers. A timer that has come
                // due gives a zero wait on the next turn.
                post();
                continue;
            }
            // Each timer is checked on its own, so a timeout can run the listing, the pass or both
            // before one report is posted.
            if (GetTickCount64() >= nextList) {
                listPoll();
                nextList = GetTickCount64() + ListPollMs;
            }
            if (GetTickCount64() >= nextPass) {
                pass();
                nextPass = GetTickCount64() + run.pollMs;
            }
            post();
        }
        // The handles close with the entries, which cancels their notifications; nothing alertable follows.
        watched.clear();
    });
    // The thread returns -1 when its body ended with an exception, and 0 otherwise.
    return thrown ? static_cast<unsigned>(-1) : 0;
}

} // namespace Vantrel
