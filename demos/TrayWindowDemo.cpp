// Shows the main window's tray icon for a person to try: clicks, double click, right click, the hot key
// Ctrl+Alt+V, and balloons. With a number of seconds as argument it ends by itself after that time.
//   VANTREL_XVFB_SCREEN=640x480x24 scripts/with-xvfb bash -c '. scripts/wine-env; vantrel_wine_warm;
//       wine explorer /desktop=Vantrel,640x480 build/mingw/demos/TrayWindowDemo.exe 14 & sleep 8;
//       import -window root docs/screenshots/tray.png; wait'
#include <windows.h>

#include "app/VantrelWindow.h"
#include "foundation/AppName.h"
#include "windows/runtime/Application.h"

#include <cwchar>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    Windows::Application application(L"Vantrel");
    Windows::SetApplicationName(L"Vantrel");

    Vantrel::Configuration configuration;
    configuration.reset();
    configuration.hotKey().modifiers = MOD_CONTROL | MOD_ALT;
    configuration.hotKey().virtualKey = 'V';

    Vantrel::Window window;
    window._configureSignal.connect([](Vantrel::Window& sender) {
        sender.notify(L"The settings would open now.", Vantrel::NoticeKind::Information, 5000);
    });
    window.setConfiguration(configuration);
    if (!window.createWindow())
        return 1;
    application.setMainWindow(window.handle());
    window.notify(L"Vantrel is ready. Click the icon or press Ctrl+Alt+V.", Vantrel::NoticeKind::Information,
                  10000);

    int seconds = _wtoi(commandLine);
    if (seconds > 0)
        SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000,
                 [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
