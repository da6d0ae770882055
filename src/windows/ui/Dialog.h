// A dialog from a template resource, run modally (DialogBoxParamW) or created modeless (registered with
// the message pump for its keyboard handling). Tests create the dialogs modeless and drive them with
// messages.
#pragma once

#include "windows/ui/DialogWindow.h"

namespace Windows {

class Dialog : public DialogWindow {
public:
    explicit Dialog(UINT templateId, HWND parent = nullptr) : DialogWindow(templateId), _parent(parent) {}

    void setParentWindow(HWND parent) { _parent = parent; }
    HWND parentWindow() const { return _parent; }

    // Runs the dialog; returns what endDialog was given, or -1 when it could not be created.
    INT_PTR doModal();
    // Creates the dialog modeless and visible; throws Tessel::Error when it cannot be created.
    HWND createModeless();
    bool isModal() const { return _modal; }

    // Centres the dialog over its visible owner, or else in the work area of its monitor.
    void centerWindow() const;

    // Ends a modal dialog's loop; destroys a modeless dialog. Either way result() then holds `result`.
    void endDialog(INT_PTR result);
    bool hasEnded() const { return _ended; }
    INT_PTR result() const { return _result; }

    // When off, IDOK and IDCANCEL commands that no library button consumed do nothing: the dialog then
    // closes only through its own button handlers.
    void setDefaultOkCancel(bool enabled) { _defaultOkCancel = enabled; }
    bool defaultOkCancel() const { return _defaultOkCancel; }

    virtual void fromUI() {}
    // Called by dialogs when their controls are ready to show their data.
    virtual void toUI() {}
    // The check that IDOK runs before the dialog ends.
    virtual bool validate() { return true; }

protected:
    bool onCommand(UINT id, UINT code, HWND control) override;
    virtual void onOK();
    virtual void onCancel();

private:
    HWND _parent;
    bool _modal = false;
    bool _ended = false;
    INT_PTR _result = 0;
    bool _defaultOkCancel = true;
};

} // namespace Windows
