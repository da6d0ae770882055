// Reading a service's configuration: the basic record and the extended levels.
#include "windows/services/Service.h"

#include "foundation/BufferQuery.h"
#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/services/ServiceApi.h"
#include "windows/system/WinOSInfo.h"

#include <algorithm>
#include <cstring>

namespace Windows {

namespace {

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

bool VistaOrLater()
{
    // Major version 6 or above, which is Vista and later.
    return GetOSVersion().major >= 6;
}

bool Windows7OrLater()
{
    const OSVersionFacts& version = GetOSVersion();
    // Version 6.1 or above: 6.0 fails this test, while 10.0 passes it.
    return version.major > 6 || (version.major == 6 && version.minor >= 1);
}

std::vector<ServiceInfo::Trigger> ReadTriggers(SC_HANDLE service)
{
    // Called directly on an older system, this raises an Error; readConfig checks the version
    // first and so never gets here on such systems.
    if (!Windows7OrLater()) {
        REPORT_FAILURE(L"Triggers are not supported on this version of Windows!");
        throw Tessel::Error(L"Triggers are not supported on this version of Windows");
    }
    HeapBuffer buffer = Service::readConfig2(service, SERVICE_CONFIG_TRIGGER_INFO);
    // The trigger pointers point into this same buffer, so every copy is made before the buffer is
    // freed on return.
    const auto* info = reinterpret_cast<const ScmTriggerInfo*>(buffer.get());
    std::vector<ServiceInfo::Trigger> triggers;
    // A null pTriggers ends the loop even when cTriggers is nonzero.
    for (DWORD i = 0; i < info->cTriggers && info->pTriggers; ++i) {
        const ScmTrigger& source = info->pTriggers[i];
        ServiceInfo::Trigger trigger;
        trigger.type = source.dwTriggerType;
        trigger.action = source.dwAction;
        // The GUID is copied only when present; hasSubtype tells readers whether subtype holds a
        // value.
        if (source.pTriggerSubtype) {
            trigger.hasSubtype = true;
            trigger.subtype = *source.pTriggerSubtype;
        }
        for (DWORD d = 0; d < source.cDataItems && source.pDataItems; ++d) {
            const ScmTriggerDataItem& item = source.pDataItems[d];
            ServiceInfo::Trigger::DataItem copy;
            copy.dataType = item.dwDataType;
            if (item.pData)
                copy.data.assign(item.pData, item.pData + item.cbData);
            // Two zero bytes, one wide null, end every copy, even when pData is null: cbData 4
            // gives 6 bytes.
            copy.data.push_back(0);
            copy.data.push_back(0);
            trigger.dataItems.push_back(std::move(copy));
        }
        triggers.push_back(std::move(trigger));
    }
    return triggers;
}

void ReadFailureActions(SC_HANDLE service, ServiceInfo::FailureActions& actions)
{
    HeapBuffer buffer = Service::readConfig2(service, SERVICE_CONFIG_FAILURE_ACTIONS);
    const auto* info = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.get());
    // The strings and the action array point into buffer and are copied out; a null pointer leaves
    // the field as it was.
    actions.resetPeriod = info->dwResetPeriod;
    if (info->lpRebootMsg)
        actions.rebootMessage = info->lpRebootMsg;
    if (info->lpCommand)
        actions.command = info->lpCommand;
    // Each action becomes a pair of type and delay; a null array gives none, whatever cActions
    // says.
    for (DWORD i = 0; i < info->cActions && info->lpsaActions; ++i)
        actions.actions.emplace_back(static_cast<DWORD>(info->lpsaActions[i].Type),
                                     info->lpsaActions[i].Delay);
}

// Runs one optional read of readConfig: a failure is traced with its subject and skipped.
template <typename Read> void ReadOptional(const std::wstring& name, const wchar_t* subject, Read&& read)
{
    // Catching everything keeps one unreadable setting from losing the rest of readConfig.
    try {
        read();
    } catch (const Tessel::Error& error) {
        TRACE(L"Service::readConfig: Trouble reading the %s of service [%s]: [%s].\n", subject, name.c_str(),
              error.message().c_str());
    } catch (...) {
        TRACE(L"Service::readConfig: Trouble reading the %s of service [%s]: Unknown error.\n", subject,
              name.c_str());
    }
}

// A configuration record is never empty: a query that asks for no room has failed.
HeapBuffer RequireRecord(BufferQuery& query)
{
    const DWORD numBytesNeeded = query.size;
    // Zero bytes needed means no record came back; debug builds assert, and the Error is thrown in
    // any case.
    if (numBytesNeeded == 0) {
        ASSERT(numBytesNeeded != 0);
        throw Tessel::Error(L"Unable to read details of the service");
    }
    return std::move(query.data);
}

} // namespace

HeapBuffer Service::queryConfig(SC_HANDLE service)
{
    RequireValidHandle(service);
    // The lambda makes one QueryServiceConfigW call into the buffer it is handed and returns that
    // call's Win32 error code.
    BufferQuery query = QueryIntoBuffer([service](BYTE* buffer, DWORD bytes, DWORD& needed) {
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
        return LastErrorOf(Scm().QueryServiceConfigW(service, config, bytes, &needed));
    });
    // With sizingFailed set, the error is reported under its own message; any other nonzero error
    // is raised by THROW_IF_WIN32_ERROR.
    if (query.sizingFailed)
        WIN32_FAILURE(query.error).report(L"QueryServiceConfig() failed!").raise();
    THROW_IF_WIN32_ERROR(query.error);
    return RequireRecord(query);
}

HeapBuffer Service::readConfig2(SC_HANDLE service, DWORD level)
{
    RequireValidHandle(service);
    BufferQuery query = QueryIntoBuffer([service, level](BYTE* buffer, DWORD bytes, DWORD& needed) {
        return LastErrorOf(Scm().QueryServiceConfig2W(service, level, buffer, bytes, &needed));
    });
    if (query.sizingFailed)
        WIN32_FAILURE(query.error)
            .trace(L"Service::readConfig2: QueryServiceConfig2 (to get bytes needed) failed: [%s].\n")
            .raise();
    if (query.error)
        WIN32_FAILURE(query.error)
            .report(L"QueryServiceConfig2() failed!")
            .trace(L"Service::readConfig2: QueryServiceConfig2 failed: [%s].\n")
            .raise();
    return RequireRecord(query);
}

bool Service::readDelayedAutoStart(SC_HANDLE service)
{
    if (!VistaOrLater()) {
        REPORT_FAILURE(L"Auto-start delayed is not supported on this version of Windows!");
        // On older systems this gives a report and false rather than an exception.
        return false;
    }
    HeapBuffer buffer = readConfig2(service, SERVICE_CONFIG_DELAYED_AUTO_START_INFO);
    // Only a value of exactly 1 counts as delayed.
    return reinterpret_cast<const SERVICE_DELAYED_AUTO_START_INFO*>(buffer.get())->fDelayedAutostart == 1;
}

std::wstring Service::readDescription() const
{
    requireOpen();
    HeapBuffer buffer = readConfig2(_handle, SERVICE_CONFIG_DESCRIPTION);
    // A null lpDescription becomes an empty string through Text.
    return Text(reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.get())->lpDescription);
}

void Service::readConfig()
{
    requireOpen();
    {
        // The basic record is required: a failure here propagates, unlike the reads below, and
        // open() then closes the handle.
        HeapBuffer buffer = queryConfig(_handle);
        const auto* config = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(buffer.get());
        serviceType = config->dwServiceType;
        startType = config->dwStartType;
        errorControl = config->dwErrorControl;
        binaryPathName = Text(config->lpBinaryPathName);
        loadOrderGroup = Text(config->lpLoadOrderGroup);
        tagId = config->dwTagId;
        account = Text(config->lpServiceStartName);
        displayName = Text(config->lpDisplayName);
        // QueryServiceConfigW never returns the password, so any earlier value is dropped.
        password.clear();
        dependencies.clear();
        // lpDependencies is a list of null-terminated names ended by an empty one: L"A\0B\0\0"
        // yields A and B, which are then sorted by name.
        for (const wchar_t* entry = config->lpDependencies; entry && *entry; entry += wcslen(entry) + 1)
            dependencies.emplace_back(entry);
        std::sort(dependencies.begin(), dependencies.end());
    }

    // Each optional field is cleared before it is read, so a failed read leaves it empty rather
    // than stale.
    description.clear();
    ReadOptional(name, L"description", [&] { description = readDescription(); });

    failureActions.reset();
    ReadOptional(name, L"failure actions", [&] { ReadFailureActions(_handle, failureActions); });

    delayedAutoStart = false;
    // The delay setting is read only for automatic services on Vista or later; otherwise it stays
    // false.
    if (VistaOrLater() && startType == SERVICE_AUTO_START)
        ReadOptional(name, L"delay-start status", [&] { delayedAutoStart = readDelayedAutoStart(_handle); });

    triggers.clear();
    // On systems older than Windows 7 the list stays empty and ReadTriggers is not called.
    if (Windows7OrLater())
        ReadOptional(name, L"triggers", [&] { triggers = ReadTriggers(_handle); });
}

} // namespace Windows
