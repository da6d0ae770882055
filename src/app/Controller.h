// The centre of the program: owns the master settings and the main window, carries out every request the
// window signals, and tells the user the outcome in a balloon of the tray icon.
#pragma once

#include "app/Configuration.h"
#include "app/VantrelWindow.h"

#include <sigc++/sigc++.h>
#include <string>
#include <vector>

namespace Vantrel {

class ConfigureDialog;

// Marks the window busy for a scope, unless it is busy already (then an outer action owns the state).
class BusySentry {
public:
    BusySentry(Window& window, const std::wstring& text, bool animate, bool useBusyIcon);
    BusySentry(const BusySentry&) = delete;
    BusySentry& operator=(const BusySentry&) = delete;
    ~BusySentry();
    bool ownsBusyState() const { return _owner; }

private:
    Window& _window;
    bool _owner = false;
};

class Controller : public sigc::trackable {
public:
    Controller();
    virtual ~Controller();

    // Start-up after the command line and single-instance steps; false ends the process.
    virtual bool start();

    // Connects the operations below to the window's signals (done by start once the window exists).
    void connectWindowSignals();

    virtual void loadSettings();
    virtual void saveSettings();
    virtual void startService(Window& window, const ServiceSpecification& spec);
    virtual void restartService(Window& window, const ServiceSpecification& spec);
    virtual void stopService(Window& window, const ServiceSpecification& spec);
    virtual void pauseService(Window& window, const ServiceSpecification& spec);
    virtual void resumeService(Window& window, const ServiceSpecification& spec);
    virtual void startAllServices(Window& window);
    virtual void stopAllServices(Window& window);
    virtual void restartAllServices(Window& window);
    virtual void configure(Window& window);
    virtual void onAnotherInstance(Window& window);
    virtual void exit(Window& window);
    // A request to close arrived while busy: an open settings dialog is cancelled so that the close can
    // follow.
    virtual void onClosePending(Window& window);
    virtual bool activateConfigureDialog();
    virtual void doStartService(const ServiceSpecification& spec);
    virtual void doStopService(const ServiceSpecification& spec);
    virtual void doRestartService(const ServiceSpecification& spec);
    virtual void doPauseService(const ServiceSpecification& spec);
    virtual void doResumeService(const ServiceSpecification& spec);
    virtual void ensureStartOnLogon(bool startOnLogon);
    virtual bool isStartOnLogon();
    // Runs an all-services option ("start", "stop", "restart") on a worker thread and waits for it,
    // dispatching messages; false when no thread could be created.
    virtual bool executeAsync(const std::wstring& option);

    Configuration& configuration() { return _configuration; }
    Window& window() { return _window; }

    // True for exactly one argument, "-stop" in any letter case.
    static bool IsStopRequest(int argc, wchar_t** argv);

    // Time limits of the service actions, in ms; tests shorten them.
    DWORD _serviceWaitMs = 30000;
    DWORD _allServicesWaitMs = 60000;
    DWORD _allServicesInitialDelayMs = 2000;

private:
    // The entry is taken by value: it must stay what it was when the action began through every wait.
    void perServiceCommand(ServiceAction action, ServiceSpecification spec);
    void allServicesCommand(bool start);
    std::vector<ServiceSpecification> selectedServices() const;

    Configuration _configuration;
    Window _window;
};

} // namespace Vantrel
