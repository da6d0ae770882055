// Watching the managed services while the menu is closed: a thread of its own keeps a status-change
// notification registered for every service (a slow poll where none can be registered, and one attempt per
// pass on a computer that cannot be reached) and posts what it saw to the window.
#pragma once

#include "foundation/Sentries.h"
#include "windows/services/ServiceSpecification.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Vantrel {

using Windows::ServiceSpecification;

class ServiceWatcher {
public:
    // What was last seen of one watched service: its state, 0 when it could not be read.
    struct Seen {
        DWORD state = 0;
        bool unreachable = false;
        bool operator==(const Seen& other) const
        {
            return state == other.state && unreachable == other.unreachable;
        }
    };
    // In the order of the watched list.
    using Report = std::vector<Seen>;

    // Reports are posted to `window` as `message`: wParam the generation of the list they are about, lParam
    // a Report that the receiver takes with TakeReport (a report posted to a window that is gone is lost).
    ServiceWatcher(HWND window, UINT message, DWORD pollMs = 30000);
    ~ServiceWatcher();
    ServiceWatcher(const ServiceWatcher&) = delete;
    ServiceWatcher& operator=(const ServiceWatcher&) = delete;

    // Watches these services from now on, in place of the previous list; an empty list watches nothing.
    void watch(const std::vector<ServiceSpecification>& services);
    void stop();
    // The generation of the list now watched; reports about an earlier list carry an older one.
    WPARAM generation() const { return _generation; }

    static std::unique_ptr<Report> TakeReport(LPARAM lParam);

private:
    struct Run;
    static unsigned ThreadProc(void* run);

    HWND _window;
    UINT _message;
    DWORD _pollMs;
    WPARAM _generation = 0;
    std::unique_ptr<Run> _run;
};

// What the tip says of the watched services, after the program's name: "2 of 7 services stopped: A, B",
// the computers that cannot be reached, or that all run. Empty before the first report.
std::wstring WatchSummary(const std::vector<ServiceSpecification>& services,
                          const ServiceWatcher::Report& seen);

} // namespace Vantrel
