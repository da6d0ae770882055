// What the user and other processes can send while the program waits: every wait of the user-interface
// thread dispatches messages, so a close, "-stop", a double click, the hot key, another menu or new settings
// can arrive in the middle of an action or a status refresh. The waits come from the fake SCM (a slow stop,
// an unreachable computer); the window, its messages, the tray icon and the settings dialog are real.
#include "app/ConfigureDialog.h"
#include "app/Controller.h"
#include "foundation/AppName.h"
#include "resource_menu.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TraceCapture.h"
#include "tests/support/TrayIconTestSupport.h"
#include "windows/runtime/MessagePump.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Vantrel;
using TrayIconTest::PumpFor;
using TrayIconTest::PumpUntil;
using TrayIconTest::ShellNotifySpy;

namespace {

const DWORD SlowStopMs = 1500;

// Counts the menus that open for a window (WM_INITMENUPOPUP of its top popup) and closes each at once, so
// that a menu that should not have opened is seen and does not hold the test.
class MenuWatch {
public:
    explicit MenuWatch(HWND window)
    {
        s_window = window;
        s_opened = 0;
        _hook = SetWindowsHookExW(WH_CALLWNDPROC, Observe, nullptr, GetCurrentThreadId());
    }
    ~MenuWatch()
    {
        if (_hook)
            UnhookWindowsHookEx(_hook);
    }
    int opened() const { return s_opened; }

private:
    static LRESULT CALLBACK Observe(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && message->hwnd == s_window && message->message == WM_INITMENUPOPUP &&
            HIWORD(message->lParam) == 0 && LOWORD(message->lParam) == 0) {
            ++s_opened;
            PostMessageW(s_window, WM_CANCELMODE, 0, 0);
            EndMenu();
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static HWND s_window;
    static int s_opened;
    HHOOK _hook = nullptr;
};
HWND MenuWatch::s_window = nullptr;
int MenuWatch::s_opened = 0;

// Runs `during` once, from inside the first wait that dispatches messages after it is armed.
class DuringTheWait {
public:
    explicit DuringTheWait(std::function<void()> during) : _during(std::move(during))
    {
        Windows::SetIdleHandler([this](long) {
            if (_during) {
                std::function<void()> once = std::move(_during);
                _during = nullptr;
                once();
                _ran = true;
            }
            ++_idleCalls;
        });
    }
    ~DuringTheWait() { Windows::SetIdleHandler(nullptr); }
    bool ran() const { return _ran; }
    long idleCalls() const { return _idleCalls; }

private:
    std::function<void()> _during;
    bool _ran = false;
    long _idleCalls = 0;
};

bool HeapIsSound()
{
    return _heapchk() == _HEAPOK && HeapValidate(GetProcessHeap(), 0, nullptr);
}

bool WindowMessageWaiting(HWND window, UINT message)
{
    MSG found;
    return PeekMessageW(&found, window, message, message, PM_NOREMOVE) != FALSE;
}

// What arrives during the wait.
enum class Arrival {
    Close,
    StopRequest,
    ExitCommand,
    EndSession,
    DoubleClick,
    HotKey,
    RightClick,
    NewSettings
};

class ReentrancyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TrayIconTest::UseOwnVirtualDesktop();
        Windows::SetApplicationName(L"Vantrel");
    }

    void SetUp() override
    {
        FakeServiceApi::ServiceModel alpha;
        alpha.state = SERVICE_RUNNING;
        alpha.stopDelayMs = SlowStopMs;
        _scm.addService(L"", L"Alpha", alpha);
        _scm.addService(L"", L"Beta", SERVICE_STOPPED);
        _scm.setUnreachable(L"FAR", 800);
    }

    // A new program state for each case: a controller whose window shows these services.
    void createWindowWith(const std::vector<ServiceSpecification>& services)
    {
        _owner = std::make_unique<Controller>();
        Controller& controller = *_owner;
        controller._serviceWaitMs = 10000;
        controller._allServicesWaitMs = 10000;
        controller._allServicesInitialDelayMs = 100;
        ServiceGroup group;
        group.services = services;
        controller.configuration().setGroup(group);
        controller.window().setConfiguration(controller.configuration());
        ASSERT_TRUE(controller.window().createWindow());
        controller.connectWindowSignals();
        _window = controller.window().handle();
        PumpFor(50);
        _spy.clear();
    }

    // Sends a request the way the system does, with a message waiting so that the first wait wakes at once.
    void send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        PostMessageW(_window, WM_NULL, 0, 0);
        SendMessageW(_window, message, wParam, lParam);
    }

    // The services in menu order as the window now holds them.
    std::vector<std::wstring> windowServices()
    {
        std::vector<std::wstring> names;
        for (const ServiceSpecification& service : _owner->window().services())
            names.push_back(service.name);
        return names;
    }

    // Whether a balloon said this; a failure lists the balloons there were.
    ::testing::AssertionResult balloonSaid(const std::wstring& text) const
    {
        const std::vector<std::wstring> balloons = _spy.balloonTexts();
        if (std::find(balloons.begin(), balloons.end(), text) != balloons.end())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "balloons: " << testing::PrintToString(balloons);
    }

    // How an arrival reaches the window from inside a wait: sent (handled at once) or posted (handled by
    // the wait's own dispatching). The end of the session is always sent, as the system sends it.
    enum class Delivery { Sent, Posted };

    void arrive(Arrival arrival, Delivery delivery, const std::function<void()>& newSettings)
    {
        auto deliver = [&](UINT message, WPARAM wParam, LPARAM lParam) {
            if (delivery == Delivery::Posted)
                PostMessageW(_window, message, wParam, lParam);
            else
                SendMessageW(_window, message, wParam, lParam);
        };
        switch (arrival) {
        case Arrival::Close:
            deliver(WM_CLOSE, 0, 0);
            break;
        case Arrival::StopRequest:
            deliver(Window::ExitRequestMessage, Window::ExitRequestMessage, Window::ExitRequestMessage);
            break;
        case Arrival::ExitCommand:
            deliver(WM_COMMAND, ID_APP_EXIT, 0);
            break;
        case Arrival::EndSession:
            SendMessageW(_window, WM_ENDSESSION, TRUE, 0);
            break;
        case Arrival::DoubleClick:
            deliver(Windows::TrayIconCallbackMessage, 0, WM_LBUTTONDBLCLK);
            break;
        case Arrival::HotKey:
            deliver(WM_HOTKEY, Window::HotKeyID, 0);
            break;
        case Arrival::RightClick:
            deliver(Windows::TrayIconCallbackMessage, 0, WM_RBUTTONDOWN);
            break;
        case Arrival::NewSettings:
            newSettings();
            break;
        }
    }

    // The end of an arrival case: the window closes when the arrival asked for it and stays otherwise; then
    // it goes, for the next case.
    void endCase(bool closes)
    {
        if (closes) {
            EXPECT_TRUE(PumpUntil([&] { return !IsWindow(_window); }, 1000));
        } else {
            EXPECT_TRUE(IsWindow(_window));
        }
        DestroyWindow(_window);
        PumpFor(20);
    }

    // The settings with the service list reversed, as a Done in the settings dialog would apply them.
    void applyReversedList()
    {
        Configuration changed = _owner->configuration();
        ServiceGroup group;
        changed.findSelectedGroup(group);
        std::reverse(group.services.begin(), group.services.end());
        changed.setGroup(group);
        _owner->window().setConfiguration(changed);
    }

    FakeServiceApi _scm;
    ShellNotifySpy _spy;
    std::unique_ptr<Controller> _owner;
    HWND _window = nullptr;
};

const ServiceSpecification Alpha(L"Alpha", L"Alpha Server");
const ServiceSpecification Beta(L"Beta", L"Beta Server");
const ServiceSpecification Far(L"Remote", L"Remote Server", L"FAR");

struct ArrivalCase {
    Arrival arrival;
    const char* name;
    bool closes;
};
const ArrivalCase s_arrivals[] = {
    {Arrival::Close, "WM_CLOSE", true},
    {Arrival::StopRequest, "-stop", true},
    {Arrival::ExitCommand, "Exit", true},
    {Arrival::EndSession, "WM_ENDSESSION", true},
    {Arrival::DoubleClick, "double click", false},
    {Arrival::HotKey, "hot key", false},
    {Arrival::RightClick, "right click", false},
    {Arrival::NewSettings, "new settings", false},
};

} // namespace

// A Restart whose stop takes a while, with each arrival in its wait: the restart starts the service it
// began with, the window stays busy until it ends, nothing opens meanwhile, and a request to close is
// carried out as soon as the action has told its outcome.
TEST_F(ReentrancyTest, ArrivalsDuringARestartNeitherRedirectNorInterruptIt)
{
    for (const ArrivalCase& c : s_arrivals) {
        SCOPED_TRACE(c.name);
        _scm.setState(L"", L"Alpha", SERVICE_RUNNING);
        _scm.setState(L"", L"Beta", SERVICE_STOPPED);
        createWindowWith({Alpha, Beta});
        MenuWatch menus(_window);
        TraceCapture trace;
        bool busyDuring = false;
        bool busyAfterArrival = false;
        DuringTheWait during([&] {
            busyDuring = _owner->window().isBusy();
            arrive(c.arrival, Delivery::Sent, [&] { applyReversedList(); });
            // Whatever was posted by the arrival (a Configure, a WM_CLOSE) runs inside the wait too.
            PumpFor(100);
            busyAfterArrival = _owner->window().isBusy();
        });

        send(WM_COMMAND, ServiceCommandID(0, RestartAction), 0);

        EXPECT_TRUE(during.ran());
        EXPECT_TRUE(busyDuring);
        EXPECT_TRUE(busyAfterArrival);
        EXPECT_EQ(_scm.state(L"", L"Alpha"), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(_scm.state(L"", L"Beta"), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_TRUE(balloonSaid(L"\"Alpha Server\" has been restarted."));
        EXPECT_EQ(menus.opened(), 0);
        EXPECT_FALSE(trace.containsText(L"Preparing the menu: "));
        EXPECT_FALSE(_owner->window().isBusy());
        EXPECT_TRUE(HeapIsSound());
        if (c.arrival == Arrival::DoubleClick || c.arrival == Arrival::RightClick) {
            EXPECT_TRUE(balloonSaid(L"Vantrel is busy"));
        }
        if (c.arrival == Arrival::NewSettings) {
            EXPECT_EQ(windowServices(), (std::vector<std::wstring>{L"Beta", L"Alpha"}));
        }

        if (c.closes) {
            // Kept until the action ended, then carried out at once.
            EXPECT_TRUE(IsWindow(_window));
            EXPECT_TRUE(WindowMessageWaiting(_window, WM_CLOSE));
        } else {
            EXPECT_FALSE(_owner->window().isClosePending());
        }
        endCase(c.closes);
    }
}

// All Services waits on a worker; the same arrivals change neither what it stops nor its busy state.
TEST_F(ReentrancyTest, ArrivalsDuringAllServicesKeepItsListAndItsBusyState)
{
    for (const ArrivalCase& c : s_arrivals) {
        SCOPED_TRACE(c.name);
        _scm.setState(L"", L"Alpha", SERVICE_RUNNING);
        _scm.setState(L"", L"Beta", SERVICE_RUNNING);
        createWindowWith({Alpha});
        MenuWatch menus(_window);
        bool busyAfterArrival = false;
        DuringTheWait during([&] {
            arrive(c.arrival, Delivery::Posted, [&] {
                // Beta joins the list: the stop already under way must not take it along.
                Configuration changed = _owner->configuration();
                ServiceGroup group;
                changed.findSelectedGroup(group);
                group.services.push_back(Beta);
                changed.setGroup(group);
                _owner->window().setConfiguration(changed);
            });
            PumpFor(100);
            busyAfterArrival = _owner->window().isBusy();
        });

        send(WM_COMMAND, ID_ALL_SERVICES_STOP, 0);

        EXPECT_TRUE(during.ran());
        EXPECT_TRUE(busyAfterArrival);
        EXPECT_EQ(_scm.state(L"", L"Alpha"), static_cast<DWORD>(SERVICE_STOPPED));
        EXPECT_EQ(_scm.state(L"", L"Beta"), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_TRUE(balloonSaid(L"All services have been stopped."));
        EXPECT_EQ(menus.opened(), 0);
        EXPECT_FALSE(_owner->window().isBusy());
        EXPECT_TRUE(HeapIsSound());
        endCase(c.closes);
    }
}

// The status refresh waits for an unreachable computer: new settings, a close or "-stop" in that wait leave
// no menu open on freed state, and a close is carried out once the refresh is over.
TEST_F(ReentrancyTest, ArrivalsDuringTheStatusRefreshOpenNoStaleMenu)
{
    for (const ArrivalCase& c : s_arrivals) {
        SCOPED_TRACE(c.name);
        std::vector<ServiceSpecification> many = {Far, Alpha};
        for (int i = 0; i < 40; ++i)
            many.emplace_back(L"Extra" + std::to_wstring(i), L"Extra " + std::to_wstring(i), L"FAR");
        createWindowWith(many);
        MenuWatch menus(_window);
        DuringTheWait during([&] {
            arrive(c.arrival, Delivery::Sent, [&] { applyReversedList(); });
            PumpFor(100);
        });

        send(Windows::TrayIconCallbackMessage, 0, WM_RBUTTONDOWN);

        EXPECT_TRUE(during.ran());
        EXPECT_TRUE(HeapIsSound());
        // Only an arrival that changes nothing lets the prepared menu open (and the watch closes it).
        const bool menuExpected = c.arrival == Arrival::DoubleClick || c.arrival == Arrival::HotKey ||
                                  c.arrival == Arrival::RightClick;
        EXPECT_EQ(menus.opened(), menuExpected ? 1 : 0);
        EXPECT_FALSE(_owner->window().isBusy());
        endCase(c.closes);
    }
}

// A close or "-stop" while the settings dialog is open cancels the dialog and ends the window, instead of
// leaving a process without a window once the dialog is gone.
namespace {

bool s_dialogWasOpen = false;
UINT s_closeMessage = WM_CLOSE;

// Runs inside the dialog's own message loop.
void CALLBACK CloseFromTimer(HWND window, UINT, UINT_PTR id, DWORD)
{
    KillTimer(window, id);
    ConfigureDialog* const editing = ConfigureDialog::editing();
    s_dialogWasOpen = editing != nullptr && IsWindowVisible(editing->hwnd());
    if (s_closeMessage == WM_CLOSE)
        PostMessageW(window, WM_CLOSE, 0, 0);
    else
        PostMessageW(window, s_closeMessage, s_closeMessage, s_closeMessage);
}

} // namespace

TEST_F(ReentrancyTest, ACloseWhileTheSettingsDialogIsOpenCancelsItAndCloses)
{
    for (UINT message : {static_cast<UINT>(WM_CLOSE), Window::ExitRequestMessage}) {
        SCOPED_TRACE(message);
        createWindowWith({Alpha});
        ServiceGroup before;
        _owner->configuration().findSelectedGroup(before);
        s_dialogWasOpen = false;
        s_closeMessage = message;
        SetTimer(_window, 77, 300, CloseFromTimer);

        _owner->configure(_owner->window());

        EXPECT_TRUE(s_dialogWasOpen);
        EXPECT_EQ(ConfigureDialog::editing(), nullptr);
        ServiceGroup after;
        _owner->configuration().findSelectedGroup(after);
        EXPECT_EQ(after.services, before.services);
        EXPECT_TRUE(PumpUntil([&] { return !IsWindow(_window); }, 1000));
        EXPECT_TRUE(HeapIsSound());
    }
}

// A quit message met during a wait no longer wakes the wait over and over; it is handed on afterwards.
TEST_F(ReentrancyTest, AQuitDuringAnActionsWaitIsKeptWithoutSpinning)
{
    createWindowWith({Alpha});
    DuringTheWait during([] { PostQuitMessage(7); });

    send(WM_COMMAND, ServiceCommandID(0, StopAction), 0);

    EXPECT_TRUE(during.ran());
    EXPECT_EQ(_scm.state(L"", L"Alpha"), static_cast<DWORD>(SERVICE_STOPPED));
    // A 1.5 s wait woken only by the icon's animation and the service's polls, not thousands of times.
    EXPECT_LT(during.idleCalls(), 300) << "the wait spun";
    MSG message;
    bool quit = false;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            EXPECT_EQ(message.wParam, 7u);
            break;
        }
        Windows::DispatchOne(message);
    }
    EXPECT_TRUE(quit);
    DestroyWindow(_window);
}

// Five thousand services: the top level and "<< More Services >>" hold them all, and a late entry's Start
// acts on exactly that service.
TEST_F(ReentrancyTest, ALateEntryOfFiveThousandServicesActsOnItsOwnService)
{
    std::vector<ServiceSpecification> services;
    for (int i = 0; i < 5000; ++i) {
        const std::wstring name = L"Svc" + std::to_wstring(i);
        _scm.addService(L"", name, SERVICE_STOPPED);
        services.emplace_back(name, L"Service " + std::to_wstring(i));
    }
    createWindowWith(services);
    const std::vector<size_t> late = {2000, 3532, 3533, 4321, 4999};
    for (size_t index : late) {
        const UINT id = ServiceCommandID(index, StartAction);
        ASSERT_NE(GetMenuState(_owner->window().trayIconMenuPopup(), id, MF_BYCOMMAND), static_cast<UINT>(-1))
            << index;
        send(WM_COMMAND, id, 0);
    }
    int running = 0;
    for (int i = 0; i < 5000; ++i) {
        const bool expected = std::find(late.begin(), late.end(), static_cast<size_t>(i)) != late.end();
        const DWORD state = _scm.state(L"", L"Svc" + std::to_wstring(i));
        running += state == SERVICE_RUNNING;
        if (expected) {
            EXPECT_EQ(state, static_cast<DWORD>(SERVICE_RUNNING)) << i;
        }
    }
    EXPECT_EQ(running, static_cast<int>(late.size()));
    EXPECT_TRUE(balloonSaid(L"\"Service 4321\" has been started."));
    DestroyWindow(_window);
}
