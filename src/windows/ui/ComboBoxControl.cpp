/*
 * Wraps a combo box's list messages, turns its command notifications into signals, and lets Enter
 * handlers take the Enter key before the dialog's default button does. After onAttached subclasses
 * the separate edit field, both the combo's and the edit's windowProc route WM_GETDLGCODE through
 * wantsKey and key messages through takeEnterKey. A taken key-down of Enter sets
 * _swallowReturnChar, so the WM_CHAR '\r' that follows is eaten too. When no Enter handler returns
 * true, pressDefaultButton sends the command the dialog manager would have sent.
 */
#include "windows/ui/ComboBoxControl.h"

#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"

namespace Windows {

int ComboBoxControl::count() const
{
    return static_cast<int>(SendMessageW(hwnd(), CB_GETCOUNT, 0, 0));
}

int ComboBoxControl::addString(const std::wstring& text) const
{
    return static_cast<int>(SendMessageW(hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())));
}

int ComboBoxControl::insertString(int index, const std::wstring& text) const
{
    return static_cast<int>(SendMessageW(hwnd(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(text.c_str())));
}

std::wstring ComboBoxControl::itemText(int index) const
{
    return listItemText(CB_GETLBTEXTLEN, CB_GETLBTEXT, index);
}

int ComboBoxControl::currentSelection() const
{
    return static_cast<int>(SendMessageW(hwnd(), CB_GETCURSEL, 0, 0));
}

void ComboBoxControl::setCurrentSelection(int index) const
{
    SendMessageW(hwnd(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int ComboBoxControl::findStringExact(const std::wstring& text, int after) const
{
    // With `after` at -1 the search starts at the top of the list.
    return static_cast<int>(SendMessageW(hwnd(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(after),
                                         reinterpret_cast<LPARAM>(text.c_str())));
}

HWND ComboBoxControl::getEditControl() const
{
    COMBOBOXINFO info{};
    // GetComboBoxInfo needs cbSize filled in before the call.
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(hwnd(), &info)) {
        LAST_ERROR_FAILURE().trace(L"ComboBoxControl::getEditControl: GetComboBoxInfo failed: [%s].\n");
        return nullptr;
    }
    return info.hwndItem;
}

void ComboBoxControl::onAttached()
{
    HWND edit = getEditControl();
    // The edit is subclassed only when it is a window apart from the combo itself; subclassWindow
    // would refuse the combo anyway, because FromHandle already finds it attached.
    if (edit != nullptr && edit != hwnd())
        _edit.subclassWindow(edit);
}

void ComboBoxControl::onDetaching()
{
    // Detaching is harmless when the edit was never attached, since detach returns at once on a
    // null handle.
    _edit.detach();
}

bool ComboBoxControl::reflectCommand(UINT code)
{
    switch (code) {
    // Returning true tells the parent the notification was consumed.
    case CBN_SELENDOK:
        selectionSignal.emit();
        return true;
    case CBN_EDITCHANGE:
        editChangeSignal.emit();
        return true;
    case CBN_DROPDOWN:
        dropDownSignal.emit();
        return true;
    // Any other code goes back to the parent unhandled.
    default:
        return false;
    }
}

bool ComboBoxControl::wantsKey(LPARAM lParam) const
{
    auto* keyMessage = reinterpret_cast<const MSG*>(lParam);
    // Without Enter handlers the dialog manager keeps Enter, and while the list is dropped down
    // the combo keeps it for closing the list.
    if (enterSignal.empty() || keyMessage == nullptr || SendMessageW(hwnd(), CB_GETDROPPEDSTATE, 0, 0))
        return false;
    return (keyMessage->message == WM_KEYDOWN && keyMessage->wParam == VK_RETURN) ||
           (keyMessage->message == WM_CHAR && keyMessage->wParam == L'\r');
}

bool ComboBoxControl::takeEnterKey(UINT message, WPARAM wParam)
{
    if (enterSignal.empty())
        return false;
    // Only a key-down of Enter with the list closed runs the handlers; the flag marks the WM_CHAR
    // '\r' that the key-down produces next.
    if (message == WM_KEYDOWN && wParam == VK_RETURN && !SendMessageW(hwnd(), CB_GETDROPPEDSTATE, 0, 0)) {
        _swallowReturnChar = true;
        // emit returns the AnyHandled result, false when no handler returned true; only then is
        // the default button pressed.
        if (!enterSignal.emit())
            pressDefaultButton();
        return true;
    }
    // Only a '\r' following a taken key-down is swallowed; a lone '\r' passes through to the
    // control.
    if (message == WM_CHAR && wParam == L'\r' && _swallowReturnChar) {
        _swallowReturnChar = false;
        return true;
    }
    return false;
}

// What the dialog manager would have done with the key.
void ComboBoxControl::pressDefaultButton() const
{
    // GA_ROOT reaches the top-level dialog even when the combo sits on a child page.
    HWND dialog = GetAncestor(hwnd(), GA_ROOT);
    LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // DM_GETDEFID puts DC_HASDEFID in the high word when the low word holds a default button id.
    if (HIWORD(defaultId) == DC_HASDEFID) {
        HWND button = GetDlgItem(dialog, LOWORD(defaultId));
        // A disabled default button is not pressed; when the id names no child, the command still
        // goes out with a null control handle.
        if (button == nullptr || IsWindowEnabled(button))
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(LOWORD(defaultId), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
    } else {
        // With no default id the dialog gets IDOK, as the dialog manager would send.
        SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    }
}

// The dialog manager asks the focused control whether it wants a key (WM_GETDLGCODE) before it presses
// the default button for Enter: the control then wants Enter for as long as anyone listens to it.
LRESULT ComboBoxControl::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // DLGC_WANTALLKEYS is added to what the combo answers on its own, so its other key wishes are
    // kept.
    if (message == WM_GETDLGCODE && wantsKey(lParam))
        return defaultProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
    if (takeEnterKey(message, wParam))
        return 0;
    return defaultProc(message, wParam, lParam);
}

LRESULT ComboBoxControl::EditField::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Enter arrives at the edit field when it has the focus, so it defers to the owning combo's
    // rules and state.
    if (message == WM_GETDLGCODE && _owner.wantsKey(lParam))
        return defaultProc(message, wParam, lParam) | DLGC_WANTALLKEYS;
    if (_owner.takeEnterKey(message, wParam))
        return 0;
    return defaultProc(message, wParam, lParam);
}

} // namespace Windows
