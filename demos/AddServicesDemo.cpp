// Shows the Add Services dialog listing this computer's services, for a person to try and for the
// screenshot in docs/. With a number of seconds as argument it checks two services once they are listed
// and ends by itself after that time.
//   VANTREL_XVFB_SCREEN=800x600x24 scripts/with-xvfb bash -c '. scripts/wine-env; vantrel_wine_warm;
//       wine explorer /desktop=Vantrel,800x600 build/mingw/demos/AddServicesDemo.exe 10 & sleep 8;
//       import -window root shot.png; wait'
//   convert shot.png -crop 344x436+227+136 +repage docs/screenshots/add-services.png
#include <windows.h>

#include "app/AddServicesDialog.h"
#include "foundation/AppName.h"
#include "resource_addservices.h"

#include <cwchar>

namespace {

Vantrel::AddServicesDialog* g_dialog = nullptr;

// Checks the second and fourth services as a user would, once the first load is done.
void CALLBACK CheckTwo(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND list = GetDlgItem(g_dialog->hwnd(), IDC_ADD_SERVICES_CHECK_LIST);
    if (!IsWindowVisible(list) || SendMessageW(list, LB_GETCOUNT, 0, 0) < 4)
        return;
    KillTimer(nullptr, timer);
    for (int index : {1, 3}) {
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(list, WM_KEYDOWN, VK_SPACE, 1);
    }
}

void CALLBACK Close(HWND, UINT, UINT_PTR, DWORD)
{
    EndDialog(g_dialog->hwnd(), IDCANCEL);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    Windows::SetApplicationName(L"Vantrel");
    Vantrel::AddServicesDialog dialog;
    g_dialog = &dialog;
    const int seconds = _wtoi(commandLine);
    if (seconds > 0) {
        SetTimer(nullptr, 0, 100, CheckTwo);
        SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, Close);
    }
    Vantrel::ServiceList added;
    dialog.edit(added, {});
    return 0;
}
