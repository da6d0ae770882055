// The controls of the settings dialogs, attached to a test template and driven with messages.
#include "tests/support/DialogTestSupport.h"
#include "tests/support/TraceCapture.h"
#include "tests/windows/ui/DialogTestResources.h"
#include "windows/ui/ButtonControl.h"
#include "windows/ui/CheckListBoxControl.h"
#include "windows/ui/ComboBoxControl.h"
#include "windows/ui/Dialog.h"
#include "windows/ui/ListViewControl.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace Windows;
using DialogTest::Pump;

namespace {

// The test template with every control attached.
class ControlsDialog : public Dialog {
public:
    ControlsDialog() : Dialog(IDD_TEST_CONTROLS) { createModeless(); }
    // The modeless dialog is not destroyed by its own, so the destructor destroys it.
    ~ControlsDialog() override { destroyWindow(); }

    ButtonControl check;
    ComboBoxControl combo;
    ListViewControl list;
    CheckListBoxControl checkList;

protected:
    // The three template controls are attached by id. The check list is created as a new child
    // window at the placeholder's bounds. EXPECT is used because an ASSERT cannot return from this
    // bool function.
    bool onInitDialog() override
    {
        EXPECT_TRUE(check.subclassDlgItem(IDC_TEST_CHECK, this));
        EXPECT_TRUE(combo.subclassDlgItem(IDC_TEST_COMBO, this));
        EXPECT_TRUE(list.subclassDlgItem(IDC_TEST_LIST_VIEW, this));
        HWND placeholder = item(IDC_TEST_LIST_PLACEHOLDER);
        RECT bounds = DialogTest::ChildBounds(placeholder);
        EXPECT_TRUE(checkList.create(hwnd(), IDC_TEST_CHECK_LIST, bounds, placeholder));
        return true;
    }
};

TEST(ButtonControl, ReportsAndSetsItsCheckState)
{
    ControlsDialog dialog;
    struct Case {
        // A captureless lambda converts to this function pointer, so each case can name its own
        // setter inline.
        void (*set)(const ButtonControl&);
        bool checked, unchecked, indeterminate;
    };
    const Case cases[] = {
        {[](const ButtonControl& b) { b.setChecked(true); }, true, false, false},
        {[](const ButtonControl& b) { b.setIndeterminate(); }, false, false, true},
        {[](const ButtonControl& b) { b.clear(); }, false, true, false},
        {[](const ButtonControl& b) { b.setChecked(false); }, false, true, false},
    };
    // The cases run in order on one control, each starting from the state the previous one left.
    // The last case, setChecked(false), therefore starts from an already cleared box.
    for (const Case& c : cases) {
        c.set(dialog.check);
        EXPECT_EQ(dialog.check.isChecked(), c.checked);
        EXPECT_EQ(dialog.check.isUnchecked(), c.unchecked);
        EXPECT_EQ(dialog.check.isIndeterminate(), c.indeterminate);
    }
    // A click on an automatic check box changes its state before the click is reported.
    bool checkedAtClick = false;
    dialog.check.clickSignal.connect([&] { checkedAtClick = dialog.check.isChecked(); });
    // The last case left the box unchecked, so the handler sees true only if BM_CLICK toggled the
    // state before the click signal fired.
    SendMessageW(dialog.check.hwnd(), BM_CLICK, 0, 0);
    EXPECT_TRUE(checkedAtClick);
}

TEST(ButtonControl, AttachesOnceAndNotToMissingControls)
{
    ControlsDialog dialog;
    ButtonControl again;
    // IDC_TEST_CHECK is already attached to dialog.check, so a second attach is refused. 4711
    // names no control in the template.
    EXPECT_FALSE(again.subclassDlgItem(IDC_TEST_CHECK, &dialog));
    EXPECT_FALSE(again.subclassDlgItem(4711, &dialog));
    EXPECT_FALSE(again.isAttached());
    // The refused attach must not take the window away from its first control.
    EXPECT_EQ(DialogControl::FromHandle(GetDlgItem(dialog.hwnd(), IDC_TEST_CHECK)), &dialog.check);
}

TEST(CheckListBoxControl, ReportsCheckedItems)
{
    ControlsDialog dialog;
    CheckListBoxControl& list = dialog.checkList;
    for (const wchar_t* text : {L"alpha", L"beta", L"gamma", L"delta"}) {
        int index = list.addString(text);
        // The item data is 10, 20, 30 and 40 for indices 0 to 3, so checking 0 and 2 yields 10 and
        // 30 below.
        list.setItemData(index, (index + 1) * 10);
    }
    EXPECT_FALSE(list.anyChecked());

    list.setCheck(0, BST_CHECKED);
    list.setCheck(2, BST_CHECKED);
    // An indeterminate item does not count as checked in the lists that follow.
    list.setCheck(3, BST_INDETERMINATE);
    EXPECT_EQ(list.checkedIndices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list.checkedTexts(), (std::vector<std::wstring>{L"alpha", L"gamma"}));
    EXPECT_EQ(list.checkedTextSet(), (std::set<std::wstring>{L"alpha", L"gamma"}));
    EXPECT_EQ(list.checkedItemData(), (std::vector<LPARAM>{10, 30}));
    EXPECT_EQ(list.getCheck(3), BST_INDETERMINATE);
    EXPECT_TRUE(list.anyChecked());

    list.uncheckAll();
    EXPECT_FALSE(list.anyChecked());
    EXPECT_EQ(list.getCheck(3), BST_UNCHECKED);

    // Checks follow their items when items go.
    list.setCheck(2, BST_CHECKED);
    // Deleting item 0 moves gamma to index 1, and its check moves with it.
    SendMessageW(list.hwnd(), LB_DELETESTRING, 0, 0);
    EXPECT_EQ(list.checkedTexts(), (std::vector<std::wstring>{L"gamma"}));
    list.resetContent();
    EXPECT_FALSE(list.anyChecked());
    EXPECT_EQ(list.count(), 0);
}

TEST(CheckListBoxControl, ChecksItemsByText)
{
    TraceCapture trace;
    ControlsDialog dialog;
    CheckListBoxControl& list = dialog.checkList;
    for (const wchar_t* text : {L"alpha", L"beta", L"gamma"})
        list.addString(text);
    // The order of the texts does not matter: checkedIndices comes back ascending.
    list.setChecks(std::vector<std::wstring>{L"gamma", L"alpha"});
    EXPECT_EQ(list.checkedIndices(), (std::vector<int>{0, 2}));
    list.uncheckAll();
    list.setChecks(std::set<std::wstring>{L"beta"});
    EXPECT_EQ(list.checkedIndices(), (std::vector<int>{1}));
    // Text matching is case-sensitive, so "Beta" finds nothing, setCheck returns false, and the
    // failure is traced.
    EXPECT_FALSE(list.setCheck(std::wstring(L"Beta")));
    EXPECT_TRUE(trace.containsLine(L"CheckListBoxControl::setCheck: Unable to check item [Beta]."));
}

TEST(CheckListBoxControl, MouseAndSpaceToggleChecksAndReportThem)
{
    ControlsDialog dialog;
    CheckListBoxControl& list = dialog.checkList;
    for (const wchar_t* text : {L"alpha", L"beta", L"gamma"})
        list.addString(text);
    std::vector<int> selections;
    std::vector<int> checkChanges;
    list.selectionChangedSignal.connect([&](int index) { selections.push_back(index); });
    list.checkChangedSignal.connect([&](int index) { checkChanges.push_back(index); });

    RECT item{};
    SendMessageW(list.hwnd(), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    // The box is 13 pixels at 96 DPI and grows with the display (VANTREL_EXPECTED_DPI in the 192 DPI run):
    // the item is tall enough for it, and a click on its far side hits it.
    const char* expectedDpi = std::getenv("VANTREL_EXPECTED_DPI");
    // The box size scales with DPI: unset it is 13, and at 192 it is 13*192/96 = 26. The click on
    // the box lands on its last pixel column, and the click on the text lands 60 pixels from the
    // item's left edge.
    const int box = 13 * (expectedDpi ? std::atoi(expectedDpi) : 96) / 96;
    EXPECT_GE(item.bottom - item.top, box + 2);
    const LPARAM onBox = MAKELPARAM(item.left + box - 1, (item.top + item.bottom) / 2);
    const LPARAM onText = MAKELPARAM(item.left + 60, (item.top + item.bottom) / 2);

    // A click on the text selects without checking.
    SendMessageW(list.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, onText);
    // Both button messages are sent, so the control sees a complete click.
    SendMessageW(list.hwnd(), WM_LBUTTONUP, 0, onText);
    EXPECT_EQ(selections, (std::vector<int>{1}));
    EXPECT_FALSE(list.anyChecked());

    // A click on the box checks.
    SendMessageW(list.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, onBox);
    SendMessageW(list.hwnd(), WM_LBUTTONUP, 0, onBox);
    EXPECT_EQ(list.checkedIndices(), (std::vector<int>{1}));
    EXPECT_EQ(checkChanges, (std::vector<int>{1}));

    // The space bar toggles the selected item.
    SendMessageW(list.hwnd(), WM_KEYDOWN, VK_SPACE, 0);
    // The key-down and the character are both sent, as a real key press delivers them. The toggle
    // unchecks item 1 and leaves the selection where it was.
    SendMessageW(list.hwnd(), WM_CHAR, L' ', 0);
    EXPECT_FALSE(list.anyChecked());
    EXPECT_EQ(checkChanges, (std::vector<int>{1, 1}));
    EXPECT_EQ(list.currentSelection(), 1);
}

TEST(ComboBoxControl, FindsItsEditFieldAndItsItems)
{
    ControlsDialog dialog;
    // A null handle here would mean the combo box has no edit child, and the remaining checks
    // would be meaningless.
    HWND edit = dialog.combo.getEditControl();
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit, dialog.combo.hwnd());
    EXPECT_EQ(GetParent(edit), dialog.combo.hwnd());
    dialog.combo.addString(L"This Computer");
    dialog.combo.addString(L"<Browse...>");
    dialog.combo.insertString(1, L"server");
    EXPECT_EQ(dialog.combo.itemText(1), L"server");
    // CB_FINDSTRINGEXACT ignores case but needs the whole string, so "SERVER" matches index 1
    // while the prefix "serv" returns CB_ERR.
    EXPECT_EQ(dialog.combo.findStringExact(L"SERVER"), 1);
    EXPECT_EQ(dialog.combo.findStringExact(L"serv"), CB_ERR);
}

TEST(ComboBoxControl, EnterReachesItsHandlersBeforeTheDefaultButton)
{
    struct Case {
        int handlers;        // 0: nobody listens
        bool handled;        // what the handlers answer
        bool defaultPressed; // the dialog's default button (OK) ran
    };
    // Each case builds its own dialog, because pressing OK ends it.
    for (const Case& c :
         {Case{1, true, false}, Case{2, true, false}, Case{1, false, true}, Case{0, false, true}}) {
        ControlsDialog dialog;
        int calls = 0;
        for (int i = 0; i < c.handlers; ++i)
            dialog.combo.enterSignal.connect([&calls, &c, i] {
                ++calls;
                // Only the first handler answers yes, and only in handled cases. calls equal to
                // handlers shows that every handler still runs after one has said yes.
                return c.handled && i == 0; // one handler saying yes is enough
            });
        HWND edit = dialog.combo.getEditControl();
        SetFocus(edit);
        DialogTest::PressKey(edit, VK_RETURN);
        EXPECT_EQ(calls, c.handlers);
        // The dialog ends with IDOK only when no handler answered yes, including when none is
        // connected.
        EXPECT_EQ(dialog.hasEnded(), c.defaultPressed) << c.handlers << c.handled;
        if (c.defaultPressed) {
            EXPECT_EQ(dialog.result(), IDOK);
        }
    }
}

TEST(ComboBoxControl, TurnsItsNotificationsIntoSignals)
{
    ControlsDialog dialog;
    ComboBoxControl& combo = dialog.combo;
    combo.addString(L"one");
    combo.addString(L"two");
    int dropDowns = 0, edits = 0, selections = 0, enters = 0;
    combo.dropDownSignal.connect([&] { ++dropDowns; });
    combo.editChangeSignal.connect([&] { ++edits; });
    combo.selectionSignal.connect([&] { ++selections; });
    combo.enterSignal.connect([&] {
        ++enters;
        return true;
    });

    HWND edit = combo.getEditControl();
    // Focus (and with it the dialog's activation) settles first: a change of focus closes an open list.
    SetFocus(edit);
    Pump();
    // One typed character in the edit field gives exactly one edit-change signal.
    SendMessageW(edit, WM_CHAR, L'x', 1);
    EXPECT_EQ(edits, 1);

    // A click on an item of the open list makes the selection. Messages are sent, not posted: nothing may
    // come in between and close the list.
    SendMessageW(combo.hwnd(), CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(dropDowns, 1);
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    // The drop-down list is a separate window, and its handle comes from GetComboBoxInfo.
    ASSERT_TRUE(GetComboBoxInfo(combo.hwnd(), &info));
    RECT item{};
    SendMessageW(info.hwndList, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
    const LPARAM onItem = MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2);
    SendMessageW(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, onItem);
    SendMessageW(info.hwndList, WM_LBUTTONUP, 0, onItem);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(combo.currentSelection(), 1);

    // With the list open, Enter belongs to the list: it is not an Enter for the handlers.
    SendMessageW(combo.hwnd(), CB_SHOWDROPDOWN, TRUE, 0);
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(enters, 0);
    SendMessageW(combo.hwnd(), CB_SHOWDROPDOWN, FALSE, 0);
    SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(enters, 1);
    // The handler answered yes, so Enter did not reach the default button.
    EXPECT_FALSE(dialog.hasEnded());
}

// Rows of the list view's client area that hold anything but the window background (text is smoothed:
// its edges are not of the text colour).
std::vector<int> RowsWithText(HWND window, int fromX, int toX)
{
    // A synchronous repaint with erase makes the pixels read below show the control's current
    // state.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    RECT client{};
    GetClientRect(window, &client);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    std::vector<int> rows;
    HDC dc = GetDC(window);
    // Each row is recorded once, at its first non-background pixel between fromX and toX-1, so the
    // result is in ascending order.
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = fromX; x < toX; ++x) {
            if (GetPixel(dc, x, y) != background) {
                rows.push_back(y);
                break;
            }
        }
    }
    ReleaseDC(window, dc);
    return rows;
}

TEST(ListViewControl, PaintsTheEmptyTextFortyPixelsBelowItsHeader)
{
    ControlsDialog dialog;
    ListViewControl& list = dialog.list;
    list.insertColumn(0, L"Name", LVCFMT_LEFT, 120);
    list.insertColumn(1, L"Computer", LVCFMT_LEFT, 80);
    EXPECT_EQ(list.emptyText(), L"There are no items to show");
    list.setEmptyText(L"Nothing here");

    HWND header = reinterpret_cast<HWND>(SendMessageW(list.hwnd(), LVM_GETHEADER, 0, 0));
    RECT headerBounds{};
    GetWindowRect(header, &headerBounds);
    // The text's top is the header's height plus the gap, for example 24 + 40 = 64.
    const int textTop = (headerBounds.bottom - headerBounds.top) + ListViewControl::EmptyTextTopGap;
    EXPECT_EQ(list.emptyTextArea().top, textTop);
    RECT client{};
    GetClientRect(list.hwnd(), &client);

    std::vector<int> rows = RowsWithText(list.hwnd(), 0, client.right);
    // Only the header's titles above the gap, and the text within a line below it.
    std::vector<int> below;
    for (int row : rows) {
        // Rows inside the header are left out; only rows from the header's bottom down are
        // checked.
        if (row >= headerBounds.bottom - headerBounds.top)
            below.push_back(row);
    }
    ASSERT_FALSE(below.empty());
    EXPECT_GE(below.front(), textTop);
    // The text must fit within 20 rows below its top, which is one line.
    EXPECT_LT(below.back(), textTop + 20);

    // Centred: where DrawText centres a line of the text's width (the glyphs' ink may be narrower).
    HDC dc = GetDC(list.hwnd());
    // The list view's own font is selected so the measured width matches the painted text. The
    // previous object is restored afterwards.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list.hwnd(), WM_GETFONT, 0, 0)));
    SIZE extent{};
    // 12 is the length of "Nothing here".
    GetTextExtentPoint32W(dc, L"Nothing here", 12, &extent);
    SelectObject(dc, previous);
    // The scan starts from the right edge and keeps the smallest x that differs from the
    // background in the text rows.
    int left = client.right;
    for (int y = textTop; y < textTop + 20; ++y) {
        for (int x = 0; x < client.right; ++x) {
            if (GetPixel(dc, x, y) != GetSysColor(COLOR_WINDOW))
                left = std::min(left, x);
        }
    }
    ReleaseDC(list.hwnd(), dc);
    const RECT area = list.emptyTextArea();
    EXPECT_EQ(area.left, ListViewControl::EmptyTextSideMargin);
    EXPECT_EQ(area.right, client.right - ListViewControl::EmptyTextSideMargin);
    // The expected left is the area's left plus half the spare width: an area from 10 to 290 with
    // text 80 wide gives 10 + 100 = 110. Two pixels of slack allow for glyph ink that starts
    // inside its cell.
    EXPECT_NEAR(left, area.left + (area.right - area.left - extent.cx) / 2, 2);

    // One item: the text is gone.
    list.insertItem(0, L"Spooler");
    // With an item present, nothing may be painted from textTop down.
    std::vector<int> withItem = RowsWithText(list.hwnd(), 0, client.right);
    for (int row : withItem)
        EXPECT_LT(row, textTop) << "text painted at row " << row;
}

TEST(ListViewControl, SelectsByIndexAndRefusesIndicesOutsideTheList)
{
    TraceCapture trace;
    ControlsDialog dialog;
    ListViewControl& list = dialog.list;
    list.insertColumn(0, L"Name", LVCFMT_LEFT, 120);
    for (int i = 0; i < 5; ++i)
        list.insertItem(i, L"item " + std::to_wstring(i));
    EXPECT_FALSE(list.hasSelection());

    // Without a second argument the selection is replaced, and selectedIndices comes back
    // ascending.
    list.selectItems({3, 1});
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 3}));
    // Passing false adds to the existing selection.
    list.selectItems({4}, false);
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 3, 4}));
    // Passing false here clears item 3's selection.
    list.selectItem(3, false);
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{1, 4}));
    list.selectItems({0});
    EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0}));

    // Both one past the end (5) and -1 must trip each method's range assertion and leave the
    // selection unchanged.
    for (int outside : {5, -1}) {
        trace.clear();
        list.selectItem(outside);
        list.focusItem(outside);
        EXPECT_TRUE(trace.containsText(
            L"[ Expression = \"ListViewControl::selectItem: List item is out of range!\" ]"));
        EXPECT_TRUE(trace.containsText(
            L"[ Expression = \"ListViewControl::focusItem: List item is out of range!\" ]"));
        EXPECT_EQ(list.selectedIndices(), (std::vector<int>{0}));
    }
    list.deselectAll();
    EXPECT_FALSE(list.hasSelection());
    list.deleteAllItems();
    EXPECT_TRUE(list.isEmpty());
}

TEST(ListViewControl, SelectionOfAControlThatIsNoListViewIsEmpty)
{
    ListViewControl unattached;
    EXPECT_TRUE(unattached.selectedIndices().empty());
    EXPECT_FALSE(unattached.hasSelection());

    // Attached to another kind of control, which answers 0 to the list view's messages.
    ControlsDialog dialog;
    ListViewControl wrong;
    // This attaches through the window-handle overload to a plain button.
    ASSERT_TRUE(wrong.subclassDlgItem(IDC_TEST_PLAIN_BUTTON, dialog.hwnd()));
    EXPECT_TRUE(wrong.selectedIndices().empty());
}

TEST(ListViewControl, ReportsStateChangesButNotItsOwn)
{
    ControlsDialog dialog;
    ListViewControl& list = dialog.list;
    // The check-box style is needed for the toggle signal below.
    list.setExtendedStyle(LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
    list.insertColumn(0, L"Name", LVCFMT_LEFT, 120);
    for (int i = 0; i < 3; ++i)
        list.insertItem(i, L"item");
    std::vector<int> changed;
    std::vector<std::vector<int>> toggles;
    list.itemStateChangedSignal.connect([&](const NMLISTVIEW& change) { changed.push_back(change.iItem); });
    list.itemCheckToggledSignal.connect([&](int item, bool now, bool before) {
        toggles.push_back({item, now, before});
    });

    list.selectItems({0, 2});
    list.deselectAll();
    // Changes made through the control's own methods raise no state-change signal.
    EXPECT_TRUE(changed.empty());

    // A change made by someone else, as a click would make it.
    LVITEMW state{};
    state.state = LVIS_SELECTED;
    state.stateMask = LVIS_SELECTED;
    SendMessageW(list.hwnd(), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(changed, (std::vector<int>{1}));

    ListView_SetCheckState(list.hwnd(), 2, TRUE);
    ListView_SetCheckState(list.hwnd(), 2, FALSE);
    // Each toggle is recorded as {item, now, before} with the bools as ints: checking item 2 gives
    // {2,1,0}, and unchecking it gives {2,0,1}.
    EXPECT_EQ(toggles, (std::vector<std::vector<int>>{{2, 1, 0}, {2, 0, 1}}));
}

TEST(ListViewControl, WidensTheLastColumnToTheRightEdge)
{
    TraceCapture trace;
    ControlsDialog dialog;
    ListViewControl& list = dialog.list;
    list.fillLastColumn();
    // With no columns there is nothing to widen, so the call trips its assertion.
    EXPECT_TRUE(trace.containsText(L"[ Expression = columns > 0 ]"));

    list.insertColumn(0, L"Name", LVCFMT_LEFT, 100);
    list.insertColumn(1, L"Computer", LVCFMT_LEFT, 20);
    list.fillLastColumn();
    RECT client{};
    GetClientRect(list.hwnd(), &client);
    const int last = static_cast<int>(SendMessageW(list.hwnd(), LVM_GETCOLUMNWIDTH, 1, 0));
    // The 20-pixel last column is widened to fill the client width: in a 300-pixel client it
    // becomes 200.
    EXPECT_EQ(100 + last, client.right);
}

} // namespace
