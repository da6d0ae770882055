/*
 * Attaches an object to an existing control window by storing itself in a window property and
 * installing a comctl32 subclass with itself as reference data. SubclassProc sends every message
 * to the virtual windowProc, which subclasses override and which falls back to the next procedure
 * in the chain. FromHandle reads the property back so a parent can find the object behind a child
 * window. Detaching, explicit or at WM_NCDESTROY, removes both the subclass and the property,
 * leaving the object free to attach again.
 */
#include "windows/ui/DialogControl.h"

#include "windows/runtime/MessagePump.h"
#include "windows/ui/DialogWindow.h"

#include <commctrl.h>

namespace Windows {

namespace {
// The same subclass id is used to install and to remove the subclass.
const UINT_PTR ControlSubclassId = 0x56434C; // "VCL"
// The window property that leads from an attached window to its control object.
const wchar_t ControlProperty[] = L"Vantrel.DialogControl";
} // namespace

DialogControl::~DialogControl()
{
    detach();
}

bool DialogControl::subclassDlgItem(int id, HWND parent)
{
    return parent != nullptr && subclassWindow(GetDlgItem(parent, id));
}

bool DialogControl::subclassDlgItem(int id, const DialogWindow* parent)
{
    return parent != nullptr && subclassDlgItem(id, parent->hwnd());
}

bool DialogControl::subclassWindow(HWND window)
{
    // Refuses a null window, an object that is already attached, and a window that another control
    // already owns.
    if (window == nullptr || _hwnd != nullptr || FromHandle(window) != nullptr)
        return false;
    // The property goes on first and is removed again if the subclass cannot be installed, so a
    // failure leaves nothing behind.
    if (!SetPropW(window, ControlProperty, this))
        return false;
    if (!SetWindowSubclass(window, SubclassProc, ControlSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        RemovePropW(window, ControlProperty);
        return false;
    }
    _hwnd = window;
    // onAttached runs after _hwnd is set, so overrides can already use hwnd().
    onAttached();
    return true;
}

void DialogControl::detach()
{
    if (_hwnd == nullptr)
        return;
    // onDetaching runs while the subclass and handle are still in place, so overrides can still
    // reach the window.
    onDetaching();
    RemoveWindowSubclass(_hwnd, SubclassProc, ControlSubclassId);
    RemovePropW(_hwnd, ControlProperty);
    _hwnd = nullptr;
}

void DialogControl::enable(bool enabled) const
{
    if (_hwnd)
        EnableWindow(_hwnd, enabled ? TRUE : FALSE);
}

bool DialogControl::isEnabled() const
{
    return _hwnd && IsWindowEnabled(_hwnd);
}

void DialogControl::show(bool visible) const
{
    if (_hwnd)
        ShowWindow(_hwnd, visible ? SW_SHOW : SW_HIDE);
}

bool DialogControl::isVisible() const
{
    return _hwnd && IsWindowVisible(_hwnd);
}

void DialogControl::setFocus() const
{
    if (_hwnd)
        SetFocus(_hwnd);
}

std::wstring DialogControl::text() const
{
    if (!_hwnd)
        return std::wstring();
    // One extra character leaves room for the terminator; GetWindowTextW returns the count copied
    // without it, and resize trims to that.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(_hwnd)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(_hwnd, &text[0], static_cast<int>(text.size()))));
    return text;
}

std::wstring DialogControl::listItemText(UINT lengthMessage, UINT textMessage, int index) const
{
    static_assert(LB_ERR == CB_ERR, "list and combo boxes answer alike");
    // The length answered excludes the terminator, so one more is reserved.
    LRESULT length = SendMessageW(_hwnd, lengthMessage, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR)
        return std::wstring();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied =
        SendMessageW(_hwnd, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text[0]));
    // A failed copy yields an empty string rather than a buffer of nulls.
    text.resize(copied == LB_ERR ? 0 : static_cast<size_t>(copied));
    return text;
}

void DialogControl::setText(const std::wstring& text) const
{
    if (_hwnd)
        SetWindowTextW(_hwnd, text.c_str());
}

DialogControl* DialogControl::FromHandle(HWND window)
{
    // The property holds the `this` pointer stored by subclassWindow.
    return window ? static_cast<DialogControl*>(GetPropW(window, ControlProperty)) : nullptr;
}

bool DialogControl::reflectCommand(UINT)
{
    return false;
}

bool DialogControl::reflectNotify(NMHDR&, LRESULT&)
{
    return false;
}

bool DialogControl::reflectDrawItem(const DRAWITEMSTRUCT&)
{
    return false;
}

LRESULT DialogControl::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return defaultProc(message, wParam, lParam);
}

LRESULT DialogControl::defaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // DefSubclassProc hands the message to the next procedure in the window's subclass chain.
    return DefSubclassProc(_hwnd, message, wParam, lParam);
}

LRESULT CALLBACK DialogControl::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR refData)
{
    auto* control = reinterpret_cast<DialogControl*>(refData);
    // At WM_NCDESTROY the subclass and property come off before the window is gone; the message
    // still goes down the chain.
    if (message == WM_NCDESTROY) {
        // The window goes; the object stays and may be attached again.
        control->detach();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    // Exceptions must not cross the window procedure; they are deferred and the message is
    // answered with 0.
    try {
        return control->windowProc(message, wParam, lParam);
    } catch (...) {
        DeferException(std::current_exception());
    }
    return 0;
}

} // namespace Windows
