#include "app/ConfigurePage.h"

namespace Vantrel {

void ConfigurePage::showValuesIfCreated()
{
    if (isCreated()) {
        refreshControls();
        updateControls();
    }
}

void ConfigurePage::warn(int anchorId, const std::wstring& title, const std::wstring& text, int focusId)
{
    // Focus first: focusing may bring the dialog to the front, and the balloon must stay above it.
    if (HWND control = item(focusId != 0 ? focusId : anchorId))
        SetFocus(control);
    showBalloon(anchorId, title, text, IDI_WARNING, WarningTimeoutMs);
}

void ConfigurePage::explain(HWND control, const std::wstring& title, const std::wstring& text)
{
    showBalloon(control, title, text, IDI_INFORMATION, HelpTimeoutMs);
}

} // namespace Vantrel
