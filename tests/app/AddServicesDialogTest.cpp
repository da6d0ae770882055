// The Add Services dialog created modeless and driven with messages: the first load of this computer's
// services from Wine's SCM, typed computer names, services already managed, and (on the fake SCM, for
// computers that fail) failed loads, browsing, the counter text, OK and its entries.
#include "app/AddServicesDialog.h"
#include "app/AddServicesDialogLists.h"
#include "foundation/AppName.h"
#include "foundation/GetErrorMessage.h"
#include "tests/app/AddServicesTestSupport.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TestServices.h"
#include "tests/support/TraceCapture.h"
#include "windows/system/OleSentry.h"
#include "windows/ui/BalloonHelp.h"
#include "windows/ui/BrowseForComputer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <set>

using namespace DialogTest;
using Vantrel::AddServicesDialog;
using Vantrel::ServiceList;
using Windows::BalloonHelp;
using Windows::ServiceSpecification;

namespace {

// The recorded arguments of one message box the dialog asked for; the recorder answers IDOK, so no
// real box blocks the test.
struct MessageBoxCall {
    std::wstring text;
    std::wstring caption;
    UINT type;
};

// Creates the dialog modeless and dispatches messages until its first load has listed services or failed
// (its timer may be late on a busy machine).
void OpenAndLoad(AddServicesDialog& dialog, const ServiceList& existing,
                 const std::vector<MessageBoxCall>& messageBoxes)
{
    // The existing entries are given before the window is created, so services already managed are
    // left out of the first load.
    dialog.beginEdit(existing);
    // No busy pause here. The first test sets 300 ms so that its sampler can see the busy view.
    dialog.setBusyPauseMs(0);
    dialog.createModeless();
    // The message box record is shared by every dialog in a test, so a failed load shows as one
    // more record than before.
    const size_t failures = messageBoxes.size();
    // The wait ends when services are listed or when a new message box reports a failed load.
    ASSERT_TRUE(PumpUntil([&] { return !dialog.services().empty() || messageBoxes.size() > failures; }))
        << "no first load";
}

class AddServicesDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Windows::SetApplicationName(L"Vantrel");
        // Every message box goes to this recorder, which also checks that the owner is a live
        // window.
        AddServicesDialog::SetMessageBoxFunction(
            [this](HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
                EXPECT_TRUE(IsWindow(owner));
                messageBoxes.push_back({text, caption, type});
                return IDOK;
            });
        // Browsing is checked to come from the dialog and is counted, then it defers to the
        // replaceable browse member, so each test can choose, decline or throw.
        AddServicesDialog::SetBrowseFunction([this](HWND owner, std::wstring& computer) {
            EXPECT_EQ(owner, dialog.hwnd());
            ++browses;
            return browse(computer);
        });
    }
    void TearDown() override
    {
        // The dialog is destroyed, any balloon is closed and the default message box and browse
        // functions are put back, so nothing carries over to the next test.
        dialog.destroyWindow();
        BalloonHelp::CloseCurrent();
        AddServicesDialog::SetMessageBoxFunction(nullptr);
        AddServicesDialog::SetBrowseFunction(nullptr);
    }

    // Opens the dialog and lets its first load run.
    void open(const ServiceList& existing = {}) { OpenAndLoad(dialog, existing, messageBoxes); }
    HWND item(int id) { return GetDlgItem(dialog.hwnd(), id); }
    HWND combo() { return item(IDC_ADD_SERVICES_COMPUTER_NAME); }
    HWND checkList() { return item(IDC_ADD_SERVICES_CHECK_LIST); }
    bool enabled(int id) { return IsWindowEnabled(item(id)) != FALSE; }
    bool shown(int id) { return IsWindowVisible(item(id)) != FALSE; }
    // Types a computer name and presses Enter in the combo box; the load runs before this returns.
    void enterComputer(const std::wstring& name)
    {
        // Text is typed into the combo box's edit child, where a user would type it.
        TypeText(ComboEdit(combo()), name);
        PressKey(ComboEdit(combo()), VK_RETURN);
    }
    void chooseComboItem(int index)
    {
        // CB_SETCURSEL sends the parent no notification, so the CBN_SELENDOK that a user's choice
        // would bring is sent by hand and then the messages are pumped.
        SendMessageW(combo(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageW(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_ADD_SERVICES_COMPUTER_NAME, CBN_SELENDOK),
                     reinterpret_cast<LPARAM>(combo()));
        Pump();
    }
    // The key names of the listed services, in the dialog's order.
    std::vector<std::wstring> keyNames()
    {
        std::vector<std::wstring> names;
        for (const auto& service : dialog.services())
            names.push_back(service->name);
        return names;
    }
    bool offers(const std::wstring& keyName)
    {
        std::vector<std::wstring> names = keyNames();
        return std::find(names.begin(), names.end(), keyName) != names.end();
    }
    // The list view is back: the check list and its counter shown, the busy view hidden.
    void expectListView()
    {
        EXPECT_TRUE(shown(IDC_ADD_SERVICES_CHECK_LIST));
        EXPECT_TRUE(shown(IDC_ADD_SERVICES_INFO));
        EXPECT_TRUE(shown(IDB_ADD_SERVICES_CLEAR_SELECTION));
        EXPECT_FALSE(shown(IDC_ADD_SERVICES_ANIMATION));
        EXPECT_FALSE(shown(IDC_ADD_SERVICES_BUSY_MESSAGE));
        EXPECT_TRUE(enabled(IDC_ADD_SERVICES_COMPUTER_NAME));
    }

    AddServicesDialog dialog;
    std::vector<MessageBoxCall> messageBoxes;
    int browses = 0;
    // By default the browser declines, the same as a cancelled browse.
    std::function<bool(std::wstring&)> browse = [](std::wstring&) { return false; };
};

// Wine's own services: the listing without the test services that tests create and delete meanwhile.
std::set<std::wstring> WinesOwnServices(const std::vector<std::wstring>& names)
{
    std::set<std::wstring> own;
    for (const std::wstring& name : names) {
        // The first seven characters are compared ignoring case, which is the length of "Vantrel".
        if (_wcsnicmp(name.c_str(), L"Vantrel", 7) != 0) // every project service, VantrelE2E_ too
            own.insert(name);
    }
    return own;
}

TEST_F(AddServicesDialogTest, ListsThisComputersServicesShortlyAfterOpeningBehindTheBusyView)
{
    // Real services are created on the local SCM; the empty computer name means this computer.
    TestService managed(L"", L"Add Services test: managed");
    TestService offered(L"", L"add services test: offered");
    // The existing entry differs in letter case from the service's key name.
    std::wstring managedName = managed.name();
    // The existing entry is upper-cased, so leaving the service out proves that key names are
    // matched ignoring case.
    std::transform(managedName.begin(), managedName.end(), managedName.begin(), towupper);
    Windows::ServiceInfoList expected;
    // The dialog's listing is checked against this direct listing of the same computer.
    Windows::listServices(expected, L"");

    TraceCapture trace;
    dialog.beginEdit({{managedName, managed.displayName(), L""}});
    // A 300 ms pause keeps the busy view up long enough for the sampler to see it.
    dialog.setBusyPauseMs(300);
    // The sampler is created before the dialog, so samples start before the first load does.
    DialogSampler sampler([this] { return dialog.hwnd(); });
    dialog.createModeless();
    ASSERT_TRUE(PumpUntil([&] { return !dialog.services().empty(); }));
    // A further 60 ms of messages lets the sampler record the restored list view.
    PumpFor(60);
    // The animation resource opened and played.
    EXPECT_FALSE(trace.containsText(L"Failed to open avi"));
    EXPECT_FALSE(trace.containsText(L"_animation."));

    const std::vector<DialogSample>& samples = sampler.samples();
    // The first sample that shows the busy view, and then the first sample after it that does not.
    auto busy =
        std::find_if(samples.begin(), samples.end(), [](const DialogSample& s) { return s.busyShown; });
    ASSERT_NE(busy, samples.end());
    auto listed = std::find_if(busy, samples.end(), [](const DialogSample& s) { return !s.busyShown; });
    ASSERT_NE(listed, samples.end());
    printf("busy view after %llu ms, list after %llu ms\n", busy->atMs, listed->atMs);
    // Nothing is loading before the first load's timer (the sampler started before the dialog).
    EXPECT_GE(busy->atMs, AddServicesDialog::FirstLoadDelayMs - 50);
    // Before the load, the empty list stays shown.
    for (auto before = samples.begin(); before != busy; ++before) {
        EXPECT_EQ(before->listCount, 0);
        EXPECT_TRUE(before->listShown);
    }
    EXPECT_EQ(busy->busyText, L"Loading services...");
    EXPECT_TRUE(busy->animationShown);
    EXPECT_FALSE(busy->listShown);
    // While loading, the computer box and OK are disabled.
    EXPECT_FALSE(busy->comboEnabled);
    EXPECT_FALSE(busy->okEnabled);
    EXPECT_TRUE(listed->listShown);
    EXPECT_GT(listed->listCount, 0);
    expectListView();

    // Sorted by display name ignoring case, shown in that order, the managed service left out.
    std::vector<std::wstring> displayNames;
    for (const auto& service : dialog.services())
        displayNames.push_back(service->displayName);
    EXPECT_EQ(ListBoxTexts(checkList()), displayNames);
    // Each name must sort at or after the one before it, ignoring case.
    for (size_t i = 1; i < displayNames.size(); ++i)
        EXPECT_LE(_wcsicmp(displayNames[i - 1].c_str(), displayNames[i].c_str()), 0) << displayNames[i];
    EXPECT_FALSE(offers(managed.name()));
    EXPECT_TRUE(offers(offered.name()));
    std::vector<std::wstring> expectedNames;
    for (const auto& service : expected)
        expectedNames.push_back(service->name);
    // Only Wine's own services are compared, because services from other tests come and go during
    // the run.
    EXPECT_EQ(WinesOwnServices(keyNames()), WinesOwnServices(expectedNames));
    // An empty shown computer means this computer, and the combo box shows the ThisComputer text
    // for it.
    EXPECT_EQ(dialog.shownComputer(), L"");
    EXPECT_EQ(WindowText(combo()), AddServicesDialog::ThisComputer);
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_INFO)), L"No services selected");
}

TEST_F(AddServicesDialogTest, ATypedComputerIsListedBelowThisComputerAndFoundAgainInAnotherCase)
{
    // Under Wine every computer name opens the local SCM, so both services are on "OtherPC" too.
    TestService managedHere(L"", L"Add Services test: managed here");
    TestService managedThere(L"", L"Add Services test: managed there");
    // The second entry names "otherpc" in lower case, so it hides its service only on that
    // computer.
    open({{managedHere.name(), managedHere.displayName(), L""},
          {managedThere.name(), managedThere.displayName(), L"otherpc"}});
    EXPECT_FALSE(offers(managedHere.name()));
    // On this computer the service managed elsewhere is still offered.
    EXPECT_TRUE(offers(managedThere.name()));

    enterComputer(L"OtherPC");
    EXPECT_TRUE(messageBoxes.empty());
    EXPECT_EQ(dialog.shownComputer(), L"OtherPC");
    // The busy text names the typed computer and keeps that text after the load.
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_BUSY_MESSAGE)), L"Loading services from \"OtherPC\"...");
    EXPECT_TRUE(offers(managedHere.name()));
    EXPECT_FALSE(offers(managedThere.name())); // the computer compared ignoring case
    // A typed computer goes right under "This Computer"; "<Browse...>" stays last.
    EXPECT_EQ(ComboTexts(combo()), (std::vector<std::wstring>{L"This Computer", L"OtherPC", L"<Browse...>"}));
    EXPECT_EQ(SendMessageW(combo(), CB_GETCURSEL, 0, 0), 1);
    expectListView();

    // The newest typed computer takes the top place under "This Computer".
    enterComputer(L"Second");
    EXPECT_EQ(ComboTexts(combo()),
              (std::vector<std::wstring>{L"This Computer", L"Second", L"OtherPC", L"<Browse...>"}));

    // The known name in another case adds nothing, selects the existing item at index 2 and shows
    // its stored spelling.
    enterComputer(L"OTHERPC");
    EXPECT_EQ(ComboTexts(combo()),
              (std::vector<std::wstring>{L"This Computer", L"Second", L"OtherPC", L"<Browse...>"}));
    EXPECT_EQ(SendMessageW(combo(), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(WindowText(combo()), L"OtherPC");
    EXPECT_FALSE(offers(managedThere.name()));

    // Choosing "This Computer" from the list loads this computer again.
    chooseComboItem(0);
    EXPECT_EQ(dialog.shownComputer(), L"");
    EXPECT_FALSE(offers(managedHere.name()));
    EXPECT_TRUE(offers(managedThere.name()));
}

TEST_F(AddServicesDialogTest, AnEmptyComputerNameDisablesLoadAndEnterLoadsThisComputer)
{
    FakeServiceApi scm;
    // The fake SCM lists "Alpha" for this computer and "Beta" for "near".
    scm.addService(L"", L"Alpha", SERVICE_RUNNING);
    scm.addService(L"near", L"Beta", SERVICE_RUNNING);
    open();
    enterComputer(L"near");
    ASSERT_EQ(dialog.shownComputer(), L"near");
    EXPECT_TRUE(enabled(IDB_ADD_SERVICES_LOAD));

    // Emptying the computer name disables Load.
    TypeText(ComboEdit(combo()), L"");
    EXPECT_EQ(WindowText(combo()), L"");
    EXPECT_FALSE(enabled(IDB_ADD_SERVICES_LOAD));

    // Enter on an empty name loads this computer and puts the ThisComputer text back, which
    // enables Load again.
    PressKey(ComboEdit(combo()), VK_RETURN);
    EXPECT_EQ(dialog.shownComputer(), L"");
    EXPECT_EQ(keyNames(), (std::vector<std::wstring>{L"Alpha"}));
    EXPECT_EQ(WindowText(combo()), AddServicesDialog::ThisComputer);
    EXPECT_TRUE(enabled(IDB_ADD_SERVICES_LOAD));
    EXPECT_FALSE(dialog.hasEnded()); // Enter in the combo box never presses OK
}

TEST_F(AddServicesDialogTest, AFailedLoadKeepsTheListAndRestoresTheComboBox)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    model.displayName = L"Near One";
    // The two display names differ in letter case, and the list must show them exactly as given.
    scm.addService(L"near", L"One", model);
    model.displayName = L"near two";
    scm.addService(L"near", L"Two", model);
    scm.addService(L"", L"Local", SERVICE_RUNNING);
    open();
    enterComputer(L"near");
    ASSERT_EQ(keyNames(), (std::vector<std::wstring>{L"One", L"Two"}));
    // The second item is checked, so the test can see that checks survive the failed load.
    ToggleCheck(checkList(), 1);

    scm.setUnreachable(L"far", 300);
    {
        // The listing runs on a worker: the dialog's messages flow while the computer does not answer.
        DialogSampler sampler([this] { return dialog.hwnd(); });
        enterComputer(L"far");
        const auto& samples = sampler.samples();
        EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](const DialogSample& s) {
            return s.busyShown && s.animationShown && !s.listShown &&
                   s.busyText == L"Loading services from \"far\"...";
        }));
    }
    // One warning box names the computer and the system's text for an unavailable server.
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, L"Unable to load services from \"far\": " +
                                        Windows::SystemError(RPC_S_SERVER_UNAVAILABLE).message());
    EXPECT_EQ(messageBoxes[0].caption, L"Add Services");
    // MB_ICONMASK keeps only the icon bits of the box type.
    EXPECT_EQ(messageBoxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));

    // After the failure, the shown computer, the list, its texts, the check and the combo text are
    // all as they were for "near", and "far" is not added to the history.
    EXPECT_EQ(dialog.shownComputer(), L"near");
    EXPECT_EQ(keyNames(), (std::vector<std::wstring>{L"One", L"Two"}));
    EXPECT_EQ(ListBoxTexts(checkList()), (std::vector<std::wstring>{L"Near One", L"near two"}));
    EXPECT_EQ(dialog.checkList().checkedIndices(), (std::vector<int>{1}));
    EXPECT_EQ(WindowText(combo()), L"near");
    EXPECT_EQ(ComboTexts(combo()), (std::vector<std::wstring>{L"This Computer", L"near", L"<Browse...>"}));
    expectListView();
    EXPECT_TRUE(enabled(IDOK)); // still checked

    // This computer failing keeps "This Computer" shown.
    AddServicesDialog local;
    scm.setUnreachable(L"", 10);
    OpenAndLoad(local, {}, messageBoxes);
    ASSERT_EQ(messageBoxes.size(), 2u);
    EXPECT_EQ(messageBoxes[1].text,
              L"Unable to load services: " + Windows::SystemError(RPC_S_SERVER_UNAVAILABLE).message());
    // When this computer fails, the list stays empty and the counter text is blank, not "No
    // services selected".
    EXPECT_EQ(WindowText(GetDlgItem(local.hwnd(), IDC_ADD_SERVICES_COMPUTER_NAME)), L"This Computer");
    EXPECT_EQ(SendMessageW(GetDlgItem(local.hwnd(), IDC_ADD_SERVICES_CHECK_LIST), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(WindowText(GetDlgItem(local.hwnd(), IDC_ADD_SERVICES_INFO)), L"");
}

TEST_F(AddServicesDialogTest, BrowsingLoadsTheChosenComputerOrPutsTheComboBoxBack)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Local", SERVICE_RUNNING);
    scm.addService(L"near", L"Near", SERVICE_RUNNING);
    scm.addService(L"found", L"Found", SERVICE_RUNNING);
    scm.setUnreachable(L"far", 10);
    open();
    enterComputer(L"near");
    const int browseItem = 2; // "<Browse...>" stays last

    // The browser returns "found"; choosing "<Browse...>" loads it and puts it at the top of the
    // history.
    browse = [](std::wstring& computer) {
        computer = L"found";
        return true;
    };
    chooseComboItem(browseItem);
    EXPECT_EQ(browses, 1);
    EXPECT_EQ(dialog.shownComputer(), L"found");
    EXPECT_EQ(ComboTexts(combo()),
              (std::vector<std::wstring>{L"This Computer", L"found", L"near", L"<Browse...>"}));
    EXPECT_EQ(WindowText(combo()), L"found");

    // A declined browse puts the combo box back on the shown computer without reloading.
    browse = [](std::wstring&) { return false; };
    // "<Browse...>" is now at index 3, because "found" was inserted above it.
    chooseComboItem(3);
    EXPECT_EQ(browses, 2);
    EXPECT_EQ(WindowText(combo()), L"found");
    EXPECT_EQ(keyNames(), (std::vector<std::wstring>{L"Found"}));
    EXPECT_TRUE(messageBoxes.empty());

    // The shell without a Network folder: reported as a load that failed.
    browse = [](std::wstring&) -> bool { throw Tessel::Error(L"No network folder", true, E_FAIL); };
    chooseComboItem(3);
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].text, L"Unable to load services: No network folder");
    EXPECT_EQ(WindowText(combo()), L"found");
    EXPECT_EQ(dialog.shownComputer(), L"found");

    // A browsed computer that fails: the shown computer is loaded once more.
    browse = [](std::wstring& computer) {
        computer = L"far";
        return true;
    };
    scm.addService(L"found", L"Installed meanwhile", SERVICE_RUNNING);
    chooseComboItem(3);
    ASSERT_EQ(messageBoxes.size(), 2u);
    EXPECT_EQ(messageBoxes[1].text, L"Unable to load services from \"far\": " +
                                        Windows::SystemError(RPC_S_SERVER_UNAVAILABLE).message());
    EXPECT_EQ(WindowText(combo()), L"found");
    // The reload runs after the warning, so the test waits until the second service appears.
    EXPECT_TRUE(PumpUntil([&] { return dialog.services().size() == 2; }));
    EXPECT_EQ(keyNames(), (std::vector<std::wstring>{L"Found", L"Installed meanwhile"}));
    EXPECT_EQ(dialog.shownComputer(), L"found");
    EXPECT_EQ(messageBoxes.size(), 2u);
}

TEST_F(AddServicesDialogTest, TheCounterTextAndOkFollowTheChecks)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    // Mixed-case names check that the list is sorted ignoring case: alpha, Beta, Gamma.
    for (const wchar_t* name : {L"Gamma", L"alpha", L"Beta"}) {
        model.displayName = std::wstring(name) + L" service";
        scm.addService(L"", name, model);
    }
    open();
    ASSERT_EQ(ListBoxTexts(checkList()),
              (std::vector<std::wstring>{L"alpha service", L"Beta service", L"Gamma service"}));
    EXPECT_FALSE(enabled(IDOK));
    EXPECT_FALSE(enabled(IDB_ADD_SERVICES_CLEAR_SELECTION));

    // The third item is checked before the first, yet the counter lists the names in list order.
    ToggleCheck(checkList(), 2);
    ToggleCheck(checkList(), 0);
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_INFO)), L"2 selected: alpha service, Gamma service");
    EXPECT_TRUE(enabled(IDOK));
    EXPECT_TRUE(enabled(IDB_ADD_SERVICES_CLEAR_SELECTION));

    ToggleCheck(checkList(), 0);
    ToggleCheck(checkList(), 2);
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_INFO)), L"No services selected");
    EXPECT_FALSE(enabled(IDOK));

    ToggleCheck(checkList(), 1);
    // Clearing with some items checked empties the checks and disables OK again.
    SendMessageW(item(IDB_ADD_SERVICES_CLEAR_SELECTION), BM_CLICK, 0, 0);
    EXPECT_TRUE(dialog.checkList().checkedIndices().empty());
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_INFO)), L"No services selected");
    EXPECT_FALSE(enabled(IDOK));

    // The OK check itself, reached only when OK is pressed with nothing checked.
    EXPECT_FALSE(dialog.validate());
    ASSERT_NE(BalloonHelp::Current(), nullptr);
    EXPECT_EQ(BalloonHelp::Current()->title, L"No Services Selected");
    EXPECT_EQ(BalloonHelp::Current()->text, L"Please specify at least one service to be added.");
    EXPECT_EQ(BalloonHelp::Current()->icon, IDI_WARNING);
    EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 10000u);
    const POINT anchor = BalloonHelp::AnchorOf(checkList());
    EXPECT_EQ(BalloonHelp::Current()->anchor.x, anchor.x);
    EXPECT_EQ(BalloonHelp::Current()->anchor.y, anchor.y);
    EXPECT_EQ(GetFocus(), checkList());
    EXPECT_FALSE(dialog.hasEnded());
}

TEST_F(AddServicesDialogTest, TheCounterTextSeparatesThousands)
{
    FakeServiceApi scm;
    // Four-digit zero-padded names make the display order match the numbers.
    for (int i = 0; i < 1001; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"Svc%04d", i);
        scm.addService(L"", name, SERVICE_STOPPED);
    }
    open();
    ASSERT_EQ(dialog.checkList().count(), 1001);
    // Checking all items and then unchecking the first gives 1,000 checked, starting from Svc0001.
    dialog.checkList().setAllChecks(BST_CHECKED);
    ToggleCheck(checkList(), 0);
    // Only the first 24 characters are compared, which covers the grouped count and the first
    // name.
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_INFO)).substr(0, 24), L"1,000 selected: Svc0001,");
    ToggleCheck(checkList(), 0);
    EXPECT_EQ(WindowText(item(IDC_ADD_SERVICES_INFO)).substr(0, 24), L"1,001 selected: Svc0000,");
}

TEST_F(AddServicesDialogTest, OkReturnsTheCheckedServicesWithTheComputerTheyCameFrom)
{
    FakeServiceApi scm;
    FakeServiceApi::ServiceModel model;
    // The same three services exist on both computers.
    for (const wchar_t* name : {L"Spooler", L"EventLog", L"W32Time"}) {
        model.displayName = std::wstring(name) + L" display";
        scm.addService(L"", name, model);
        scm.addService(L"near", name, model);
    }
    struct Case {
        const wchar_t* computer; // nullptr: stay on This Computer
        const wchar_t* machine;
    };
    for (const Case& c : {Case{nullptr, L""}, Case{L"near", L"near"}}) {
        AddServicesDialog d;
        // The lower-case "spooler" entry is for this computer, so Spooler is hidden there but
        // offered on "near". Either way, the first and last items are EventLog and W32Time.
        OpenAndLoad(d, {{L"spooler", L"Spooler display", L""}}, messageBoxes);
        HWND window = d.hwnd();
        if (c.computer) {
            TypeText(ComboEdit(GetDlgItem(window, IDC_ADD_SERVICES_COMPUTER_NAME)), c.computer);
            PressKey(ComboEdit(GetDlgItem(window, IDC_ADD_SERVICES_COMPUTER_NAME)), VK_RETURN);
        }
        HWND list = GetDlgItem(window, IDC_ADD_SERVICES_CHECK_LIST);
        // The last index comes from the count of the check list.
        const int last = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) - 1;
        ToggleCheck(list, last);
        ToggleCheck(list, 0);
        SendMessageW(GetDlgItem(window, IDOK), BM_CLICK, 0, 0);
        ASSERT_TRUE(d.hasEnded());
        // The output starts with a stale entry; the expected result shows that endEdit replaces it
        // and does not append.
        ServiceList added = {{L"stale", L"stale", L""}};
        ASSERT_TRUE(d.endEdit(added));
        const ServiceList expected = c.computer ? ServiceList{{L"EventLog", L"EventLog display", c.machine},
                                                              {L"W32Time", L"W32Time display", c.machine}}
                                                : ServiceList{{L"EventLog", L"EventLog display", L""},
                                                              {L"W32Time", L"W32Time display", L""}};
        EXPECT_EQ(added, expected) << c.machine;
    }

    // After Cancel, endEdit returns false and leaves the caller's list unchanged.
    open();
    SendMessageW(item(IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_TRUE(dialog.hasEnded());
    ServiceList untouched = {{L"kept", L"kept", L""}};
    EXPECT_FALSE(dialog.endEdit(untouched));
    EXPECT_EQ(untouched.size(), 1u);
}

TEST_F(AddServicesDialogTest, ShowsItsControlsTooltipsHeaderAndContextHelp)
{
    FakeServiceApi scm;
    scm.addService(L"", L"Local", SERVICE_RUNNING);
    open();
    HWND window = dialog.hwnd();
    WCHAR caption[64] = L"";
    GetWindowTextW(window, caption, 64);
    EXPECT_STREQ(caption, L"Add Services");
    EXPECT_EQ(dialog.header().title(), L"Add Services");
    // The header must be at least 108 pixels high.
    EXPECT_GE(dialog.header().height(), 108);
    EXPECT_EQ(
        dialog.header().text(),
        L"First, select/enter the computer from which you wish to add services.\nNext, select the services "
        L"you would like to add. Click the OK button to add them to your list.");

    // The check list takes the placeholder's place and its place in the tab order.
    HWND placeholder = item(IDC_ADD_SERVICES_LIST_PLACEHOLDER);
    EXPECT_FALSE(IsWindowVisible(placeholder));
    // The check list follows the placeholder in z-order, which is also the dialog's tab order.
    EXPECT_EQ(GetWindow(placeholder, GW_HWNDNEXT), checkList());
    RECT placeholderBounds{}, listBounds{};
    GetWindowRect(placeholder, &placeholderBounds);
    GetWindowRect(checkList(), &listBounds);
    EXPECT_TRUE(EqualRect(&placeholderBounds, &listBounds));
    const LONG_PTR style = GetWindowLongPtrW(checkList(), GWL_STYLE);
    // The check list is owner-drawn with fixed-height items and keeps its own strings.
    EXPECT_TRUE(style & LBS_OWNERDRAWFIXED);
    EXPECT_TRUE(style & LBS_HASSTRINGS);
    // The Load button shows an icon.
    EXPECT_TRUE(SendMessageW(item(IDB_ADD_SERVICES_LOAD), BM_GETIMAGE, IMAGE_ICON, 0) != 0);

    struct Tip {
        HWND control;
        const wchar_t* text;
    };
    for (const Tip& tip :
         {Tip{combo(), L"Enter or choose the name of the computer from which to add services"},
          Tip{item(IDB_ADD_SERVICES_LOAD), L"Click to load the services from the selected computer"},
          Tip{checkList(), L"Check the services you wish to add."},
          Tip{item(IDB_ADD_SERVICES_CLEAR_SELECTION), L"Un-check all services currently selected."}})
        EXPECT_EQ(dialog.toolTips().toolText(tip.control), tip.text);

    struct Help {
        HWND asked; // the window that has the focus when F1 is pressed
        HWND anchor;
        const wchar_t* title;
        const wchar_t* text;
    };
    // F1 in the combo box's edit anchors the balloon at the combo box itself.
    const Help helps[] = {
        {item(IDB_ADD_SERVICES_LOAD), item(IDB_ADD_SERVICES_LOAD), L"Load/Refresh Services",
         L"Click this button to load all the services from the currently selected\ncomputer."},
        {item(IDB_ADD_SERVICES_CLEAR_SELECTION), item(IDB_ADD_SERVICES_CLEAR_SELECTION),
         L"Un-check All Services", L"Click this button to un-check all the currently checked services.\n"},
        {ComboEdit(combo()), combo(), L"Computer Name",
         L"Enter or choose the name of the computer from which you would like to add services.\n\nSelect the "
         L"\"<Browse...>\" entry to browse your network."},
    };
    for (const Help& help : helps) {
        // Any earlier balloon is closed first, so Current reflects only this request.
        BalloonHelp::CloseCurrent();
        RequestHelp(help.asked);
        ASSERT_NE(BalloonHelp::Current(), nullptr) << help.title;
        EXPECT_EQ(BalloonHelp::Current()->title, help.title);
        EXPECT_EQ(BalloonHelp::Current()->text, help.text);
        EXPECT_EQ(BalloonHelp::Current()->icon, IDI_INFORMATION);
        // Help balloons last 20 seconds, twice the warning's 10.
        EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 20000u);
        const POINT anchor = BalloonHelp::AnchorOf(help.anchor);
        EXPECT_EQ(BalloonHelp::Current()->anchor.x, anchor.x) << help.title;
        EXPECT_EQ(BalloonHelp::Current()->anchor.y, anchor.y) << help.title;
    }
    BalloonHelp::CloseCurrent();
    // The check list has no help text, so F1 there shows no balloon.
    RequestHelp(checkList());
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
}

// The shell's real browser (Wine's network is empty): it shows the title, and Cancel returns false.
TEST(BrowseForComputer, ShowsTheNetworkBrowserAndCancelReturnsFalse)
{
    // The shell's browser needs a single-threaded COM apartment on this thread.
    OLE::Sentry apartment(COINIT_APARTMENTTHREADED);
    // These are static because the lambdas become plain TIMERPROC and WNDENUMPROC pointers, and
    // lambdas converted that way cannot capture.
    static bool titleShown = false;
    static int cancelled = 0;
    // Every 100 ms, inside the browser's modal loop, the visible windows of this thread are
    // searched for a standard dialog.
    UINT_PTR closer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND window, LPARAM) -> BOOL {
                wchar_t className[32] = L"";
                GetClassNameW(window, className, ARRAYSIZE(className));
                // "#32770" is the system's dialog class; hidden windows and windows of other
                // classes are skipped.
                if (!IsWindowVisible(window) || wcscmp(className, L"#32770") != 0)
                    return TRUE;
                EnumChildWindows(
                    window,
                    [](HWND child, LPARAM) -> BOOL {
                        if (WindowText(child) == L"Please select a computer")
                            titleShown = true;
                        return TRUE;
                    },
                    0);
                // Cancel is posted to the first matching dialog, and returning FALSE stops the
                // enumeration.
                PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
                ++cancelled;
                return FALSE;
            },
            0);
    });
    std::wstring computer = L"unchanged";
    const bool chosen = Windows::BrowseForComputer(computer, nullptr);
    KillTimer(nullptr, closer);
    EXPECT_FALSE(chosen);
    // A cancelled browse returns false and leaves the computer name as it was.
    EXPECT_EQ(computer, L"unchanged");
    EXPECT_GE(cancelled, 1);
    EXPECT_TRUE(titleShown);
}

} // namespace
