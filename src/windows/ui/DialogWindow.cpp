/*
 * Runs the dialog procedure shared by dialogs and property pages. DialogProc binds the window to
 * its object at WM_INITDIALOG. handleMessage then offers each message first to reflect, which
 * hands control notifications back to the DialogControl that sent them, and then to the virtual
 * handlers. Results go back as the return value or through DWLP_MSGRESULT, depending on the
 * message, and handler exceptions stop in DialogProc.
 */
#include "windows/ui/DialogWindow.h"

#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/ui/BalloonHelp.h"
#include "windows/ui/DialogControl.h"

#include <commctrl.h>

namespace Windows {

namespace {

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message)
{
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

} // namespace

RECT GetChildRect(HWND child)
{
    RECT bounds{};
    GetWindowRect(child, &bounds);
    // MapWindowPoints with a count of 2 converts both corners of the rectangle at once, from
    // screen coordinates (the null source) into the parent's client coordinates.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

void MoveChildBy(HWND child, int dx, int dy)
{
    // For a child at (10, 20) with dx 5 and dy -3, the window goes to (15, 17); SWP_NOSIZE makes
    // the zero size ignored.
    RECT bounds = GetChildRect(child);
    SetWindowPos(child, nullptr, bounds.left + dx, bounds.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

DialogWindow::~DialogWindow()
{
    destroyWindow();
}

void DialogWindow::destroyWindow()
{
    // DialogProc clears _hwnd at WM_NCDESTROY, so a second call, or the destructor after an
    // explicit destroy, does nothing.
    if (_hwnd != nullptr)
        DestroyWindow(_hwnd);
}

void DialogWindow::addToolTip(int controlId, const std::wstring& text)
{
    HWND control = item(controlId);
    if (!ASSERT(control != NULL))
        return;
    _toolTips.addTool(control, text);
}

void DialogWindow::showBalloon(int controlId, const std::wstring& title, const std::wstring& text,
                               LPCWSTR icon, UINT timeoutMs) const
{
    showBalloon(item(controlId), title, text, icon, timeoutMs);
}

void DialogWindow::showBalloon(HWND control, const std::wstring& title, const std::wstring& text,
                               LPCWSTR icon, UINT timeoutMs) const
{
    // The balloon is owned by the top-level window, such as the sheet that holds a page; with no
    // window the owner is null.
    HWND owner = _hwnd ? GetAncestor(_hwnd, GA_ROOT) : nullptr;
    BalloonHelp::LaunchBalloon(title, text, BalloonHelp::AnchorOf(control), icon, BalloonHelp::DialogOptions,
                               owner, timeoutMs);
}

bool DialogWindow::onCommand(UINT, UINT, HWND)
{
    // The default handlers report the message unhandled, so handleMessage returns FALSE and the
    // system's default dialog processing runs.
    return false;
}

bool DialogWindow::onNotify(NMHDR&, LRESULT&)
{
    return false;
}

bool DialogWindow::onHelp(const HELPINFO&)
{
    return false;
}

void DialogWindow::onTimer(UINT_PTR) {}

bool DialogWindow::onMessage(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

void DialogWindow::EnsureCommonControls()
{
    // The static local runs the initialization once per process, and the C++ runtime makes that
    // first call thread-safe; the result is kept only to force it.
    static const bool initialized = [] {
        INITCOMMONCONTROLSEX classes{};
        classes.dwSize = sizeof classes;
        classes.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_HOTKEY_CLASS |
                        ICC_LISTVIEW_CLASSES | ICC_ANIMATE_CLASS | ICC_USEREX_CLASSES | ICC_LINK_CLASS;
        return InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)initialized;
}

HWND DialogWindow::createIndirect(const DLGTEMPLATE* dialogTemplate, HWND parent)
{
    EnsureCommonControls();
    // this travels as the creation parameter and comes back as the lParam of WM_INITDIALOG, where
    // DialogProc stores it.
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

bool DialogWindow::reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        if (DialogControl* control = DialogControl::FromHandle(reinterpret_cast<HWND>(lParam)))
            return control->reflectCommand(HIWORD(wParam));
        return false;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (DialogControl* control = header ? DialogControl::FromHandle(header->hwndFrom) : nullptr)
            return control->reflectNotify(*header, result);
        return false;
    }
    case WM_DRAWITEM: {
        auto* drawItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (DialogControl* control = drawItem ? DialogControl::FromHandle(drawItem->hwndItem) : nullptr) {
            // result is set before the control draws, so when reflectDrawItem returns false the
            // message goes on to onMessage with result already TRUE.
            result = TRUE;
            return control->reflectDrawItem(*drawItem);
        }
        return false;
    }
    default:
        return false;
    }
}

INT_PTR DialogWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    bool handled = reflect(message, wParam, lParam, result);
    if (!handled) {
        switch (message) {
        case WM_INITDIALOG:
            // The tooltip exists before onInitDialog runs, so overrides can register texts there;
            // create throws on failure, which DialogProc catches.
            _toolTips.create(_hwnd);
            return onInitDialog() ? TRUE : FALSE;
        case WM_COMMAND:
            handled = onCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            break;
        case WM_NOTIFY:
            handled = onNotify(*reinterpret_cast<NMHDR*>(lParam), result);
            break;
        case WM_HELP:
            handled = onHelp(*reinterpret_cast<const HELPINFO*>(lParam));
            result = handled ? TRUE : FALSE;
            break;
        case WM_TIMER:
            onTimer(wParam);
            handled = true;
            break;
        case WM_DESTROY:
            onDestroy();
            break;
        default:
            handled = onMessage(message, wParam, lParam, result);
            break;
        }
    }
    if (!handled)
        return FALSE;
    // For these messages the return value itself is the result, such as the brush of a WM_CTLCOLOR
    // message; all others return TRUE and leave the result in DWLP_MSGRESULT.
    if (ReturnsResultDirectly(message))
        return static_cast<INT_PTR>(result);
    SetWindowLongPtrW(_hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK DialogWindow::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogWindow* self = nullptr;
    // Messages that arrive before WM_INITDIALOG find DWLP_USER empty and return FALSE below, so no
    // handler sees them.
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<DialogWindow*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->_hwnd = window;
    } else {
        self = reinterpret_cast<DialogWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (self == nullptr)
        return FALSE;
    if (message == WM_NCDESTROY) {
        // WM_NCDESTROY is the window's last message: after DWLP_USER and _hwnd are cleared, later
        // calls such as destroyWindow do nothing.
        SetWindowLongPtrW(window, DWLP_USER, 0);
        UnregisterModelessDialog(window);
        // The tooltip is an owned window: the system destroyed it with this one.
        self->_toolTips.forget();
        self->_hwnd = nullptr;
        return FALSE;
    }
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (...) {
        DeferException(std::current_exception());
    }
    return FALSE;
}

} // namespace Windows
