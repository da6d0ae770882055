/*
 * Counts a process's GDI objects by reading its GDI handle table directly.
 * NtQueryInformationProcess supplies the process environment block's address, and the table
 * pointer is read at a fixed offset inside that block. The whole table is then copied in one read,
 * and every entry whose type is nonzero is counted. Any failed query, null pointer or failed read
 * gives 0.
 */
#include "tests/support/GdiObjects.h"

#include <winternl.h>

#include <vector>

namespace {

// The table that Wine (like Windows) points the process environment block at: one 24-byte entry per
// GDI handle; a live entry has a type.
#pragma pack(push, 1)
struct GdiHandleEntry {
    UINT64 object;
    ULONG owner;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    UINT64 user;
};
#pragma pack(pop)
static_assert(sizeof(GdiHandleEntry) == 24, "GDI handle table entry");
const size_t GdiTableEntries = 0x10000;
const size_t PebGdiTableOffset = 0xF8;

} // namespace

DWORD CountGdiObjects(HANDLE process)
{
    using QueryFunction = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<QueryFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    // A missing export and a nonzero NTSTATUS both end here with 0, so 0 also means "could not be
    // read".
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0)
        return 0;
    void* table = nullptr;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, reinterpret_cast<BYTE*>(basic.PebBaseAddress) + PebGdiTableOffset, &table,
                           sizeof table, &read) ||
        !table)
        return 0;
    // A read of the full table either succeeds or fails, so a partial table is never counted.
    std::vector<GdiHandleEntry> entries(GdiTableEntries);
    if (!ReadProcessMemory(process, table, entries.data(), entries.size() * sizeof(GdiHandleEntry), &read))
        return 0;
    DWORD live = 0;
    for (const GdiHandleEntry& entry : entries)
        live += entry.type != 0;
    return live;
}
