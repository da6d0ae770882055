/*
 * Binds a Win32 window to a C++ object: createEx passes the object as the creation parameter,
 * WindowProcedure stores it in GWLP_USERDATA at WM_NCCREATE and routes every later message to the
 * virtual windowProc, whose default dispatches to the On handlers and DefWindowProcW. An exception
 * from a handler is deferred and turned into the message's failure result. At WM_NCDESTROY the
 * object lets go of the handle and the Application, when there is one, is told. Window classes are
 * registered on demand under a name built from their parameters.
 */
#include "windows/ui/WindowBase.h"

#include "foundation/Trace.h"
#include "windows/runtime/Application.h"
#include "windows/runtime/MessagePump.h"

#include <exception>

namespace Windows {

std::wstring WindowBase::RegisterWindowClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    // The name encodes every parameter, so equal arguments share one class and any difference
    // makes another.
    std::wstring name = Tessel::FormatString(L"Vantrel:%p:%x:%p:%p:%p", static_cast<void*>(module),
                                             classStyle, static_cast<void*>(cursor),
                                             static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSEXW windowClass{};
    // An already registered class is reused as it is.
    if (GetClassInfoExW(module, name.c_str(), &windowClass))
        return name;
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = module;
    windowClass.hCursor = cursor;
    windowClass.hbrBackground = background;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name.c_str();
    // A class registered between the lookup and this call is accepted; any other failure is only
    // reported, and the name is still returned, so a later createEx with it fails.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        REPORT_FAILURE(L"RegisterClassEx failed!");
    return name;
}

WindowBase::~WindowBase()
{
    // By now the derived part is gone, so the messages sent while the window is destroyed reach
    // WindowBase::windowProc only.
    destroyWindow();
}

bool WindowBase::createEx(DWORD exStyle, const std::wstring& className, const wchar_t* title, DWORD style,
                          const RECT& rect, HWND parent, HMENU menu)
{
    // `this` is the creation parameter WindowProcedure picks up at WM_NCCREATE, so _hwnd is set
    // before CreateWindowExW returns.
    HWND created =
        CreateWindowExW(exStyle, className.c_str(), title, style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, parent, menu, GetModuleHandleW(nullptr), this);
    return created != nullptr;
}

bool WindowBase::destroyWindow()
{
    if (!_hwnd)
        return false;
    // _hwnd is cleared by detach at WM_NCDESTROY, not here.
    return DestroyWindow(_hwnd) != FALSE;
}

LRESULT WindowBase::defaultProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(_hwnd, message, wParam, lParam);
}

LRESULT WindowBase::windowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // The default processing runs first; -1 from it aborts the creation before OnCreate.
        if (defaultProc(message, wParam, lParam) == -1)
            return -1;
        return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_HOTKEY:
        OnHotKey(static_cast<int>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        // A command that OnCommand does not handle falls through to DefWindowProcW.
        if (OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)))
            return 0;
        break;
    }
    return defaultProc(message, wParam, lParam);
}

int WindowBase::OnCreate(CREATESTRUCTW* /*createStruct*/)
{
    return 0;
}

void WindowBase::OnDestroy()
{
    defaultProc(WM_DESTROY, 0, 0);
}

void WindowBase::OnTimer(UINT_PTR timerID)
{
    defaultProc(WM_TIMER, timerID, 0);
}

void WindowBase::OnHotKey(int /*hotKeyID*/, UINT /*modifiers*/, UINT /*virtualKey*/) {}

bool WindowBase::OnCommand(UINT /*commandID*/, UINT /*notifyCode*/, HWND /*control*/)
{
    return false;
}

void WindowBase::detach()
{
    HWND hwnd = _hwnd;
    // After this the window's remaining messages find no object and go to DefWindowProcW.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    _hwnd = nullptr;
    if (Application* application = Application::instance())
        application->onWindowDestroyed(hwnd);
}

LRESULT CALLBACK WindowBase::WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowBase* self = nullptr;
    // A few messages may come before WM_NCCREATE; they find no object and take the DefWindowProcW
    // path.
    if (message == WM_NCCREATE) {
        self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (self) {
            self->_hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    } else {
        self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);

    LRESULT result = 0;
    try {
        result = self->windowProc(message, wParam, lParam);
    } catch (...) {
        DeferException(std::current_exception());
        // -1 for WM_CREATE and FALSE for WM_NCCREATE make CreateWindowExW fail, so createEx
        // returns false.
        if (message == WM_CREATE)
            result = -1;
        else if (message == WM_NCCREATE)
            result = FALSE;
        else
            result = 0;
    }
    // Detaching after windowProc lets the handlers see WM_NCDESTROY with the object still
    // attached.
    if (message == WM_NCDESTROY)
        self->detach();
    return result;
}

} // namespace Windows
