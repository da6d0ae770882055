// Opens the settings dialog modally, as the program does, with a few services, for a person to try and for
// the screenshots in docs/screenshots. Arguments: the page to show ("services", "options", or "balloon":
// the Options page after a Done that found no action), then a number of seconds after which the dialog
// is cancelled (0: stays until closed).
//   VANTREL_XVFB_SCREEN=800x600x24 scripts/with-xvfb bash -c '. scripts/wine-env; vantrel_wine_warm;
//       wine explorer /desktop=Vantrel,800x600 build/mingw/demos/ConfigureDialogDemo.exe options 10 &
//       sleep 6; import -window root docs/screenshots/configure-options.png; wait'
#include <windows.h>

#include "app/ConfigureDialog.h"
#include "foundation/AppName.h"
#include "resource_dialogs.h"
#include "windows/runtime/Application.h"

#include <sstream>
#include <string>

namespace {

Vantrel::ConfigureDialog* g_dialog = nullptr;
std::wstring g_page;

Vantrel::Configuration DemoConfiguration()
{
    Vantrel::Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"Default";
    group.services = {{L"Spooler", L"Print Spooler"},
                      {L"W32Time", L"Windows Time"},
                      {L"EventLog", L"Windows Event Log"},
                      {L"MSSQLSERVER", L"SQL Server (MSSQLSERVER)", L"dbserver"},
                      {L"W3SVC", L"World Wide Web Publishing Service", L"webserver"}};
    configuration.groups().push_back(group);
    configuration.selectedGroup() = L"Default";
    configuration.hotKey() = Vantrel::HotKey{'S', MOD_CONTROL | MOD_ALT};
    configuration.showPause() = false;
    configuration.showResume() = false;
    return configuration;
}

void CALLBACK ShowPage(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (!g_dialog || !g_dialog->hwnd())
        return;
    if (g_page == L"options" || g_page == L"balloon")
        g_dialog->propertySheet().setActivePage(&g_dialog->optionsPage());
    if (g_page == L"balloon") {
        HWND page = g_dialog->optionsPage().hwnd();
        for (int id : {IDC_OPTIONS_SHOW_START, IDC_OPTIONS_SHOW_STOP, IDC_OPTIONS_SHOW_RESTART})
            SendMessageW(GetDlgItem(page, id), BM_SETCHECK, BST_UNCHECKED, 0);
        SendMessageW(GetDlgItem(g_dialog->hwnd(), IDOK), BM_CLICK, 0, 0);
    }
}

void CALLBACK CancelDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    if (g_dialog && g_dialog->hwnd())
        SendMessageW(GetDlgItem(g_dialog->hwnd(), IDCANCEL), BM_CLICK, 0, 0);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    Windows::Application application(L"Vantrel");
    Windows::SetApplicationName(L"Vantrel");
    std::wistringstream arguments(commandLine);
    int seconds = 0;
    arguments >> g_page >> seconds;

    Vantrel::Configuration configuration = DemoConfiguration();
    Vantrel::ConfigureDialog dialog;
    g_dialog = &dialog;
    SetTimer(nullptr, 0, 500, ShowPage);
    if (seconds > 0)
        SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, CancelDialog);
    const bool done = dialog.edit(configuration, nullptr);
    g_dialog = nullptr;
    return done ? 0 : 1;
}
