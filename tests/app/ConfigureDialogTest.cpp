// The settings dialog created modeless and driven with messages: collecting from the pages, Done and
// Cancel by button and key, Import and Export with their balloons, the layout and the context help.
#include "tests/app/ConfigureDialogTestSupport.h"
#include "tests/support/OwnDesktop.h"
#include "windows/runtime/Application.h"

#include <commctrl.h>

#include <fstream>

using namespace DialogTest;
using Vantrel::Configuration;
using Windows::BalloonHelp;

namespace {

// These tests check where the keyboard focus is.
const bool g_ownDesktop = UseOwnDesktop();

// Writes the bytes exactly as given, in binary mode so no newline translation happens. A failure
// to open the file is silent here; the import test then fails on its own checks.
void WriteFile(const std::wstring& path, const char* content)
{
    std::ofstream out(path.c_str(), std::ios::binary);
    out << content;
}

// One sample configuration goes through two dialogs: the fixture's dialog is closed with Done and
// a local one with Cancel. endEdit is then checked for both outcomes against the same original.
TEST_F(ConfigureDialogTest, DoneCopiesTheSettingsBackAndCancelDiscardsThem)
{
    const Configuration original = SampleConfiguration();
    open(original);
    // The Services page is the one that is current right after createModeless.
    EXPECT_EQ(dialog.propertySheet().activePage(), &dialog.servicesPage());
    click(IDOK);
    EXPECT_TRUE(dialog.hasEnded());
    EXPECT_EQ(dialog.result(), IDOK);
    Configuration edited;
    // endEdit returns true only after Done and fills edited. SameSettings compares the XML of
    // both, so every setting that toXml writes must come back through the pages unchanged.
    EXPECT_TRUE(dialog.endEdit(edited));
    EXPECT_TRUE(SameSettings(edited, original));

    // A second dialog, because the fixture's dialog has already ended. It is destroyed when it
    // leaves scope at the end of the test.
    Vantrel::ConfigureDialog second;
    second.beginEdit(original, nullptr);
    second.createModeless();
    SendMessageW(GetDlgItem(second.hwnd(), IDCANCEL), BM_CLICK, 0, 0);
    EXPECT_EQ(second.result(), IDCANCEL);
    Configuration untouched;
    // A marker value. It must still be false after endEdit returns false, which shows that Cancel
    // copied nothing into the caller's configuration.
    untouched.showAbout() = false;
    EXPECT_FALSE(second.endEdit(untouched));
    EXPECT_FALSE(untouched.showAbout());
}

// With all five service actions off, Done must validate the Options page even though only the
// Services page was ever shown. It creates that page, makes it current and points a warning
// balloon at the Show Start box instead of ending the dialog.
TEST_F(ConfigureDialogTest, DoneCreatesAndChecksTheOptionsPageEvenWhenItWasNeverShown)
{
    Configuration noActions = SampleConfiguration();
    noActions.showStart() = noActions.showStop() = noActions.showRestart() = false;
    noActions.showPause() = noActions.showResume() = false;
    open(noActions);
    // This precondition is what makes the later isCreated check prove that Done itself created the
    // page. ASSERT stops the test if the page already exists.
    ASSERT_FALSE(dialog.optionsPage().isCreated());

    click(IDOK);
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_TRUE(dialog.optionsPage().isCreated());
    EXPECT_EQ(dialog.propertySheet().activePage(), &dialog.optionsPage());
    EXPECT_EQ(balloonTitle(), L"No Service Action Specified");
    EXPECT_TRUE(balloonAt(optionsItem(IDC_OPTIONS_SHOW_START)));
}

// Export must take the Options page's values from the working copy although that page was never
// created. The exported file is loaded back and compared with the original by its XML.
TEST_F(ConfigureDialogTest, ExportCollectsTheOptionsOfAPageThatWasNeverShown)
{
    const Configuration original = SampleConfiguration();
    open(original);
    chosenFile = file(L"never-shown.xml");
    click(IDB_CONFIGURE_EXPORT);
    // The choose-file hook ran exactly once, for saving (true).
    EXPECT_EQ(fileDialogs, (std::vector<bool>{true}));
    EXPECT_EQ(balloonTitle(), L"Settings Exported");
    EXPECT_EQ(BalloonHelp::Current()->text, L"Your settings have been exported to the file.");
    EXPECT_EQ(BalloonHelp::Current()->icon, IDI_INFORMATION);
    // Success balloons use the information icon and a 5-second timeout. The warnings in the tests
    // below use 10 seconds.
    EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 5000u);
    EXPECT_TRUE(balloonAt(GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_EXPORT)));
    // The page that was current when Export was pressed is current again.
    EXPECT_EQ(dialog.propertySheet().activePage(), &dialog.servicesPage());

    Configuration exported;
    exported.loadFromFile(chosenFile);
    EXPECT_TRUE(SameSettings(exported, original));
    EXPECT_FALSE(dialog.hasEnded());
}

// With no groups, both Done and Export must refuse. Each turn first makes the Options page current
// and closes any balloon. A passing turn therefore proves that the click itself brought the
// Services page forward and showed this warning.
TEST_F(ConfigureDialogTest, AnEmptyServiceListBringsTheServicesPageForward)
{
    Configuration empty = SampleConfiguration();
    empty.groups().clear();
    open(empty);
    chosenFile = file(L"empty.xml");
    for (int button : {IDOK, IDB_CONFIGURE_EXPORT}) {
        dialog.propertySheet().setActivePage(&dialog.optionsPage());
        // Closes the previous turn's balloon so the title check reflects this click only.
        BalloonHelp::CloseCurrent();
        click(button);
        EXPECT_FALSE(dialog.hasEnded()) << button;
        EXPECT_EQ(dialog.propertySheet().activePage(), &dialog.servicesPage()) << button;
        EXPECT_EQ(balloonTitle(), L"No Services Specified") << button;
        EXPECT_EQ(BalloonHelp::Current()->text,
                  L"Please click the \"Add...\" button and add at least one service to be managed.\n");
        EXPECT_EQ(BalloonHelp::Current()->icon, IDI_WARNING);
        EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 10000u);
        // The anchor is the list on the Services page, a child of the page window rather than of
        // the dialog.
        EXPECT_TRUE(balloonAt(GetDlgItem(dialog.servicesPage().hwnd(), IDC_CONFIGURE_SERVICES_LIST)));
    }
    EXPECT_TRUE(fileDialogs.empty()); // Export stopped before asking for a file
    // Nothing was written: the name that would have been chosen does not exist.
    EXPECT_EQ(GetFileAttributesW(chosenFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A file whose root element is not the settings root must be refused. The warning is shown at the
// Import button, which also takes the keyboard focus, and neither the working copy nor the Options
// page changes. Done afterwards still returns the original.
TEST_F(ConfigureDialogTest, ImportOfAFileWithAnotherRootIsRefusedAndChangesNothing)
{
    const Configuration original = SampleConfiguration();
    open(original);
    // The Options page is made current first, so its window exists and its check box can be read
    // after the failed import.
    dialog.propertySheet().setActivePage(&dialog.optionsPage());
    chosenFile = file(L"other-root.xml");
    WriteFile(chosenFile,
              "<?xml version=\"1.0\"?><other-root><selected-group>X</selected-group></other-root>");
    click(IDB_CONFIGURE_IMPORT);
    // The hook ran exactly once, for opening (false).
    EXPECT_EQ(fileDialogs, (std::vector<bool>{false}));
    EXPECT_EQ(balloonTitle(), L"Unable to Import");
    EXPECT_EQ(BalloonHelp::Current()->text,
              L"Unable to process the file.\nPlease ensure that it is a valid Vantrel settings file");
    EXPECT_EQ(BalloonHelp::Current()->icon, IDI_WARNING);
    EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 10000u);
    EXPECT_TRUE(balloonAt(GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_IMPORT)));
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_IMPORT));

    EXPECT_TRUE(SameSettings(dialog.workingCopy(), original));
    // The sample sets showSmallIcons, so the box still being checked shows the page was not
    // refilled from the refused file.
    EXPECT_EQ(SendMessageW(optionsItem(IDC_OPTIONS_SHOW_SMALL_ICONS), BM_GETCHECK, 0, 0), BST_CHECKED);
    click(IDOK);
    Configuration edited;
    ASSERT_TRUE(dialog.endEdit(edited));
    EXPECT_TRUE(SameSettings(edited, original));
}

// The file's settings differ from the sample's in group, showAbout and startOnLogon. The loop runs
// twice: Cancel must discard the import and Done must copy it back to the caller.
TEST_F(ConfigureDialogTest, ImportShowsTheFileInThePagesAndTakesEffectOnlyOnDone)
{
    Configuration imported;
    Vantrel::ServiceGroup group;
    group.name = L"Imported";
    group.services.push_back(Windows::ServiceSpecification{L"EventLog", L"Event Log", L""});
    imported.groups().push_back(group);
    imported.selectedGroup() = L"Imported";
    imported.showAbout() = false;
    imported.startOnLogon() = true;
    chosenFile = file(L"settings.xml");
    // This is the file the fixture's hook hands to Import on both turns.
    imported.saveToFile(chosenFile);

    for (int closeWith : {IDCANCEL, IDOK}) {
        // A fresh dialog for each turn, so each close starts from the sample configuration.
        Vantrel::ConfigureDialog d;
        d.beginEdit(SampleConfiguration(), nullptr);
        d.createModeless();
        d.propertySheet().setActivePage(&d.optionsPage());
        SendMessageW(GetDlgItem(d.hwnd(), IDB_CONFIGURE_IMPORT), BM_CLICK, 0, 0);
        ASSERT_NE(BalloonHelp::Current(), nullptr);
        EXPECT_EQ(BalloonHelp::Current()->title, L"Settings Imported");
        EXPECT_EQ(BalloonHelp::Current()->text, L"Your settings have been imported from the file.");
        EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 5000u);
        // The working copy already holds the file's settings while the dialog is still open.
        EXPECT_TRUE(SameSettings(d.workingCopy(), imported));
        // The created page shows the imported values at once.
        HWND options = d.optionsPage().hwnd();
        EXPECT_EQ(SendMessageW(GetDlgItem(options, IDC_OPTIONS_SHOW_ABOUT), BM_GETCHECK, 0, 0),
                  BST_UNCHECKED);
        EXPECT_EQ(SendMessageW(GetDlgItem(options, IDC_OPTIONS_AUTO_START), BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(SendMessageW(GetDlgItem(options, IDC_OPTIONS_ENABLE_HOT_KEY), BM_GETCHECK, 0, 0),
                  BST_UNCHECKED);

        Configuration caller = SampleConfiguration();
        SendMessageW(GetDlgItem(d.hwnd(), closeWith), BM_CLICK, 0, 0);
        // endEdit reports true only for Done. After Cancel the caller keeps the sample, so the
        // import never reaches it.
        EXPECT_EQ(d.endEdit(caller), closeWith == IDOK);
        EXPECT_TRUE(SameSettings(caller, closeWith == IDOK ? imported : SampleConfiguration())) << closeWith;
    }
}

// With chosenFile empty, the hook returns false for both clicks, which counts as a cancelled file
// dialog. It records false for Import and then true for Export. No balloon follows and the working
// copy stays the sample.
TEST_F(ConfigureDialogTest, CancelledFileDialogsDoNothing)
{
    open(SampleConfiguration());
    click(IDB_CONFIGURE_IMPORT);
    click(IDB_CONFIGURE_EXPORT);
    EXPECT_EQ(fileDialogs, (std::vector<bool>{false, true}));
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
    EXPECT_TRUE(SameSettings(dialog.workingCopy(), SampleConfiguration()));
}

TEST_F(ConfigureDialogTest, AnExportThatCannotBeWrittenIsReportedAtTheButton)
{
    open(SampleConfiguration());
    // The subfolder does not exist, so opening the file for writing fails.
    chosenFile = folder + L"\\missing-folder\\settings.xml";
    click(IDB_CONFIGURE_EXPORT);
    EXPECT_EQ(balloonTitle(), L"Unable to Export");
    EXPECT_EQ(BalloonHelp::Current()->text, L"Unable to open the file");
    EXPECT_EQ(BalloonHelp::Current()->icon, IDI_WARNING);
    EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 10000u);
    EXPECT_TRUE(balloonAt(GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_EXPORT)));
    // As with a refused import, the focus moves to the button that the warning points at.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_EXPORT));
    EXPECT_FALSE(dialog.hasEnded());
}

// Three ways to close the dialog. Each starts with the focus on a check box inside the Options
// page, so the keys reach the dialog through a control of a child page.
TEST_F(ConfigureDialogTest, EnterActsAsDoneAndEscapeAndTheCloseBoxAsCancel)
{
    struct Case {
        const char* what;
        void (*act)(HWND dialog, HWND control);
        INT_PTR result;
    };
    // Captureless lambdas convert to the plain function pointer that Case holds.
    const Case cases[] = {
        {"Enter", [](HWND, HWND control) { PressKey(control, VK_RETURN); }, IDOK},
        {"Escape", [](HWND, HWND control) { PressKey(control, VK_ESCAPE); }, IDCANCEL},
        {"close box",
         [](HWND window, HWND) {
             SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
             Pump();
         },
         IDCANCEL},
    };
    for (const Case& c : cases) {
        Vantrel::ConfigureDialog d;
        d.beginEdit(SampleConfiguration(), nullptr);
        // createModeless returns the dialog's window, which the close-box case sends its command
        // to.
        HWND window = d.createModeless();
        d.propertySheet().setActivePage(&d.optionsPage());
        HWND control = GetDlgItem(d.optionsPage().hwnd(), IDC_OPTIONS_SHOW_TOOLS);
        SetFocus(control);
        c.act(window, control);
        EXPECT_TRUE(d.hasEnded()) << c.what;
        EXPECT_EQ(d.result(), c.result) << c.what;
    }

    // OK and Cancel commands that do not come from the dialog's buttons do nothing.
    open(SampleConfiguration());
    // An lParam of 0 names no control. Commands that do not come from the dialog's own buttons
    // must leave the dialog open.
    SendMessageW(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SendMessageW(dialog.hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_FALSE(dialog.hasEnded());
}

// The dialog that edit() runs modally, and the button a timer presses in it.
Vantrel::ConfigureDialog* g_modalDialog = nullptr;
// These are globals because the timer callbacks are captureless lambdas passed as TIMERPROC, so
// they cannot capture the loop's locals.
int g_buttonToPress = 0;

TEST_F(ConfigureDialogTest, EditRunsModallyAndCopiesBackOnlyOnDone)
{
    for (int button : {IDOK, IDCANCEL}) {
        Vantrel::ConfigureDialog modal;
        g_modalDialog = &modal;
        g_buttonToPress = button;
        // Inside the modal loop: check a box of the Options page, then press the button.
        SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            g_modalDialog->propertySheet().setActivePage(&g_modalDialog->optionsPage());
            SendMessageW(GetDlgItem(g_modalDialog->optionsPage().hwnd(), IDC_OPTIONS_AUTO_START), BM_CLICK, 0,
                         0);
            SendMessageW(GetDlgItem(g_modalDialog->hwnd(), g_buttonToPress), BM_CLICK, 0, 0);
        });
        // Should the button not end the loop, the test still ends.
        UINT_PTR guard = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR timer, DWORD) {
            KillTimer(nullptr, timer);
            g_modalDialog->endDialog(-1);
        });
        Configuration configuration = SampleConfiguration();
        // edit returns true only for Done and destroys the window before returning.
        EXPECT_EQ(modal.edit(configuration, nullptr), button == IDOK);
        KillTimer(nullptr, guard);
        EXPECT_EQ(modal.result(), button);
        EXPECT_EQ(modal.hwnd(), nullptr);
        // The sample does not set startOnLogon. The click inside the loop checks the box, and the
        // value reaches configuration only when Done is pressed.
        EXPECT_EQ(configuration.startOnLogon(), button == IDOK) << button;
    }
    g_modalDialog = nullptr;
}

TEST_F(ConfigureDialogTest, LaysTheSheetAndButtonsOutBelowTheBanner)
{
    open(SampleConfiguration());
    HWND window = dialog.hwnd();
    // The marker control from the template is gone. The sheet takes the marker's 7,7 dialog-unit
    // position, moved down by the banner's height.
    EXPECT_EQ(GetDlgItem(window, IDC_CONFIGURE_PAGES_MARKER), nullptr);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
    const int banner = dialog.header().height();
    ASSERT_GT(banner, 0);
    EXPECT_EQ(dialog.header().title(), L"Configure Vantrel");
    EXPECT_EQ(dialog.header().text(), L"Please select the services that you wish to manage and make other "
                                      L"customizations. Click the Done button to save your changes.");

    // MapDialogRect converts dialog units to pixels with the dialog's font. With a horizontal base
    // unit of 6 px, for example, left 7 becomes 10 px.
    RECT marker{7, 7, 0, 0};
    MapDialogRect(window, &marker);
    const RECT sheet = ChildBounds(dialog.propertySheet().hwnd());
    EXPECT_EQ(sheet.left, marker.left);
    EXPECT_EQ(sheet.top, marker.top + banner);
    EXPECT_TRUE(GetWindowLongPtrW(dialog.propertySheet().hwnd(), GWL_STYLE) & WS_TABSTOP);

    const RECT done = ChildBounds(GetDlgItem(window, IDOK));
    const RECT cancel = ChildBounds(GetDlgItem(window, IDCANCEL));
    const RECT import = ChildBounds(GetDlgItem(window, IDB_CONFIGURE_IMPORT));
    const RECT exportButton = ChildBounds(GetDlgItem(window, IDB_CONFIGURE_EXPORT));
    EXPECT_EQ(done.right, sheet.right);
    // The buttons sit 40 px below the sheet, and the separator sits halfway at 20 px. Done is
    // aligned to the sheet's right edge and Import to its left.
    EXPECT_EQ(done.top, sheet.bottom + 40);
    EXPECT_EQ(cancel.top, done.top);
    EXPECT_LT(cancel.right, done.left);
    EXPECT_EQ(import.left, sheet.left);
    EXPECT_EQ(import.top, done.top);
    EXPECT_EQ(exportButton.top, done.top);
    EXPECT_GT(exportButton.left, import.right);

    RECT client{};
    GetClientRect(window, &client);
    const RECT separator = ChildBounds(GetDlgItem(window, IDC_CONFIGURE_SEPARATOR));
    // The separator is inset 10 px from both client edges and is 2 px tall.
    EXPECT_EQ(separator.left, 10);
    EXPECT_EQ(separator.right, client.right - 10);
    EXPECT_EQ(separator.bottom - separator.top, 2);
    EXPECT_EQ(separator.top, sheet.bottom + 20);
    // The dialog keeps the template's margin below the buttons.
    RECT templateMargin{0, 0, 0, 207 - 200};
    MapDialogRect(window, &templateMargin);
    EXPECT_NEAR(client.bottom - done.bottom, templateMargin.bottom, 1);
}

// Context help on Import and Export shows an information balloon for 20 seconds at the button.
// Done has no help balloon. The tooltips carry separate short texts.
TEST_F(ConfigureDialogTest, ContextHelpExplainsImportAndExport)
{
    open(SampleConfiguration());
    struct Case {
        int id;
        const wchar_t* title;
        const wchar_t* text;
    };
    const Case cases[] = {
        {IDB_CONFIGURE_IMPORT, L"Import?",
         L"Click this button to load your settings to an XML file.\nYou will be prompted to select the file "
         L"name "
         L"to use."},
        {IDB_CONFIGURE_EXPORT, L"Export",
         L"Click this button to save your settings to an XML file.\nYou will be prompted to select the file "
         L"name "
         L"to use."},
    };
    for (const Case& c : cases) {
        HWND button = GetDlgItem(dialog.hwnd(), c.id);
        RequestHelp(button);
        EXPECT_EQ(balloonTitle(), c.title);
        EXPECT_EQ(BalloonHelp::Current()->text, c.text);
        EXPECT_EQ(BalloonHelp::Current()->icon, IDI_INFORMATION);
        EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 20000u);
        EXPECT_TRUE(balloonAt(button));
    }
    BalloonHelp::CloseCurrent();
    // Help requested on Done must show no balloon, so no balloon is left over from the loop.
    RequestHelp(GetDlgItem(dialog.hwnd(), IDOK));
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
    EXPECT_EQ(dialog.toolTips().toolText(GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_IMPORT)),
              L"Load settings from a file.");
    EXPECT_EQ(dialog.toolTips().toolText(GetDlgItem(dialog.hwnd(), IDB_CONFIGURE_EXPORT)),
              L"Save settings to a file.");
}

// While it is open, the dialog is the application's main window. After either button it hands that
// role back to the window registered before.
TEST_F(ConfigureDialogTest, IsTheApplicationsMainWindowWhileItIsOpen)
{
    Windows::Application application(L"Vantrel");
    // A plain hidden popup registered as the main window before the dialog opens.
    HWND trayWindow = CreateWindowExW(0, L"STATIC", L"main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    application.setMainWindow(trayWindow);
    for (int closeWith : {IDOK, IDCANCEL}) {
        Vantrel::ConfigureDialog d;
        d.beginEdit(SampleConfiguration(), trayWindow);
        d.createModeless();
        EXPECT_EQ(application.mainWindow(), d.hwnd());
        SendMessageW(GetDlgItem(d.hwnd(), closeWith), BM_CLICK, 0, 0);
        EXPECT_EQ(application.mainWindow(), trayWindow) << closeWith;
    }
    DestroyWindow(trayWindow);
}

} // namespace

// A usual service name fits its column and the banner's icon keeps its place beside the title, at 96 DPI
// and, run with the prefix's LogPixels set, at 192 DPI (the dialog's font grows with the display's).
TEST_F(ConfigureDialogTest, NamesFitTheirColumnAndTheBannerItsIconAtTheDisplaysDpi)
{
    Vantrel::Configuration configuration = SampleConfiguration();
    // A long display name and a computer name, added so the column widths are tested with real
    // content.
    configuration.groups()[0].services.push_back(
        Windows::ServiceSpecification{L"W3SVC", L"World Wide Web Publishing Service", L"webserver"});
    open(configuration);
    HWND list = GetDlgItem(dialog.servicesPage().hwnd(), IDC_CONFIGURE_SERVICES_LIST);
    ASSERT_NE(list, nullptr);
    const int nameColumn = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    const int computerColumn = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 1, 0));
    // Each string, including the column header, must fit with 12 px to spare. LVM_GETSTRINGWIDTHW
    // measures in the list's own font.
    for (const wchar_t* text : {L"World Wide Web Publishing Service", L"Name"}) {
        const int needed =
            static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
        EXPECT_LT(needed + 12, nameColumn) << text;
    }
    for (const wchar_t* text : {L"webserver", L"Computer"}) {
        const int needed =
            static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text)));
        EXPECT_LT(needed + 12, computerColumn) << text;
    }

    // The banner is at least as tall as its icon with a margin above and below, the icon as tall as the
    // title and the first line of text together.
    HWND banner = dialog.header().hwnd();
    HDC dc = GetDC(banner);
    // Selects the dialog's font into the banner's DC to read its metrics. The old object is
    // restored before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog.hwnd(), WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(banner, dc);
    const int iconSize = dialog.header().iconSize();
    // For example, a tmHeight of 16 px requires an icon of at least 28 px.
    EXPECT_GE(iconSize, 2 * metrics.tmHeight - 4);
    // Ten pixels above and below the icon: a 28 px icon needs a banner of at least 48 px.
    EXPECT_GE(dialog.header().height(), iconSize + 2 * 10);
}
