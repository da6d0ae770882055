/*
 * Reads a page's dialog template once for its tab title and size, and creates the page window from
 * a restyled copy of that template as a hidden child dialog of the sheet.
 */
#include "windows/ui/PropertyPage.h"

#include "foundation/FailureChecks.h"
#include "windows/ui/DialogTemplate.h"

namespace Windows {

namespace {
// These are stripped so that a template written as a top-level dialog still becomes a borderless
// child; dropping WS_VISIBLE keeps the page hidden.
const DWORD PopupStyles = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DISABLED | WS_VISIBLE |
                          DS_MODALFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
}

void PropertyPage::readTemplate() const
{
    // The getters are const, so the parsed values are cached in mutable members.
    if (_templateRead)
        return;
    DialogTemplate dialogTemplate(templateId());
    _title = dialogTemplate.caption();
    _templateSize = dialogTemplate.size();
    _templateRead = true;
}

const std::wstring& PropertyPage::title() const
{
    readTemplate();
    return _title;
}

SIZE PropertyPage::templateSize() const
{
    readTemplate();
    return _templateSize;
}

void PropertyPage::create(HWND host, const RECT& area)
{
    // A second create is a no-op.
    if (hwnd() != nullptr)
        return;
    DialogTemplate dialogTemplate(templateId());
    dialogTemplate.setStyle((dialogTemplate.style() & ~PopupStyles) | WS_CHILD | DS_CONTROL);
    // WS_EX_CONTROLPARENT lets Tab navigation move into the page's controls.
    dialogTemplate.setExStyle(dialogTemplate.exStyle() | WS_EX_CONTROLPARENT);
    HWND window = createIndirect(dialogTemplate.get(), host);
    THROW_LAST_ERROR_IF(window == nullptr);
    // The template's own size is not used here: `area` alone sets the position and size.
    SetWindowPos(window, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace Windows
