// Listing the services of a computer and asking whether one is installed. Read-only.
#pragma once

#include "windows/services/ServiceInfo.h"

#include <windows.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Windows {

using ServiceInfoList = std::vector<std::unique_ptr<ServiceInfo>>;

// Appends a configuration snapshot of every Win32 service that can be opened and read, in the SCM's
// order; services that cannot are left out. An empty computer name means the local computer.
void listServices(ServiceInfoList& result, const std::wstring& computer);
void listServices(ServiceInfoList& result, SC_HANDLE manager);
// A service's key name and status as one enumeration of its computer gives them.
struct ServiceStatusRecord {
    std::wstring name;
    SERVICE_STATUS status;
};
// Appends the key name and status of every Win32 service, in one enumeration.
void listServiceStatuses(std::vector<ServiceStatusRecord>& records, SC_HANDLE manager);
// Service key names ordered without regard to case, as the SCM compares them.
struct ServiceNameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};
using ServiceStatusesByName = std::map<std::wstring, SERVICE_STATUS, ServiceNameLess>;
// The status of every Win32 service by key name, from one enumeration.
ServiceStatusesByName listServiceStatusesByName(SC_HANDLE manager);
// Appends the key names of all Win32 services.
void listServiceNames(std::vector<std::wstring>& names, SC_HANDLE manager);
// False for a service the SCM does not know; throws for other failures (e.g. an unreachable computer).
bool isServiceInstalled(const std::wstring& serviceName, const std::wstring& computer);
bool isServiceInstalled(const std::wstring& serviceName, SC_HANDLE manager);

} // namespace Windows
