// A static control turned into a hyperlink: blue underlined text, a hand cursor, and a click that opens the
// link's target (its own text when no target was given) through the shell.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>

#include <functional>
#include <string>

namespace Windows {

class HyperLink {
public:
    using Opener = std::function<void(const std::wstring& target)>;

    HyperLink() = default;
    HyperLink(const HyperLink&) = delete;
    HyperLink& operator=(const HyperLink&) = delete;
    ~HyperLink();

    // Takes over the control with this identifier in the dialog; false when there is none.
    bool subclassDlgItem(int id, HWND dialog);
    void setTarget(const std::wstring& target) { _target = target; }
    // The target, or the control's text when none was set.
    std::wstring target() const;
    HWND handle() const { return _control; }
    // Opens the target; a failure beeps and is traced.
    void open();

    // What opening does in this process (the shell by default); returns the previous opener.
    static Opener SetOpener(Opener opener);

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);
    void paint();

    HWND _control = nullptr;
    std::wstring _target;
    FontSentry _font;
    bool _visited = false;
};

} // namespace Windows
