// The base of the control classes of the settings dialogs: it attaches to an existing control of a dialog
// (subclassing it) and takes back the notifications that the control sends to its parent, so that each
// control class can turn them into signals.
#pragma once

#include <windows.h>

#include <sigc++/trackable.h>
#include <string>

namespace Windows {

class DialogWindow;

class DialogControl : public sigc::trackable {
public:
    DialogControl() = default;
    DialogControl(const DialogControl&) = delete;
    DialogControl& operator=(const DialogControl&) = delete;
    virtual ~DialogControl();

    // Attaches to the child `id` of `parent`; false when there is no such child or it is attached already.
    bool subclassDlgItem(int id, HWND parent);
    bool subclassDlgItem(int id, const DialogWindow* parent);
    bool subclassWindow(HWND window);
    void detach();

    HWND hwnd() const { return _hwnd; }
    bool isAttached() const { return _hwnd != nullptr; }
    int id() const { return _hwnd ? GetDlgCtrlID(_hwnd) : 0; }

    void enable(bool enabled = true) const;
    bool isEnabled() const;
    void show(bool visible = true) const;
    bool isVisible() const;
    void setFocus() const;
    std::wstring text() const;
    void setText(const std::wstring& text) const;

    // The library control attached to `window`, or null.
    static DialogControl* FromHandle(HWND window);

    // Notifications that the parent hands back to the control that sent them. True when the control
    // consumed the notification: the parent then does nothing more with it.
    virtual bool reflectCommand(UINT code);
    virtual bool reflectNotify(NMHDR& header, LRESULT& result);
    virtual bool reflectDrawItem(const DRAWITEMSTRUCT& item);

protected:
    // The text of a list item through the control's length and text messages (LB_ and CB_ alike answer
    // -1 for an index they do not have); empty then.
    std::wstring listItemText(UINT lengthMessage, UINT textMessage, int index) const;

    // Every message of the attached window passes here first; the default passes it on.
    virtual LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT defaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called once the control is attached, to prepare the window (styles, sizes).
    virtual void onAttached() {}
    virtual void onDetaching() {}

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR subclassId, DWORD_PTR refData);

    HWND _hwnd = nullptr;
};

} // namespace Windows
