/*
 * Runs a dialog from its template modally or creates it modeless, and ends it either way through
 * endDialog. The _modal, _ended and _result fields are shared: doModal and createModeless set them
 * before the dialog exists, and endDialog uses _modal to choose between EndDialog and destroying
 * the window. onCommand routes IDOK to onOK, which reads the controls and validates before ending,
 * and IDCANCEL to onCancel.
 */
#include "windows/ui/Dialog.h"

#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"

#include <algorithm>

namespace Windows {

INT_PTR Dialog::doModal()
{
    EnsureCommonControls();
    _modal = true;
    _ended = false;
    // `this` goes to DialogProc as the creation parameter; the call returns only when the dialog's
    // loop ends.
    _result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId()), _parent, DialogProc,
                              reinterpret_cast<LPARAM>(this));
    if (_result == -1)
        LAST_ERROR_FAILURE().trace(L"Dialog::doModal: Unable to show dialog %u: [%s]\n", templateId());
    // The dialog counts as ended after the loop returns, even when it could not be created.
    _modal = false;
    _ended = true;
    return _result;
}

HWND Dialog::createModeless()
{
    EnsureCommonControls();
    _modal = false;
    _ended = false;
    HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId()), _parent,
                                     DialogProc, reinterpret_cast<LPARAM>(this));
    THROW_LAST_ERROR_IF(window == nullptr);
    // Registration lets the message pump handle the modeless dialog's keyboard navigation.
    RegisterModelessDialog(window);
    ShowWindow(window, SW_SHOW);
    return window;
}

void Dialog::centerWindow() const
{
    RECT bounds{};
    GetWindowRect(hwnd(), &bounds);
    RECT area{};
    HWND owner = GetWindow(hwnd(), GW_OWNER);
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    const LONG width = bounds.right - bounds.left;
    const LONG height = bounds.bottom - bounds.top;
    // std::max keeps the dialog's edge inside the area when it is larger: with area 0..800 and
    // width 1000, (0 + 800 - 1000) / 2 = -100 becomes 0.
    const LONG left = std::max(area.left, (area.left + area.right - width) / 2);
    const LONG top = std::max(area.top, (area.top + area.bottom - height) / 2);
    SetWindowPos(hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Dialog::endDialog(INT_PTR result)
{
    _result = result;
    _ended = true;
    // The result is recorded even when no window is attached, so result() and hasEnded() still
    // report it.
    if (hwnd() == nullptr)
        return;
    // A modal dialog must end through EndDialog so that DialogBoxParamW returns; a modeless one
    // has no loop to end and is destroyed.
    if (_modal)
        EndDialog(hwnd(), result);
    else
        destroyWindow();
}

bool Dialog::onCommand(UINT id, UINT, HWND)
{
    if (id != IDOK && id != IDCANCEL)
        return false;
    if (_defaultOkCancel) {
        if (id == IDOK)
            onOK();
        else
            onCancel();
    }
    // IDOK and IDCANCEL are consumed even when default handling is off, so they go no further.
    return true;
}

void Dialog::onOK()
{
    fromUI();
    // When validate fails the dialog stays open.
    if (validate())
        endDialog(IDOK);
}

void Dialog::onCancel()
{
    endDialog(IDCANCEL);
}

} // namespace Windows
