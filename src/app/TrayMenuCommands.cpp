// The tray menu's commands: the service actions (checked once more against a fresh status), the All
// Services actions, Configure and Exit, and the ones the window carries out itself: the Tools, the About box
// and the switch to Session 0.
#include "app/AboutBox.h"
#include "app/SessionZero.h"
#include "app/TrayMenu.h"
#include "app/VantrelWindow.h"
#include "foundation/Trace.h"
#include "resource_menu.h"
#include "windows/ShellLaunch.h"

namespace Vantrel {

namespace {

// How long the balloon shown after launching a tool stays up.
const UINT ToolNoticeTimeoutMs = 5000;

struct Tool {
    UINT commandID;
    const wchar_t* file;
    const wchar_t* friendlyName;
};
// Each tool is opened through the shell with the "open" verb; its friendly name goes into the
// notice.
const Tool s_tools[] = {
    {ID_TOOLS_SERVICES, L"services.msc", L"Services"},
    {ID_TOOLS_EVENT_VIEWER, L"eventvwr.msc", L"Event Viewer"},
    {ID_TOOLS_TASK_MANAGER, L"taskmgr.exe", L"Task Manager"},
    {ID_TOOLS_COMPUTER_MANAGEMENT, L"compmgmt.msc", L"Computer Management"},
};

// A service command goes through only when the service's state, read afresh, still allows it: a menu that
// went stale must not act.
bool IsServiceCommandEnabled(Window& window, UINT commandID)
{
    // No service command goes through while the window is busy.
    if (window.isBusy())
        return false;
    SERVICE_STATUS status = {};
    try {
        // An index beyond the list makes _services.at throw, and a failed read throws too; either
        // one refuses the command.
        window.getServiceStatus(ServiceIndexOf(commandID), status, nullptr);
    } catch (...) {
        return false;
    }
    return IsServiceActionEnabled(ServiceActionOf(commandID), status);
}

void SwitchToSessionZeroCommand()
{
    bool isSupported = true;
    // Stays true when the support check throws, so the switch itself reports the failure.
    IGNORE_ERRORS(isSupported = Windows::IsSwitchToSessionZeroSupported());
    if (!isSupported) {
        REPORT_FAILURE(L"Shouldn't try isolated Session 0 when not supported!");
        MessageBeep(MB_ICONWARNING);
        return;
    }
    try {
        // A failed switch is only traced and beeped; the command still counts as handled.
        Windows::SwitchToSessionZero(true);
    } catch (const Tessel::Error& error) {
        TRACE(L"Window::onSwitchToSessionZero: Failed: [%s].\n", error.message().c_str());
        MessageBeep(MB_ICONWARNING);
    }
}

} // namespace

bool Window::onMenuCommand(UINT commandID)
{
    if (IsServiceCommand(commandID)) {
        // A refused command is still reported as handled, so it goes no further.
        if (!IsServiceCommandEnabled(*this, commandID))
            return true;
        // The status check above already read this index, so `at` finds it here.
        const ServiceSpecification& service = _services.at(ServiceIndexOf(commandID));
        // Each action emits its own signal with the window and the service entry.
        switch (ServiceActionOf(commandID)) {
        case StartAction:
            _startServiceSignal.emit(*this, service);
            break;
        case StopAction:
            _stopServiceSignal.emit(*this, service);
            break;
        case PauseAction:
            _pauseServiceSignal.emit(*this, service);
            break;
        case ResumeAction:
            _resumeServiceSignal.emit(*this, service);
            break;
        case RestartAction:
            _restartServiceSignal.emit(*this, service);
            break;
        default:
            REPORT_FAILURE(L"Unknown option!");
            break;
        }
        return true;
    }

    for (const Tool& tool : s_tools) {
        if (tool.commandID == commandID) {
            launchProgram(tool.file, tool.friendlyName);
            return true;
        }
    }

    switch (commandID) {
    case ID_CONFIGURE:
        _configureSignal.emit(*this);
        return true;
    case ID_ALL_SERVICES_START:
        _startAllSignal.emit(*this);
        return true;
    case ID_ALL_SERVICES_STOP:
        _stopAllSignal.emit(*this);
        return true;
    case ID_ALL_SERVICES_RESTART:
        _restartAllSignal.emit(*this);
        return true;
    case ID_TOOLS_SESSION_ZERO:
        SwitchToSessionZeroCommand();
        return true;
    case ID_APP_ABOUT: {
        AboutInfo info;
        getAboutInfo(info.productLine, info.legalNotice, info.productWebSite, info.companyWebSite, nullptr);
        ShowAboutBox(handle(), info);
        return true;
    }
    case ID_APP_EXIT:
        // Exit posts WM_CLOSE instead of closing at once, so the close passes through the window
        // procedure and its handling while busy.
        PostMessageW(handle(), WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

void Window::launchProgram(const std::wstring& file, const std::wstring& friendlyName)
{
    try {
        // The success notice is shown only once the shell accepted the launch; a thrown
        // Tessel::Error leads to the failure notice instead.
        Windows::LaunchWithShell(file.c_str(), L"open", nullptr);
        notify(L"\"" + friendlyName + L"\" has been opened... it may take a second or two to come up.", 0,
               ToolNoticeTimeoutMs);
    } catch (const Tessel::Error&) {
        REPORT_FAILURE(L"Unable to launch the program!");
        MessageBeep(MB_ICONWARNING);
        notify(L"Unable to open " + friendlyName + L".", 0, ToolNoticeTimeoutMs);
    }
}

void Window::getAboutInfo(std::wstring& productLine, std::wstring& legalNotice, std::wstring& productWebSite,
                          std::wstring& companyWebSite, const wchar_t* productName)
{
    // Each of the four fields is copied from the AboutInfo that ReadAboutInfo returns for
    // `productName`.
    AboutInfo info = ReadAboutInfo(productName);
    productLine = info.productLine;
    legalNotice = info.legalNotice;
    productWebSite = info.productWebSite;
    companyWebSite = info.companyWebSite;
}

} // namespace Vantrel
