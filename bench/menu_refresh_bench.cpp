// Preparing the tray menu for 100 services of this computer (the status of each read on a worker thread,
// state icons set, actions enabled) against the two floors measured in the same run: the statuses read one
// by one on one SCM connection (open, query, close per service) and one EnumServicesStatusExW. Prints the
// median time of each per pass and the ratios; the services are created for the run and deleted.
#include "app/VantrelWindow.h"
#include "bench/BenchTiming.h"
#include "tests/support/TestServices.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ServiceCount = 100;
constexpr int Passes = 9;

// The window's menu side; the window itself is not needed to build and prepare the menu.
class BenchWindow : public Vantrel::Window {
public:
    void useServices(const std::vector<Vantrel::ServiceSpecification>& services)
    {
        Vantrel::Configuration configuration;
        configuration.reset();
        Vantrel::ServiceGroup group;
        group.name = L"Bench";
        group.services = services;
        configuration.groups() = {group};
        configuration.selectedGroup() = L"Bench";
        // Every service at the top level, whatever the screen: the limit is read while the menu is built.
        Vantrel::SetScreenHeightFunction([] { return 0x7FFF * 23; });
        setConfiguration(configuration);
        loadServices();
        buildTrayIconMenu();
        Vantrel::SetScreenHeightFunction(nullptr);
    }
};

} // namespace

int wmain()
{
    std::printf("Creating %d test services...\n", ServiceCount);
    std::vector<std::unique_ptr<TestService>> services;
    std::vector<Vantrel::ServiceSpecification> entries;
    for (int i = 0; i < ServiceCount; ++i) {
        services.push_back(std::make_unique<TestService>());
        entries.emplace_back(services.back()->name(), services.back()->displayName());
    }
    for (int i = 0; i < ServiceCount; i += 2)
        services[i]->startDirectly(); // half of them running, as on a real computer

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        std::printf("OpenSCManagerW failed: %lu\n", GetLastError());
        return 1;
    }

    BenchWindow window;
    window.useServices(entries);
    bool prepared = true;
    int oneByOneFound = 0;
    int enumeratedFound = 0;
    std::vector<BYTE> buffer;
    double oneByOne = 0, enumerated = 0, prepare = 0;
    // Interleaved rounds, so that a slow spell of the machine hits all three alike.
    std::vector<double> oneByOneTimes, enumeratedTimes, prepareTimes;
    for (int round = 0; round < 3; ++round) {
        oneByOneTimes.push_back(Bench::MedianSeconds(Passes, [&] {
            oneByOneFound = 0;
            for (const auto& service : services) {
                SC_HANDLE handle = OpenServiceW(manager, service->name().c_str(), SERVICE_QUERY_STATUS);
                SERVICE_STATUS status{};
                if (handle && QueryServiceStatus(handle, &status))
                    ++oneByOneFound;
                if (handle)
                    CloseServiceHandle(handle);
            }
        }));
        enumeratedTimes.push_back(Bench::MedianSeconds(Passes, [&] {
            enumeratedFound = 0;
            DWORD needed = 0, returned = 0, resume = 0;
            EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0,
                                  &needed, &returned, &resume, nullptr);
            buffer.resize(needed);
            resume = 0;
            if (EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                      buffer.data(), needed, &needed, &returned, &resume, nullptr)) {
                auto* records = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
                for (DWORD i = 0; i < returned; ++i)
                    for (const auto& service : services)
                        if (service->name() == records[i].lpServiceName) {
                            ++enumeratedFound;
                            break;
                        }
            }
        }));
        prepareTimes.push_back(Bench::MedianSeconds(Passes, [&] { prepared = window.prepareTrayIconMenu() && prepared; }));
    }
    CloseServiceHandle(manager);
    std::sort(oneByOneTimes.begin(), oneByOneTimes.end());
    std::sort(enumeratedTimes.begin(), enumeratedTimes.end());
    std::sort(prepareTimes.begin(), prepareTimes.end());
    oneByOne = oneByOneTimes[1];
    enumerated = enumeratedTimes[1];
    prepare = prepareTimes[1];

    std::printf("services read: one by one %d, enumeration %d (of %d); menu prepared: %s\n", oneByOneFound,
                enumeratedFound, ServiceCount, prepared ? "yes" : "NO");
    std::printf("prepareTrayIconMenu:                          %8.2f ms per pass\n", prepare * 1000);
    std::printf("floor, one by one on one connection:          %8.2f ms per pass\n", oneByOne * 1000);
    std::printf("floor, one EnumServicesStatusExW:             %8.2f ms per pass\n", enumerated * 1000);
    std::printf("ratio prepare / one by one (goal <= 1.2):     %8.2f x\n", prepare / oneByOne);
    std::printf("ratio prepare / enumeration:                  %8.2f x\n", prepare / enumerated);
    std::printf("(median of %d passes, middle of 3 interleaved rounds)\n", Passes);
    return 0;
}
