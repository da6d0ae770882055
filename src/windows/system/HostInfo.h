// The host's name and IPv4 addresses, looked up once.
#pragma once

#include <string>

namespace Windows {

// Throws Tessel::Error when the host name cannot be had.
std::wstring GetHostName();
// The host name's IPv4 addresses other than 127.0.0.1, joined by " / ".
std::wstring GetHostAddresses();

struct DomainInfo {
    bool member = false;
    std::wstring flatName;
    std::wstring dnsName;
    std::wstring role;
};
// Throws Tessel::Error.
DomainInfo GetDomainInfo();
const wchar_t* RoleText(int role, bool& member);

} // namespace Windows
