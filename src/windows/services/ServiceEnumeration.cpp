/*
 * Lists the Win32 services a Service Control Manager connection reports, and builds on that list.
 * listServiceStatuses makes one enumeration into a buffer; listServiceStatusesByName and
 * listServiceNames reshape its records. listServices opens each listed name in turn to copy its
 * configuration, and isServiceInstalled tells a missing service apart from other open failures.
 * The overloads that take a computer name open their own ServiceManager, which closes its handle
 * when it goes out of scope.
 */
#include "windows/services/ServiceEnumeration.h"

#include "foundation/BufferQuery.h"
#include "foundation/FailureChecks.h"
#include "foundation/TextCompare.h"
#include "foundation/Trace.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceApi.h"

namespace Windows {

void listServiceStatuses(std::vector<ServiceStatusRecord>& records, SC_HANDLE manager)
{
    DWORD returned = 0;
    BufferQuery query = QueryIntoBuffer(
        [manager, &returned](BYTE* buffer, DWORD bytes, DWORD& needed) {
            DWORD resume = 0;
            returned = 0;
            auto* services = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer);
            return LastErrorOf(Scm().EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, services,
                                                         bytes, &needed, &returned, &resume));
        },
        L"listServiceNames: The list of services grew while it was read; reading it again.\n");
    // A failure while sizing the buffer is reported before it is raised; any other error is thrown
    // without a report.
    if (query.sizingFailed)
        WIN32_FAILURE(query.error).report(L"EnumServicesStatus() failed!").raise();
    THROW_IF_WIN32_ERROR(query.error);
    DWORD numBytesNeeded = query.size;
    // An empty result is unexpected. It trips the check and appends nothing rather than reading
    // the buffer.
    if (numBytesNeeded == 0) {
        ASSERT(numBytesNeeded != 0);
        return;
    }
    const auto* listed = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(query.data.get());
    DWORD numServices = returned;
    // Zero services only trips the check; the loop below then appends nothing.
    if (numServices == 0)
        ASSERT(numServices > 0);
    records.reserve(records.size() + numServices);
    for (DWORD i = 0; i < numServices; ++i)
        records.push_back({listed[i].lpServiceName ? listed[i].lpServiceName : L"", listed[i].ServiceStatus});
}

bool ServiceNameLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    // Names differing only in letter case compare equal, so they share one map key.
    return LessIgnoringCase(a, b);
}

ServiceStatusesByName listServiceStatusesByName(SC_HANDLE manager)
{
    std::vector<ServiceStatusRecord> records;
    listServiceStatuses(records, manager);
    ServiceStatusesByName statuses;
    for (const ServiceStatusRecord& record : records)
        statuses.emplace(record.name, record.status);
    return statuses;
}

void listServiceNames(std::vector<std::wstring>& names, SC_HANDLE manager)
{
    std::vector<ServiceStatusRecord> records;
    listServiceStatuses(records, manager);
    names.reserve(names.size() + records.size());
    // The records are local, so their names are moved out rather than copied.
    for (ServiceStatusRecord& record : records)
        names.push_back(std::move(record.name));
}

void listServices(ServiceInfoList& result, SC_HANDLE manager)
{
    std::vector<std::wstring> names;
    listServiceNames(names, manager);
    Service service;
    for (const auto& name : names) {
        try {
            service.open(manager, name, GENERIC_READ, true);
        } catch (const Tessel::Error&) {
            // A service that cannot be opened is reported and skipped, so the result can be
            // shorter than the name list.
            REPORT_FAILURE(L"Unable to read a service!");
            continue;
        }
        // Copies only the ServiceInfo part of the opened service into a new, separately owned
        // snapshot.
        result.push_back(std::make_unique<ServiceInfo>(static_cast<const ServiceInfo&>(service)));
        // The one Service object is reused for every name, so it is closed before the next open.
        service.close();
    }
}

void listServices(ServiceInfoList& result, const std::wstring& computer)
{
    ServiceManager manager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    listServices(result, manager.handle());
}

bool isServiceInstalled(const std::wstring& serviceName, SC_HANDLE manager)
{
    ServiceHandle service;
    try {
        service.open(manager, serviceName, SERVICE_QUERY_CONFIG);
    } catch (const Tessel::Error& error) {
        // The code works on every language of Windows (and under Wine); the text is the older test.
        if (error.code() == ERROR_SERVICE_DOES_NOT_EXIST ||
            ContainsIgnoringAsciiCase(error.message(),
                                      L"The specified service does not exist as an installed service"))
            return false;
        // Any other failure, such as an unreachable computer, propagates to the caller.
        throw;
    }
    service.close();
    return true;
}

bool isServiceInstalled(const std::wstring& serviceName, const std::wstring& computer)
{
    ServiceManager manager(computer, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    return isServiceInstalled(serviceName, manager.handle());
}

} // namespace Windows
