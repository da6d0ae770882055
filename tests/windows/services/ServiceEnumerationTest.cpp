// Listing services and asking whether one is installed: real Wine services, and the fake SCM for what
// Wine cannot produce (an unreachable computer, a list that grows between the two enumeration calls).
#include "windows/services/ServiceEnumeration.h"
#include "foundation/GetErrorMessage.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "windows/services/Service.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Windows;

namespace {

const ServiceInfo* Find(const ServiceInfoList& list, const std::wstring& name)
{
    for (const auto& info : list) {
        if (info->name == name)
            return info.get();
    }
    return nullptr;
}

} // namespace

// Wine opens every service (it applies no service DACL and opens services marked for deletion), so
// services that cannot be opened or read are left out on the fake SCM below.
TEST(ListServices, TheLocalComputerByItsEmptyName)
{
    TestService listed(L"", L"Listed test service");
    ServiceInfoList list;
    listServices(list, L"");
    const ServiceInfo* info = Find(list, listed.name());
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(L"Listed test service", info->displayName);
    EXPECT_NE(std::wstring::npos, info->binaryPathName.find(L"VantrelTestService.exe"));
    EXPECT_GT(list.size(), 1u); // Wine's own services are there too
}

TEST(IsServiceInstalled, KnowsItsOwnServicesAndAMissingOneByItsCode)
{
    TestService test;
    EXPECT_TRUE(isServiceInstalled(test.name(), L""));
    TraceCapture trace;
    const std::wstring missing = std::wstring(TestService::Prefix()) + L"never_installed";
    // Wine's text for 1060 is not Windows' English one: only the code recognises it here.
    EXPECT_FALSE(isServiceInstalled(missing, L""));
    EXPECT_TRUE(trace.containsLine(L"OpenService failed for [" + missing + L"]: [" +
                                   GetErrorMessage(ERROR_SERVICE_DOES_NOT_EXIST) + L"]."));
}

TEST(IsServiceInstalled, AnUnreachableComputerThrows)
{
    FakeServiceApi scm;
    scm.setUnreachable(L"far", 50);
    Tessel::Error error = ThrownError([] { isServiceInstalled(L"UI0Detect", L"far"); });
    EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, error.code());
}

TEST(ListServiceNames, ReadsAgainWhenTheListGrowsBetweenTheTwoCalls)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Alpha", SERVICE_RUNNING);
    scm.addService(L"", L"Beta", SERVICE_STOPPED);
    scm.installDuringEnumeration(2);
    TraceCapture trace;
    std::vector<std::wstring> names;
    {
        ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
        listServiceNames(names, manager.handle());
    }
    EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Beta", L"Installed1", L"Installed2"}), names);
    EXPECT_EQ(4, scm.calls("EnumServicesStatusW")); // size + short data call, then size + data call

    scm.installDuringEnumeration(100);
    names.clear();
    ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Tessel::Error error = ThrownError([&] { listServiceNames(names, manager.handle()); });
    EXPECT_EQ(ERROR_MORE_DATA, error.code());
    EXPECT_TRUE(names.empty());
}

TEST(ListServices, AComputerWithoutServicesGivesAnEmptyList)
{
    FakeServiceApi scm;
    TraceCapture trace;
    ServiceInfoList list;
    listServices(list, L"empty");
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(trace.containsText(L"[ Expression = numBytesNeeded != 0 ]"));
    EXPECT_EQ(0, scm.openHandles());
}

TEST(ListServices, UnreadableServicesAreLeftOutAndRightsAreThoseOfAListing)
{
    FakeServiceApi scm;
    TraceCapture trace;
    FakeServiceApi::ServiceModel locked;
    locked.openError = ERROR_ACCESS_DENIED;
    FakeServiceApi::ServiceModel broken;
    broken.configError = ERROR_INVALID_DATA;
    scm.addService(L"box", L"Alpha", SERVICE_RUNNING);
    scm.addService(L"box", L"Locked", locked);
    scm.addService(L"box", L"Broken", broken);
    scm.addService(L"box", L"Zulu", SERVICE_STOPPED);
    ServiceInfoList list;
    listServices(list, L"box");
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(L"Alpha", list[0]->name);
    EXPECT_EQ(L"Zulu", list[1]->name);
    EXPECT_TRUE(trace.containsText(L"\"Unable to read a service!\""));
    EXPECT_EQ((std::vector<std::pair<std::wstring, DWORD>>{{L"box", SC_MANAGER_ENUMERATE_SERVICE}}),
              scm.scmOpens());
    for (const auto& open : scm.serviceOpens())
        EXPECT_EQ(static_cast<DWORD>(GENERIC_READ), open.second) << open.first.c_str();
    EXPECT_EQ(0, scm.openHandles());
}
