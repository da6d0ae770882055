// Files as bytes, for tests of what the program reads and writes.
#pragma once

#include <string>

// The whole file, or "(unreadable)" when it cannot be read.
std::string ReadBytes(const std::wstring& path);

// Replaces the file with exactly these bytes (a test failure when it cannot).
void WriteBytes(const std::wstring& path, const std::string& bytes);
