/*
 * Stands in for the SCM functions in memory. The constructor installs a table of static Api
 * functions and points the single global g_fake at this object, so every call in that table goes
 * to it. Services are kept per computer name, and each handle is a heap Handle record whose own
 * address is the SC_HANDLE the caller receives. Start, stop and pause operations set a deadline
 * and a following state, and advance moves the service on when it is next observed. All data is
 * guarded by _lock. A watcher thread delivers status-change notifications as APCs, while tests set
 * up faults and read back call counts, opens and controls.
 */
#include "tests/support/FakeServiceApi.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

// One service as the fake keeps it: model is the test's configuration, and the remaining fields
// are the status that changes over time.
struct FakeServiceApi::Service {
    std::wstring computer;
    std::wstring name;
    ServiceModel model;
    DWORD state = SERVICE_STOPPED;
    DWORD exitCode = 0;
    // Set to 1 when a pending state begins and raised by advance on each observation before the
    // deadline; it is 0 once the state has settled.
    DWORD checkPoint = 0;
    // While pending: when the state moves on, and to what.
    ULONGLONG until = 0;
    DWORD next = 0;
    DWORD nextExitCode = 0;
    // Set to the current tick count whenever the service is added as running, becomes running, or
    // has its state set directly.
    ULONGLONG runningSince = 0;
};

// scm is true for a manager connection, whose service name is empty, and false for a service
// handle. access holds the rights after generic rights are mapped.
struct FakeServiceApi::Handle {
    bool scm;
    std::wstring computer;
    std::wstring service;
    DWORD access;
};

namespace {

// The one fake in force. The constructor refuses a second one, and the destructor clears this
// pointer.
FakeServiceApi* g_fake = nullptr;

constexpr DWORD GenericReadService =
    SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
constexpr DWORD GenericReadScm = SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;

// Widens generic rights the way the SCM does. For example, GENERIC_READ on a service adds the
// query-config, query-status, interrogate and enumerate-dependents rights, and GENERIC_ALL or
// MAXIMUM_ALLOWED adds every right. Other bits are kept as they are.
DWORD MapAccess(DWORD access, bool scm)
{
    if (access & GENERIC_READ)
        access |= scm ? GenericReadScm : GenericReadService;
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED))
        access |= scm ? SC_MANAGER_ALL_ACCESS : SERVICE_ALL_ACCESS;
    return access;
}

bool SameName(const std::wstring& a, const std::wstring& b)
{
    // Service names are compared without regard to case, as the SCM compares them.
    return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

ULONGLONG Now()
{
    return GetTickCount64();
}

ULONGLONG Deadline(DWORD delayMs)
{
    // INFINITE becomes a deadline that Now never reaches, so the pending state lasts until a test
    // changes it. Fill reports a wait hint of 0 for such a state.
    return delayMs == INFINITE ? ~0ull : Now() + delayMs;
}

BOOL Fail(DWORD code)
{
    // Gives the shape of a failed BOOL API call: the last error is set and FALSE is returned.
    SetLastError(code);
    return FALSE;
}

// Lays out a record followed by the strings and arrays it points to, as the SCM returns them.
class Packer {
public:
    // The fixed record is zero-filled, so pointer fields that nobody points anywhere stay null.
    explicit Packer(size_t fixed) : _bytes(fixed) {}
    size_t size() const { return _bytes.size(); }
    // Reserves room and returns its offset; pointers are fixed up once the final address is known.
    size_t add(const void* data, size_t bytes, size_t alignment = sizeof(void*))
    {
        // Pads with zeros up to the alignment. For example, a size of 37 with alignment 8 adds 3
        // bytes and returns offset 40. Positions are kept as offsets because the vector can move
        // as it grows.
        while (_bytes.size() % alignment)
            _bytes.push_back(0);
        size_t offset = _bytes.size();
        _bytes.resize(offset + bytes);
        if (data)
            std::memcpy(_bytes.data() + offset, data, bytes);
        return offset;
    }
    size_t addText(const std::wstring& text)
    {
        // The copied text includes the terminating null. Alignment 2 suits wchar_t.
        return add(text.c_str(), (text.size() + 1) * sizeof(wchar_t), 2);
    }
    void pointAt(size_t pointerOffset, size_t targetOffset)
    {
        _fixups.emplace_back(pointerOffset, targetOffset);
    }
    // The pointer is valid only until the next add, because resizing can move the vector's
    // storage.
    void* at(size_t offset) { return _bytes.data() + offset; }
    // Copies into the caller's buffer with the pointers aimed inside it.
    void copyTo(BYTE* buffer) const
    {
        // The pointer fields are written after the copy, each set to the caller's buffer plus its
        // target offset. The result points only into the caller's own buffer.
        std::memcpy(buffer, _bytes.data(), _bytes.size());
        for (const auto& fixup : _fixups) {
            BYTE* target = buffer + fixup.second;
            std::memcpy(buffer + fixup.first, &target, sizeof target);
        }
    }

private:
    std::vector<BYTE> _bytes;
    std::vector<std::pair<size_t, size_t>> _fixups;
};

// Answers a sized query: ERROR_INSUFFICIENT_BUFFER (or the given code) when the buffer is too small.
DWORD Deliver(const Packer& packer, BYTE* buffer, DWORD size, LPDWORD needed, DWORD shortCode)
{
    *needed = static_cast<DWORD>(packer.size());
    // The needed size is written on every call, including a successful one. A null buffer counts
    // as too small.
    if (!buffer || size < packer.size())
        return shortCode;
    packer.copyTo(buffer);
    return 0;
}

} // namespace

// The C entry points of the table; each forwards to the one fake in force.
struct FakeServiceApi::Api {
    static SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR machine, LPCWSTR, DWORD access)
    {
        // Valid only while a fake is installed, since the table is removed before g_fake is
        // cleared.
        FakeServiceApi& fake = *g_fake;
        std::wstring computer = machine ? machine : L"";
        DWORD delay = 0;
        bool unreachable = false;
        HANDLE gate = nullptr;
        {
            // The lock is released before waiting on the gate or sleeping, so calls from other
            // threads go on while this one is held back. A test lets the call proceed by
            // signalling the gate's event.
            std::lock_guard<std::mutex> guard(fake._lock);
            fake.count("OpenSCManagerW");
            // The call is recorded as "(null)" when the machine is null, but services are looked
            // up under the empty name. Services of this computer must therefore be added under
            // L"".
            fake._scmOpens.emplace_back(machine ? machine : L"(null)", access);
            auto found = fake._unreachable.find(computer);
            if (found != fake._unreachable.end()) {
                unreachable = true;
                delay = found->second;
            }
            auto gated = fake._gates.find(computer);
            if (gated != fake._gates.end())
                gate = gated->second;
        }
        if (gate)
            WaitForSingleObject(gate, INFINITE);
        // The gate is honoured first. Then an unreachable computer takes its delay and fails with
        // RPC_S_SERVER_UNAVAILABLE.
        if (unreachable) {
            Sleep(delay);
            SetLastError(RPC_S_SERVER_UNAVAILABLE);
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(fake._lock);
        // _handles owns the record, and the raw pointer is its key. CloseServiceHandle erases it.
        auto handle = std::make_unique<Handle>(Handle{true, computer, L"", MapAccess(access, true)});
        Handle* raw = handle.get();
        fake._handles.emplace(raw, std::move(handle));
        return reinterpret_cast<SC_HANDLE>(raw);
    }

    static SC_HANDLE WINAPI OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access)
    {
        FakeServiceApi& fake = *g_fake;
        DWORD error = 0;
        Handle* raw = nullptr;
        {
            std::lock_guard<std::mutex> guard(fake._lock);
            fake.count("OpenServiceW");
            fake._serviceOpens.emplace_back(name ? name : L"", access);
            Handle* scm = fake.lookup(manager);
            // The checks run in a fixed order: handle, then name, then existence, then the model's
            // openError. A modelled open error therefore applies only to a service that exists and
            // is named correctly.
            Service* service = scm && scm->scm && name ? fake.find(scm->computer, name) : nullptr;
            if (!scm || !scm->scm)
                error = ERROR_INVALID_HANDLE;
            else if (!name || !*name)
                error = ERROR_INVALID_NAME;
            else if (!service)
                error = ERROR_SERVICE_DOES_NOT_EXIST;
            else if (service->model.openError)
                error = service->model.openError;
            if (!error) {
                auto handle = std::make_unique<Handle>(
                    Handle{false, scm->computer, service->name, MapAccess(access, false)});
                raw = handle.get();
                fake._handles.emplace(raw, std::move(handle));
            }
        }
        // The last error is set only on failure, and raw stays null then.
        if (error)
            SetLastError(error);
        return reinterpret_cast<SC_HANDLE>(raw);
    }

    static BOOL WINAPI CloseServiceHandle(SC_HANDLE handle)
    {
        FakeServiceApi& fake = *g_fake;
        {
            std::lock_guard<std::mutex> guard(fake._lock);
            fake.count("CloseServiceHandle");
            // An unknown or already closed handle fails with ERROR_INVALID_HANDLE instead of being
            // dereferenced.
            auto found = fake._handles.find(reinterpret_cast<Handle*>(handle));
            if (found != fake._handles.end()) {
                // As the SCM does, closing the handle cancels its pending notification.
                fake._watches.erase(std::remove_if(fake._watches.begin(), fake._watches.end(),
                                                   [&](const std::unique_ptr<Watch>& watch) {
                                                       return watch->handle == found->first;
                                                   }),
                                    fake._watches.end());
                fake._handles.erase(found);
                return TRUE;
            }
        }
        return Fail(ERROR_INVALID_HANDLE);
    }

    static DWORD WINAPI NotifyServiceStatusChangeW(SC_HANDLE handle, DWORD mask, PSERVICE_NOTIFYW block)
    {
        FakeServiceApi& fake = *g_fake;
        std::lock_guard<std::mutex> guard(fake._lock);
        fake.count("NotifyServiceStatusChangeW");
        // Like the real function, this one reports failure through its return code, not through
        // the last error.
        if (!fake._notifications)
            return ERROR_NOT_SUPPORTED;
        Service* service = nullptr;
        // Needs SERVICE_QUERY_STATUS on a service handle. Resolve also brings the service's state
        // up to date.
        if (DWORD error = Resolve(fake, handle, SERVICE_QUERY_STATUS, service))
            return error;
        auto watch = std::make_unique<Watch>();
        watch->handle = reinterpret_cast<Handle*>(handle);
        watch->computer = service->computer;
        watch->name = service->name;
        watch->mask = mask;
        watch->block = block;
        // GetCurrentThread gives only a pseudo-handle, so it is duplicated into a real one that
        // the watcher thread can queue APCs to. Watch's destructor closes it. The APC runs only
        // when the registering thread waits alertably.
        HANDLE process = GetCurrentProcess();
        if (!DuplicateHandle(process, GetCurrentThread(), process, &watch->thread, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            return GetLastError();
        fake._watches.push_back(std::move(watch));
        return ERROR_SUCCESS;
    }

    // Finds the service of a handle that holds `right`; 0 or the error code.
    static DWORD Resolve(FakeServiceApi& fake, SC_HANDLE handle, DWORD right, Service*& service)
    {
        // A manager handle is refused, and so is a handle missing any of the bits in right. If the
        // handle's service can no longer be found, the result is ERROR_SERVICE_MARKED_FOR_DELETE.
        Handle* h = fake.lookup(handle);
        if (!h || h->scm)
            return ERROR_INVALID_HANDLE;
        if ((h->access & right) != right)
            return ERROR_ACCESS_DENIED;
        service = fake.find(h->computer, h->service);
        if (!service)
            return ERROR_SERVICE_MARKED_FOR_DELETE;
        // The service is advanced before the caller's body runs, so every query sees the state as
        // of now.
        fake.advance(*service);
        return 0;
    }

    // Serves a call on a service handle: counted, the service of a handle that holds `right` found, and
    // `body` run on it under the lock; a code from either is the call's failure.
    template <typename Body> static BOOL Serve(const char* function, SC_HANDLE handle, DWORD right, Body body)
    {
        FakeServiceApi& fake = *g_fake;
        DWORD error;
        {
            std::lock_guard<std::mutex> guard(fake._lock);
            // The call is counted even when it then fails.
            fake.count(function);
            Service* service = nullptr;
            error = Resolve(fake, handle, right, service);
            if (!error)
                error = body(*service);
        }
        // The last error is set after the lock is released.
        return error ? Fail(error) : TRUE;
    }

    static void Fill(const Service& service, SERVICE_STATUS& status)
    {
        status = SERVICE_STATUS{};
        status.dwServiceType = service.model.serviceType;
        status.dwCurrentState = service.state;
        // The accepted controls are reported as 0 while stopped, start pending or stop pending. In
        // every other state they are the model's controlsAccepted.
        const bool accepting = service.state != SERVICE_STOPPED && service.state != SERVICE_START_PENDING &&
                               service.state != SERVICE_STOP_PENDING;
        status.dwControlsAccepted = accepting ? service.model.controlsAccepted : 0;
        status.dwWin32ExitCode = service.exitCode;
        status.dwCheckPoint = service.checkPoint;
        // The wait hint is the milliseconds left before the deadline. For example, if until is
        // Now()+1500, the hint is 1500. It is 0 when there is no deadline, the deadline has
        // passed, or the deadline is infinite.
        status.dwWaitHint =
            service.until > Now() && service.until != ~0ull ? static_cast<DWORD>(service.until - Now()) : 0;
    }

    static BOOL WINAPI QueryServiceStatus(SC_HANDLE handle, LPSERVICE_STATUS status)
    {
        return Serve("QueryServiceStatus", handle, SERVICE_QUERY_STATUS, [&](Service& service) {
            Fill(service, *status);
            return DWORD(0);
        });
    }

    static BOOL WINAPI QueryServiceStatusEx(SC_HANDLE handle, SC_STATUS_TYPE level, LPBYTE buffer, DWORD size,
                                            LPDWORD needed)
    {
        *needed = sizeof(SERVICE_STATUS_PROCESS);
        return Serve("QueryServiceStatusEx", handle, SERVICE_QUERY_STATUS, [&](Service& service) -> DWORD {
            if (level != SC_STATUS_PROCESS_INFO)
                return ERROR_INVALID_LEVEL;
            if (!buffer || size < sizeof(SERVICE_STATUS_PROCESS))
                return ERROR_INSUFFICIENT_BUFFER;
            SERVICE_STATUS plain;
            Fill(service, plain);
            SERVICE_STATUS_PROCESS full{};
            std::memcpy(&full, &plain, sizeof plain);
            // The process id is 0 while stopped and a fixed nonzero value in any other state.
            full.dwProcessId = service.state == SERVICE_STOPPED ? 0 : 4242;
            std::memcpy(buffer, &full, sizeof full);
            return 0;
        });
    }

    static BOOL WINAPI QueryServiceConfigW(SC_HANDLE handle, LPQUERY_SERVICE_CONFIGW config, DWORD size,
                                           LPDWORD needed)
    {
        return Serve("QueryServiceConfigW", handle, SERVICE_QUERY_CONFIG, [&](Service& service) -> DWORD {
            const ServiceModel& m = service.model;
            if (m.configError)
                return m.configError;
            Packer packer(sizeof(QUERY_SERVICE_CONFIGW));
            auto* fixed = static_cast<QUERY_SERVICE_CONFIGW*>(packer.at(0));
            fixed->dwServiceType = m.serviceType;
            fixed->dwStartType = m.startType;
            fixed->dwErrorControl = SERVICE_ERROR_NORMAL;
            // Builds a double-null-terminated list, for example "A\0B\0\0". With no dependencies,
            // addText's own terminator after the single L'\0' still gives an empty list.
            std::wstring dependencies;
            for (const auto& d : m.dependencies)
                dependencies += d + L'\0';
            dependencies += L'\0';
            struct Field {
                size_t pointer;
                std::wstring text;
            } fields[] = {
                {offsetof(QUERY_SERVICE_CONFIGW, lpBinaryPathName), L"C:\\fake\\" + service.name + L".exe"},
                {offsetof(QUERY_SERVICE_CONFIGW, lpLoadOrderGroup), L""},
                {offsetof(QUERY_SERVICE_CONFIGW, lpDependencies), dependencies},
                {offsetof(QUERY_SERVICE_CONFIGW, lpServiceStartName), L"LocalSystem"},
                {offsetof(QUERY_SERVICE_CONFIGW, lpDisplayName),
                 m.displayName.empty() ? service.name : m.displayName},
            };
            // Each string is appended after the fixed record, and its pointer is fixed up to it.
            // The binary path is built from the service name, and the display name falls back to
            // that name when the model has none.
            for (const auto& field : fields)
                packer.pointAt(field.pointer, packer.addText(field.text));
            return Deliver(packer, reinterpret_cast<BYTE*>(config), size, needed, ERROR_INSUFFICIENT_BUFFER);
        });
    }

    static void PackTriggers(const ServiceModel& m, Packer& packer)
    {
        // The count is written even when there are no triggers. In that case pTriggers stays null
        // and nothing else is added.
        auto* info = static_cast<Windows::ScmTriggerInfo*>(packer.at(0));
        info->cTriggers = static_cast<DWORD>(m.triggers.size());
        if (m.triggers.empty())
            return;
        // The trigger array is reserved zeroed, then filled in place. Each record pointer is used
        // only before the next add, since that add can move the bytes.
        size_t array = packer.add(nullptr, sizeof(Windows::ScmTrigger) * m.triggers.size());
        packer.pointAt(offsetof(Windows::ScmTriggerInfo, pTriggers), array);
        for (size_t i = 0; i < m.triggers.size(); ++i) {
            const Trigger& t = m.triggers[i];
            size_t at = array + i * sizeof(Windows::ScmTrigger);
            auto* record = static_cast<Windows::ScmTrigger*>(packer.at(at));
            record->dwTriggerType = t.type;
            record->dwAction = t.action;
            record->cDataItems = static_cast<DWORD>(t.dataItems.size());
            // The subtype GUID is copied after the arrays and pointed at only when the trigger has
            // one.
            if (t.hasSubtype)
                packer.pointAt(at + offsetof(Windows::ScmTrigger, pTriggerSubtype),
                               packer.add(&t.subtype, sizeof(GUID)));
            if (t.dataItems.empty())
                continue;
            size_t items = packer.add(nullptr, sizeof(Windows::ScmTriggerDataItem) * t.dataItems.size());
            packer.pointAt(at + offsetof(Windows::ScmTrigger, pDataItems), items);
            // Each data item's fields are written before its bytes are added, for the same reason.
            // The bytes use alignment 1.
            for (size_t d = 0; d < t.dataItems.size(); ++d) {
                size_t itemAt = items + d * sizeof(Windows::ScmTriggerDataItem);
                const auto& bytes = t.dataItems[d].second;
                auto* item = static_cast<Windows::ScmTriggerDataItem*>(packer.at(itemAt));
                item->dwDataType = t.dataItems[d].first;
                item->cbData = static_cast<DWORD>(bytes.size());
                if (!bytes.empty())
                    packer.pointAt(itemAt + offsetof(Windows::ScmTriggerDataItem, pData),
                                   packer.add(bytes.data(), bytes.size(), 1));
            }
        }
    }

    static BOOL WINAPI QueryServiceConfig2W(SC_HANDLE handle, DWORD level, LPBYTE buffer, DWORD size,
                                            LPDWORD needed)
    {
        return Serve("QueryServiceConfig2W", handle, SERVICE_QUERY_CONFIG, [&](Service& service) -> DWORD {
            const ServiceModel& m = service.model;
            // The three extended levels are answered only when model.extendedConfig is set.
            // Otherwise they fail with ERROR_INVALID_LEVEL, as unknown levels do.
            const bool extended = level == SERVICE_CONFIG_FAILURE_ACTIONS ||
                                  level == SERVICE_CONFIG_DELAYED_AUTO_START_INFO ||
                                  level == SERVICE_CONFIG_TRIGGER_INFO;
            if (level == SERVICE_CONFIG_DESCRIPTION) {
                Packer packer(sizeof(SERVICE_DESCRIPTIONW));
                // An empty description leaves lpDescription null.
                if (!m.description.empty())
                    packer.pointAt(offsetof(SERVICE_DESCRIPTIONW, lpDescription),
                                   packer.addText(m.description));
                return Deliver(packer, buffer, size, needed, ERROR_INSUFFICIENT_BUFFER);
            } else if (!extended || !m.extendedConfig) {
                return ERROR_INVALID_LEVEL;
            } else if (level == SERVICE_CONFIG_FAILURE_ACTIONS) {
                Packer packer(sizeof(SERVICE_FAILURE_ACTIONSW));
                auto* fixed = static_cast<SERVICE_FAILURE_ACTIONSW*>(packer.at(0));
                fixed->dwResetPeriod = m.resetPeriod;
                fixed->cActions = static_cast<DWORD>(m.failureActions.size());
                if (!m.rebootMessage.empty())
                    packer.pointAt(offsetof(SERVICE_FAILURE_ACTIONSW, lpRebootMsg),
                                   packer.addText(m.rebootMessage));
                if (!m.command.empty())
                    packer.pointAt(offsetof(SERVICE_FAILURE_ACTIONSW, lpCommand), packer.addText(m.command));
                // The actions are copied as one contiguous SC_ACTION array, and cActions gives
                // their count.
                if (!m.failureActions.empty())
                    packer.pointAt(
                        offsetof(SERVICE_FAILURE_ACTIONSW, lpsaActions),
                        packer.add(m.failureActions.data(), sizeof(SC_ACTION) * m.failureActions.size()));
                return Deliver(packer, buffer, size, needed, ERROR_INSUFFICIENT_BUFFER);
            } else if (level == SERVICE_CONFIG_DELAYED_AUTO_START_INFO) {
                Packer packer(sizeof(SERVICE_DELAYED_AUTO_START_INFO));
                static_cast<SERVICE_DELAYED_AUTO_START_INFO*>(packer.at(0))->fDelayedAutostart =
                    m.delayedAutoStart ? TRUE : FALSE;
                return Deliver(packer, buffer, size, needed, ERROR_INSUFFICIENT_BUFFER);
            } else {
                Packer packer(sizeof(Windows::ScmTriggerInfo));
                PackTriggers(m, packer);
                return Deliver(packer, buffer, size, needed, ERROR_INSUFFICIENT_BUFFER);
            }
        });
    }

    static BOOL WINAPI StartServiceW(SC_HANDLE handle, DWORD, LPCWSTR*)
    {
        return Serve("StartServiceW", handle, SERVICE_START, [&](Service& service) -> DWORD {
            // A modelled start error wins over every state check, even when the service is already
            // running.
            if (service.model.startError)
                return service.model.startError;
            if (service.state != SERVICE_STOPPED)
                return ERROR_SERVICE_ALREADY_RUNNING;
            service.state = SERVICE_START_PENDING;
            service.exitCode = 0;
            service.checkPoint = 1;
            service.until = Deadline(service.model.startDelayMs);
            // A nonzero exitCodeOnStart makes the start end, after startDelayMs, in STOPPED with
            // that exit code. Otherwise the start ends in RUNNING with code 0.
            service.next = service.model.exitCodeOnStart ? SERVICE_STOPPED : SERVICE_RUNNING;
            service.nextExitCode = service.model.exitCodeOnStart;
            return 0;
        });
    }

    static BOOL WINAPI ControlService(SC_HANDLE handle, DWORD control, LPSERVICE_STATUS status)
    {
        FakeServiceApi& fake = *g_fake;
        // Stop needs SERVICE_STOP and interrogate needs SERVICE_INTERROGATE. Every other code,
        // including an unknown one, needs SERVICE_PAUSE_CONTINUE and is judged afterwards by
        // applyControl.
        const DWORD right = control == SERVICE_CONTROL_STOP          ? SERVICE_STOP
                            : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                     : SERVICE_PAUSE_CONTINUE;
        return Serve("ControlService", handle, right, [&](Service& service) {
            // The control and its time since _created are recorded before it is applied, so
            // refused controls are recorded too.
            fake._controls.emplace_back(service.name, control);
            fake._controlTimes.push_back(Now() - fake._created);
            const DWORD error = fake.applyControl(service, control);
            // The status is filled on success and on the two refusals that still report it. On any
            // other error the caller's structure is left untouched.
            if ((!error || error == ERROR_DEPENDENT_SERVICES_RUNNING ||
                 error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL) &&
                status)
                Fill(service, *status);
            return error;
        });
    }

    static BOOL WINAPI EnumServicesStatusW(SC_HANDLE manager, DWORD type, DWORD state,
                                           LPENUM_SERVICE_STATUSW records, DWORD size, LPDWORD needed,
                                           LPDWORD returned, LPDWORD resume)
    {
        FakeServiceApi& fake = *g_fake;
        DWORD error = 0;
        {
            std::lock_guard<std::mutex> guard(fake._lock);
            fake.count("EnumServicesStatusW");
            Handle* scm = fake.lookup(manager);
            *returned = 0;
            if (!scm || !scm->scm)
                error = ERROR_INVALID_HANDLE;
            else if (!(scm->access & SC_MANAGER_ENUMERATE_SERVICE))
                error = ERROR_ACCESS_DENIED;
            if (!error) {
                std::vector<Service*> listed;
                // operator[] gives an unknown computer an empty map, so its list is empty. Each
                // service is advanced before its state is judged.
                for (auto& entry : fake._computers[scm->computer]) {
                    Service& service = *entry.second;
                    fake.advance(service);
                    bool active = service.state != SERVICE_STOPPED;
                    // As the SCM does, the list leaves out what the caller may not query.
                    if (service.model.openError == ERROR_ACCESS_DENIED)
                        continue;
                    // A service is listed when its type shares a bit with type and its state
                    // matches SERVICE_ACTIVE or SERVICE_INACTIVE. SERVICE_STATE_ALL lists both.
                    if ((service.model.serviceType & type) &&
                        ((state & SERVICE_ACTIVE && active) || (state & SERVICE_INACTIVE && !active)))
                        listed.push_back(&service);
                }
                Packer packer(sizeof(ENUM_SERVICE_STATUSW) * listed.size());
                for (size_t i = 0; i < listed.size(); ++i) {
                    size_t at = i * sizeof(ENUM_SERVICE_STATUSW);
                    Fill(*listed[i], static_cast<ENUM_SERVICE_STATUSW*>(packer.at(at))->ServiceStatus);
                    packer.pointAt(at + offsetof(ENUM_SERVICE_STATUSW, lpServiceName),
                                   packer.addText(listed[i]->name));
                    const std::wstring& display =
                        listed[i]->model.displayName.empty() ? listed[i]->name : listed[i]->model.displayName;
                    packer.pointAt(at + offsetof(ENUM_SERVICE_STATUSW, lpDisplayName),
                                   packer.addText(display));
                }
                // The answer is all or nothing. A buffer too small gives ERROR_MORE_DATA with no
                // partial records, and resume is set to 0 in every case.
                error = Deliver(packer, reinterpret_cast<BYTE*>(records), size, needed, ERROR_MORE_DATA);
                if (!error)
                    *returned = static_cast<DWORD>(listed.size());
                if (resume)
                    *resume = 0;
                // While the counter lasts, each too-small call installs a new service named
                // "Installed" plus a running number. The size the caller was just given is then
                // too small on its next call.
                if (error == ERROR_MORE_DATA && fake._installDuringEnumeration > 0) {
                    --fake._installDuringEnumeration;
                    auto added = std::make_unique<Service>();
                    added->computer = scm->computer;
                    added->name = L"Installed" + std::to_wstring(++fake._installed);
                    fake._computers[scm->computer][added->name] = std::move(added);
                }
            }
        }
        return error ? Fail(error) : TRUE;
    }
};

FakeServiceApi::FakeServiceApi()
{
    // Throws std::logic_error when another fake is still in force.
    if (g_fake)
        throw std::logic_error("FakeServiceApi: only one at a time");
    g_fake = this;
    // The entries are matched to ServiceApi's members by position.
    static const Windows::ServiceApi table = {
        &Api::OpenSCManagerW,
        &Api::OpenServiceW,
        &Api::CloseServiceHandle,
        &Api::QueryServiceStatus,
        &Api::QueryServiceStatusEx,
        &Api::QueryServiceConfigW,
        &Api::QueryServiceConfig2W,
        &Api::StartServiceW,
        &Api::ControlService,
        &Api::EnumServicesStatusW,
        &Api::NotifyServiceStatusChangeW,
    };
    // The installed table is kept until the destructor resets it.
    _installedApi = std::make_unique<Windows::ScopedServiceApi>(table);
    // The event is manual-reset and starts unsignalled. Setting it ends WatcherProc's loop.
    _watcherStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    _watcher = CreateThread(nullptr, 0, &FakeServiceApi::WatcherProc, this, 0, nullptr);
}

// The notifications: every few milliseconds the watched services are brought up to date, and a watch whose
// service has entered one of its states is delivered as an APC to the thread that registered it.
DWORD WINAPI FakeServiceApi::WatcherProc(void* self)
{
    auto& fake = *static_cast<FakeServiceApi*>(self);
    // The loop wakes every 5 ms until the stop event is set.
    while (WaitForSingleObject(fake._watcherStop, 5) == WAIT_TIMEOUT) {
        std::lock_guard<std::mutex> guard(fake._lock);
        for (auto it = fake._watches.begin(); it != fake._watches.end();) {
            Watch& watch = **it;
            Service* service = fake.find(watch.computer, watch.name);
            if (service)
                fake.advance(*service);
            // Turns the state into its notify bit. For example, SERVICE_STOPPED (1) gives 0x1 and
            // SERVICE_RUNNING (4) gives 0x8.
            const DWORD bit = service ? 1u << (service->state - 1) : 0;
            // A watch stays in place while its service is missing or has not entered one of the
            // masked states.
            if (!service || !(watch.mask & bit)) {
                ++it;
                continue;
            }
            SERVICE_STATUS status{};
            Api::Fill(*service, status);
            // The caller's block is filled under the lock before the APC is queued.
            SERVICE_STATUS_PROCESS& out = watch.block->ServiceStatus;
            out = SERVICE_STATUS_PROCESS{};
            std::memcpy(&out, &status, sizeof status);
            watch.block->dwNotificationStatus = ERROR_SUCCESS;
            watch.block->dwNotificationTriggered = bit;
            // The watch is removed whether or not the APC was queued, so each registration fires
            // at most once. Only a successful queue is counted.
            if (QueueUserAPC(&FakeServiceApi::DeliverNotification, watch.thread,
                             reinterpret_cast<ULONG_PTR>(watch.block)))
                fake._notificationsDelivered++;
            it = fake._watches.erase(it);
        }
    }
    return 0;
}

void CALLBACK FakeServiceApi::DeliverNotification(ULONG_PTR block)
{
    auto* notify = reinterpret_cast<PSERVICE_NOTIFYW>(block);
    // Runs on the registering thread and calls the callback that was stored in the block it
    // registered.
    notify->pfnNotifyCallback(notify);
}

FakeServiceApi::Watch::~Watch()
{
    // The handle duplicated at registration is closed when the watch is removed or cleared.
    if (thread)
        CloseHandle(thread);
}

void FakeServiceApi::setNotifications(bool supported)
{
    std::lock_guard<std::mutex> guard(_lock);
    _notifications = supported;
}

FakeServiceApi::~FakeServiceApi()
{
    // Worker threads that outlived an operation's wait (each gives up after 30 s) may still be using
    // their connections: let them finish before the system's functions are back.
    for (int i = 0; i < 700 && openHandles() > 0; ++i)
        Sleep(50);
    // The watcher is stopped and joined before the watches are cleared, because it reads them
    // under the lock.
    SetEvent(_watcherStop);
    WaitForSingleObject(_watcher, INFINITE);
    CloseHandle(_watcher);
    CloseHandle(_watcherStop);
    _watches.clear();
    // The system's functions are restored before g_fake is cleared.
    _installedApi.reset();
    g_fake = nullptr;
}

void FakeServiceApi::addService(const std::wstring& computer, const std::wstring& name, ServiceModel model)
{
    std::lock_guard<std::mutex> guard(_lock);
    auto service = std::make_unique<Service>();
    service->computer = computer;
    service->name = name;
    service->state = model.state;
    // A service added as running counts as running from now.
    if (model.state == SERVICE_RUNNING)
        service->runningSince = Now();
    service->model = std::move(model);
    // A service with exactly this name replaces the existing one. A name differing only in case
    // adds a second entry, and find returns whichever it meets first.
    _computers[computer][name] = std::move(service);
}

void FakeServiceApi::setUnreachable(const std::wstring& computer, DWORD delayMs)
{
    std::lock_guard<std::mutex> guard(_lock);
    _unreachable[computer] = delayMs;
}

void FakeServiceApi::setGate(const std::wstring& computer, HANDLE event)
{
    std::lock_guard<std::mutex> guard(_lock);
    _gates[computer] = event;
}

void FakeServiceApi::installDuringEnumeration(int times)
{
    std::lock_guard<std::mutex> guard(_lock);
    _installDuringEnumeration = times;
}

DWORD FakeServiceApi::state(const std::wstring& computer, const std::wstring& name)
{
    std::lock_guard<std::mutex> guard(_lock);
    Service* service = find(computer, name);
    if (!service)
        return 0;
    // Reading the state advances the service, just as the API calls do.
    advance(*service);
    return service->state;
}

void FakeServiceApi::setState(const std::wstring& computer, const std::wstring& name, DWORD state)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (Service* service = find(computer, name)) {
        service->state = state;
        // Clearing until ends any pending transition, so the given state stays.
        service->until = 0;
        service->runningSince = Now();
    }
}

void FakeServiceApi::die(const std::wstring& computer, const std::wstring& name, DWORD exitCode)
{
    std::lock_guard<std::mutex> guard(_lock);
    if (Service* service = find(computer, name)) {
        // The service goes straight to stopped with the given exit code, without passing through
        // stop pending, and any pending transition is dropped.
        service->state = SERVICE_STOPPED;
        service->exitCode = exitCode;
        service->checkPoint = 0;
        service->until = 0;
    }
}

int FakeServiceApi::calls(const std::string& function) const
{
    std::lock_guard<std::mutex> guard(_lock);
    auto found = _calls.find(function);
    // A function never called counts 0.
    return found == _calls.end() ? 0 : found->second;
}

std::vector<std::pair<std::wstring, DWORD>> FakeServiceApi::scmOpens() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _scmOpens;
}

std::vector<std::pair<std::wstring, DWORD>> FakeServiceApi::serviceOpens() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _serviceOpens;
}

std::vector<std::pair<std::wstring, DWORD>> FakeServiceApi::controls() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _controls;
}

std::vector<ULONGLONG> FakeServiceApi::controlTimes() const
{
    std::lock_guard<std::mutex> guard(_lock);
    return _controlTimes;
}

int FakeServiceApi::openHandles() const
{
    std::lock_guard<std::mutex> guard(_lock);
    // Counts manager and service handles together.
    return static_cast<int>(_handles.size());
}

FakeServiceApi::Service* FakeServiceApi::find(const std::wstring& computer, const std::wstring& name)
{
    auto machine = _computers.find(computer);
    if (machine == _computers.end())
        return nullptr;
    // The computer name must match exactly, while service names are compared without regard to
    // case.
    for (auto& entry : machine->second) {
        if (SameName(entry.first, name))
            return entry.second.get();
    }
    return nullptr;
}

FakeServiceApi::Handle* FakeServiceApi::lookup(SC_HANDLE handle)
{
    auto found = _handles.find(reinterpret_cast<Handle*>(handle));
    return found == _handles.end() ? nullptr : found->second.get();
}

void FakeServiceApi::count(const char* function)
{
    ++_calls[function];
}

void FakeServiceApi::advance(Service& service)
{
    const ULONGLONG now = Now();
    // until 0 means settled. For example, with until at t+500, a look at t+200 raises checkPoint
    // from 1 to 2, and a look at t+600 moves to next and resets checkPoint to 0.
    if (service.until != 0 && now >= service.until) {
        service.state = service.next;
        service.exitCode = service.nextExitCode;
        service.checkPoint = 0;
        service.until = 0;
        if (service.state == SERVICE_RUNNING)
            service.runningSince = now;
    } else if (service.until != 0) {
        ++service.checkPoint;
    }
}

DWORD FakeServiceApi::applyControl(Service& service, DWORD control)
{
    // Enters a pending state that moves to next after delay, with exit code 0.
    auto pending = [&](DWORD state, DWORD delay, DWORD next) {
        service.state = state;
        service.checkPoint = 1;
        service.until = Deadline(delay);
        service.next = next;
        service.nextExitCode = 0;
    };
    switch (control) {
    case SERVICE_CONTROL_INTERROGATE:
        return 0;
    case SERVICE_CONTROL_STOP: {
        if (service.state == SERVICE_STOPPED)
            return ERROR_SERVICE_NOT_ACTIVE;
        // A stop is refused while a start or stop is still pending.
        if (service.state == SERVICE_START_PENDING || service.state == SERVICE_STOP_PENDING)
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        if (!(service.model.controlsAccepted & SERVICE_ACCEPT_STOP))
            return ERROR_INVALID_SERVICE_CONTROL;
        // A stop is refused while any service on the same computer that is not stopped lists this
        // one among its dependencies. Each such service is advanced first.
        for (auto& entry : _computers[service.computer]) {
            Service& other = *entry.second;
            advance(other);
            if (other.state == SERVICE_STOPPED)
                continue;
            for (const auto& dependency : other.model.dependencies) {
                if (SameName(dependency, service.name))
                    return ERROR_DEPENDENT_SERVICES_RUNNING;
            }
        }
        pending(SERVICE_STOP_PENDING, service.model.stopDelayMs, SERVICE_STOPPED);
        return 0;
    }
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: {
        // Pausing a paused service or continuing a running one returns 0 and changes nothing. Any
        // pending state refuses the control.
        if (!(service.model.controlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE))
            return ERROR_INVALID_SERVICE_CONTROL;
        if (service.state == SERVICE_STOPPED)
            return ERROR_SERVICE_NOT_ACTIVE;
        if (control == SERVICE_CONTROL_PAUSE && service.state == SERVICE_RUNNING)
            pending(SERVICE_PAUSE_PENDING, service.model.pauseDelayMs, SERVICE_PAUSED);
        else if (control == SERVICE_CONTROL_CONTINUE && service.state == SERVICE_PAUSED)
            pending(SERVICE_CONTINUE_PENDING, service.model.pauseDelayMs, SERVICE_RUNNING);
        else if (service.state != SERVICE_PAUSED && service.state != SERVICE_RUNNING)
            return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
        return 0;
    }
    default:
        // Every other control code is refused.
        return ERROR_INVALID_SERVICE_CONTROL;
    }
}

void FakeServiceApi::addService(const std::wstring& computer, const std::wstring& name, DWORD state)
{
    // Adds a service with only its state set and every other field of the model left at its
    // default.
    ServiceModel model;
    model.state = state;
    addService(computer, name, std::move(model));
}
