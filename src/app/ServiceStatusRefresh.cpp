#include "app/ServiceStatusRefresh.h"

#include "foundation/ProfilingTimer.h"
#include "foundation/Trace.h"
#include "windows/MessagePump.h"
#include "windows/Service.h"
#include "windows/ServiceHandle.h"
#include "windows/ThreadLaunch.h"

#include <set>

namespace Vantrel {

const wchar_t* const ServerUnavailableText = L"The RPC server is unavailable";

namespace {

wchar_t LowerAToZ(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool ContainsIgnoringAToZCase(const std::wstring& text, const std::wstring& part)
{
    if (part.size() > text.size())
        return false;
    for (size_t start = 0; start + part.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < part.size() && LowerAToZ(text[start + i]) == LowerAToZ(part[i]))
            ++i;
        if (i == part.size())
            return true;
    }
    return false;
}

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
           ContainsIgnoringAToZCase(error.message(), ServerUnavailableText);
}

ServiceStatusRefresh::ServiceStatusRefresh(std::vector<ServiceSpecification> services) : _services(std::move(services))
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

void ServiceStatusRefresh::run()
{
    _statuses.clear();
    _errors.clear();
    Windows::SCHandleMap managers;
    std::set<std::wstring> inaccessibleMachines;
    for (size_t i = 0; i < _services.size(); ++i) {
        const ServiceSpecification& entry = _services[i];
        if (!entry.machine.empty() && inaccessibleMachines.count(entry.machine)) {
            _errors[i] = ServerUnavailableText;
            TRACE(L"Window::getAllServiceStatus: Skipping service [%s] on inaccessible machine [%s].\n",
                  entry.name.c_str(), entry.machine.c_str());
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

bool ServiceStatusRefresh::runOnWorker()
{
    Tessel::ProfilingTimer timer(L"getAllServiceStatusAsync: ", false, 0.0);
    Windows::WaitableThread worker;
    if (!Windows::StartWaitableThread(WorkerProc, this, THREAD_PRIORITY_ABOVE_NORMAL,
                                      L"Window::getAllServiceStatusAsync: DuplicateHandle failed: [%s].\n",
                                      worker))
        return false;
    // This object lives in the waiting caller's frame: the wait ends only when the worker has.
    Windows::WaitForObject(worker.handle(), INFINITE);
    return true;
}

unsigned ServiceStatusRefresh::WorkerProc(void* refresh)
{
    try {
        static_cast<ServiceStatusRefresh*>(refresh)->run();
        return 0;
    } catch (const Tessel::Error& error) {
        REPORT_FAILURE(L"GetAllStatusAsyncThreadProc exception!");
        TRACE(L"GetAllStatusAsyncThreadProc exception: [%s].\n", error.message().c_str());
    } catch (...) {
        REPORT_FAILURE(L"GetAllStatusAsyncThreadProc exception!");
    }
    return static_cast<unsigned>(-1);
}

} // namespace Vantrel
