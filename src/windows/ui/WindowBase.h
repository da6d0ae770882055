// The base of the program's own windows: registers window classes, binds a window handle to its C++
// object, dispatches messages to virtual handlers, and tells the application object when a window dies
// (the main window's death ends the message loop). No exception ever unwinds through the system: the
// window procedure hands it to DeferException, and the main loop rethrows it.
#pragma once

#include <windows.h>

#include <string>

namespace Windows {

class WindowBase {
public:
    WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;
    // Destroys a window that still exists. Derived classes whose handlers must run then destroy it in
    // their own destructor: from here only this class's handlers are reached.
    virtual ~WindowBase();

    HWND handle() const { return _hwnd; }
    bool exists() const { return _hwnd != nullptr && IsWindow(_hwnd); }

    // The name of a window class with these attributes, registered once per process.
    static std::wstring RegisterWindowClass(UINT classStyle, HCURSOR cursor = nullptr,
                                            HBRUSH background = nullptr, HICON icon = nullptr);

    // Creates the window; false (with the system's error left in GetLastError) when that fails.
    bool createEx(DWORD exStyle, const std::wstring& className, const wchar_t* title, DWORD style,
                  const RECT& rect, HWND parent, HMENU menu);
    bool destroyWindow();

    // The window procedure of the object; handles what it knows and passes the rest to defaultProc.
    virtual LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Handlers reached from windowProc. OnCreate returns -1 to fail the creation.
    virtual int OnCreate(CREATESTRUCTW* createStruct);
    virtual void OnDestroy();
    virtual void OnTimer(UINT_PTR timerID);
    virtual void OnHotKey(int hotKeyID, UINT modifiers, UINT virtualKey);
    // True when the command was handled.
    virtual bool OnCommand(UINT commandID, UINT notifyCode, HWND control);

private:
    static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void detach();

    HWND _hwnd = nullptr;
};

} // namespace Windows
