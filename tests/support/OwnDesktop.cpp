#include "tests/support/OwnDesktop.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

class OwnDesktopEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::wstring name = L"VantrelTest-" + std::to_wstring(GetCurrentProcessId());
        // Kept open for the life of the process: it is the main thread's desktop.
        HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        ASSERT_NE(nullptr, desktop) << "CreateDesktopW failed with " << GetLastError();
        ASSERT_TRUE(SetThreadDesktop(desktop)) << "SetThreadDesktop failed with " << GetLastError();
    }
};

} // namespace

bool UseOwnDesktop()
{
    ::testing::AddGlobalTestEnvironment(new OwnDesktopEnvironment);
    return true;
}
