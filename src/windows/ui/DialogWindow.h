// What dialogs and property pages share: the dialog procedure that hands every message to virtual
// handlers (and keeps C++ exceptions out of the system's frames), the controls' notifications handed back
// to the library controls that sent them, the tooltip component, and balloons anchored at controls.
#pragma once

#include "windows/ui/DialogToolTips.h"

#include <windows.h>

#include <sigc++/trackable.h>
#include <string>

namespace Windows {

// The rectangle of a child window in its parent's client coordinates.
RECT GetChildRect(HWND child);
// Moves a child window by an offset, keeping its size.
void MoveChildBy(HWND child, int dx, int dy);

class DialogWindow : public sigc::trackable {
public:
    explicit DialogWindow(UINT templateId) : _templateId(templateId) {}
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;
    virtual ~DialogWindow();

    HWND hwnd() const { return _hwnd; }
    UINT templateId() const { return _templateId; }
    HWND item(int id) const { return _hwnd ? GetDlgItem(_hwnd, id) : nullptr; }
    void destroyWindow();

    DialogToolTips& toolTips() { return _toolTips; }
    // Registers the tooltip text of a control; a missing control writes a check report.
    void addToolTip(int controlId, const std::wstring& text);

    // A balloon anchored at a control of this window (timeout in milliseconds).
    void showBalloon(int controlId, const std::wstring& title, const std::wstring& text, LPCWSTR icon,
                     UINT timeoutMs) const;
    void showBalloon(HWND control, const std::wstring& title, const std::wstring& text, LPCWSTR icon,
                     UINT timeoutMs) const;

protected:
    // Returns true to let the system give the focus to the first control.
    virtual bool onInitDialog() { return true; }
    // Commands that no library control consumed. True when handled.
    virtual bool onCommand(UINT id, UINT code, HWND control);
    virtual bool onNotify(NMHDR& header, LRESULT& result);
    // Context help (F1 or the caption's help button) on a control of this window. True when handled;
    // otherwise the request goes on to the parent window.
    virtual bool onHelp(const HELPINFO& info);
    virtual void onTimer(UINT_PTR timerId);
    virtual void onDestroy() {}
    // Every other message; true when handled, with the message's result in `result`.
    virtual bool onMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // The common control classes the templates use; once per process.
    static void EnsureCommonControls();
    // Creates the window from the (possibly restyled) template; the dialog procedure binds it to this.
    HWND createIndirect(const DLGTEMPLATE* dialogTemplate, HWND parent);
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    INT_PTR handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    UINT _templateId;
    HWND _hwnd = nullptr;
    DialogToolTips _toolTips;
};

} // namespace Windows
