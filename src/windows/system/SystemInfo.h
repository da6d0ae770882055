// Probes of the machine and the process, used by the trace log's start-up report.
#pragma once

#include <windows.h>
#include <ctime>
#include <string>

namespace Windows {

// DOMAIN\user of the process's account; throws Tessel::Error.
std::wstring GetCurrentUserName();
time_t GetBootTime();
int GetUptime();
// The locale's long date and time ("%#c").
std::wstring GetDateAndTimeString(time_t time);
// "window station\desktop" of the calling thread; throws Tessel::Error.
std::wstring GetCurrentDesktopString();
// Terminal-services session of the process; throws Tessel::Error.
int GetSessionID();
bool IsProcessElevated();
bool IsProcessDEPEnabled();
bool IsDEPAlwaysOn();
// True (with its trace line) when the drive letter's root is a remote drive.
bool IsNetworkDrive(wchar_t driveLetter);

struct AutoLogonInfo {
    bool enabled = false;
    std::wstring user; // DOMAIN\user or user
};
// Throws Tessel::Error when the Winlogon key cannot be read.
AutoLogonInfo GetAutoLogonInfo(const std::wstring& hostName);

} // namespace Windows

// The start-up report's statement texts name this one without a namespace.
inline std::wstring GetDateAndTimeString(time_t time)
{
    return Windows::GetDateAndTimeString(time);
}
