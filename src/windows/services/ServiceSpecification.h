// One managed service (its key name, display name and computer) and the operations that act on several
// managed services at once.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

namespace Windows {

class SCHandleMap;

class ServiceSpecification {
public:
    ServiceSpecification() = default;
    ServiceSpecification(std::wstring name, std::wstring displayName, std::wstring machine = std::wstring())
        : name(std::move(name)), displayName(std::move(displayName)), machine(std::move(machine))
    {
    }

    // Same key name on the same computer, ignoring letter case.
    bool denotesSameService(const ServiceSpecification& other) const;
    bool operator==(const ServiceSpecification& other) const
    {
        return name == other.name && displayName == other.displayName && machine == other.machine;
    }
    bool operator!=(const ServiceSpecification& other) const { return !(*this == other); }

    // The SCM connection for the entry's computer, opened once per computer and owned by the map.
    static SC_HANDLE getSCManager(const ServiceSpecification& entry, SCHandleMap& map, DWORD access);

    static void start(const std::vector<ServiceSpecification>& entries,
                      const std::vector<std::wstring>* arguments, DWORD maxWaitMs, DWORD initialDelayMs,
                      bool parallel);
    static void startInSequence(const std::vector<ServiceSpecification>& entries,
                                const std::vector<std::wstring>* arguments, DWORD maxWaitMs,
                                DWORD initialDelayMs);
    static void stop(const std::vector<ServiceSpecification>& entries, DWORD maxWaitMs);
    static void restart(const std::vector<ServiceSpecification>& entries,
                        const std::vector<std::wstring>* arguments, DWORD maxWaitMs, DWORD initialDelayMs,
                        bool parallel);

    std::wstring name;
    std::wstring displayName;
    std::wstring machine;
};

} // namespace Windows
