/*
 * Keeps one tooltip window for a dialog and registers the dialog's controls with it as tools, each
 * identified by its control handle under the owning dialog. create must run first: addTool and
 * toolText return at once while there is no window. addTool updates the text of a control that
 * already shows one and adds a new tool otherwise, and toolText reads a tool's text back through
 * the tooltip.
 */
#include "windows/ui/DialogToolTips.h"

#include "foundation/FailureChecks.h"

#include <commctrl.h>

namespace Windows {

namespace {
const int MaxTipWidth = 400;

TTTOOLINFOW ToolInfo(HWND owner, HWND control)
{
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch the
    // control's mouse messages on its own.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    return info;
}
} // namespace

void DialogToolTips::create(HWND owner, UINT initialDelayMs)
{
    _owner = owner;
    _window.reset(CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), nullptr));
    THROW_LAST_ERROR_IF(!_window);
    // Only the initial delay is changed; the other delays keep the tooltip's defaults.
    SendMessageW(hwnd(), TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(initialDelayMs, 0));
    // Texts with line feeds are shown on several lines only with a maximum width.
    SendMessageW(hwnd(), TTM_SETMAXTIPWIDTH, 0, MaxTipWidth);
}

bool DialogToolTips::addTool(HWND control, const std::wstring& text)
{
    if (!_window || control == nullptr)
        return false;
    // The tooltip keeps its own copy of the text.
    TTTOOLINFOW info = ToolInfo(_owner, control);
    info.lpszText = const_cast<wchar_t*>(text.c_str());
    // A control that already shows a text gets the new one rather than a second tool.
    if (!toolText(control).empty()) {
        SendMessageW(hwnd(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
        return true;
    }
    return SendMessageW(hwnd(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

bool DialogToolTips::addTool(int controlId, const std::wstring& text)
{
    return addTool(GetDlgItem(_owner, controlId), text);
}

std::wstring DialogToolTips::toolText(HWND control) const
{
    if (!_window || control == nullptr)
        return std::wstring();
    // A text longer than the buffer is cut short; the empty start leaves an unknown tool with an
    // empty text.
    wchar_t buffer[1024] = L"";
    TTTOOLINFOW info = ToolInfo(_owner, control);
    info.lpszText = buffer;
    SendMessageW(hwnd(), TTM_GETTEXTW, ARRAYSIZE(buffer), reinterpret_cast<LPARAM>(&info));
    return buffer;
}

int DialogToolTips::toolCount() const
{
    // Without a window there are no tools, and the count is 0.
    return _window ? static_cast<int>(SendMessageW(hwnd(), TTM_GETTOOLCOUNT, 0, 0)) : 0;
}

} // namespace Windows
