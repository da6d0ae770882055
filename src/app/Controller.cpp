/*
 * Carries out the tray program's requests: start-up with single-instance handling, actions on one
 * service or on all of them, and editing of the settings. start loads the settings, creates the
 * window and connects its signals, after which each signal lands in one handler here. Every action
 * marks the window busy through BusySentry; when actions nest, the outermost sentry keeps the busy
 * state and is the only one that reports success. configure will not open while an action runs,
 * and outcomes are shown as notices lasting NoticeMs.
 */
#include "app/Controller.h"

#include "app/ConfigureDialog.h"
#include "app/LogonTask.h"
#include "app/SettingsStore.h"
#include "app/StartupTurn.h"
#include "foundation/AppName.h"
#include "foundation/TextCompare.h"
#include "foundation/Trace.h"
#include "windows/runtime/Application.h"
#include "windows/runtime/MessagePump.h"
#include "windows/runtime/ThreadLaunch.h"
#include "windows/services/Service.h"
#include "windows/services/ServiceHandle.h"
#include "windows/system/Processes.h"

namespace Vantrel {

namespace {

// How long each outcome notice stays up, in ms.
constexpr UINT NoticeMs = 5000;
constexpr DWORD StartupTurnMaxWaitMs = 15000;

// Runs an action on the entry's service, opened with `rights` beside reading its status and configuration.
template <typename Action>
void WithOpenService(const ServiceSpecification& spec, DWORD rights, Action&& action)
{
    Windows::ServiceManager manager(spec.machine, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
    Windows::Service service;
    // The status and configuration rights are always added, so callers pass only the right their
    // action needs.
    service.open(manager.handle(), spec.name, rights | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, true);
    action(service);
}

// CommandLineToArgvW allocates its array with LocalAlloc; this frees it with LocalFree when start
// returns, on every path.
struct LocalArgv {
    wchar_t** argv;
    explicit LocalArgv(wchar_t** value) : argv(value) {}
    ~LocalArgv() { LocalFree(argv); }
    wchar_t** get() const { return argv; }
};

// Launch settings for the all-services worker: above-normal priority plus the texts reported when
// the thread cannot be set up or throws.
const Windows::WorkerLaunch AllServicesWorker = {
    THREAD_PRIORITY_ABOVE_NORMAL,
    L"ServiceSpecification::executeAsync: DuplicateHandle failed: [%s].\n",
    {L"AsyncThreadProc exception!", L"StartServiceThreadProc exception: [%s].\n"},
    L"Unknown error",
};

} // namespace

BusySentry::BusySentry(Window& window, const std::wstring& text, bool animate, bool useBusyIcon)
    : _window(window)
{
    // A window that is already busy belongs to an outer action; this sentry then leaves it alone
    // and never clears it.
    if (!_window.isBusy()) {
        _window.setBusy(true, text, animate, useBusyIcon);
        _owner = true;
    }
}

BusySentry::~BusySentry()
{
    if (_owner)
        _window.setBusy(false, std::wstring(), true, true);
}

Controller::Controller() = default;
Controller::~Controller() = default;

std::vector<ServiceSpecification> Controller::selectedServices() const
{
    // The group starts default-constructed and findSelectedGroup's result is not checked, so the
    // list is whatever the lookup left there.
    ServiceGroup group;
    _configuration.findSelectedGroup(group);
    return group.services;
}

void Controller::loadSettings()
{
    LoadSettings(_configuration);
}

void Controller::saveSettings()
{
    SaveSettings(_configuration);
}

bool Controller::IsStopRequest(int argc, wchar_t** argv)
{
    // argc counts the program name, so 2 means exactly one argument: "Vantrel.exe -STOP" gives
    // true, "Vantrel.exe -stop x" gives false.
    return argc == 2 && argv && argv[1] && Windows::EqualsIgnoringCase(argv[1], L"-stop");
}

bool Controller::start()
{
    int argc = 0;
    LocalArgv argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (IsStopRequest(argc, argv.get())) {
        TRACE(L"Controller::start: Invoked to stop a previous instance.\n");
        Windows::StopRunningInstances(Window::Title, L"Vantrel.exe");
        return false;
    }
    // The turn is taken before the window search, so only one starting process at a time checks
    // for and creates the window.
    StartupTurn turn(StartupTurnMaxWaitMs);
    if (HWND running = FindWindowW(nullptr, Window::Title)) {
        // Released before the send, which may block for up to 10 seconds, so this process does not
        // hold the turn while it waits.
        turn.release();
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(running, Window::AnotherInstanceMessage, Window::AnotherInstanceMessage,
                            Window::AnotherInstanceMessage, SMTO_ABORTIFHUNG, 10000, &ignored);
        return false;
    }

    try {
        // A Tessel::Error here leaves whatever the load managed to read, and start-up goes on with
        // that.
        loadSettings();
    } catch (const Tessel::Error&) {
        // Unreadable settings: start as on the first run, with what could be read.
    }

    _window.setConfiguration(_configuration);
    const bool created = _window.createWindow();
    // Released once the window exists, whether or not creating it succeeded, so a later starter
    // finds the window.
    turn.release();
    // Asked once the icon is there: the Task Scheduler takes a while to answer, and only the settings
    // dialog needs the answer.
    if (created)
        IGNORE_ERRORS(_configuration.startOnLogon() = isStartOnLogon());
    if (!created) {
        const std::wstring name = Windows::GetApplicationName();
        MessageBoxW(nullptr, Windows::ExpandAppName(L"Fatal error: Unable to start %APP").c_str(),
                    name.c_str(), MB_ICONERROR);
        return false;
    }
    if (Windows::Application* application = Windows::Application::instance())
        application->setMainWindow(_window.handle());

    connectWindowSignals();

    std::wstring text = Windows::ExpandAppName(L"%APP is ready.");
    // With nothing to manage, the settings dialog opens right away after the ready notice.
    if (selectedServices().empty()) {
        text += Windows::ExpandAppName(L"\n\nPlease configure %APP by selecting the services to be managed.");
        _window.notify(text, NoticeKind::Information, NoticeMs);
        configure(_window);
    } else {
        _window.notify(text, NoticeKind::Information, NoticeMs);
    }
    return true;
}

void Controller::connectWindowSignals()
{
    _window._startServiceSignal.connect(sigc::mem_fun(*this, &Controller::startService));
    _window._restartServiceSignal.connect(sigc::mem_fun(*this, &Controller::restartService));
    _window._stopServiceSignal.connect(sigc::mem_fun(*this, &Controller::stopService));
    _window._pauseServiceSignal.connect(sigc::mem_fun(*this, &Controller::pauseService));
    _window._resumeServiceSignal.connect(sigc::mem_fun(*this, &Controller::resumeService));
    _window._startAllSignal.connect(sigc::mem_fun(*this, &Controller::startAllServices));
    _window._stopAllSignal.connect(sigc::mem_fun(*this, &Controller::stopAllServices));
    _window._restartAllSignal.connect(sigc::mem_fun(*this, &Controller::restartAllServices));
    _window._configureSignal.connect(sigc::mem_fun(*this, &Controller::configure));
    _window._anotherInstanceSignal.connect(sigc::mem_fun(*this, &Controller::onAnotherInstance));
    _window._exitRequestSignal.connect(sigc::mem_fun(*this, &Controller::exit));
    _window._closePendingSignal.connect(sigc::mem_fun(*this, &Controller::onClosePending));
}

void Controller::perServiceCommand(ServiceAction action, ServiceSpecification spec)
{
    // Both tables are indexed by the action, so their order must match the ServiceAction values.
    static const wchar_t* const done[ServiceActionCount] = {L"\" has been started.", L"\" has been stopped.",
                                                            L"\" has been paused.", L"\" has been resumed.",
                                                            L"\" has been restarted."};
    static const wchar_t* const failed[ServiceActionCount] = {L"Failed to start \"", L"Failed to stop \"",
                                                              L"Failed to pause \"", L"Failed to resume \"",
                                                              L"Failed to restart \""};
    // Empty text: the window is marked busy without a message, animated and with the busy icon.
    BusySentry busy(_window, std::wstring(), true, true);
    const std::wstring label = ServiceLabel(spec);
    try {
        switch (action) {
        case StartAction:
            doStartService(spec);
            break;
        case StopAction:
            doStopService(spec);
            break;
        case RestartAction:
            doStopService(spec);
            doStartService(spec);
            break;
        case PauseAction:
            doPauseService(spec);
            break;
        case ResumeAction:
            doResumeService(spec);
            break;
        }
        // For a service labelled Alpha, a start shows "\"Alpha\" has been started.", while a
        // Tessel::Error saying "Access is denied" shows "Failed to start \"Alpha\": Access is
        // denied.".
        _window.notify(L"\"" + label + done[action], NoticeKind::Information, NoticeMs);
    } catch (const Tessel::Error& error) {
        _window.notify(failed[action] + label + L"\": " + error.message() + L".", NoticeKind::Error,
                       NoticeMs);
    } catch (...) {
        // Any other exception gets the same failure notice without a reason.
        _window.notify(failed[action] + label + L"\".", NoticeKind::Error, NoticeMs);
    }
}

void Controller::startService(Window&, const ServiceSpecification& spec)
{
    perServiceCommand(StartAction, spec);
}

void Controller::restartService(Window&, const ServiceSpecification& spec)
{
    perServiceCommand(RestartAction, spec);
}

void Controller::stopService(Window&, const ServiceSpecification& spec)
{
    perServiceCommand(StopAction, spec);
}

// Users who see Pause and Resume in the menu expect them to act: they are carried out like Start and Stop.
void Controller::pauseService(Window&, const ServiceSpecification& spec)
{
    perServiceCommand(PauseAction, spec);
}

void Controller::resumeService(Window&, const ServiceSpecification& spec)
{
    perServiceCommand(ResumeAction, spec);
}

void Controller::doStartService(const ServiceSpecification& spec)
{
    WithOpenService(spec, SERVICE_START,
                    [&](Windows::Service& service) { service.start(nullptr, true, _serviceWaitMs); });
}

void Controller::doStopService(const ServiceSpecification& spec)
{
    WithOpenService(spec, SERVICE_STOP, [&](Windows::Service& service) {
        // A service that is already stopped is skipped, so stopping it is not an error and a
        // restart of it simply starts it.
        if (!service.isStopped())
            service.stop(true, _serviceWaitMs);
    });
}

void Controller::doRestartService(const ServiceSpecification& spec)
{
    doStopService(spec);
    // Messages are dispatched during the pause between stop and start, so the window keeps
    // responding.
    Windows::PumpingSleep(1000, 50);
    doStartService(spec);
}

void Controller::doPauseService(const ServiceSpecification& spec)
{
    WithOpenService(spec, SERVICE_PAUSE_CONTINUE,
                    [&](Windows::Service& service) { service.pause(true, _serviceWaitMs); });
}

void Controller::doResumeService(const ServiceSpecification& spec)
{
    WithOpenService(spec, SERVICE_PAUSE_CONTINUE,
                    [&](Windows::Service& service) { service.resume(true, _serviceWaitMs); });
}

void Controller::allServicesCommand(bool start)
{
    BusySentry busy(_window, start ? L"Starting all services..." : L"Stopping all services...", true, true);
    try {
        // False means no worker thread was made; the same action then runs on this thread,
        // blocking until it ends.
        if (!executeAsync(start ? L"start" : L"stop")) {
            std::vector<ServiceSpecification> services = selectedServices();
            if (start)
                ServiceSpecification::start(services, nullptr, _allServicesWaitMs, _allServicesInitialDelayMs,
                                            true);
            else
                ServiceSpecification::stop(services, _allServicesWaitMs);
        }
    } catch (const Tessel::Error& error) {
        // Failures are always reported, even when an outer restart owns the busy state.
        _window.notify((start ? L"Failed to start all services: " : L"Failed to stop all services: ") +
                           error.message() + L".",
                       NoticeKind::Error, NoticeMs);
        return;
    }
    // Inside restartAllServices this sentry does not own the busy state, so the separate stop and
    // start notices are dropped and only "restarted" appears.
    if (busy.ownsBusyState()) {
        _window.notify(start ? L"All services have been started." : L"All services have been stopped.",
                       NoticeKind::Information, NoticeMs);
    }
}

void Controller::startAllServices(Window&)
{
    allServicesCommand(true);
}

void Controller::stopAllServices(Window&)
{
    allServicesCommand(false);
}

void Controller::restartAllServices(Window& window)
{
    // Taken first so that the stop and start below nest inside it and leave their success notices
    // to it.
    BusySentry busy(_window, L"Restarting all services...", true, true);
    stopAllServices(window);
    startAllServices(window);
    if (busy.ownsBusyState())
        _window.notify(L"All services have been restarted.", NoticeKind::Information, NoticeMs);
}

bool Controller::executeAsync(const std::wstring& option)
{
    // The worker gets its own copy of the entries: nothing the window does meanwhile reaches it.
    auto action = [option, services = selectedServices(), maxWaitMs = _allServicesWaitMs,
                   initialDelayMs = _allServicesInitialDelayMs] {
        if (option == L"start")
            ServiceSpecification::start(services, nullptr, maxWaitMs, initialDelayMs, true);
        else if (option == L"restart")
            ServiceSpecification::restart(services, nullptr, maxWaitMs, initialDelayMs, true);
        else if (option == L"stop")
            ServiceSpecification::stop(services, maxWaitMs);
        else
            REPORT_FAILURE(L"Unrecognized option!");
    };
    // The wait dispatches messages; only a wait that finished counts as success, and any other
    // outcome makes the caller run the action itself.
    return Windows::RunOnWorkerAndWait(AllServicesWorker, std::move(action)).wait ==
           Windows::WorkerWait::Finished;
}

void Controller::configure(Window&)
{
    // An open dialog is brought forward instead of a second one being opened.
    if (activateConfigureDialog())
        return;
    // Opened inside an action's wait, the dialog would change the list the action works on.
    if (_window.isBusy()) {
        _window.showBusyNotice();
        return;
    }
    bool done;
    {
        // Not animated and without the busy icon, since no action is running, only the dialog.
        BusySentry busy(_window, L"Configuring...", false, false);
        ConfigureDialog dialog;
        // `edit` changes _configuration only on Done; on Cancel nothing below runs.
        done = dialog.edit(_configuration, _window.handle());
    }
    if (!done)
        return;
    _window.setConfiguration(_configuration);
    try {
        // A failed save is reported but does not stop the logon task from being updated.
        saveSettings();
    } catch (const Tessel::Error&) {
        REPORT_FAILURE(L"Trouble saving the configuration!");
    }
    try {
        ensureStartOnLogon(_configuration.startOnLogon());
    } catch (const Tessel::Error& error) {
        _window.notify((_configuration.startOnLogon() ? L"Trouble configuring to run at startup: "
                                                      : L"Trouble deactivating run at startup: ") +
                           error.message(),
                       NoticeKind::Error, NoticeMs);
    }
}

bool Controller::activateConfigureDialog()
{
    ConfigureDialog* const editing = ConfigureDialog::editing();
    // The handle is checked with IsWindow as well, so a dialog whose window has already gone is
    // not activated.
    if (!editing || !editing->hwnd() || !IsWindow(editing->hwnd()))
        return false;
    HWND dialog = editing->hwnd();
    // A minimized dialog is restored, otherwise it is shown as normal before being brought to the
    // foreground.
    ShowWindow(dialog, IsIconic(dialog) ? SW_RESTORE : SW_SHOWNORMAL);
    SetForegroundWindow(dialog);
    return true;
}

void Controller::onAnotherInstance(Window&)
{
    // Reached through the window's another-instance signal: an open settings dialog is brought
    // forward and a ready notice follows in either case.
    activateConfigureDialog();
    _window.notify(Windows::ExpandAppName(L"%APP is ready"), NoticeKind::Information, NoticeMs);
}

void Controller::exit(Window&)
{
    // Posted, not sent, so the close is handled after the current signal handler has returned.
    PostMessageW(_window.handle(), WM_CLOSE, 0, 0);
}

void Controller::onClosePending(Window&)
{
    ConfigureDialog* const editing = ConfigureDialog::editing();
    // Cancelling ends the dialog's modal run, so configure can return and the pending close can go
    // ahead.
    if (editing && editing->hwnd() && IsWindow(editing->hwnd()))
        editing->onCancel();
}

bool Controller::isStartOnLogon()
{
    // Asks whether the logon task exists, which is how start-on-logon is stored.
    return LogonTaskExists();
}

void Controller::ensureStartOnLogon(bool startOnLogon)
{
    EnsureLogonTask(startOnLogon);
}

} // namespace Vantrel
