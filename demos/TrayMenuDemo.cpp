// Opens the tray menu with a few of Wine's services for a person to see (and for the screenshot in docs/):
// the menu pops up over the notification area and a service's actions are unfolded. With a number of
// seconds as argument it ends by itself after that time.
//   VANTREL_XVFB_SCREEN=800x600x24 scripts/with-xvfb bash -c '. scripts/wine-env; vantrel_wine_warm;
//       wine explorer /desktop=Vantrel,800x600 build/mingw/demos/TrayMenuDemo.exe 16 & sleep 11;
//       import -window root docs/screenshots/menu.png; wait'
#include <windows.h>

#include "app/VantrelWindow.h"
#include "foundation/AppName.h"
#include "windows/runtime/Application.h"
#include "windows/ui/TrayIcon.h"

#include <cwchar>

namespace {

HWND s_window = nullptr;
int s_keysLeft = 0;

// Walks down to the second service and unfolds its actions, as a user with the keyboard would.
void CALLBACK PressKeys(HWND, UINT, UINT_PTR timerID, DWORD)
{
    const WPARAM keys[] = {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT};
    if (s_keysLeft <= 0) {
        KillTimer(nullptr, timerID);
        return;
    }
    WPARAM key = keys[4 - s_keysLeft--];
    PostMessageW(s_window, WM_KEYDOWN, key, 1);
    PostMessageW(s_window, WM_KEYUP, key, 0xC0000001);
}

void CALLBACK End(HWND, UINT, UINT_PTR timerID, DWORD)
{
    KillTimer(nullptr, timerID);
    EndMenu();
    PostMessageW(s_window, WM_CLOSE, 0, 0);
}

void CALLBACK OpenMenu(HWND, UINT, UINT_PTR timerID, DWORD)
{
    KillTimer(nullptr, timerID);
    SetCursorPos(700, 560);
    s_keysLeft = 4;
    SetTimer(nullptr, 0, 400, PressKeys);
    SendMessageW(s_window, Windows::TrayIconCallbackMessage, 0, WM_RBUTTONDOWN);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    Windows::Application application(L"Vantrel");
    Windows::SetApplicationName(L"Vantrel");

    Vantrel::Configuration configuration;
    configuration.reset();
    Vantrel::ServiceGroup group;
    group.name = L"Default";
    group.services = {
        {L"RpcSs", L"Remote Procedure Call (RPC)"},
        {L"PlugPlay", L"Plug and Play"},
        {L"Spooler", L"Print Spooler"},
        {L"MSIServer", L"Windows Installer"},
        {L"BackupAgent", L"Backup Agent", L"SERVER7"},
    };
    configuration.groups() = {group};
    configuration.selectedGroup() = L"Default";

    Vantrel::Window window;
    window.setConfiguration(configuration);
    if (!window.createWindow())
        return 1;
    s_window = window.handle();
    application.setMainWindow(window.handle());
    SetTimer(nullptr, 0, 1500, OpenMenu);

    int seconds = _wtoi(commandLine);
    if (seconds > 0)
        SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, End);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
