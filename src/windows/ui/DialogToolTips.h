// The tooltip component of a dialog or property page: one text per control, shown when the mouse rests
// on the control. The tooltip watches the controls itself (it subclasses them), so it works in modal and
// modeless dialogs alike without a message filter.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>

#include <string>

namespace Windows {

class DialogToolTips {
public:
    static constexpr UINT DefaultInitialDelayMs = 1000;

    DialogToolTips() = default;
    DialogToolTips(const DialogToolTips&) = delete;
    DialogToolTips& operator=(const DialogToolTips&) = delete;

    // Creates the tooltip window for the controls of `owner`; throws Tessel::Error on failure.
    void create(HWND owner, UINT initialDelayMs = DefaultInitialDelayMs);
    void destroy() { _window.reset(); }
    // The owner's destruction took the tooltip window with it.
    void forget() { _window.release(); }
    HWND hwnd() const { return _window.get(); }

    // Registers (or replaces) the text of a control; false when the control or the tooltip is missing.
    bool addTool(HWND control, const std::wstring& text);
    bool addTool(int controlId, const std::wstring& text);
    // The registered text of a control, empty when it has none.
    std::wstring toolText(HWND control) const;
    int toolCount() const;

private:
    HWND _owner = nullptr;
    WindowSentry _window;
};

} // namespace Windows
