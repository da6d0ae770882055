/*
 * Gathers facts about the user, session, desktop, boot time, DEP policy, drives and automatic
 * logon, mostly through single Win32 calls that throw Tessel::Error on failure. Text answers of
 * unknown length go through QueryText, which runs a caller's lambda through QueryIntoBuffer and
 * copies the result into a string. The boot time is computed once and cached, and GetUptime
 * measures from it. The DEP and drive probes also write what they find to the trace.
 */
#include "windows/system/SystemInfo.h"

#include "foundation/BufferQuery.h"
#include "foundation/FailureChecks.h"
#include "foundation/Sentries.h"
#include "foundation/TextCompare.h"
#include "windows/system/Registry.h"
#include "windows/system/WinOSInfo.h"

#define SECURITY_WIN32
#include <security.h>

namespace Windows {

namespace {
// A query's text answer. One that asks for no room leaves its own error as the thread's last error.
std::wstring QueryText(const BufferQueryCall& call)
{
    BufferQuery query = QueryIntoBuffer(call);
    THROW_IF_WIN32_ERROR(query.error);
    THROW_LAST_ERROR_IF(!query.data);
    // The buffer must hold a NUL-terminated wide string; the copy stops at its first NUL.
    return reinterpret_cast<const wchar_t*>(query.data.get());
}
} // namespace

std::wstring GetCurrentUserName()
{
    return QueryText([](BYTE* buffer, DWORD bytes, DWORD& needed) {
        // The buffer size arrives in bytes but GetUserNameExW counts characters, so the size is
        // converted both ways: 64 bytes give 32 characters, and a required 40 characters go back
        // as 80 bytes.
        ULONG characters = bytes / sizeof(wchar_t);
        const BOOL named = GetUserNameExW(NameSamCompatible, reinterpret_cast<wchar_t*>(buffer), &characters);
        needed = characters * sizeof(wchar_t);
        return named ? ERROR_SUCCESS : GetLastError();
    });
}

time_t GetBootTime()
{
    // The lambda runs only on the first call. For example, a tick count of 3725500 ms read at
    // 10:00:00 gives a boot time of 08:57:55, 3725 whole seconds earlier.
    static const time_t boot = [] {
        // Every supported system has GetTickCount64; older systems reported the time of day instead.
        return time(nullptr) - static_cast<time_t>(GetTickCount64() / 1000);
    }();
    return boot;
}

int GetUptime()
{
    // Seconds since the cached boot time, truncated to int.
    return static_cast<int>(time(nullptr) - GetBootTime());
}

std::wstring GetDateAndTimeString(time_t value)
{
    struct tm local {};
    if (localtime_s(&local, &value) != 0)
        return std::wstring();
    wchar_t buffer[256];
    // wcsftime returns 0 when the text does not fit in 256 characters, which gives an empty
    // string.
    size_t length = wcsftime(buffer, 256, L"%#c", &local);
    return std::wstring(buffer, length);
}

namespace {
std::wstring ObjectName(HANDLE object)
{
    return QueryText([object](BYTE* buffer, DWORD bytes, DWORD& needed) {
        // With UOI_NAME the call reports the object's name and, when the buffer is too small, the
        // number of bytes it needs.
        return LastErrorOf(GetUserObjectInformationW(object, UOI_NAME, buffer, bytes, &needed));
    });
}
} // namespace

std::wstring GetCurrentDesktopString()
{
    HWINSTA station = GetProcessWindowStation();
    HDESK desktop = GetThreadDesktop(GetCurrentThreadId());
    THROW_LAST_ERROR_IF(!station || !desktop);
    // The two handles come from the system for the process and the thread, and are not closed
    // here.
    return ObjectName(station) + L"\\" + ObjectName(desktop);
}

int GetSessionID()
{
    DWORD session = 0;
    THROW_LAST_ERROR_IF(!ProcessIdToSessionId(GetCurrentProcessId(), &session));
    return static_cast<int>(session);
}

bool IsProcessElevated()
{
    HandleSentry token;
    THROW_LAST_ERROR_IF(!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put()));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    THROW_LAST_ERROR_IF(
        !GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size));
    // A filtered token under User Account Control reports not elevated, even for a member of the
    // administrators group.
    return elevation.TokenIsElevated != 0;
}

bool IsProcessDEPEnabled()
{
    DWORD flags = 0;
    BOOL permanent = FALSE;
    THROW_LAST_ERROR_IF(!GetProcessDEPPolicy(GetCurrentProcess(), &flags, &permanent));
    std::wstring names;
    if (flags & PROCESS_DEP_ENABLE)
        names = L"PROCESS_DEP_ENABLE";
    if (flags & PROCESS_DEP_DISABLE_ATL_THUNK_EMULATION)
        names += std::wstring(names.empty() ? L"" : L" | ") + L"PROCESS_DEP_DISABLE_ATL_THUNK_EMULATION";
    TRACE(L"IsProcessDEPEnabled: flags = [%s], isPermanent = [%s].\n",
          names.empty() ? L"(none)" : names.c_str(), permanent ? L"true" : L"false");
    // Only PROCESS_DEP_ENABLE decides the result; the ATL-thunk flag and the permanence are only
    // traced.
    return (flags & PROCESS_DEP_ENABLE) != 0;
}

bool IsDEPAlwaysOn()
{
    DEP_SYSTEM_POLICY_TYPE policy = GetSystemDEPPolicy();
    const wchar_t* name = L"Unknown";
    switch (policy) {
    case DEPPolicyAlwaysOff:
        name = L"AlwaysOff";
        break;
    case DEPPolicyAlwaysOn:
        name = L"AlwaysOn";
        break;
    case DEPPolicyOptIn:
        name = L"OptIn";
        break;
    case DEPPolicyOptOut:
        name = L"OptOut";
        break;
    default:
        break;
    }
    TRACE(L"IsDEPAlwaysOn: DEP type = [%s].\n", name);
    return policy == DEPPolicyAlwaysOn;
}

bool IsNetworkDrive(wchar_t driveLetter)
{
    // The root path has the form "X:\", e.g. L'Z' becomes "Z:\".
    wchar_t root[] = {driveLetter, L':', L'\\', L'\0'};
    UINT type = GetDriveTypeW(root);
    const wchar_t* name;
    switch (type) {
    case DRIVE_REMOVABLE:
        name = L"Removable";
        break;
    case DRIVE_FIXED:
        name = L"Fixed";
        break;
    case DRIVE_REMOTE:
        name = L"Remote";
        break;
    case DRIVE_CDROM:
        name = L"CD-ROM";
        break;
    case DRIVE_RAMDISK:
        name = L"RAM disk";
        break;
    case DRIVE_UNKNOWN:
        name = L"Unknown";
        break;
    default:
        name = L"(Unknown value returned)";
        break;
    }
    TRACE(L"IsNetworkDrive: Drive letter [%c] is of type [%s].\n", driveLetter, name);
    return type == DRIVE_REMOTE;
}

AutoLogonInfo GetAutoLogonInfo(const std::wstring& hostName)
{
    RegKeySentry key;
    THROW_IF_WIN32_ERROR(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                                       L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                                       KEY_READ, key.put()));
    AutoLogonInfo info;
    std::wstring flag;
    // AutoAdminLogon is read as a string, and only the exact text "1" counts as enabled; a missing
    // value or one of another type means disabled.
    info.enabled = ReadStringValue(key.get(), L"AutoAdminLogon", flag) && flag == L"1";
    if (info.enabled) {
        std::wstring user, domain;
        bool haveUser = ReadStringValue(key.get(), L"DefaultUserName", user);
        bool haveDomain = ReadStringValue(key.get(), L"DefaultDomainName", domain);
        // A domain equal to the host name, ignoring case, marks a local account, which is shown as
        // the bare user. Otherwise domain CORP and user jo give CORP\jo. A missing domain also
        // gives the bare user.
        if (haveUser && haveDomain && !EqualsIgnoringCase(domain, hostName))
            info.user = domain + L"\\" + user;
        else
            info.user = user;
    }
    return info;
}

} // namespace Windows
