// Waiting for real services in Wine's SCM to leave a pending state: driven by the SCM's notifications, and
// by polling where a notification cannot be registered (a table whose notification call fails stands in
// for such an SCM). Both reach the same outcome; only the notified wait returns without polling.
#include "windows/services/ServiceStateWait.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceApi.h"

#include <gtest/gtest.h>

using namespace Windows;

namespace {

int s_registrations = 0;
DWORD(WINAPI* s_notify)(SC_HANDLE, DWORD, PSERVICE_NOTIFYW) = nullptr;
DWORD WINAPI CountingNotify(SC_HANDLE service, DWORD mask, PSERVICE_NOTIFYW block)
{
    ++s_registrations;
    return s_notify(service, mask, block);
}

DWORD WINAPI NoNotifications(SC_HANDLE, DWORD, PSERVICE_NOTIFYW)
{
    return ERROR_CALL_NOT_IMPLEMENTED;
}

ServiceApi s_counting;
ServiceApi s_notifyless;

const wchar_t* const PollingLine =
    L"WaitWhileServicePending: NotifyServiceStatusChange failed: [120]; polling.";

struct Opened {
    explicit Opened(const TestService& test) : manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE)
    {
        service.open(manager.handle(), test.name(), SERVICE_ALL_ACCESS, true);
    }
    ServiceManager manager;
    Service service;
};

} // namespace

TEST(ServiceStateWait, StartAndStopEndOnTheNotificationOrByPollingWithTheSameOutcome)
{
    s_counting = SystemServiceApi();
    s_notify = s_counting.NotifyServiceStatusChangeW;
    s_counting.NotifyServiceStatusChangeW = CountingNotify;
    s_notifyless = s_counting;
    s_notifyless.NotifyServiceStatusChangeW = NoNotifications;

    for (bool notified : {true, false}) {
        SCOPED_TRACE(notified ? "notified" : "polled");
        ScopedServiceApi api(notified ? s_counting : s_notifyless);
        TestService test(L"--start-delay=2000 --stop-delay=2000");
        Opened opened(test);
        TraceCapture trace;
        s_registrations = 0;

        opened.service.start(nullptr, true, 10000);
        EXPECT_EQ(test.state(), static_cast<DWORD>(SERVICE_RUNNING));
        opened.service.stop(true, 10000);
        EXPECT_EQ(test.state(), static_cast<DWORD>(SERVICE_STOPPED));

        // 2 s outlasts the quick looks: each wait then registers (or, without notifications, polls).
        EXPECT_EQ(trace.containsLine(PollingLine), !notified);
        if (notified) {
            EXPECT_GE(s_registrations, 2);
        }
    }
}

// A change that comes at once is seen by the quick looks, without a registration.
TEST(ServiceStateWait, AQuickChangeNeedsNoRegistration)
{
    s_counting = SystemServiceApi();
    s_notify = s_counting.NotifyServiceStatusChangeW;
    s_counting.NotifyServiceStatusChangeW = CountingNotify;
    ScopedServiceApi api(s_counting);
    TestService test;
    Opened opened(test);
    s_registrations = 0;
    opened.service.start(nullptr, true, 10000);
    opened.service.stop(true, 10000);
    EXPECT_EQ(test.state(), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_EQ(s_registrations, 0);
}

// A time-out leaves the service pending and the outcome says so, notified or not.
TEST(ServiceStateWait, AServiceStillStoppingAtTheLimitIsReportedAsStillStopping)
{
    s_notifyless = SystemServiceApi();
    s_notifyless.NotifyServiceStatusChangeW = NoNotifications;
    for (bool notified : {true, false}) {
        SCOPED_TRACE(notified ? "notified" : "polled");
        ScopedServiceApi api(notified ? SystemServiceApi() : s_notifyless);
        TestService test(L"--hang-stop");
        ASSERT_TRUE(test.runDirectly(10000));
        Opened opened(test);
        Tessel::Error error = ThrownError([&] { opened.service.stop(true, 1500); });
        EXPECT_EQ(error.message(), L"The service is still stopping");
        EXPECT_EQ(test.state(), static_cast<DWORD>(SERVICE_STOP_PENDING));
    }
}
