// Service operations addressed by service name and computer name, with their own connections.
#include "windows/services/Service.h"

#include "foundation/Trace.h"

namespace Windows {

namespace {

void RequireName(const std::wstring& name)
{
    if (name.empty()) {
        // Debug builds stop at the assertion; otherwise an empty name is thrown as an Error before
        // any connection is made.
        ASSERT(!name.empty());
        throw Tessel::Error(L"No service name");
    }
}

} // namespace

void Service::startServiceByName(const std::wstring& serviceName, const std::wstring& computer,
                                 const ServiceArguments* arguments, DWORD maxWaitMs)
{
    RequireName(serviceName);
    ServiceManager manager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    // Opening with readConfiguration set needs SERVICE_QUERY_CONFIG, and a failure to read the
    // basic configuration aborts the start.
    service.open(manager.handle(), serviceName, SERVICE_START | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG,
                 true);
    // Always waits; maxWaitMs bounds how long the service may stay starting.
    service.start(arguments, true, maxWaitMs);
}

bool Service::stopServiceByName(const std::wstring& serviceName, const std::wstring& computer, bool wait,
                                DWORD maxWaitMs)
{
    RequireName(serviceName);
    ServiceManager manager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    service.open(manager.handle(), serviceName, SERVICE_STOP | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG,
                 true);
    // Checking first lets the caller tell an earlier stop apart from one done here, and avoids the
    // report that ControlAndWait makes for an already stopped service.
    if (service.isStopped())
        return false;
    service.stop(wait, maxWaitMs);
    return true;
}

DWORD Service::serviceStateByName(const std::wstring& serviceName, const std::wstring& computer)
{
    ServiceManager manager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    service.open(manager.handle(), serviceName, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, true);
    return service.currentState();
}

void Service::serviceStatus(SC_HANDLE manager, const std::wstring& serviceName, SERVICE_STATUS& status)
{
    // The caller's manager connection is checked here and left open afterwards.
    RequireValidHandle(manager);
    Service service;
    service.open(manager, serviceName, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, true);
    service.getStatus(status);
}

void Service::serviceStatusByName(const std::wstring& serviceName, const std::wstring& computer,
                                  SERVICE_STATUS& status)
{
    ServiceManager manager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Service service;
    service.open(manager.handle(), serviceName, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, true);
    service.getStatus(status);
}

} // namespace Windows
