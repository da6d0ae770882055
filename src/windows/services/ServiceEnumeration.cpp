#include "windows/services/ServiceEnumeration.h"

#include "foundation/Trace.h"
#include "foundation/GetErrorMessage.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceApi.h"

#include <algorithm>
#include <cwctype>

namespace Windows {

namespace {

// A service installed between the two enumeration calls makes the second one short of room: the pair
// is tried again this many times before the error is given up on.
constexpr int EnumerationAttempts = 4;

bool ContainsIgnoringCase(const std::wstring& text, const std::wstring& part)
{
    auto lower = [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    };
    auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                             [&](wchar_t a, wchar_t b) { return lower(a) == lower(b); });
    return found != text.end();
}

} // namespace

void listServiceStatuses(std::vector<ServiceStatusRecord>& records, SC_HANDLE manager)
{
    for (int attempt = 1;; ++attempt) {
        DWORD needed = 0, returned = 0, resume = 0;
        if (!Scm().EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed,
                                       &returned, &resume)) {
            DWORD code = GetLastError();
            if (code != ERROR_MORE_DATA) {
                REPORT_FAILURE(L"EnumServicesStatus() failed!");
                throw SystemError(code);
            }
        }
        DWORD numBytesNeeded = needed;
        if (numBytesNeeded == 0) {
            ASSERT(numBytesNeeded != 0);
            return;
        }
        HeapBuffer buffer(static_cast<BYTE*>(std::calloc(numBytesNeeded, 1)));
        if (!buffer) {
            ASSERT(false);
            throw Tessel::Error(L"Unable to allocate memory");
        }
        auto* listed = reinterpret_cast<ENUM_SERVICE_STATUSW*>(buffer.get());
        resume = 0;
        returned = 0;
        if (!Scm().EnumServicesStatusW(manager, SERVICE_WIN32, SERVICE_STATE_ALL, listed, numBytesNeeded,
                                       &needed, &returned, &resume)) {
            DWORD code = GetLastError();
            if (code == ERROR_MORE_DATA && attempt < EnumerationAttempts) {
                TRACE(L"listServiceNames: The list of services grew while it was read; reading it again.\n");
                continue;
            }
            throw SystemError(code);
        }
        DWORD numServices = returned;
        if (numServices == 0)
            ASSERT(numServices > 0);
        records.reserve(records.size() + numServices);
        for (DWORD i = 0; i < numServices; ++i)
            records.push_back({listed[i].lpServiceName ? listed[i].lpServiceName : L"", listed[i].ServiceStatus});
        return;
    }
}

void listServiceNames(std::vector<std::wstring>& names, SC_HANDLE manager)
{
    std::vector<ServiceStatusRecord> records;
    listServiceStatuses(records, manager);
    names.reserve(names.size() + records.size());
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
            REPORT_FAILURE(L"Unable to read a service!");
            continue;
        }
        result.push_back(std::make_unique<ServiceInfo>(static_cast<const ServiceInfo&>(service)));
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
            ContainsIgnoringCase(error.message(),
                                 L"The specified service does not exist as an installed service"))
            return false;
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
