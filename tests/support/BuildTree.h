// Finding the build's own programs from a test program, wherever in the build tree it runs.
#pragma once

#include <windows.h>

#include <string>

namespace BuildTree {

// The first "<folder>\<relativePath>" that exists, for the folders holding this program, nearest first;
// empty when there is none.
inline std::wstring FindAboveThisProgram(const std::wstring& relativePath)
{
    wchar_t self[MAX_PATH];
    std::wstring folder(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    for (size_t slash = folder.rfind(L'\\'); slash != std::wstring::npos; slash = folder.rfind(L'\\')) {
        folder.resize(slash);
        const std::wstring candidate = folder + L"\\" + relativePath;
        const DWORD attributes = GetFileAttributesW(candidate.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return candidate;
    }
    return std::wstring();
}

} // namespace BuildTree
