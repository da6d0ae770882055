/*
 * Reads and writes whole files as raw byte strings: reading goes through the XML module's
 * whole-file reader, and writing uses one WriteFile call.
 */
#include "tests/support/TestFiles.h"

#include "foundation/Sentries.h"
#include "foundation/XMLNode.h"

#include <gtest/gtest.h>

#include <vector>

std::string ReadBytes(const std::wstring& path)
{
    std::vector<char> buffer;
    long long size = XML::ReadWholeFile(path.c_str(), buffer);
    // A negative size means the read failed, so callers get the marker text instead of an empty
    // string.
    return size < 0 ? std::string("(unreadable)") : std::string(buffer.data(), static_cast<size_t>(size));
}

void WriteBytes(const std::wstring& path, const std::string& bytes)
{
    Windows::FileHandleSentry file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(bytes.size(), written);
}
