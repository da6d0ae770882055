// An in-memory Service Control Manager that the service code talks to instead of the system's while a
// FakeServiceApi object lives (one at a time). For the cases Wine's SCM cannot produce: dependencies,
// configuration levels 2/3/8, unreachable computers, services that die after starting, exact call counts.
//
// Time is real: a service with startDelayMs = 500 is START_PENDING for half a second after its start.
// Computers are keyed by the machine name exactly as passed ("" for NULL); "" and "localhost" are two
// computers. A computer with no services answers with an empty SCM unless it was made unreachable.
// Access rights are checked as the SCM does (e.g. a handle without SERVICE_START cannot start).
//
//     FakeServiceApi scm;
//     FakeServiceApi::ServiceModel alpha;
//     alpha.state = SERVICE_RUNNING;
//     alpha.dependencies = {L"Beta"};
//     scm.addService(L"", L"Alpha", alpha);
//     scm.setUnreachable(L"far", 200);              // OpenSCManagerW fails with 1722 after 200 ms
//     ... code under test ...
//     EXPECT_EQ(1, scm.calls("OpenSCManagerW"));
#pragma once

#include "windows/services/ServiceApi.h"

#include <windows.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class FakeServiceApi {
public:
    struct Trigger {
        DWORD type = 0;
        DWORD action = 0;
        bool hasSubtype = false;
        GUID subtype{};
        std::vector<std::pair<DWORD, std::vector<BYTE>>> dataItems; // (data type, bytes)
    };

    struct ServiceModel {
        DWORD state = SERVICE_STOPPED;
        std::wstring displayName; // default: the service name
        std::vector<std::wstring> dependencies;
        DWORD startType = SERVICE_DEMAND_START;
        DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
        DWORD controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
        DWORD startDelayMs = 0;     // START_PENDING this long after a start; INFINITE: for ever
        DWORD stopDelayMs = 0;      // STOP_PENDING this long after a stop; INFINITE: for ever
        DWORD pauseDelayMs = 0;     // PAUSE_PENDING / CONTINUE_PENDING this long
        DWORD exitCodeOnStart = 0;  // non-zero: the start ends STOPPED with this Win32 exit code
        DWORD startError = 0;       // StartServiceW fails with this code
        DWORD openError = 0;        // OpenServiceW fails with this code (access denied: not listed)
        DWORD configError = 0;      // QueryServiceConfigW fails with this code
        bool extendedConfig = true; // false: levels 2, 3 and 8 fail with 124, as under Wine
        std::wstring description;   // empty: level 1 gives a NULL description
        DWORD resetPeriod = 0xFFFFFFFF;
        std::wstring rebootMessage;
        std::wstring command;
        std::vector<SC_ACTION> failureActions;
        bool delayedAutoStart = false;
        std::vector<Trigger> triggers;
    };

    FakeServiceApi();
    FakeServiceApi(const FakeServiceApi&) = delete;
    // Waits (up to 35 s) until every handle is closed, so that worker threads still at work finish.
    FakeServiceApi& operator=(const FakeServiceApi&) = delete;
    ~FakeServiceApi();

    void addService(const std::wstring& computer, const std::wstring& name, ServiceModel model);
    void addService(const std::wstring& computer, const std::wstring& name, DWORD state);
    // OpenSCManagerW for this computer fails with RPC_S_SERVER_UNAVAILABLE (1722) after the delay.
    void setUnreachable(const std::wstring& computer, DWORD delayMs);
    // OpenSCManagerW for this computer waits until the event is signalled, then connects: a slow computer.
    void setGate(const std::wstring& computer, HANDLE event);
    // The next `times` enumeration calls that find the buffer too small install one more service after
    // answering, as if it had been installed between the size call and the data call.
    void installDuringEnumeration(int times);

    DWORD state(const std::wstring& computer, const std::wstring& name);
    void setState(const std::wstring& computer, const std::wstring& name, DWORD state);
    // Status-change notifications (on by default, delivered within a few milliseconds of the change); off,
    // NotifyServiceStatusChangeW answers ERROR_NOT_SUPPORTED, as an SCM that cannot notify.
    void setNotifications(bool supported);
    // The service's process dies: STOPPED at once with this Win32 exit code, as Windows' SCM reports it.
    void die(const std::wstring& computer, const std::wstring& name, DWORD exitCode);
    // Calls of one function so far, by its Win32 name ("OpenSCManagerW", "StartServiceW", ...).
    int calls(const std::string& function) const;
    // Every OpenSCManagerW: (machine argument, "(null)" for NULL; access), in call order.
    std::vector<std::pair<std::wstring, DWORD>> scmOpens() const;
    // Every OpenServiceW: (service name, access), in call order.
    std::vector<std::pair<std::wstring, DWORD>> serviceOpens() const;
    // (service name, control code) of every ControlService, in call order.
    std::vector<std::pair<std::wstring, DWORD>> controls() const;
    // When each of those controls came, in ms since the fake was made.
    std::vector<ULONGLONG> controlTimes() const;
    // Handles opened and not yet closed.
    int openHandles() const;

private:
    struct Service;
    struct Handle;
    struct Api;
    friend struct Api;
    // A registered notification, until it is delivered or its handle closed.
    struct Watch {
        Handle* handle = nullptr;
        std::wstring computer;
        std::wstring name;
        DWORD mask = 0;
        PSERVICE_NOTIFYW block = nullptr;
        HANDLE thread = nullptr;
        ~Watch();
    };
    static DWORD WINAPI WatcherProc(void* self);
    static void CALLBACK DeliverNotification(ULONG_PTR block);

    Service* find(const std::wstring& computer, const std::wstring& name);
    void advance(Service& service);
    Handle* lookup(SC_HANDLE handle);
    void count(const char* function);
    DWORD applyControl(Service& service, DWORD control);

    mutable std::mutex _lock;
    std::map<std::wstring, std::map<std::wstring, std::unique_ptr<Service>>> _computers;
    std::map<std::wstring, DWORD> _unreachable;
    std::map<std::wstring, HANDLE> _gates;
    std::map<Handle*, std::unique_ptr<Handle>> _handles;
    std::map<std::string, int> _calls;
    std::vector<std::pair<std::wstring, DWORD>> _scmOpens;
    std::vector<std::pair<std::wstring, DWORD>> _serviceOpens;
    std::vector<std::pair<std::wstring, DWORD>> _controls;
    std::vector<ULONGLONG> _controlTimes;
    ULONGLONG _created = GetTickCount64();
    int _installDuringEnumeration = 0;
    bool _notifications = true;
    int _notificationsDelivered = 0;
    std::vector<std::unique_ptr<Watch>> _watches;
    HANDLE _watcher = nullptr;
    HANDLE _watcherStop = nullptr;
    int _installed = 0;
    std::unique_ptr<Windows::ScopedServiceApi> _installedApi;
};
