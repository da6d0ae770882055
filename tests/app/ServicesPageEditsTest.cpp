// The Services page's list edits without a window: which buttons apply to a selection, and what Remove,
// Move up, Move down and Add do to the entries and the selection.
#include "app/ServicesPageEdits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantrel;

namespace {

// Entries named "A", "B", ... so that an order reads as a word.
ServiceList Entries(const std::wstring& names)
{
    // Each letter becomes one entry whose name is that single character and whose display name is
    // "Service " plus it, so Entries(L"ABC") gives A, B and C in that order.
    ServiceList list;
    for (wchar_t letter : names) {
        ServiceSpecification entry;
        entry.name.assign(1, letter);
        entry.displayName = L"Service " + entry.name;
        list.push_back(entry);
    }
    return list;
}

// Joins the one-letter names back into a word, so a list can be compared with an order such as
// "ACBDE"; an empty list gives an empty string.
std::wstring Names(const ServiceList& list)
{
    std::wstring names;
    for (const ServiceSpecification& entry : list)
        names += entry.name;
    return names;
}

TEST(ServiceListButtons, FollowTheSelectionAndTheRowCount)
{
    struct Case {
        std::vector<int> selection;
        int rows;
        bool remove, moveUp, moveDown, removeAll;
    };
    // Each row reads: selection, row count, then the expected Remove, Move up, Move down and
    // Remove all. Remove all follows the row count alone, so it is on even with nothing selected.
    const Case cases[] = {
        {{}, 0, false, false, false, false},
        {{}, 5, false, false, false, true},
        {{0, 1}, 5, true, false, true, true}, // a block at the top
        {{3, 4}, 5, true, true, false, true}, // a block at the bottom
        {{0, 2}, 5, true, true, true, true},  // row 2 can still go up
        {{2, 4}, 5, true, true, true, true},  // row 2 can still go down
        {{0, 1, 2, 3, 4}, 5, true, false, false, true},
        {{2}, 5, true, true, true, true},
        {{0}, 1, true, false, false, true},
    };
    for (const Case& c : cases) {
        const ServiceListButtons buttons = EnabledServiceListButtons(c.selection, c.rows);
        SCOPED_TRACE(::testing::PrintToString(c.selection) + " of " + std::to_string(c.rows));
        EXPECT_EQ(buttons.remove, c.remove);
        EXPECT_EQ(buttons.moveUp, c.moveUp);
        EXPECT_EQ(buttons.moveDown, c.moveDown);
        EXPECT_EQ(buttons.removeAll, c.removeAll);
    }
}

// An index is out of range when it is negative or not below the row count: 5 of five rows and 0 of
// none both fail, while 0 and 4 of five pass.
TEST(ServiceListEdits, AreRefusedForAnEmptyOrOutOfRangeSelection)
{
    EXPECT_EQ(CheckSelection({}, 5), SelectionProblem::Empty);
    EXPECT_EQ(CheckSelection({1, 5}, 5), SelectionProblem::OutOfRange);
    EXPECT_EQ(CheckSelection({-1}, 5), SelectionProblem::OutOfRange);
    EXPECT_EQ(CheckSelection({0}, 0), SelectionProblem::OutOfRange);
    EXPECT_EQ(CheckSelection({0, 4}, 5), SelectionProblem::None);
}

TEST(ServiceListEdits, RemoveSelectsTheRowThatTookTheFirstRemovedPlace)
{
    struct Case {
        std::vector<int> selection;
        const wchar_t* left;
        int selected;
    };
    // Each case starts from ABCDE. The returned row is the first removed index, kept within the
    // new last row, or -1 when nothing is left: removing 3 and 4 leaves ABC, where place 3 is past
    // the end, so row 2 is selected.
    const Case cases[] = {
        {{1, 3}, L"ACE", 1}, {{4}, L"ABCD", 3}, // the last row: the new last row
        {{3, 4}, L"ABC", 2},                    // past the end as well
        {{0}, L"BCDE", 0},   {{0, 1, 2, 3, 4}, L"", -1},
    };
    for (const Case& c : cases) {
        ServiceList list = Entries(L"ABCDE");
        EXPECT_EQ(RemoveServices(list, c.selection), c.selected) << c.left;
        EXPECT_EQ(Names(list), c.left);
    }
}

TEST(ServiceListEdits, MovesLeaveABlockAtTheEndAndMoveTheRest)
{
    struct Case {
        bool up;
        std::vector<int> selection;
        const wchar_t* order; // nullptr: nothing moves
        std::vector<int> selected;
    };
    // Up with {0, 2, 4}: row 0 is already at the top and stays, C swaps with B and E swaps with D,
    // giving ACBED with the moved rows at 0, 1 and 3.
    const Case cases[] = {
        {true, {0, 2}, L"ACBDE", {0, 1}},        {true, {1, 2}, L"BCADE", {0, 1}},
        {true, {0, 2, 4}, L"ACBED", {0, 1, 3}},  {true, {0, 1}, nullptr, {}},
        {false, {2, 4}, L"ABDCE", {3, 4}},       {false, {0, 1}, L"CABDE", {1, 2}},
        {false, {0, 2, 4}, L"BADCE", {1, 3, 4}}, {false, {3, 4}, nullptr, {}},
    };
    for (const Case& c : cases) {
        ServiceList list = Entries(L"ABCDE");
        std::vector<int> selected;
        const bool moved = c.up ? MoveServicesUp(list, c.selection, selected)
                                : MoveServicesDown(list, c.selection, selected);
        SCOPED_TRACE((c.up ? "up " : "down ") + ::testing::PrintToString(c.selection));
        EXPECT_EQ(moved, c.order != nullptr);
        EXPECT_EQ(Names(list), c.order ? c.order : L"ABCDE");
        if (moved) {
            EXPECT_EQ(selected, c.selected);
        }
    }
}

TEST(ServiceListEdits, AddingTwoServicesToThreeAppendsThemAsRowsThreeAndFour)
{
    ServiceList list = Entries(L"ABC");
    const ServiceList added = {{L"X", L"Service X", L"far"}, {L"Y", L"Service Y", L"far"}};
    // The returned indexes are those of the new rows, 3 and 4 after the three existing ones. Whole
    // entries are compared, so every field of an added entry is kept.
    EXPECT_EQ(AppendServices(list, added), (std::vector<int>{3, 4}));
    EXPECT_EQ(Names(list), L"ABCXY");
    EXPECT_EQ(list[3], added[0]);
    EXPECT_EQ(list[4], added[1]);
}

} // namespace
