/*
 * Keeps a process-wide table of Service Control Manager functions that Scm() hands out; it points
 * at the system calls unless a ScopedServiceApi swaps in another table for its lifetime.
 */
#include "windows/ServiceApi.h"

#include <atomic>

namespace Windows {

namespace {

const ServiceApi g_systemApi = {
    ::OpenSCManagerW,       ::OpenServiceW,        ::CloseServiceHandle,   ::QueryServiceStatus,
    ::QueryServiceStatusEx, ::QueryServiceConfigW, ::QueryServiceConfig2W, ::StartServiceW,
    ::ControlService,       ::EnumServicesStatusW,
};

std::atomic<const ServiceApi*> g_api{&g_systemApi};

} // namespace

const ServiceApi& Scm()
{
    return *g_api.load(std::memory_order_acquire);
}

const ServiceApi& SystemServiceApi()
{
    return g_systemApi;
}

// Each scope restores the table it replaced, so nested scopes must end in reverse order.
ScopedServiceApi::ScopedServiceApi(const ServiceApi& api) : _previous(g_api.exchange(&api)) {}

ScopedServiceApi::~ScopedServiceApi()
{
    g_api.store(_previous);
}

} // namespace Windows
