/*
 * Writes a block of diagnostic lines about the program and its surroundings to the trace log. Each
 * helper reports one area and handles its own failures, using try blocks or IGNORE_ERRORS with
 * defaults such as an empty string, -1 or false. An area that cannot be read is therefore traced
 * as unknown, with its default, or skipped, and the later areas still run. WriteStartupReport runs
 * them in a fixed order after a separator and the log file's path.
 */
#include "app/StartupReport.h"

#include "common/LogTrace.h"
#include "foundation/Trace.h"
#include "windows/system/FileVersion.h"
#include "windows/system/HostInfo.h"
#include "windows/system/Processes.h"
#include "windows/system/SystemInfo.h"
#include "windows/system/WinOSInfo.h"

#include <algorithm>
#include <tchar.h>

namespace Vantrel {

namespace {

std::wstring VersionText(std::wstring version)
{
    std::replace(version.begin(), version.end(), L',', L'.');
    version.erase(std::remove(version.begin(), version.end(), L' '), version.end());
    return version;
}

void ReportProgramAndUser()
{
    Windows::FileVersion versionInfo;
    // When the version resource cannot be opened, the product line is left out and the report goes
    // on.
    if (VERIFY(versionInfo.Open())) {
        TRACE(L"Product name: [%s]; Product version: [%s]; Running on: [%s].\n",
              versionInfo.getString(L"ProductName").c_str(),
              VersionText(versionInfo.getString(L"ProductVersion")).c_str(),
              Windows::GetOSDescriptionInternal().c_str());
    }
    std::wstring currentUserName;
    IGNORE_ERRORS(currentUserName = Windows::GetCurrentUserName());
    // An empty name, whether from a failed query or a real one, is traced as "(unknown)".
    TRACE(L"Username = [%s].\n", currentUserName.empty() ? L"(unknown)" : currentUserName.c_str());
}

void ReportHostAndDomain()
{
    // Host and domain are queried in separate try blocks, so a failed host lookup still leaves the
    // domain lines.
    try {
        TRACE(L"Host name = [%s].\n", Windows::GetHostName().c_str());
        TRACE(L"IP address(es) = [%s].\n", Windows::GetHostAddresses().c_str());
    } catch (...) {
        REPORT_FAILURE(L"Trouble reporting host name/IP addresses!");
    }
    try {
        Windows::DomainInfo domain = Windows::GetDomainInfo();
        // The member flag picks the label only; the flat name is printed either way.
        TRACE(L"%s name = [%s].\n", domain.member ? L"Domain" : L"Workgroup", domain.flatName.c_str());
        if (!domain.dnsName.empty())
            TRACE(L"DNS domain name = [%s].\n", domain.dnsName.c_str());
        if (!domain.role.empty())
            TRACE(L"Role/description = [%s].\n", domain.role.c_str());
    } catch (...) {
        REPORT_FAILURE(L"Trouble getting domain/role information!");
    }
}

void ReportSession()
{
    // clang-format off
    IGNORE_ERRORS(TRACE(_T("Boot time = [%s]; Uptime = [%d] seconds.\n"), ::GetDateAndTimeString(Windows::GetBootTime()).c_str(), Windows::GetUptime()));
    // clang-format on
    std::wstring buf;
    IGNORE_ERRORS(buf = Windows::GetCurrentDesktopString());
    TRACE(L"Desktop = [%s].\n", buf.empty() ? L"(unknown)" : buf.c_str());
    // The traced session stays -1 when the query fails.
    int sessionID = -1;
    IGNORE_ERRORS(sessionID = Windows::GetSessionID());
    TRACE(L"Running in session [%d].\n", sessionID);
}

void ReportSecurity()
{
    // The elevation and DEP queries run only when the OS major version is 6 or later; otherwise
    // nothing is traced for this area.
    if (Windows::GetOSVersion().major < 6)
        return;
    bool isElevated = false;
    IGNORE_ERRORS(isElevated = Windows::IsProcessElevated());
    TRACE(L"This process is %selevated.\n", isElevated ? L"" : L"not ");
    bool isDEPEnabled = false;
    IGNORE_ERRORS(isDEPEnabled = Windows::IsProcessDEPEnabled());
    TRACE(L"DEP is %senabled for this process.\n", isDEPEnabled ? L"" : L"not ");
    bool isDEPAlwaysOn = false;
    IGNORE_ERRORS(isDEPAlwaysOn = Windows::IsDEPAlwaysOn());
    TRACE(L"DEP is %salways on.\n", isDEPAlwaysOn ? L"" : L"not ");
}

void ReportAutoLogon()
{
    std::wstring host;
    try {
        // A failed host lookup leaves `host` empty, and the autologon query is still made with it.
        host = Windows::GetHostName();
    } catch (...) {
    }
    try {
        Windows::AutoLogonInfo info = Windows::GetAutoLogonInfo(host);
        TRACE(L"Windows autologon is %senabled.\n", info.enabled ? L"" : L"not ");
        if (info.enabled)
            TRACE(L"The autologon user is [%s].\n", info.user.empty() ? L"(unknown)" : info.user.c_str());
    } catch (...) {
        TRACE(L"Unable to read Windows autologon information.\n");
    }
}

void ReportExecutable()
{
    std::wstring path;
    if (!Windows::GetCurrentExecutablePath(path))
        return;
    TRACE(L"Current executable path = [%s].\n", path.c_str());
    // Only a drive-letter path such as "Z:\app\x.exe" is tested; UNC paths and paths shorter than
    // two characters are not checked.
    if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0]) && Windows::IsNetworkDrive(path[0]))
        TRACE(L"Warning: Drive [%c], where this application resides, is a network drive.\n", path[0]);
}

} // namespace

void WriteStartupReport()
{
    // The separator line sets this run's report apart from earlier ones in the same log.
    TRACE(L"\n=======================================================================\n");
    TRACE(L"StartLoggingIfNecessary: Logging to file [%s].\n", LogTrace::GetLogFilePath().c_str());
    ReportProgramAndUser();
    ReportHostAndDomain();
    ReportSession();
    ReportSecurity();
    ReportAutoLogon();
    ReportExecutable();
}

} // namespace Vantrel
