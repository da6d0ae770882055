// A drop-down combo box (with or without an edit field). Besides its notifications it reports the Enter
// key: the Enter handlers say whether they handled the key, and a handled Enter goes no further (the
// dialog's default button is not pressed).
#pragma once

#include "windows/ui/DialogControl.h"

#include <sigc++/signal.h>

#include <string>

namespace Windows {

class ComboBoxControl : public DialogControl {
public:
    // True when any handler returned true; handlers run in connection order until the end.
    struct AnyHandled {
        typedef bool result_type;
        template <typename Iterator> bool operator()(Iterator first, Iterator last) const
        {
            bool handled = false;
            for (; first != last; ++first)
                handled = *first || handled;
            return handled;
        }
    };

    sigc::signal<void()> selectionSignal;  // CBN_SELENDOK
    sigc::signal<void()> editChangeSignal; // CBN_EDITCHANGE
    sigc::signal<void()> dropDownSignal;   // CBN_DROPDOWN
    sigc::signal<bool()>::accumulated<AnyHandled> enterSignal;

    int count() const;
    int addString(const std::wstring& text) const;
    int insertString(int index, const std::wstring& text) const;
    std::wstring itemText(int index) const;
    int currentSelection() const;
    void setCurrentSelection(int index) const;
    // The index of the item whose whole text equals `text` ignoring case, or CB_ERR.
    int findStringExact(const std::wstring& text, int after = -1) const;
    // The edit field of the combo box, or null (with a trace line) when it has none.
    HWND getEditControl() const;

    bool reflectCommand(UINT code) override;

protected:
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttached() override;
    void onDetaching() override;

private:
    // The edit field's own messages: the Enter key arrives there.
    class EditField : public DialogControl {
    public:
        explicit EditField(ComboBoxControl& owner) : _owner(owner) {}

    protected:
        LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        ComboBoxControl& _owner;
    };

    // Whether the key message asked about by WM_GETDLGCODE is an Enter that the control wants.
    bool wantsKey(LPARAM keyMessage) const;
    // Runs the Enter handlers for a key-down of Enter; true when the message was taken.
    bool takeEnterKey(UINT message, WPARAM wParam);
    void pressDefaultButton() const;

    EditField _edit{*this};
    bool _swallowReturnChar = false;
};

} // namespace Windows
