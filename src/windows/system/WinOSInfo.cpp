/*
 * Works out the running Windows version once and caches both the raw facts and a readable name. It
 * uses GetVersionExW, corrected by RtlGetVersion when the first reports 6.2. DescribeOS turns the
 * facts into the name: for major version 10 it looks up the exact build in the client or server
 * table and otherwise falls back to ranges; for older versions it chooses by major, minor and the
 * edition flags. GetOSVersion and GetOSDescriptionInternal read the same cache, so whichever is
 * called first pays for the probe and its trace line.
 */
#include "windows/system/WinOSInfo.h"

#include "foundation/Sentries.h"
#include "foundation/Trace.h"

#include <mutex>

namespace Windows {

namespace {

struct BuildName {
    DWORD build;
    const wchar_t* name;
};

// Build 18362 is listed in both tables; the workstation flag decides which table is searched, so
// the two names never clash.
const BuildName ClientBuilds[] = {
    {18362, L"Windows 10 (19H1)"}, {18363, L"Windows 10 (19H2)"}, {19041, L"Windows 10 (20H1)"},
    {19042, L"Windows 10 (20H2)"}, {19043, L"Windows 10 (21H1)"}, {19044, L"Windows 10 (21H2)"},
    {19045, L"Windows 10 (22H2)"}, {22000, L"Windows 11 (22H1)"}, {22621, L"Windows 11 (22H2)"},
    {22631, L"Windows 11 (23H2)"},
};

const BuildName ServerBuilds[] = {
    {14300, L"Windows Server 2016 (TP5)"},
    {14393, L"Windows Server 2016"},
    {16299, L"Windows Server 2016 (1709)"},
    {17134, L"Windows Server 2016 (1803)"},
    {17677, L"Windows Server 2019 Preview (1803)"},
    {17763, L"Windows Server 2019"},
    {18362, L"Windows Server 2019 (1903)"},
    {18363, L"Windows Server 2019 (1909)"},
    {19041, L"Windows Server 2019 (2004)"},
    {19042, L"Windows Server 2019 (20H2)"},
    {20348, L"Windows Server 2022 (21H2)"},
    {25398, L"Windows Server 2022 (23H2)"},
    {26040, L"Windows Server 2025 Preview (26040 / 26 January 2024)"},
    {26063, L"Windows Server 2025 Preview (26063 / 22 February 2024)"},
    {26085, L"Windows Server 2025 Preview (26085 / 27 March 2024"},
    {26100, L"Windows Server 2025 (24H2)"},
};

// A linear search that returns nullptr for an unlisted build, which sends DescribeOS to its range
// fallbacks.
template <size_t N> const wchar_t* Lookup(const BuildName (&table)[N], DWORD build)
{
    for (const BuildName& entry : table) {
        if (entry.build == build)
            return entry.name;
    }
    return nullptr;
}

typedef LONG(WINAPI* RtlGetVersionFunction)(OSVERSIONINFOEXW*);

// Windows 8.1 and later report 6.2 to programs without a compatibility manifest entry; ntdll tells the truth.
void GetVersionExAboveWindows81(OSVERSIONINFOEXW& info)
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Looked up by name in the already loaded ntdll; a missing module or export throws.
    auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                     reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                               : nullptr;
    if (!rtlGetVersion)
        throw Tessel::Error(L"RtlGetVersion is not available");
    OSVERSIONINFOEXW real{};
    real.dwOSVersionInfoSize = sizeof real;
    // RtlGetVersion returns an NTSTATUS, and anything other than 0 throws.
    if (rtlGetVersion(&real) != 0)
        throw Tessel::Error(L"RtlGetVersion failed");
    // info is overwritten only on success, so after a throw the caller keeps the values from
    // GetVersionExW.
    info = real;
}

struct OSInfoCache {
    OSVersionFacts facts;
    std::wstring description;
};

const OSInfoCache& Cache()
{
    // Initialised on first use; the language guarantees the lambda runs only once, even with
    // concurrent callers.
    static const OSInfoCache cache = [] {
        OSInfoCache result;
        OSVERSIONINFOEXW g_OSInfo{};
        g_OSInfo.dwOSVersionInfoSize = sizeof g_OSInfo;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&g_OSInfo))) {
#pragma GCC diagnostic pop
            TRACE(L"GetVersionEx failed!\n");
            // On failure the cache holds the default facts, with major 0, and an empty
            // description.
            return result;
        }
        if (g_OSInfo.dwMajorVersion == 6 && g_OSInfo.dwMinorVersion == 2)
            IGNORE_ERRORS(GetVersionExAboveWindows81(g_OSInfo));
        SYSTEM_INFO system{};
        GetNativeSystemInfo(&system);
        OSVersionFacts& facts = result.facts;
        facts.major = g_OSInfo.dwMajorVersion;
        facts.minor = g_OSInfo.dwMinorVersion;
        facts.build = g_OSInfo.dwBuildNumber;
        facts.workstation = g_OSInfo.wProductType == VER_NT_WORKSTATION;
        facts.suiteMask = g_OSInfo.wSuiteMask;
        // GetNativeSystemInfo reports the machine's processor even to a 32-bit process under
        // WOW64, so an x64 machine is recognised either way.
        facts.x64Processor = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
        facts.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
        facts.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
        facts.starter = GetSystemMetrics(SM_STARTER) != 0;
        facts.tabletPC = GetSystemMetrics(SM_TABLETPC) != 0;
        result.description = DescribeOS(facts);
        TRACE(L"Windows Version = %d.%d (%s), Build Number = [%d], NT-Platform = [%s], Description = [%s].\n",
              facts.major, facts.minor, facts.workstation ? L"client" : L"server", facts.build,
              g_OSInfo.dwPlatformId == VER_PLATFORM_WIN32_NT ? L"yes" : L"no", result.description.c_str());
        return result;
    }();
    return cache;
}

} // namespace

std::wstring DescribeOS(const OSVersionFacts& f)
{
    // Checked before the build tables, so any major 11 is named Windows 11 whatever its build.
    if (f.major == 11)
        return L"Windows 11";
    if (f.major == 10 && f.minor == 0) {
        if (f.workstation) {
            if (const wchar_t* name = Lookup(ClientBuilds, f.build))
                return name;
            // An unlisted client build is named by range: 22635 gives Windows 11 and 19046 gives
            // Windows 10.
            return f.build < 22000 ? L"Windows 10" : L"Windows 11";
        }
        if (const wchar_t* name = Lookup(ServerBuilds, f.build))
            return name;
        // Unlisted server builds fall into ranges bounded by the first listed build of the next
        // release; e.g. 17700 is not below 17677 but is below 20348, so it gives Windows Server
        // 2019.
        if (f.build < 17677)
            return L"Windows Server 2016";
        if (f.build < 20348)
            return L"Windows Server 2019";
        if (f.build < 26040)
            return L"Windows Server 2022";
        return L"Windows Server 2025";
    }
    if (f.major == 6) {
        switch (f.minor) {
        case 3:
            return f.workstation ? L"Windows 8.1" : L"Windows Server 2012 R2";
        case 2:
            return f.workstation ? L"Windows 8" : L"Windows Server 2012";
        case 1:
            return f.workstation ? L"Windows 7" : L"Windows Server 2008 R2";
        case 0:
            return f.workstation ? L"Windows Vista" : L"Windows Server 2008";
        }
    }
    if (f.major == 5 && f.minor == 2) {
        // The suite-mask test comes first, so it takes precedence over the x64 and R2 checks.
        if (f.suiteMask & 0x8000)
            return L"Windows Home Server";
        // A 5.2 workstation with an x64 processor is named as the x64 edition of XP; any other 5.2
        // system is a server, told apart by the R2 metric.
        if (f.workstation && f.x64Processor)
            return L"Windows XP Professional x64 Edition";
        return f.serverR2 ? L"Windows Server 2003 R2" : L"Windows Server 2003";
    }
    if (f.major == 5 && f.minor == 1) {
        // Media Center, Starter and Tablet PC are tested in that order, so the first true flag
        // names the edition.
        if (f.mediaCenter)
            return L"Windows XP Media Center Edition";
        if (f.starter)
            return L"Windows XP Starter Edition";
        if (f.tabletPC)
            return L"Windows XP Tablet PC Edition";
        return L"Windows XP";
    }
    if (f.major == 5 && f.minor == 0)
        return L"Windows 2000";
    // Any other version is described by its numbers, e.g. 6.4 on a server gives "Windows version
    // 6.4 (server)", because the major-6 switch has no case 4.
    return Tessel::FormatString(L"Windows version %d.%d (%s)", f.major, f.minor,
                                f.workstation ? L"client" : L"server");
}

const std::wstring& GetOSDescriptionInternal()
{
    return Cache().description;
}

const OSVersionFacts& GetOSVersion()
{
    return Cache().facts;
}

} // namespace Windows
