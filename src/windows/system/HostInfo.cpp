/*
 * Answers questions about the local computer: its host name (resolved once and kept), its IPv4
 * addresses other than the loopback one, and its domain role and domain names. Winsock is started
 * once, on first need, by a function-local static that cleans up at process exit. Name and address
 * queries throw SystemError with the Winsock error when startup failed or a lookup fails.
 */
#include "windows/system/HostInfo.h"

#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"

#include <dsrole.h>
#include <winsock2.h>

namespace Windows {

namespace {

struct Winsock {
    bool ready;
    Winsock()
    {
        WSADATA data;
        ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock()
    {
        if (ready)
            WSACleanup();
    }
};

std::string NarrowHostName()
{
    // Started on the first call only; a failed startup is never retried, and every later call then
    // throws.
    static Winsock winsock;
    char name[256] = {};
    if (!winsock.ready || gethostname(name, sizeof name) != 0)
        throw SystemError(static_cast<DWORD>(WSAGetLastError()));
    return name;
}

} // namespace

std::wstring GetHostName()
{
    // Worked out once per process; a throw leaves the static uninitialized, so the next call tries
    // again.
    static const std::wstring name = [] {
        std::wstring wide = AnsiToUnicode(NarrowHostName());
        TRACE(L"HostInfo::initialize: Host name: [%s].\n", wide.c_str());
        return wide;
    }();
    return name;
}

std::wstring GetHostAddresses()
{
    std::string host = NarrowHostName();
    hostent* entry = gethostbyname(host.c_str());
    if (!entry)
        throw SystemError(static_cast<DWORD>(WSAGetLastError()));
    std::wstring joined;
    for (char** address = entry->h_addr_list; address && *address; ++address) {
        in_addr value;
        memcpy(&value, *address, sizeof value);
        std::string text = inet_ntoa(value);
        if (text == "127.0.0.1")
            continue;
        if (!joined.empty())
            joined += L" / ";
        joined += AnsiToUnicode(text);
    }
    return joined;
}

const wchar_t* RoleText(int role, bool& member)
{
    // Role 4 gives member true and role 2 false; an unknown role such as 7 is reported, gives
    // false and an empty text.
    member = role == 1 || role >= 3;
    switch (role) {
    case 0:
        return L"The computer is a workstation that is not a member of a domain";
    case 1:
        return L"The computer is a workstation that is a member of a domain";
    case 2:
        return L"The computer is a server that is not a member of a domain";
    case 3:
        return L"The computer is a server that is a member of a domain";
    case 4:
        return L"The computer is a backup domain controller";
    case 5:
        return L"The computer is a primary domain controller";
    default:
        member = false;
        REPORT_FAILURE(L"Unrecognized role!");
        return L"";
    }
}

DomainInfo GetDomainInfo()
{
    DSROLE_PRIMARY_DOMAIN_INFO_BASIC* info = nullptr;
    DWORD status = DsRoleGetPrimaryDomainInformation(nullptr, DsRolePrimaryDomainInfoBasic,
                                                     reinterpret_cast<BYTE**>(&info));
    if (status != ERROR_SUCCESS || !info)
        throw SystemError(status);
    // Frees the block on every way out after a successful call, including a throw while the
    // strings are copied.
    struct Freer {
        void* p;
        ~Freer() { DsRoleFreeMemory(p); }
    } freer{info};
    DomainInfo result;
    result.role = RoleText(static_cast<int>(info->MachineRole), result.member);
    // A name the system does not give (null) becomes an empty string.
    result.flatName = info->DomainNameFlat ? info->DomainNameFlat : L"";
    result.dnsName = info->DomainNameDns ? info->DomainNameDns : L"";
    return result;
}

} // namespace Windows
