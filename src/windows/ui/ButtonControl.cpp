/*
 * Wraps button messages, doing nothing while no window is attached, and turns BN_CLICKED into
 * clickSignal.
 */
#include "windows/ui/ButtonControl.h"

namespace Windows {

LRESULT ButtonControl::checkState() const
{
    // With no window attached, reads as unchecked.
    return hwnd() ? SendMessageW(hwnd(), BM_GETCHECK, 0, 0) : BST_UNCHECKED;
}

void ButtonControl::setChecked(bool checked) const
{
    if (hwnd())
        SendMessageW(hwnd(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void ButtonControl::setIndeterminate() const
{
    if (hwnd())
        SendMessageW(hwnd(), BM_SETCHECK, BST_INDETERMINATE, 0);
}

void ButtonControl::setImage(HICON icon) const
{
    if (hwnd())
        SendMessageW(hwnd(), BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

bool ButtonControl::reflectCommand(UINT code)
{
    // Returning true marks the click as handled; every other notification code is left to the
    // caller.
    if (code != BN_CLICKED)
        return false;
    clickSignal.emit();
    return true;
}

} // namespace Windows
