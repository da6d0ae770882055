// Starting, stopping and restarting all managed services of a group: one thread per entry, the calling
// thread waiting with message pumping; stops in rounds so that no service is stopped before the running
// managed services that depend on it.
#include "windows/services/ServiceSpecificationSequencing.h"
#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/runtime/ThreadLaunch.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceApi.h"

#include <atomic>
#include <memory>
#include <set>

namespace Windows {

namespace {

constexpr DWORD ThreadMaxWaitMs = 30000;
constexpr DWORD WaitPollMs = 250;
constexpr DWORD FailedWaitPauseMs = 5000;

std::atomic<WallClock> g_restartClock{&::time};

std::wstring Key(const std::wstring& name, const std::wstring& machine)
{
    return name + L"@" + machine;
}

std::wstring Key(const ServiceSpecification& entry)
{
    return Key(entry.name, entry.machine);
}

// Threads started for one wait, and the handles to wait on (one per thread created).
struct ThreadSet {
    std::vector<WaitableThread> threads;
    std::vector<HANDLE> handles;

    void add(WaitableThread thread)
    {
        handles.push_back(thread.handle());
        threads.push_back(std::move(thread));
    }
    // The result of WaitForObjects; -1 when there is nothing to wait for.
    int waitForAll(DWORD maxWaitMs) const
    {
        return WaitForObjects(handles.data(), static_cast<DWORD>(handles.size()), true, maxWaitMs,
                              WaitPollMs);
    }
};

// The body of one entry's thread: it owns its context, and what the action throws is reported, not passed on
// (the caller checks the services' states afterwards).
template <class Context, class Action>
unsigned RunEntryThread(void* context, const WorkerFailureReport& failure, Action action)
{
    if (!context) {
        REPORT_FAILURE(L"No service name!");
        return static_cast<unsigned>(-1);
    }
    const std::unique_ptr<Context> owned(static_cast<Context*>(context));
    return RunGuarded(failure, [&] { action(*owned); }) ? static_cast<unsigned>(-1) : 0;
}

} // namespace

WallClock SetRestartClock(WallClock clock)
{
    return g_restartClock.exchange(clock ? clock : &::time);
}

unsigned StartServiceThreadProc(void* context)
{
    return RunEntryThread<ServiceThreadArgs>(
        context, {L"StartServiceThreadProc exception!", L"StartServiceThreadProc exception: [%s].\n"},
        [](const ServiceThreadArgs& args) {
            Service::startServiceByName(args.entry.name, args.entry.machine, args.arguments, ThreadMaxWaitMs);
        });
}

unsigned StopServiceThreadProc(void* context)
{
    return RunEntryThread<ServiceSpecification>(
        context, {L"StopServiceThreadProc exception!", L"StopServiceThreadProc exception: [%s].\n"},
        [](const ServiceSpecification& entry) {
            Service::stopServiceByName(entry.name, entry.machine, true, ThreadMaxWaitMs);
        });
}

void ServiceSpecification::start(const std::vector<ServiceSpecification>& entries,
                                 const std::vector<std::wstring>* arguments, DWORD maxWaitMs,
                                 DWORD initialDelayMs, bool parallel)
{
    if (entries.empty())
        return;
    if (entries.size() >= 2 && !parallel) {
        TRACE(L"ServiceSpecification::start: Diverting to start sequentially.\n");
        startInSequence(entries, arguments, maxWaitMs, initialDelayMs);
        return;
    }

    // Wine breaks SCM connections that several threads open at once while the process holds no other one;
    // one connection held for the duration keeps the threads' own connections sound (and costs little).
    ServiceHandle heldConnection(Scm().OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));

    ThreadSet threads;
    for (const auto& entry : entries) {
        auto context = std::make_unique<ServiceThreadArgs>();
        context->entry = entry;
        context->arguments = arguments;
        TRACE(L"ServiceSpecification::start: Starting [%s/%s]...\n", entry.name.c_str(),
              entry.machine.c_str());
        WaitableThread thread;
        if (!StartWaitableThread(&StartServiceThreadProc, context.get(), THREAD_PRIORITY_NORMAL,
                                 L"ServiceSpecification::start: DuplicateHandle failed: [%s]\n", thread))
            continue;
        context.release(); // the thread's now
        threads.add(std::move(thread));
    }

    // Each thread returns once its service runs or has failed, so the wait for the threads needs no pause
    // before it: the first look after initialDelayMs that the threads once needed is what they now do.
    (void)initialDelayMs;
    int result = threads.waitForAll(maxWaitMs);
    if (result == -1)
        PumpingSleep(FailedWaitPauseMs, 50);
    else if (result == WAIT_TIMEOUT)
        REPORT_FAILURE(L"Windows::WaitForObjects() timeout!");

    // Still starting counts as started: only a service left stopped is a failure.
    SCHandleMap map;
    for (const auto& entry : entries) {
        SC_HANDLE manager = getSCManager(entry, map, GENERIC_READ);
        Service service;
        service.open(manager, entry.name, GENERIC_READ, true);
        if (service.isStopped()) {
            REPORT_FAILURE(L"Unable to start a service!");
            TRACE(L"ServiceSpecification::start: Unable to start service [%s].\n", entry.name.c_str());
            throw Tessel::Error(L"Unable to start at least one service");
        }
        TRACE(L"ServiceSpecification::start: [%s] is started.\n", entry.name.c_str());
    }
}

void ServiceSpecification::startInSequence(const std::vector<ServiceSpecification>& entries,
                                           const std::vector<std::wstring>* arguments, DWORD maxWaitMs,
                                           DWORD initialDelayMs)
{
    if (entries.empty())
        return;
    Tessel::ProfilingTimer timer(L"ServiceSpecification::startInSequence with " +
                                     std::to_wstring(entries.size()) + L" service(s): ",
                                 true);
    for (const auto& entry : entries)
        start(std::vector<ServiceSpecification>{entry}, arguments, maxWaitMs, initialDelayMs, true);
}

bool AttemptToStop(const std::vector<ServiceSpecification>& entries, DWORD maxWaitMs)
{
    ThreadSet threads;
    for (const auto& entry : entries) {
        auto context = std::make_unique<ServiceSpecification>(entry);
        TRACE(L"AttemptToStop: Stopping [%s/%s]...\n", entry.name.c_str(), entry.machine.c_str());
        WaitableThread thread;
        if (!StartWaitableThread(&StopServiceThreadProc, context.get(), THREAD_PRIORITY_NORMAL,
                                 L"AttemptToStop: DuplicateHandle failed: [%s]\n", thread))
            continue;
        context.release();
        threads.add(std::move(thread));
    }
    int result = threads.waitForAll(maxWaitMs);
    if (result == -1) {
        PumpingSleep(FailedWaitPauseMs, 50);
        return true;
    }
    if (result == WAIT_TIMEOUT) {
        REPORT_FAILURE(L"Windows::WaitForObjects() timeout!");
        return false;
    }
    return true;
}

void ServiceSpecification::stop(const std::vector<ServiceSpecification>& entries, DWORD maxWaitMs)
{
    // Two entries for the same service on the same computer are one entry: it is stopped once, and the
    // stop ends when every distinct service is stopped.
    std::vector<const ServiceSpecification*> distinct;
    {
        std::set<std::wstring> seen;
        for (const auto& entry : entries) {
            if (seen.insert(Key(entry)).second)
                distinct.push_back(&entry);
        }
    }

    std::set<std::wstring> stopped;
    std::set<std::wstring> lastRound;
    bool timedOut = false;
    SCHandleMap map;
    for (;;) {
        std::set<std::wstring> dependedOn;
        for (const ServiceSpecification* entry : distinct) {
            SC_HANDLE manager = getSCManager(*entry, map, GENERIC_READ);
            Service service;
            service.open(manager, entry->name, GENERIC_READ, true);
            if (service.isStopped()) {
                stopped.insert(Key(*entry));
                continue;
            }
            if (timedOut) {
                REPORT_FAILURE(L"Unable to stop a service!");
                TRACE(L"stopRunningServices: Unable to stop service [%s/%s].\n", entry->name.c_str(),
                      entry->machine.c_str());
                throw Tessel::Error(L"Unable to stop at least one service");
            }
            for (const auto& dependency : service.dependencies)
                dependedOn.insert(Key(dependency, entry->machine));
        }

        if (stopped.size() == distinct.size()) {
            TRACE(L"ServiceSpecification::stop: All [%d] services stopped.\n",
                  static_cast<int>(stopped.size()));
            return;
        }

        std::vector<ServiceSpecification> toStop;
        for (const ServiceSpecification* entry : distinct) {
            const std::wstring key = Key(*entry);
            if (!stopped.count(key) && !dependedOn.count(key))
                toStop.push_back(*entry);
        }
        if (toStop.empty()) {
            REPORT_FAILURE(L"No non-dependent services - circular?");
            throw Tessel::Error(L"Unable to stop services - potential circular dependencies");
        }
        bool sameAsLastRound = toStop.size() == lastRound.size();
        for (size_t i = 0; sameAsLastRound && i < toStop.size(); ++i)
            sameAsLastRound = lastRound.count(Key(toStop[i])) != 0;
        if (sameAsLastRound) {
            REPORT_FAILURE(L"Same services as last round!");
            throw Tessel::Error(L"Unable to stop at least one service");
        }

        timedOut = !AttemptToStop(toStop, maxWaitMs);

        lastRound.clear();
        for (const auto& entry : toStop)
            lastRound.insert(Key(entry));
    }
}

void ServiceSpecification::restart(const std::vector<ServiceSpecification>& entries,
                                   const std::vector<std::wstring>* arguments, DWORD maxWaitMs,
                                   DWORD initialDelayMs, bool parallel)
{
    const WallClock clock = g_restartClock.load();
    const time_t began = clock(nullptr);
    stop(entries, maxWaitMs);
    const long long seconds = static_cast<long long>(clock(nullptr) - began);
    const long long elapsedMs = seconds > 0 ? seconds * 1000 : 0; // the wall clock may have been set back
    if (elapsedMs > static_cast<long long>(maxWaitMs))
        throw Tessel::Error(L"Unable to restart services");
    const DWORD remainingMs = maxWaitMs - static_cast<DWORD>(elapsedMs);
    TRACE(L"ServiceSpecification::restart: The stop took [%d] ms; starting with a maximum wait of [%d] ms.\n",
          static_cast<int>(elapsedMs), static_cast<int>(remainingMs));
    start(entries, arguments, remainingMs, initialDelayMs, parallel);
}

} // namespace Windows
