// The tray menu in its smallest honest form: one popup holding "Exit". The commands the window itself
// relies on are dispatched here: Configure (also reached by a double click on the icon) and Exit.
#include "app/VantrelWindow.h"

#include "foundation/Trace.h"

namespace Vantrel {

namespace {
const UINT ExitCommandID = 57665;
}

class TrayMenu {
public:
    Windows::MenuSentry menu;
    HMENU popup = nullptr;
};

void TrayMenuDeleter::operator()(TrayMenu* menu) const
{
    delete menu;
}

bool Window::buildTrayIconMenu()
{
    _menu.reset();
    auto menu = std::unique_ptr<TrayMenu, TrayMenuDeleter>(new TrayMenu);
    menu->menu.reset(CreateMenu());
    HMENU popup = CreatePopupMenu();
    if (!menu->menu || !popup ||
        !AppendMenuW(menu->menu.get(), MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"Tray")) {
        if (popup)
            DestroyMenu(popup);
        REPORT_FAILURE(L"Failed to create tray icon menu!");
        return false;
    }
    menu->popup = popup;
    AppendMenuW(popup, MF_STRING, ExitCommandID, L"Exit");
    _menu = std::move(menu);
    return true;
}

bool Window::prepareTrayIconMenu()
{
    if (!trayIconMenuPopup()) {
        REPORT_FAILURE(L"Failed to prepare tray icon menu!");
        return false;
    }
    return true;
}

HMENU Window::trayIconMenuPopup() const
{
    return _menu ? _menu->popup : nullptr;
}

void Window::destroyTrayIconMenu()
{
    _menu.reset();
}

bool Window::onMenuMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, LRESULT& /*result*/)
{
    return false;
}

bool Window::onMenuCommand(UINT commandID)
{
    switch (commandID) {
    case ConfigureCommandID:
        _configureSignal.emit(*this);
        return true;
    case ExitCommandID:
        PostMessageW(handle(), WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

} // namespace Vantrel
