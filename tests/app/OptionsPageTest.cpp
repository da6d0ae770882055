// The Options page inside the settings dialog: its check boxes, the hot-key rules and the order of its
// checks, driven with messages.
#include "app/OptionsPage.h"
#include "tests/app/ConfigureDialogTestSupport.h"

#include <commctrl.h>

using namespace DialogTest;
using Vantrel::Configuration;
using Vantrel::HotKey;
using Windows::BalloonHelp;

namespace {

// The five boxes that count as service actions. The "No Service Action Specified" check looks at
// these only, so a test clears all five to reach it.
const int ActionBoxes[] = {IDC_OPTIONS_SHOW_START, IDC_OPTIONS_SHOW_STOP, IDC_OPTIONS_SHOW_RESTART,
                           IDC_OPTIONS_SHOW_PAUSE, IDC_OPTIONS_SHOW_RESUME};
// The four menu-entry boxes. With ActionBoxes they make up the nine show flags, and checking any
// of these does not satisfy the action check.
const int MenuBoxes[] = {IDC_OPTIONS_SHOW_CONFIGURE, IDC_OPTIONS_SHOW_ALL_SERVICES, IDC_OPTIONS_SHOW_TOOLS,
                         IDC_OPTIONS_SHOW_ABOUT};

class OptionsPageTest : public ConfigureDialogTest {
protected:
    // The dialog open on the Options page.
    void openOptions(const Configuration& configuration)
    {
        open(configuration);
        // The Options page is made active before any of its controls is read. The ASSERT ends the
        // test at once if the page cannot be shown, since every later lookup of an item depends on
        // it.
        ASSERT_TRUE(dialog.propertySheet().setActivePage(&dialog.optionsPage()));
    }
    // A box in any state other than BST_CHECKED, including indeterminate, reads as unchecked here.
    bool checked(int id) { return SendMessageW(optionsItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void setChecked(int id, bool on)
    {
        // A click is sent only when the state differs, because BM_CLICK toggles the box. A click
        // goes through the page's own notification handling, so dependent changes such as enabling
        // the hot-key control follow, as they would for the user.
        if (checked(id) != on)
            SendMessageW(optionsItem(id), BM_CLICK, 0, 0);
    }
    WORD hotKeyControl()
    {
        // HKM_GETHOTKEY gives the virtual key in the low byte and HOTKEYF_ flags in the high byte.
        // LOWORD keeps both, so 0 means the control holds no key.
        return LOWORD(SendMessageW(optionsItem(IDC_OPTIONS_HOT_KEY), HKM_GETHOTKEY, 0, 0));
    }
    // Done; the stored configuration when it succeeded.
    bool done(Configuration& stored)
    {
        // OK runs the page's checks. When a check refuses, the dialog stays open and endEdit's
        // result is false.
        click(IDOK);
        return dialog.endEdit(stored);
    }
};

TEST_F(OptionsPageTest, ShowsAndStoresEveryValue)
{
    const Configuration original = SampleConfiguration();
    openOptions(original);
    EXPECT_FALSE(checked(IDC_OPTIONS_AUTO_START));
    EXPECT_TRUE(checked(IDC_OPTIONS_DISABLE_NOTIFICATIONS));
    EXPECT_TRUE(checked(IDC_OPTIONS_SHOW_SMALL_ICONS));
    EXPECT_FALSE(checked(IDC_OPTIONS_SHOW_PAUSE));
    EXPECT_FALSE(checked(IDC_OPTIONS_SHOW_TOOLS));
    EXPECT_TRUE(checked(IDC_OPTIONS_SHOW_ABOUT));

    // The expected configuration is the original with just these four fields replaced. Any other
    // field the store changes makes SameSettings fail.
    setChecked(IDC_OPTIONS_AUTO_START, true);
    setChecked(IDC_OPTIONS_SHOW_SMALL_ICONS, false);
    setChecked(IDC_OPTIONS_SHOW_STOP, false);
    setChecked(IDC_OPTIONS_SHOW_TOOLS, true);
    Configuration stored;
    ASSERT_TRUE(done(stored));
    Configuration expected = original;
    expected.startOnLogon() = true;
    expected.showSmallIcons() = false;
    expected.showStop() = false;
    expected.showTools() = true;
    EXPECT_TRUE(SameSettings(stored, expected));
}

TEST_F(OptionsPageTest, AStoredCtrlAltKeyIsShownAndStoredUnchanged)
{
    openOptions(SampleConfiguration());
    EXPECT_TRUE(checked(IDC_OPTIONS_ENABLE_HOT_KEY));
    EXPECT_TRUE(IsWindowEnabled(optionsItem(IDC_OPTIONS_HOT_KEY)));
    // The control uses HOTKEYF_ flags while the stored key uses MOD_ flags. Ctrl+Alt+S must come
    // out as MOD_CONTROL | MOD_ALT after the round trip.
    EXPECT_EQ(hotKeyControl(), MAKEWORD('S', HOTKEYF_CONTROL | HOTKEYF_ALT));
    Configuration stored;
    ASSERT_TRUE(done(stored));
    EXPECT_EQ(stored.hotKey(), (HotKey{'S', MOD_CONTROL | MOD_ALT}));
}

TEST_F(OptionsPageTest, UncheckingTheHotKeyStoresAnEmptyKeyWhateverTheControlShows)
{
    openOptions(SampleConfiguration());
    setChecked(IDC_OPTIONS_ENABLE_HOT_KEY, false);
    EXPECT_FALSE(IsWindowEnabled(optionsItem(IDC_OPTIONS_HOT_KEY)));
    // The disabled control still holds the key, so what is stored must follow the check box and
    // not the control's contents.
    EXPECT_NE(hotKeyControl(), 0); // still shows the old key
    Configuration stored;
    ASSERT_TRUE(done(stored));
    EXPECT_TRUE(stored.hotKey().isEmpty());
    // Both the key and its modifiers must come out cleared, not just one of them.
    EXPECT_EQ(stored.hotKey().modifiers, 0);
}

TEST_F(OptionsPageTest, KeysWithoutAModifierOrWithShiftAloneGetAlt)
{
    struct Case {
        WPARAM modifierKey; // 0: none
        HotKey expected;
    };
    // Bare K and Shift+K are each stored as Alt+K, while Ctrl+K keeps Control alone.
    const Case cases[] = {
        {0, HotKey{'K', MOD_ALT}},
        {VK_SHIFT, HotKey{'K', MOD_ALT}},
        {VK_CONTROL, HotKey{'K', MOD_CONTROL}},
    };
    Configuration noKey = SampleConfiguration();
    noKey.hotKey() = HotKey();
    for (const Case& c : cases) {
        // Each case builds a fresh dialog so that the key from one case cannot carry into the
        // next.
        Vantrel::ConfigureDialog d;
        d.beginEdit(noKey, nullptr);
        d.createModeless();
        d.propertySheet().setActivePage(&d.optionsPage());
        HWND page = d.optionsPage().hwnd();
        // With no stored key the control starts disabled. Clicking the enable box must turn it on
        // before any key is typed.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_OPTIONS_HOT_KEY)));
        SendMessageW(GetDlgItem(page, IDC_OPTIONS_ENABLE_HOT_KEY), BM_CLICK, 0, 0);
        HWND hotKey = GetDlgItem(page, IDC_OPTIONS_HOT_KEY);
        ASSERT_TRUE(IsWindowEnabled(hotKey));
        // The modifier's key-down comes first, then K, the order in which a combination reaches
        // the control.
        if (c.modifierKey)
            SendMessageW(hotKey, WM_KEYDOWN, c.modifierKey, 0);
        SendMessageW(hotKey, WM_KEYDOWN, 'K', 0);
        SendMessageW(GetDlgItem(d.hwnd(), IDOK), BM_CLICK, 0, 0);
        Configuration stored;
        // Streaming the modifier key names the failing case in the test output.
        ASSERT_TRUE(d.endEdit(stored)) << c.modifierKey;
        EXPECT_EQ(stored.hotKey(), c.expected) << c.modifierKey;
    }
}

TEST_F(OptionsPageTest, AnEmptyHotKeyIsReportedBeforeMissingActions)
{
    Configuration configuration = SampleConfiguration();
    configuration.hotKey() = HotKey();
    openOptions(configuration);
    for (int id : ActionBoxes)
        setChecked(id, false);
    setChecked(IDC_OPTIONS_ENABLE_HOT_KEY, true);
    // The control is enabled but empty, so OK must stop at the key check.
    ASSERT_EQ(hotKeyControl(), 0);

    click(IDOK);
    // Both the key and the actions are missing, yet the key is reported first and the dialog stays
    // open.
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_EQ(balloonTitle(), L"No Key Specified");
    EXPECT_EQ(BalloonHelp::Current()->text,
              L"Please specify the key combination that will display the\npopup menu.");
    EXPECT_EQ(BalloonHelp::Current()->icon, IDI_WARNING);
    // Warning balloons last 10000 ms, while help balloons further down last 20000 ms.
    EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 10000u);
    EXPECT_TRUE(balloonAt(optionsItem(IDC_OPTIONS_HOT_KEY)));
    // Focus moves to the control that needs correcting.
    EXPECT_EQ(GetFocus(), optionsItem(IDC_OPTIONS_HOT_KEY));

    // Once Ctrl+M is set, the key check passes, and OK moves on to the action check, whose balloon
    // and focus go to the first action box.
    SendMessageW(optionsItem(IDC_OPTIONS_HOT_KEY), HKM_SETHOTKEY, MAKEWORD('M', HOTKEYF_CONTROL), 0);
    click(IDOK);
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_EQ(balloonTitle(), L"No Service Action Specified");
    EXPECT_EQ(BalloonHelp::Current()->text,
              L"Please specify at least one action to be displayed in the\npopup menu.");
    EXPECT_TRUE(balloonAt(optionsItem(IDC_OPTIONS_SHOW_START)));
    EXPECT_EQ(GetFocus(), optionsItem(IDC_OPTIONS_SHOW_START));

    // The menu entries offered do not stand in for an action.
    EXPECT_TRUE(checked(IDC_OPTIONS_SHOW_CONFIGURE));
    EXPECT_TRUE(checked(IDC_OPTIONS_SHOW_ABOUT));
    // Checking any one action box, here the last of the five, is enough for OK to succeed.
    setChecked(IDC_OPTIONS_SHOW_RESUME, true);
    Configuration stored;
    ASSERT_TRUE(done(stored));
    EXPECT_EQ(stored.hotKey(), (HotKey{'M', MOD_CONTROL}));
    EXPECT_TRUE(stored.showResume());
    EXPECT_FALSE(stored.showStart());
}

TEST_F(OptionsPageTest, ExtendedKeysAreRefused)
{
    openOptions(SampleConfiguration());
    // HOTKEYF_EXT marks an extended key. Ctrl+Insert with that flag is refused even though a
    // modifier is present.
    SendMessageW(optionsItem(IDC_OPTIONS_HOT_KEY), HKM_SETHOTKEY,
                 MAKEWORD(VK_INSERT, HOTKEYF_CONTROL | HOTKEYF_EXT), 0);
    click(IDOK);
    EXPECT_FALSE(dialog.hasEnded());
    EXPECT_EQ(balloonTitle(), L"Key Not Supported");
    EXPECT_EQ(BalloonHelp::Current()->text, L"Sorry, the Extended/Fn keys are not supported.");
    EXPECT_TRUE(balloonAt(optionsItem(IDC_OPTIONS_HOT_KEY)));
}

TEST_F(OptionsPageTest, AllShowFlagsFalseLoadsAsNineClearedBoxes)
{
    Configuration configuration = SampleConfiguration();
    // All nine show flags are cleared through the references the configuration returns.
    for (bool* flag :
         {&configuration.showStart(), &configuration.showStop(), &configuration.showRestart(),
          &configuration.showPause(), &configuration.showResume(), &configuration.showConfigure(),
          &configuration.showAllServices(), &configuration.showTools(), &configuration.showAbout()})
        *flag = false;
    openOptions(configuration);
    for (int id : ActionBoxes)
        EXPECT_FALSE(checked(id)) << id;
    for (int id : MenuBoxes)
        EXPECT_FALSE(checked(id)) << id;

    // With no box checked, OK is refused by the action check. One action box then lets the other
    // eight be stored as false.
    click(IDOK);
    EXPECT_EQ(balloonTitle(), L"No Service Action Specified");
    setChecked(IDC_OPTIONS_SHOW_START, true);
    Configuration stored;
    ASSERT_TRUE(done(stored));
    EXPECT_TRUE(stored.showStart());
    EXPECT_FALSE(stored.showStop() || stored.showRestart() || stored.showPause() || stored.showResume());
    EXPECT_FALSE(stored.showConfigure() || stored.showAllServices() || stored.showTools() ||
                 stored.showAbout());
}

TEST_F(OptionsPageTest, ReadingWithoutMessagesFailsQuietly)
{
    openOptions(SampleConfiguration());
    for (int id : ActionBoxes)
        setChecked(id, false);
    // A snapshot of the page's values, taken so the later check can show that the quiet reads
    // change none of them.
    const Configuration before = dialog.optionsPage().values();
    // The focus to compare against is the About box if SetFocus succeeded, otherwise whichever
    // window has focus.
    HWND focus =
        SetFocus(optionsItem(IDC_OPTIONS_SHOW_ABOUT)) ? optionsItem(IDC_OPTIONS_SHOW_ABOUT) : GetFocus();
    // With all actions cleared, the read fails. With false passed, it shows no balloon and leaves
    // focus where it was.
    EXPECT_FALSE(dialog.optionsPage().readControls(false));
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
    EXPECT_EQ(GetFocus(), focus);
    Configuration target;
    // storeConfiguration fails in the same quiet way and leaves the page's values as they were.
    EXPECT_FALSE(dialog.optionsPage().storeConfiguration(target, false));
    EXPECT_TRUE(SameSettings(dialog.optionsPage().values(), before));
}

TEST_F(OptionsPageTest, ToolTipsAndContextHelpNameTheApplication)
{
    openOptions(SampleConfiguration());
    Vantrel::OptionsPage& page = dialog.optionsPage();
    // The page registers 15 tool tips in all.
    EXPECT_EQ(page.toolTips().toolCount(), 15);
    EXPECT_EQ(page.toolTips().toolText(optionsItem(IDC_OPTIONS_AUTO_START)),
              L"Check to start Vantrel automatically when you log on to this computer.");
    EXPECT_EQ(page.toolTips().toolText(optionsItem(IDC_OPTIONS_HOT_KEY)),
              L"Specify a key that will open the menu of services.");

    struct Case {
        int id;
        const wchar_t* title;
        const wchar_t* text;
    };
    const Case cases[] = {
        {IDC_OPTIONS_AUTO_START, L"Start On Log In?",
         L"Check this box to have Vantrel automatically started\neach time you log in."},
        {IDC_OPTIONS_ENABLE_HOT_KEY, L"Hot Key?",
         L"Check this box to specify a special \"hot key\" that will summon the\npopup menu when typed."},
        {IDC_OPTIONS_DISABLE_NOTIFICATIONS, L"Disable Taskbar Notifications?",
         L"Check this box to prevent Vantrel from showing\nsuccess and failure notifications in the taskbar "
         L"tray "
         L"area."},
        {IDC_OPTIONS_SHOW_SMALL_ICONS, L"Show Small Icons?",
         L"Check this box to have Vantrel show\nsmall (16x16) icons in the taskbar tray menu."},
        {IDC_OPTIONS_HOT_KEY, L"Hot Key", L"Type a special \"hot key\" that will summon the popup menu."},
    };
    for (const Case& c : cases) {
        // Each request for help must show an information balloon at that control, replacing the
        // previous one.
        RequestHelp(optionsItem(c.id));
        EXPECT_EQ(balloonTitle(), c.title);
        EXPECT_EQ(BalloonHelp::Current()->text, c.text);
        EXPECT_EQ(BalloonHelp::Current()->icon, IDI_INFORMATION);
        EXPECT_EQ(BalloonHelp::Current()->timeoutMs, 20000u);
        EXPECT_TRUE(balloonAt(optionsItem(c.id)));
    }
    // After the balloon is closed, help on an action box or on About shows nothing; only the
    // controls listed above have context help.
    BalloonHelp::CloseCurrent();
    RequestHelp(optionsItem(IDC_OPTIONS_SHOW_START));
    RequestHelp(optionsItem(IDC_OPTIONS_SHOW_ABOUT));
    EXPECT_EQ(BalloonHelp::Current(), nullptr);
}

} // namespace
