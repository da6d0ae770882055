// The operating system's version and a readable description of it.
#pragma once

#include <windows.h>
#include <string>

namespace Windows {

struct OSVersionFacts {
    DWORD major = 0;
    DWORD minor = 0;
    DWORD build = 0;
    bool workstation = true;
    WORD suiteMask = 0;
    bool x64Processor = false;
    bool serverR2 = false;    // GetSystemMetrics(SM_SERVERR2)
    bool mediaCenter = false; // SM_MEDIACENTER
    bool starter = false;     // SM_STARTER
    bool tabletPC = false;    // SM_TABLETPC
};

// The name for a version, by the client and server build tables.
std::wstring DescribeOS(const OSVersionFacts& facts);

// The running system's description, worked out once (with its trace line) and cached.
const std::wstring& GetOSDescriptionInternal();
// The running system's version facts (major 0 when unknown).
const OSVersionFacts& GetOSVersion();

} // namespace Windows
