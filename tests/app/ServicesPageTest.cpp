// The Services page inside the settings dialog, driven with messages: the list and its buttons for a
// selection, Remove, Move up, Move down, Remove all and Add (through the Add Services dialog on the fake
// SCM), what Done stores, and the page's tooltips and context help.
#include "app/ServicesPage.h"
#include "app/AddServicesDialog.h"
#include "foundation/UnicodeUtils.h"
#include "tests/app/AddServicesTestSupport.h"
#include "tests/app/ConfigureDialogTestSupport.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/OwnDesktop.h"

#include <commctrl.h>
#include <algorithm>

using namespace DialogTest;
using Vantrel::Configuration;
using Vantrel::ServiceList;
using Windows::BalloonHelp;

namespace {

// These tests check where the keyboard focus is.
const bool g_ownDesktop = UseOwnDesktop();

const int Buttons[] = {IDB_CONFIGURE_SERVICES_REMOVE, IDB_CONFIGURE_SERVICES_MOVE_UP,
                       IDB_CONFIGURE_SERVICES_MOVE_DOWN, IDB_CONFIGURE_SERVICES_REMOVE_ALL};

// A selected group with one entry per letter: key name "A", display name "Service A"; every second one
// on "server7".
Configuration LetteredConfiguration(const std::wstring& letters)
{
    Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"Default";
    for (size_t i = 0; i < letters.size(); ++i) {
        Windows::ServiceSpecification entry;
        entry.name.assign(1, letters[i]);
        entry.displayName = L"Service " + entry.name;
        entry.machine = i % 2 ? L"server7" : L"";
        group.services.push_back(entry);
    }
    configuration.groups().push_back(Vantrel::ServiceGroup{L"Other", {}});
    configuration.groups().push_back(group);
    configuration.selectedGroup() = L"Default";
    return configuration;
}

class ServicesPageTest : public ConfigureDialogTest {
protected:
    void openWith(const std::wstring& letters) { open(LetteredConfiguration(letters)); }
    Vantrel::ServicesPage& page() { return static_cast<Vantrel::ServicesPage&>(dialog.servicesPage()); }
    HWND pageItem(int id) { return GetDlgItem(page().hwnd(), id); }
    HWND list() { return pageItem(IDC_CONFIGURE_SERVICES_LIST); }
    void press(int id) { SendMessageW(pageItem(id), BM_CLICK, 0, 0); }
    bool enabled(int id) { return IsWindowEnabled(pageItem(id)) != FALSE; }
    // Selects exactly these rows as the user would: the list notifies the page of every change.
    void select(const std::vector<int>& rows)
    {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED;
        SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        for (int row : rows)
            SendMessageW(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&state));
    }
    std::vector<int> selectedRows()
    {
        std::vector<int> rows;
        int row = -1;
        while ((row = static_cast<int>(
                    SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED))) != -1)
            rows.push_back(row);
        return rows;
    }
    std::wstring cell(int row, int column)
    {
        wchar_t text[256] = L"";
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = ARRAYSIZE(text);
        SendMessageW(list(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // The letters of the rows, from their display names.
    std::wstring rows()
    {
        std::wstring letters;
        const int count = static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row)
            letters += cell(row, 0).substr(8);
        return letters;
    }
    // Remove, Move up, Move down, Remove all.
    std::vector<bool> buttonStates()
    {
        std::vector<bool> states;
        for (int id : Buttons)
            states.push_back(enabled(id));
        return states;
    }
    // The letters of the selected group that Done stored.
    std::wstring storedLetters()
    {
        Configuration stored;
        EXPECT_TRUE(dialog.endEdit(stored));
        Vantrel::ServiceGroup group;
        EXPECT_TRUE(stored.findSelectedGroup(group));
        EXPECT_EQ(stored.groups().size(), 2u);
        std::wstring letters;
        for (const auto& entry : group.services)
            letters += entry.name;
        return letters;
    }
};

TEST_F(ServicesPageTest, ShowsTheSelectedGroupInTwoColumns)
{
    openWith(L"ABC");
    EXPECT_EQ(rows(), L"ABC");
    EXPECT_EQ(cell(0, 1), L"");
    EXPECT_EQ(cell(1, 1), L"server7");
    HWND header = reinterpret_cast<HWND>(SendMessageW(list(), LVM_GETHEADER, 0, 0));
    ASSERT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 2);
    wchar_t title[32] = L"";
    HDITEMW column{};
    column.mask = HDI_TEXT | HDI_WIDTH;
    column.pszText = title;
    column.cchTextMax = ARRAYSIZE(title);
    SendMessageW(header, HDM_GETITEMW, 0, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(title, L"Name");
    EXPECT_EQ(column.cxy, 225);
    SendMessageW(header, HDM_GETITEMW, 1, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(title, L"Computer");
    EXPECT_TRUE(SendMessageW(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    EXPECT_TRUE(GetWindowLongPtrW(list(), GWL_STYLE) & LVS_SHOWSELALWAYS);
    EXPECT_FALSE(GetWindowLongPtrW(list(), GWL_STYLE) & LVS_SINGLESEL);
    EXPECT_EQ(page().servicesList().emptyText(),
              L"No services have been selected.\n\nPlease click the \"Add..\" "
              L"button to add one or more\nservices to be managed.");
    EXPECT_EQ(buttonStates(), (std::vector<bool>{false, false, false, true}));
}

// Names are shown as they are ("R&D" keeps its '&'), but a tab or another control character, which the list
// would draw as a box, shows as a blank; what is stored stays as it was.
TEST_F(ServicesPageTest, ControlCharactersInNamesShowAsBlanks)
{
    Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"Default";
    group.services.push_back({L"A", L"R&D\tServer\x01!", L"far\thost"});
    configuration.groups().push_back(group);
    configuration.selectedGroup() = L"Default";
    open(configuration);
    EXPECT_EQ(cell(0, 0), L"R&D Server !");
    EXPECT_EQ(cell(0, 1), L"far host");
    click(IDOK);
    Configuration stored;
    ASSERT_TRUE(dialog.endEdit(stored));
    EXPECT_EQ(stored.groups().at(0).services.at(0).displayName, L"R&D\tServer\x01!");
}

TEST_F(ServicesPageTest, TheButtonsFollowTheSelection)
{
    openWith(L"ABCDE");
    struct Case {
        std::vector<int> selection;
        std::vector<bool> buttons; // Remove, Move up, Move down, Remove all
    };
    const Case cases[] = {
        {{0, 1}, {true, false, true, true}}, {{3, 4}, {true, true, false, true}},
        {{0, 2}, {true, true, true, true}},  {{0, 1, 2, 3, 4}, {true, false, false, true}},
        {{}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        select(c.selection);
        EXPECT_EQ(buttonStates(), c.buttons) << ::testing::PrintToString(c.selection);
    }
}

TEST_F(ServicesPageTest, MovesKeepABlockAtTheEndAndSelectTheMovedRows)
{
    openWith(L"ABCDE");
    select({0, 2});
    press(IDB_CONFIGURE_SERVICES_MOVE_UP);
    EXPECT_EQ(rows(), L"ACBDE");
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(buttonStates(), (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(cell(1, 1), L""); // the computer moved with its service
    EXPECT_EQ(cell(2, 1), L"server7");

    select({2, 4});
    press(IDB_CONFIGURE_SERVICES_MOVE_DOWN);
    EXPECT_EQ(rows(), L"ACDBE");
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4}));
    EXPECT_EQ(buttonStates(), (std::vector<bool>{true, true, false, true}));

    press(IDB_CONFIGURE_SERVICES_MOVE_DOWN); // disabled: nothing happens
    EXPECT_EQ(rows(), L"ACDBE");
    click(IDOK);
    EXPECT_EQ(storedLetters(), L"ACDBE");
}

TEST_F(ServicesPageTest, RemoveSelectsTheNextRowUntilNothingIsLeft)
{
    openWith(L"ABCDE");
    select({1, 3});
    press(IDB_CONFIGURE_SERVICES_REMOVE);
    EXPECT_EQ(rows(), L"ACE");
    EXPECT_EQ(selectedRows(), (std::vector<int>{1}));

    select({2});
    press(IDB_CONFIGURE_SERVICES_REMOVE);
    EXPECT_EQ(rows(), L"AC");
    EXPECT_EQ(selectedRows(), (std::vector<int>{1})); // the new last row

    select({0, 1});
    press(IDB_CONFIGURE_SERVICES_REMOVE);
    EXPECT_EQ(rows(), L"");
    EXPECT_TRUE(selectedRows().empty());
    EXPECT_EQ(buttonStates(), (std::vector<bool>{false, false, false, false}));
    EXPECT_TRUE(page().group().services.empty());
}

TEST_F(ServicesPageTest, EditsWithoutASelectionAreReportedAndChangeNothing)
{
    openWith(L"ABC");
    TraceCapture trace;
    page().onRemove();
    EXPECT_TRUE(trace.containsText(L"[ Expression = \"No item selected!\" ]"));
    trace.clear();
    page().onMoveUp();
    EXPECT_TRUE(trace.containsText(L"[ Expression = \"No item selected!\" ]"));
    EXPECT_EQ(rows(), L"ABC");
}

TEST_F(ServicesPageTest, RemoveAllThenDoneShowsTheBalloonAndKeepsTheDialogOpen)
{
    openWith(L"ABC");
    select({1});
    press(IDB_CONFIGURE_SERVICES_REMOVE_ALL);
    EXPECT_EQ(rows(), L"");
    EXPECT_EQ(buttonStates(), (std::vector<bool>{false, false, false, false}));

    click(IDOK);
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_EQ(balloonTitle(), L"No Services Specified");
    EXPECT_TRUE(balloonAt(list()));
    EXPECT_EQ(GetFocus(), pageItem(IDB_CONFIGURE_SERVICES_ADD));
}

TEST_F(ServicesPageTest, AddedServicesAreAppendedAndSelected)
{
    openWith(L"ABC");
    select({0});
    page().addServices({{L"X", L"Service X", L"far"}, {L"Y", L"Service Y", L""}});
    EXPECT_EQ(rows(), L"ABCXY");
    EXPECT_EQ(cell(3, 1), L"far");
    EXPECT_EQ(selectedRows(), (std::vector<int>{3, 4}));
    EXPECT_EQ(buttonStates(), (std::vector<bool>{true, true, false, true}));
    click(IDOK);
    EXPECT_EQ(storedLetters(), L"ABCXY");
}

// A selected name with no group of that name: what is added goes into that group, which Done creates, so
// the menu shows it.
TEST_F(ServicesPageTest, AddedServicesCreateTheSelectedGroupWhenThereIsNone)
{
    Configuration configuration;
    configuration.selectedGroup() = L"Lab";
    open(configuration);
    EXPECT_EQ(rows(), L"");
    page().addServices({{L"X", L"Service X", L""}});
    EXPECT_EQ(rows(), L"X");
    click(IDOK);
    Configuration stored;
    ASSERT_TRUE(dialog.endEdit(stored));
    EXPECT_EQ(L"Lab", stored.selectedGroup());
    Vantrel::ServiceGroup group;
    ASSERT_TRUE(stored.findSelectedGroup(group));
    ASSERT_EQ(1u, group.services.size());
    EXPECT_EQ(L"X", group.services[0].name);
    EXPECT_EQ(1u, stored.groups().size());
}

// The Add button runs the Add Services dialog modally; a thread timer plays the user inside its loop.
TEST_F(ServicesPageTest, AddOffersTheServicesNotInTheListAndAppendsTheCheckedOnes)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    for (const wchar_t* name : {L"A", L"P", L"Q", L"R"}) {
        model.displayName = std::wstring(L"Service ") + name;
        scm.addService(L"", name, model);
    }
    Vantrel::AddServicesDialog::SetMessageBoxFunction(
        [](HWND, const std::wstring& text, const std::wstring&, UINT) {
            ADD_FAILURE() << "message box: " << Windows::UnicodeToUTF8(text);
            return IDOK;
        });
    openWith(L"AB");

    static std::vector<std::wstring> offered;
    offered.clear();
    UINT_PTR player = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        HWND addServices = FindAddServicesDialog();
        HWND checkList = GetDlgItem(addServices, IDC_ADD_SERVICES_CHECK_LIST);
        if (!offered.empty() || !IsWindowVisible(checkList) ||
            SendMessageW(checkList, LB_GETCOUNT, 0, 0) == 0)
            return;
        offered = ListBoxTexts(checkList);
        ToggleCheck(checkList, 2);
        ToggleCheck(checkList, 0);
        SendMessageW(GetDlgItem(addServices, IDOK), BM_CLICK, 0, 0);
    });
    press(IDB_CONFIGURE_SERVICES_ADD);
    KillTimer(nullptr, player);
    Vantrel::AddServicesDialog::SetMessageBoxFunction(nullptr);

    // "A" on this computer is in the list already.
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"Service P", L"Service Q", L"Service R"}));
    EXPECT_EQ(rows(), L"ABPR");
    EXPECT_EQ(cell(2, 1), L"");
    EXPECT_EQ(selectedRows(), (std::vector<int>{2, 3}));
    click(IDOK);
    EXPECT_EQ(storedLetters(), L"ABPR");
}

namespace {
// The Add Services dialogs of this thread, shown or hidden.
int AddServicesDialogCount()
{
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM counted) -> BOOL {
            if (WindowText(window) == L"Add Services" && GetDlgItem(window, IDC_ADD_SERVICES_CHECK_LIST))
                ++*reinterpret_cast<int*>(counted);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Plays a user who cancels the Add Services dialog while its listing hangs, and clicks Add again.
struct ImpatientUser {
    FakeServiceApi* scm = nullptr;
    HANDLE gate = nullptr;
    HWND addButton = nullptr;
    int cancels = 0;
    int ticksSinceCancel = 0;
    bool clickedAgain = false;
    bool released = false; // by the player, because the wait did not end
    int mostDialogs = 0;
};
ImpatientUser* s_user = nullptr;

void CALLBACK PlayImpatientUser(HWND, UINT, UINT_PTR, DWORD)
{
    ImpatientUser& user = *s_user;
    user.mostDialogs = std::max(user.mostDialogs, AddServicesDialogCount());
    HWND shown = FindAddServicesDialog();
    if (shown && (user.released || user.scm->calls("OpenSCManagerW") > user.cancels)) {
        ++user.cancels; // the listing of this dialog is under way (or over): Cancel
        SendMessageW(GetDlgItem(shown, IDCANCEL), BM_CLICK, 0, 0);
        return;
    }
    if (user.cancels == 0)
        return;
    if (!user.clickedAgain && IsWindowEnabled(user.addButton)) {
        user.clickedAgain = true;
        SendMessageW(user.addButton, BM_CLICK, 0, 0);
        return;
    }
    if (++user.ticksSinceCancel > 40 && !user.released) {
        user.released = true;
        SetEvent(user.gate);
    }
}
} // namespace

// Cancel while this computer is slow to list its services ends the wait for the user at once (the listing's
// result is dropped when it comes), and Add never opens a second dialog inside the first.
TEST_F(ServicesPageTest, CancelDuringASlowListingEndsTheWaitAndOneAddDialogIsOpenAtATime)
{
    FakeServiceApi scm;
    for (const wchar_t* name : {L"P", L"Q"})
        scm.addService(L"", name, SERVICE_STOPPED);
    Windows::HandleSentry gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    scm.setGate(L"", gate.get());
    Vantrel::AddServicesDialog::SetMessageBoxFunction(
        [](HWND, const std::wstring& text, const std::wstring&, UINT) {
            ADD_FAILURE() << "message box: " << Windows::UnicodeToUTF8(text);
            return IDOK;
        });
    openWith(L"AB");

    ImpatientUser user;
    user.scm = &scm;
    user.gate = gate.get();
    user.addButton = pageItem(IDB_CONFIGURE_SERVICES_ADD);
    s_user = &user;
    UINT_PTR player = SetTimer(nullptr, 0, 50, &PlayImpatientUser);
    press(IDB_CONFIGURE_SERVICES_ADD);
    const bool releasedBeforeTheEnd = user.released;
    // Add again at once, while the first listing still hangs: a dialog of its own, cancelled the same way.
    press(IDB_CONFIGURE_SERVICES_ADD);
    KillTimer(nullptr, player);
    s_user = nullptr;

    EXPECT_FALSE(releasedBeforeTheEnd) << "Cancel waited for the listing";
    EXPECT_EQ(1, user.mostDialogs);
    EXPECT_EQ(2, user.cancels);
    SetEvent(gate.get());
    // The dropped listings end on their own; nothing of them reaches the page.
    EXPECT_TRUE(PumpUntil([&] { return scm.calls("CloseServiceHandle") >= 2 && scm.openHandles() == 0; }));
    Pump();
    EXPECT_EQ(rows(), L"AB");
    Vantrel::AddServicesDialog::SetMessageBoxFunction(nullptr);
}

TEST_F(ServicesPageTest, ExplainsItsButtons)
{
    openWith(L"ABC");
    struct Case {
        int id;
        const wchar_t* toolTip;
        const wchar_t* title;
        const wchar_t* text;
    };
    const Case cases[] = {
        {IDB_CONFIGURE_SERVICES_ADD, L"Click to add services to the list.", L"Add Services",
         L"Click this button to add new services from this or any computer on your network."},
        {IDB_CONFIGURE_SERVICES_REMOVE, L"Click to remove the selected service(s) from the list.",
         L"Remove Selected Service(s)", L"Click this button to remove the selected services from the list."},
        {IDB_CONFIGURE_SERVICES_MOVE_UP,
         L"Click to move the selected service(s) closer to the top of the list.",
         L"Move Selected Service(s) Up",
         L"Click this button to move the selected services closer to the top\nof the list."},
        {IDB_CONFIGURE_SERVICES_MOVE_DOWN,
         L"Click to move the selected service(s) closer to the bottom of the list.",
         L"Move Selected Service(s) Down",
         L"Click this button to move the selected services closer to the bottom\nof the list."},
        {IDB_CONFIGURE_SERVICES_REMOVE_ALL, L"Click to remove all the services from the list.",
         L"Remove All Services", L"Click this button to remove all the services from the list."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page().toolTips().toolText(pageItem(c.id)), c.toolTip);
        BalloonHelp::CloseCurrent();
        RequestHelp(pageItem(c.id));
        EXPECT_EQ(balloonTitle(), c.title);
        ASSERT_NE(BalloonHelp::Current(), nullptr);
        EXPECT_EQ(BalloonHelp::Current()->text, c.text);
        EXPECT_EQ(BalloonHelp::Current()->icon, IDI_INFORMATION);
        EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 20000u);
        EXPECT_TRUE(balloonAt(pageItem(c.id)));
    }
    BalloonHelp::CloseCurrent();
    RequestHelp(list());
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
}

} // namespace
