// The status refresh behind the tray menu: every managed service read in one pass, off the user-interface
// thread, with one SCM connection per computer and no more than one attempt on a computer that cannot be
// reached. A refresh works on its own copy of the services, so nothing the user-interface thread does while
// it waits (new settings, a closed window) can reach the worker.
#pragma once

#include "foundation/Error.h"
#include "windows/services/ServiceSpecification.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace Windows {
class SCHandleMap;
}

namespace Vantrel {

using Windows::ServiceSpecification;

// By service index: the status read, or the message of the Error that reading it gave.
using ServiceStatusMap = std::map<size_t, SERVICE_STATUS>;
using ServiceErrorMap = std::map<size_t, std::wstring>;

class ServiceStatusRefresh {
public:
    explicit ServiceStatusRefresh(std::vector<ServiceSpecification> services);
    ServiceStatusRefresh(const ServiceStatusRefresh&) = delete;
    ServiceStatusRefresh& operator=(const ServiceStatusRefresh&) = delete;

    // One pass on the calling thread: one enumeration per computer, computers side by side; an entry the
    // enumeration does not answer for is read on its own, with exactly the outcome of runOneByOne.
    void run();
    // The pass that reads every service on its own, one after the other.
    void runOneByOne();
    // The same pass on a worker thread while this thread waits dispatching its messages; false (and the
    // maps untouched) when no thread could be started.
    bool runOnWorker();

    ServiceStatusMap& statuses() { return _statuses; }
    ServiceErrorMap& errors() { return _errors; }
    const std::vector<ServiceSpecification>& services() const { return _services; }

    // The status of one service, through the pass's connection cache or, without one, a connection of its
    // own.
    static void ReadStatus(const ServiceSpecification& entry, SERVICE_STATUS& status,
                           Windows::SCHandleMap* managers);

    // The entries of one computer and what was read for them.
    struct ComputerPass {
        std::vector<size_t> indices;
        ServiceStatusMap statuses;
        ServiceErrorMap errors;
    };
    // At most this many computers are read at the same time.
    static const size_t MaxParallelComputers;

private:
    static unsigned ComputerWorkerProc(void* context);
    static void RefreshComputer(const std::vector<ServiceSpecification>& services, ComputerPass& pass);
    static void RefreshComputersInParallel(const std::vector<ServiceSpecification>& services,
                                           std::vector<ComputerPass>& computers);
    static void ReadOneByOne(const std::vector<ServiceSpecification>& services, ComputerPass& pass,
                             Windows::SCHandleMap& managers);
    static void SkipInaccessible(const ServiceSpecification& entry, size_t index, ServiceErrorMap& errors);

    const std::vector<ServiceSpecification> _services;
    ServiceStatusMap _statuses;
    ServiceErrorMap _errors;
};

// The beginning of the system's text for RPC_S_SERVER_UNAVAILABLE.
extern const wchar_t* const ServerUnavailableText;
// Whether an Error says that the computer cannot be reached: its code is RPC_S_SERVER_UNAVAILABLE, or its
// message holds the English text (ignoring the case of A to Z).
bool IsServerUnavailableError(const Tessel::Error& error);

} // namespace Vantrel
