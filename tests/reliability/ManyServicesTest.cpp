// All Services with more managed services than one system wait can take (64 handles): every start and
// stop thread is waited for, so the notices say what happened, on the fake SCM (70 and 300 services that
// take longer than any fixed pause) and with 70 real test services that take seconds to stop.
#include "app/Controller.h"
#include "app/SettingsStore.h"
#include "foundation/AppName.h"
#include "resource_menu.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TraceCapture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Reliability;
using namespace TestSettings;
using Windows::ServiceSpecification;

namespace {

class ManyServicesTest : public StartedProgramTest {
protected:
    void startWith(const std::vector<ServiceSpecification>& services)
    {
        StartedProgramTest::startWith(Managing(services), 30000, 60000);
    }

    // An All Services command as the menu sends it; the notice it ends with.
    std::wstring allServices(UINT command)
    {
        _spy.clear();
        PostMessageW(_controller.window().handle(), WM_COMMAND, command, 0);
        EXPECT_TRUE(TrayIconTest::PumpUntil([&] { return !_spy.balloonTexts().empty(); }, 120000));
        const std::vector<std::wstring> texts = _spy.balloonTexts();
        EXPECT_EQ(1u, texts.size());
        return texts.empty() ? std::wstring() : texts.front();
    }

    void allSlowFakeServices(int count);
};

} // namespace

// Services that take longer to start and to stop than the pause that once stood in for the failed wait.
void ManyServicesTest::allSlowFakeServices(int count)
{
    {
        FakeServiceApi scm;
        FakeServiceApi::ServiceModel slow;
        slow.startDelayMs = 6000;
        slow.stopDelayMs = 6000;
        std::vector<ServiceSpecification> services;
        for (int i = 0; i < count; ++i) {
            const std::wstring name = L"Slow" + std::to_wstring(i);
            scm.addService(L"", name, slow);
            services.emplace_back(name, name + L" service");
        }
        startWith(services);
        TraceCapture trace;

        EXPECT_EQ(L"All services have been started.", allServices(ID_ALL_SERVICES_START));
        int running = 0;
        for (const ServiceSpecification& service : services)
            running += scm.state(L"", service.name) == SERVICE_RUNNING;
        EXPECT_EQ(count, running) << "the start ended before its threads did";

        EXPECT_EQ(L"All services have been stopped.", allServices(ID_ALL_SERVICES_STOP));
        int stopped = 0;
        for (const ServiceSpecification& service : services)
            stopped += scm.state(L"", service.name) == SERVICE_STOPPED;
        EXPECT_EQ(count, stopped);
        EXPECT_TRUE(trace.containsLine(L"ServiceSpecification::stop: All [" + std::to_wstring(count) +
                                       L"] services stopped."));
        EXPECT_FALSE(trace.containsText(L"MsgWaitForMultipleObjects() failed!"));
        EXPECT_FALSE(trace.containsText(L"Windows::WaitForObjects() timeout!"));
    }
}

TEST_F(ManyServicesTest, SeventyFakeServices)
{
    allSlowFakeServices(70);
}

TEST_F(ManyServicesTest, ThreeHundredFakeServices)
{
    allSlowFakeServices(300);
}

TEST_F(ManyServicesTest, SeventyRealServicesStoppingForSecondsReportSuccess)
{
    std::vector<std::unique_ptr<TestService>> owned;
    std::vector<ServiceSpecification> services;
    for (int i = 0; i < 70; ++i) {
        owned.push_back(std::make_unique<TestService>(L"--stop-delay=7000"));
        services.emplace_back(owned.back()->name(), owned.back()->displayName());
    }
    startWith(services);

    EXPECT_EQ(L"All services have been started.", allServices(ID_ALL_SERVICES_START));
    for (const auto& service : owned)
        ASSERT_TRUE(service->waitForState(SERVICE_RUNNING, 30000)) << service->name().c_str();

    EXPECT_EQ(L"All services have been stopped.", allServices(ID_ALL_SERVICES_STOP));
    for (const auto& service : owned)
        EXPECT_EQ(static_cast<DWORD>(SERVICE_STOPPED), service->state()) << service->name().c_str();
}
