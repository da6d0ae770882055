#include "app/ServiceStatusRefresh.h"

#include "foundation/ProfilingTimer.h"
#include "foundation/TextCompare.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/runtime/ThreadLaunch.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceEnumeration.h"
#include "windows/services/ServiceHandle.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>

namespace Vantrel {

const wchar_t* const ServerUnavailableText = L"The RPC server is unavailable";
const size_t ServiceStatusRefresh::MaxParallelComputers = 8;

namespace {

// The status alone, through a handle opened for it: the menu needs the state and the accepted controls, and
// reading a service's configuration as well would cost several more SCM requests per service and pass.
void ReadServiceStatus(SC_HANDLE manager, const std::wstring& serviceName, SERVICE_STATUS& status)
{
    Windows::ServiceHandle service;
    service.open(manager, serviceName, SERVICE_QUERY_STATUS);
    Windows::Service::getStatus(service.handle(), status);
}

} // namespace

bool IsServerUnavailableError(const Tessel::Error& error)
{
    // The code makes it work on every language of Windows and under Wine, whose texts differ.
    return error.code() == RPC_S_SERVER_UNAVAILABLE ||
           Windows::ContainsIgnoringAsciiCase(error.message(), ServerUnavailableText);
}

ServiceStatusRefresh::ServiceStatusRefresh(std::vector<ServiceSpecification> services)
    : _services(std::move(services))
{
}

void ServiceStatusRefresh::ReadStatus(const ServiceSpecification& entry, SERVICE_STATUS& status,
                                      Windows::SCHandleMap* managers)
{
    if (managers) {
        ReadServiceStatus(ServiceSpecification::getSCManager(entry, *managers, SC_MANAGER_ENUMERATE_SERVICE),
                          entry.name, status);
    } else {
        Windows::ServiceManager manager(entry.machine, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        ReadServiceStatus(manager.handle(), entry.name, status);
    }
}

void ServiceStatusRefresh::runOneByOne()
{
    _statuses.clear();
    _errors.clear();
    Windows::SCHandleMap managers;
    std::set<std::wstring> inaccessibleMachines;
    for (size_t i = 0; i < _services.size(); ++i) {
        const ServiceSpecification& entry = _services[i];
        if (!entry.machine.empty() && inaccessibleMachines.count(entry.machine)) {
            SkipInaccessible(entry, i, _errors);
            continue;
        }
        SERVICE_STATUS status = {};
        try {
            ReadStatus(entry, status, &managers);
            _statuses[i] = status;
        } catch (const Tessel::Error& error) {
            _errors[i] = error.message();
            if (!entry.machine.empty() && IsServerUnavailableError(error))
                inaccessibleMachines.insert(entry.machine);
        }
    }
}

void ServiceStatusRefresh::run()
{
    _statuses.clear();
    _errors.clear();
    // The entries of each computer, computers in the order they first appear (names compared exactly).
    std::vector<ComputerPass> computers;
    std::map<std::wstring, size_t> computerIndex;
    for (size_t i = 0; i < _services.size(); ++i) {
        auto found = computerIndex.emplace(_services[i].machine, computers.size());
        if (found.second)
            computers.emplace_back();
        computers[found.first->second].indices.push_back(i);
    }
    // What was read stays read, also when an exception ends the pass.
    struct Merge {
        ServiceStatusRefresh& refresh;
        std::vector<ComputerPass>& computers;
        ~Merge()
        {
            for (ComputerPass& computer : computers) {
                refresh._statuses.insert(computer.statuses.begin(), computer.statuses.end());
                refresh._errors.insert(computer.errors.begin(), computer.errors.end());
            }
        }
    } merge{*this, computers};
    if (computers.size() == 1)
        RefreshComputer(_services, computers[0]);
    else if (!computers.empty())
        RefreshComputersInParallel(_services, computers);
}

void ServiceStatusRefresh::SkipInaccessible(const ServiceSpecification& entry, size_t index,
                                            ServiceErrorMap& errors)
{
    errors[index] = ServerUnavailableText;
    TRACE(L"Window::getAllServiceStatus: Skipping service [%s] on inaccessible machine [%s].\n",
          entry.name.c_str(), entry.machine.c_str());
}

void ServiceStatusRefresh::RefreshComputer(const std::vector<ServiceSpecification>& services,
                                           ComputerPass& pass)
{
    const ServiceSpecification& first = services[pass.indices.front()];
    Windows::SCHandleMap managers;
    SC_HANDLE manager = nullptr;
    try {
        manager = ServiceSpecification::getSCManager(first, managers, SC_MANAGER_ENUMERATE_SERVICE);
    } catch (const Tessel::Error& error) {
        // That attempt was the first entry's, as one by one; the others follow that path's rules.
        pass.errors[pass.indices.front()] = error.message();
        std::vector<size_t> others(pass.indices.begin() + 1, pass.indices.end());
        if (!first.machine.empty() && IsServerUnavailableError(error)) {
            for (size_t index : others)
                SkipInaccessible(services[index], index, pass.errors);
            return;
        }
        pass.indices.swap(others);
        ReadOneByOne(services, pass, managers);
        pass.indices.swap(others);
        return;
    }

    // One enumeration gives every status of the computer; an entry it does not list (another type, a name
    // the SCM answers differently, a service gone meanwhile) is read on its own, with that path's outcome.
    Windows::ServiceStatusesByName listed;
    try {
        listed = Windows::listServiceStatusesByName(manager);
    } catch (const Tessel::Error& error) {
        TRACE(L"ServiceStatusRefresh: Listing the services of [%s] failed: [%s]; reading them one by one.\n",
              first.machine.c_str(), error.message().c_str());
    }
    std::vector<size_t> unlisted;
    for (size_t index : pass.indices) {
        auto found = listed.find(services[index].name);
        if (found != listed.end())
            pass.statuses[index] = found->second;
        else
            unlisted.push_back(index);
    }
    if (!unlisted.empty()) {
        pass.indices.swap(unlisted);
        ReadOneByOne(services, pass, managers);
        pass.indices.swap(unlisted);
    }
}

void ServiceStatusRefresh::ReadOneByOne(const std::vector<ServiceSpecification>& services, ComputerPass& pass,
                                        Windows::SCHandleMap& managers)
{
    bool inaccessible = false;
    for (size_t index : pass.indices) {
        const ServiceSpecification& entry = services[index];
        if (inaccessible) {
            SkipInaccessible(entry, index, pass.errors);
            continue;
        }
        SERVICE_STATUS status = {};
        try {
            ReadStatus(entry, status, &managers);
            pass.statuses[index] = status;
        } catch (const Tessel::Error& error) {
            pass.errors[index] = error.message();
            inaccessible = !entry.machine.empty() && IsServerUnavailableError(error);
        }
    }
}

namespace {

const Windows::WorkerFailureReport RefreshFailure = {L"GetAllStatusAsyncThreadProc exception!",
                                                     L"GetAllStatusAsyncThreadProc exception: [%s].\n"};

const Windows::WorkerLaunch RefreshWorker = {
    THREAD_PRIORITY_ABOVE_NORMAL,
    L"Window::getAllServiceStatusAsync: DuplicateHandle failed: [%s].\n",
    RefreshFailure,
};

struct ParallelPasses {
    const std::vector<ServiceSpecification>* services;
    std::vector<ServiceStatusRefresh::ComputerPass>* computers;
    std::atomic<size_t> next{0};
};

} // namespace

unsigned ServiceStatusRefresh::ComputerWorkerProc(void* context)
{
    auto* work = static_cast<ParallelPasses*>(context);
    for (size_t i = work->next++; i < work->computers->size(); i = work->next++)
        Windows::RunGuarded(RefreshFailure, [&] { RefreshComputer(*work->services, (*work->computers)[i]); });
    return 0;
}

void ServiceStatusRefresh::RefreshComputersInParallel(const std::vector<ServiceSpecification>& services,
                                                      std::vector<ComputerPass>& computers)
{
    // An unreachable computer costs an RPC time-out: the pass costs the slowest computer, not their sum.
    ParallelPasses work;
    work.services = &services;
    work.computers = &computers;
    const size_t helpers = std::min(computers.size(), MaxParallelComputers) - 1;
    std::vector<std::unique_ptr<Windows::WorkerThread>> threads;
    std::vector<HANDLE> handles;
    for (size_t i = 0; i < helpers; ++i) {
        Windows::WorkerThread* thread =
            Windows::BeginThread(ComputerWorkerProc, &work, THREAD_PRIORITY_ABOVE_NORMAL, true);
        if (!thread)
            break;
        thread->autoDelete = false;
        threads.emplace_back(thread);
        handles.push_back(thread->handle());
        thread->resume();
    }
    ComputerWorkerProc(&work);
    // Plain waits: this runs on the refresh's worker (or, failing that, where the pass may not pump).
    for (HANDLE handle : handles)
        WaitForSingleObject(handle, INFINITE);
}

bool ServiceStatusRefresh::runOnWorker()
{
    Tessel::ProfilingTimer timer(L"getAllServiceStatusAsync: ", false, 0.0);
    try {
        if (Windows::RunOnWorkerAndWait(RefreshWorker, [this] { run(); }).wait ==
            Windows::WorkerWait::NotStarted)
            return false;
    } catch (const Tessel::Error&) {
        // Reported on the worker; the maps keep what was read before the failure.
    }
    return true;
}

} // namespace Vantrel
