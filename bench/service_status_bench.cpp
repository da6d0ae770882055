// Reading the states of 100 real services in Wine's SCM: one by one on one SCM connection (open, query,
// close per service, as the status refresh does) against one EnumServicesStatusExW that returns them all.
// Prints the time of each way per pass and their ratio; the services are created for the run and deleted.
#include "bench/BenchTiming.h"
#include "tests/support/TestServices.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceHandle.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ServiceCount = 100;
constexpr int Passes = 7;

} // namespace

int wmain()
{
    std::printf("Creating %d test services...\n", ServiceCount);
    std::vector<std::unique_ptr<TestService>> services;
    for (int i = 0; i < ServiceCount; ++i)
        services.push_back(std::make_unique<TestService>());
    for (int i = 0; i < ServiceCount; i += 2)
        services[i]->startDirectly(); // half of them running, as on a real computer

    Windows::ServiceManager manager(L"", nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    int found = 0;

    double oneByOne = Bench::MedianSeconds(Passes, [&] {
        found = 0;
        for (const auto& service : services) {
            SC_HANDLE handle = OpenServiceW(manager.handle(), service->name().c_str(), SERVICE_QUERY_STATUS);
            SERVICE_STATUS status{};
            if (handle && QueryServiceStatus(handle, &status))
                ++found;
            if (handle)
                CloseServiceHandle(handle);
        }
    });
    int oneByOneFound = found;

    // What the program's status refresh calls per service: it also reads the configuration.
    double programOneByOne = Bench::MedianSeconds(Passes, [&] {
        for (const auto& service : services) {
            SERVICE_STATUS status{};
            Windows::Service::serviceStatus(manager.handle(), service->name(), status);
        }
    });

    std::vector<BYTE> buffer;
    double enumerated = Bench::MedianSeconds(Passes, [&] {
        found = 0;
        DWORD needed = 0, returned = 0, resume = 0;
        EnumServicesStatusExW(manager.handle(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                              nullptr, 0, &needed, &returned, &resume, nullptr);
        buffer.resize(needed);
        resume = 0;
        if (EnumServicesStatusExW(manager.handle(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                  buffer.data(), needed, &needed, &returned, &resume, nullptr)) {
            auto* records = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
            for (DWORD i = 0; i < returned; ++i) {
                for (const auto& service : services) {
                    if (service->name() == records[i].lpServiceName) {
                        ++found;
                        break;
                    }
                }
            }
        }
    });

    std::printf("services read: one by one %d, enumeration %d (of %d)\n", oneByOneFound, found, ServiceCount);
    std::printf("one by one (open, query, close):          %8.2f ms per pass\n", oneByOne * 1000);
    std::printf("one by one as Service::serviceStatus:     %8.2f ms per pass (with the configuration read)\n",
                programOneByOne * 1000);
    std::printf("one EnumServicesStatusExW:                %8.2f ms per pass\n", enumerated * 1000);
    std::printf("ratio one by one / enumeration:           %8.1f x\n", oneByOne / enumerated);
    std::printf("ratio serviceStatus / enumeration:        %8.1f x\n", programOneByOne / enumerated);
    std::printf("(median of %d passes)\n", Passes);
    return 0;
}
