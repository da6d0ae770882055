// A report-view list of a dialog: selection helpers, a last column that fills the width, and a text
// painted in the empty list.
#pragma once

#include "windows/ui/DialogControl.h"

#include <commctrl.h>

#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace Windows {

class ListViewControl : public DialogControl {
public:
    static constexpr int EmptyTextTopGap = 40;
    static constexpr int EmptyTextSideMargin = 10;

    // An item's state changed (not emitted for the control's own selection changes below).
    sigc::signal<void(const NMLISTVIEW&)> itemStateChangedSignal;
    // An item's check box changed: item, new check, old check.
    sigc::signal<void(int, bool, bool)> itemCheckToggledSignal;

    int count() const;
    bool isEmpty() const { return count() == 0; }
    bool hasSelection() const;
    // Selected item indices in ascending order.
    std::vector<int> selectedIndices() const;
    // An index outside the list writes a failure report and changes nothing.
    void selectItem(int index, bool select = true);
    void focusItem(int index);
    void deselectAll();
    void selectItems(const std::vector<int>& indices, bool deselectFirst = true);
    void deleteAllItems();
    void showSelectionAlways(bool show) const;
    void setExtendedStyle(DWORD mask, DWORD style) const;

    int columnCount() const;
    int insertColumn(int index, const std::wstring& title, int format, int width) const;
    // Widens the last column to the control's right edge.
    void fillLastColumn() const;

    int insertItem(int index, const std::wstring& text) const;
    void setItemText(int index, int column, const std::wstring& text) const;
    std::wstring itemText(int index, int column) const;

    // Painted in the list when it has no items; "There are no items to show" unless set otherwise.
    void setEmptyText(const std::wstring& text);
    const std::wstring& emptyText() const { return _emptyText; }
    // Where the empty-list text goes, in client coordinates.
    RECT emptyTextArea() const;

    bool reflectNotify(NMHDR& header, LRESULT& result) override;

protected:
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    class Quiet;
    void setItemState(int index, UINT state, UINT mask) const;
    bool inRange(int index) const { return index >= 0 && index < count(); }
    void paintEmptyText() const;

    std::wstring _emptyText = L"There are no items to show";
    int _quiet = 0;
};

} // namespace Windows
