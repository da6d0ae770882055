// Memory in another process, for the messages whose structures must lie in the receiver's address space
// (the shell's toolbar and tooltip windows, a list view of another program).
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>

class RemoteBuffer {
public:
    RemoteBuffer(HWND window, SIZE_T size)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        _process.reset(
            OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process));
        if (_process)
            _base = static_cast<char*>(
                VirtualAllocEx(_process.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    ~RemoteBuffer()
    {
        if (_base)
            VirtualFreeEx(_process.get(), _base, 0, MEM_RELEASE);
    }
    explicit operator bool() const { return _base != nullptr; }
    char* at(size_t offset) const { return _base ? _base + offset : nullptr; }
    bool write(size_t offset, const void* data, size_t size) const
    {
        return _base && WriteProcessMemory(_process.get(), _base + offset, data, size, nullptr);
    }
    bool read(size_t offset, void* data, size_t size) const
    {
        return _base && ReadProcessMemory(_process.get(), _base + offset, data, size, nullptr);
    }

private:
    Windows::HandleSentry _process;
    char* _base = nullptr;
};
