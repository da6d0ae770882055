// The trace log: one UTF-8 text file, written only when the user created its folder, cut back from its
// oldest end when it grows past its limit. Each record is opened, written and closed on its own.
#pragma once

#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <string>

namespace LogTrace {

// True when tracing to a file is on and no record is being written right now.
bool IsEnabled();

void WriteBuffer(const wchar_t* text, int length);

void StartApplicationLogging(const std::wstring& applicationName, const std::wstring& name,
                             uint32_t sizeLimitKB);
void StartLoggingIfNecessary(const std::wstring& directory, const std::wstring& name, uint32_t sizeLimitKB);

// "C:\" when it exists, else the Windows directory's drive root; empty when neither can be used.
std::wstring GetSafeDriveRootFolder();

void SetLogFilePath(const std::wstring& path);
std::wstring GetLogFilePath();
void SetSizeLimit(uint32_t kilobytes);
uint32_t GetSizeLimit();

// Keeps the last `target` bytes of a file, starting after the first delimiter in them. Throws Tessel::Error,
// and then leaves no temporary file behind.
void ShrinkFile(const std::wstring& path, uint64_t size, uint64_t target, char delimiter = '\n');

// The write of the cut-back's copy goes through this function (std::fwrite by default): tests put a full
// disk in its place, which Wine cannot give them. Returns the previous one.
using CopyWriteFunction = size_t (*)(const void* data, size_t size, size_t count, FILE* file);
CopyWriteFunction SetCopyWriteFunction(CopyWriteFunction function);

// What the log takes from the layers above it, given before logging starts: the wait of a writer that
// finds the log taken (a message-pumping one keeps a user-interface thread answering), and the records
// written first whenever logging starts.
struct Environment {
    bool (*wait)(HANDLE handle, DWORD maxWaitMs) = nullptr;
    void (*startupReport)() = nullptr;
};
void SetEnvironment(const Environment& environment);

} // namespace LogTrace
