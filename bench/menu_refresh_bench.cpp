// Preparing the tray menu for services of this computer (their states read on a worker thread, state icons
// set, actions enabled) against the two floors measured in the same run: the statuses read one by one on
// one SCM connection (open, query, close per service) and one EnumServicesStatusExW. Prints the median
// time of each per pass and the ratios for 10, 100 and 1,000 services, and checks that every prepared entry
// shows its service's real state. The services are created for the run and deleted.
#include "app/VantrelWindow.h"
#include "bench/BenchTiming.h"
#include "tests/support/TestServices.h"

#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int Passes = 9;
// Services started for the run: every other one of the first hundred, as on a real computer.
constexpr int StartedLimit = 100;

int HugeScreen()
{
    return 0x7FFF * 23;
}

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
        Vantrel::ScreenHeightFunction previous = Vantrel::SetScreenHeightFunction(HugeScreen);
        setConfiguration(configuration);
        loadServices();
        buildTrayIconMenu();
        Vantrel::SetScreenHeightFunction(previous);
    }
};

// How many entries of the prepared menu show their service's real state: its icon and its five actions.
int EntriesShowingTheirState(HMENU top, const std::vector<std::unique_ptr<TestService>>& services)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    int right = 0;
    // "Configure..." and a separator come first.
    const std::vector<Windows::IconMenu::Item> items = Windows::IconMenu::GetItems(top);
    for (size_t i = 0; i < services.size() && i + 2 < items.size(); ++i) {
        SC_HANDLE handle = OpenServiceW(manager, services[i]->name().c_str(), SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        if (handle)
            QueryServiceStatus(handle, &status);
        if (handle)
            CloseServiceHandle(handle);
        bool shows = items[i + 2].iconID == Vantrel::StateIconFor(status.dwCurrentState) &&
                     items[i + 2].text == services[i]->displayName();
        for (int action = 0; action < Vantrel::ServiceActionCount; ++action) {
            const UINT state = GetMenuState(top, Vantrel::ServiceCommandID(i, action), MF_BYCOMMAND);
            shows = shows && state != static_cast<UINT>(-1) &&
                    ((state & MF_GRAYED) == 0) == Vantrel::IsServiceActionEnabled(action, status);
        }
        right += shows;
    }
    CloseServiceHandle(manager);
    return right;
}

void Measure(int serviceCount, bool detailed)
{
    std::printf("\n== %d services\n", serviceCount);
    std::vector<std::unique_ptr<TestService>> services;
    std::vector<Vantrel::ServiceSpecification> entries;
    for (int i = 0; i < serviceCount; ++i) {
        services.push_back(std::make_unique<TestService>());
        entries.emplace_back(services.back()->name(), services.back()->displayName());
    }
    for (int i = 0; i < serviceCount && i < StartedLimit; i += 2)
        services[i]->startDirectly();
    for (int i = 0; i < serviceCount && i < StartedLimit; i += 2)
        services[i]->waitForState(SERVICE_RUNNING, 10000);

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) {
        std::printf("OpenSCManagerW failed: %lu\n", GetLastError());
        return;
    }

    std::set<std::wstring> names;
    for (const auto& entry : entries)
        names.insert(entry.name);
    BenchWindow window;
    window.useServices(entries);
    bool prepared = true;
    int oneByOneFound = 0;
    int enumeratedFound = 0;
    std::vector<BYTE> buffer;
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
                    enumeratedFound += names.count(records[i].lpServiceName);
            }
        }));
        prepareTimes.push_back(
            Bench::MedianSeconds(Passes, [&] { prepared = window.prepareTrayIconMenu() && prepared; }));
    }
    CloseServiceHandle(manager);
    std::sort(oneByOneTimes.begin(), oneByOneTimes.end());
    std::sort(enumeratedTimes.begin(), enumeratedTimes.end());
    std::sort(prepareTimes.begin(), prepareTimes.end());
    const double oneByOne = oneByOneTimes[1];
    const double enumerated = enumeratedTimes[1];
    const double prepare = prepareTimes[1];
    const int showing = EntriesShowingTheirState(window.trayIconMenuPopup(), services);

    std::printf("services read: one by one %d, enumeration %d (of %d); menu prepared: %s\n", oneByOneFound,
                enumeratedFound, serviceCount, prepared ? "yes" : "NO");
    std::printf("entries showing their service's real state:   %d of %d%s\n", showing, serviceCount,
                showing == serviceCount ? "" : "  <-- WRONG MENU");
    std::printf("prepareTrayIconMenu:                          %8.2f ms per pass\n", prepare * 1000);
    std::printf("floor, one by one on one connection:          %8.2f ms per pass\n", oneByOne * 1000);
    std::printf("floor, one EnumServicesStatusExW:             %8.2f ms per pass\n", enumerated * 1000);
    if (detailed)
        std::printf("ratio prepare / one by one:                   %8.2f x\n", prepare / oneByOne);
    std::printf("ratio prepare / enumeration:                  %8.2f x\n", prepare / enumerated);
    std::printf("prepare per service:                          %8.3f ms\n", prepare * 1000 / serviceCount);
    std::printf("(median of %d passes, middle of 3 interleaved rounds)\n", Passes);
}

} // namespace

int wmain()
{
    TestService::RemoveLeftovers();
    // 100 first: the figure the goals are set for.
    Measure(100, true);
    Measure(10, false);
    Measure(1000, false);
    return 0;
}
