/*
 * Compares service entries and shares SCM connections among them. denotesSameService ignores
 * letter case, while operator== compares every field exactly. getSCManager opens at most one
 * connection per computer name and stores it in the caller's SCHandleMap, which closes them.
 */
#include "windows/services/ServiceSpecification.h"

#include "foundation/FailureChecks.h"
#include "foundation/ProfilingTimer.h"
#include "foundation/TextCompare.h"
#include "foundation/Trace.h"
#include "windows/services/ServiceApi.h"
#include "windows/services/ServiceHandle.h"

#include <cwchar>

namespace Windows {

bool ServiceSpecification::denotesSameService(const ServiceSpecification& other) const
{
    return EqualsIgnoringCase(name, other.name) && EqualsIgnoringCase(machine, other.machine);
}

SC_HANDLE ServiceSpecification::getSCManager(const ServiceSpecification& entry, SCHandleMap& map,
                                             DWORD access)
{
    // The lookup is exact, so "PC" and "pc" each get their own connection. A cached handle is
    // returned with whatever access it was first opened with.
    auto found = map.find(entry.machine);
    if (found != map.end())
        return found->second;

    const std::wstring label = entry.machine.empty() ? L"localhost" : entry.machine;
    // The timer measures only the opening of a new connection, not a cache hit.
    Tessel::ProfilingTimer timer(L"Opening SCM [" + label + L"]: ", false);
    SC_HANDLE manager =
        Scm().OpenSCManagerW(entry.machine.empty() ? nullptr : entry.machine.c_str(), nullptr, access);
    // On failure this throws before anything is stored, so the map never holds a null handle from
    // here.
    THROW_LAST_ERROR_IF_MSG(!manager, L"OpenSCManager() failed!");
    // The map now owns the handle and closes it when it is destroyed.
    map.emplace(entry.machine, manager);
    return manager;
}

} // namespace Windows
