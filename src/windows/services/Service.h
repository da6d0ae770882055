// One service opened through the SCM: status queries, start, stop, pause and resume with waiting, and
// its configuration snapshot. The static operations work on a bare handle; the members forward to them.
#pragma once

#include "foundation/BufferQuery.h"
#include "windows/runtime/Thread.h"
#include "windows/services/ServiceHandle.h"
#include "windows/services/ServiceInfo.h"

#include <windows.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Windows {

using ServiceArguments = std::vector<std::wstring>;

class Service : public ServiceHandle, public ServiceInfo {
public:
    Service() = default;
    ~Service() override;

    using ServiceHandle::open;
    void close() override;
    // Fills the snapshot. Extended settings that cannot be read are traced and left empty.
    virtual void readConfig();
    virtual void open(SC_HANDLE manager, const std::wstring& serviceName, DWORD access,
                      bool readConfiguration);
    virtual void open(SC_HANDLE manager, const wchar_t* serviceName, DWORD access, bool readConfiguration);

    virtual void start(const ServiceArguments* arguments, bool wait, DWORD maxWaitMs);
    virtual void stop(bool wait, DWORD maxWaitMs);
    virtual void pause(bool wait, DWORD maxWaitMs);
    virtual void resume(bool wait, DWORD maxWaitMs);
    virtual bool isRunning() const;
    virtual bool isStopped() const;
    virtual bool isPaused() const;
    virtual void getStatus(SERVICE_STATUS& status) const;
    virtual void getStatusEx(SERVICE_STATUS_PROCESS& status) const;
    virtual DWORD currentState() const;
    virtual std::wstring stateName() const;
    // The description text; empty when the service has none.
    virtual std::wstring readDescription() const;
    virtual void control(DWORD code, SERVICE_STATUS& status);
    virtual DWORD controlsAccepted() const;

    // Static operations on a service handle. All but control() throw "The handle is invalid" for NULL.
    static void getStatus(SC_HANDLE service, SERVICE_STATUS& status);
    static void getStatusEx(SC_HANDLE service, SERVICE_STATUS_PROCESS& status);
    static DWORD currentState(SC_HANDLE service);
    static bool isRunning(SC_HANDLE service);
    static bool isStopped(SC_HANDLE service);
    static bool isPaused(SC_HANDLE service);
    static DWORD controlsAccepted(SC_HANDLE service);
    static void control(SC_HANDLE service, DWORD code, SERVICE_STATUS& status);
    // Starts on a thread of its own while this thread pumps messages; with `wait`, polls every 500 ms for
    // up to maxWaitMs while the service is starting. Returns once it runs, else throws a readable Error.
    static void start(SC_HANDLE service, const ServiceArguments* arguments, bool wait, DWORD maxWaitMs);
    // Each polls every second for up to maxWaitMs while the service is in the pending state.
    static void stop(SC_HANDLE service, bool wait, DWORD maxWaitMs);
    static void pause(SC_HANDLE service, bool wait, DWORD maxWaitMs);
    static void resume(SC_HANDLE service, bool wait, DWORD maxWaitMs);
    // QUERY_SERVICE_CONFIGW, and the record of one QueryServiceConfig2W level.
    static HeapBuffer queryConfig(SC_HANDLE service);
    static HeapBuffer readConfig2(SC_HANDLE service, DWORD level);
    static bool readDelayedAutoStart(SC_HANDLE service);

    // "Stopped", "Running", ... for a dwCurrentState; "(Invalid)" outside 0..7.
    static const wchar_t* StateName(DWORD state);

    // Operations by name: each connects to the computer (empty: local), opens the service with the
    // configuration read and closes both on return.
    static void startServiceByName(const std::wstring& serviceName, const std::wstring& computer,
                                   const ServiceArguments* arguments, DWORD maxWaitMs);
    // False when the service was already stopped.
    static bool stopServiceByName(const std::wstring& serviceName, const std::wstring& computer, bool wait,
                                  DWORD maxWaitMs);
    static DWORD serviceStateByName(const std::wstring& serviceName, const std::wstring& computer);
    // On an existing SCM connection.
    static void serviceStatus(SC_HANDLE manager, const std::wstring& serviceName, SERVICE_STATUS& status);
    static void serviceStatusByName(const std::wstring& serviceName, const std::wstring& computer,
                                    SERVICE_STATUS& status);
};

// Calls StartServiceW on a thread of its own; errorCode is 0 on success (or when it was already running).
class StartServiceThread : public Thread {
public:
    StartServiceThread(SC_HANDLE service, const ServiceArguments* arguments);
    ~StartServiceThread() override;

    void run() override;

    SC_HANDLE _hService;
    DWORD errorCode = 0;
    const ServiceArguments* args;
};

// The argument vector of StartServiceW: pointers into the list followed by NULL; empty for no arguments.
std::vector<const wchar_t*> StartArgumentVector(const ServiceArguments* arguments);

} // namespace Windows
