// An owner-drawn list box with a check box in front of every item. The mouse on the check box, a double
// click or the space bar toggles the item's check; selection and check changes become signals.
#pragma once

#include "windows/ui/DialogControl.h"

#include <sigc++/signal.h>

#include <set>
#include <string>
#include <vector>

namespace Windows {

class CheckListBoxControl : public DialogControl {
public:
    // Creates the list box (owner-drawn fixed items with strings, vertical scroll bar, no integral
    // height, client edge) as child `id` of `parent` over `bounds` (parent client coordinates), after
    // `insertAfter` in the tab order (first when null), and attaches to it. False on failure.
    bool create(HWND parent, int id, const RECT& bounds, HWND insertAfter);

    // Both with the index of the selected item (LB_ERR when none).
    sigc::signal<void(int)> selectionChangedSignal;
    sigc::signal<void(int)> checkChangedSignal;

    int addString(const std::wstring& text) const;
    int count() const;
    std::wstring itemText(int index) const;
    LPARAM itemData(int index) const;
    void setItemData(int index, LPARAM data) const;
    int currentSelection() const;
    void resetContent() const;

    // BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE; BST_UNCHECKED for an index out of range.
    int getCheck(int index) const;
    void setCheck(int index, int state);
    // Checks the first item whose text equals `text` exactly; false (and a trace line) when there is none.
    bool setCheck(const std::wstring& text);
    void setChecks(const std::vector<std::wstring>& texts);
    void setChecks(const std::set<std::wstring>& texts);
    void setAllChecks(int state);
    void uncheckAll() { setAllChecks(BST_UNCHECKED); }

    std::vector<int> checkedIndices() const;
    std::vector<LPARAM> checkedItemData() const;
    std::vector<std::wstring> checkedTexts() const;
    std::set<std::wstring> checkedTextSet() const;
    bool anyChecked() const;

    bool reflectCommand(UINT code) override;
    bool reflectDrawItem(const DRAWITEMSTRUCT& item) override;

protected:
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttached() override;

private:
    int checkAreaWidth() const;
    // The box's size and margin at 96 DPI, scaled to the list's DPI.
    int scaled(int pixels) const;
    void toggle(int index);

    // The check state of every item, kept in step with the list box's items.
    std::vector<int> _checks;
    UINT _dpi = 96;
};

} // namespace Windows
