/*
 * Implements the Options settings page as a thin layer over the `CheckBoxes` table, which pairs
 * each check box member with its dialog id, its `Configuration` accessor and its tooltip.
 * Initialising, showing, reading and copying all loop over that table, and the hot key is handled
 * separately through the hot key control's messages. The page's state lives in `_values`.
 * `loadConfiguration` copies into it and shows it if the dialog exists. `readControls` validates
 * the controls into a fresh configuration and commits it to `_values` only on success.
 * `storeConfiguration` copies `_values` out.
 */
#include "app/OptionsPage.h"

#include "foundation/AppName.h"
#include "foundation/Trace.h"
#include "resource_dialogs.h"

#include <commctrl.h>

#include <iterator>

namespace Vantrel {

using Windows::ExpandAppName;

// The order is relied on by index: entries 0–3 are the plain options, 4–8 the service actions
// (`FirstAction` 4, `ActionCount` 5), and 9–12 the menu entries. Inserting a row shifts those
// ranges.
const OptionsPage::CheckBox OptionsPage::CheckBoxes[13] = {
    {&OptionsPage::_autoStartCheckBox, IDC_OPTIONS_AUTO_START, &Configuration::startOnLogon,
     L"Check to start %APP automatically when you log on to this computer."},
    {&OptionsPage::_disableNotificationsCheckBox, IDC_OPTIONS_DISABLE_NOTIFICATIONS,
     &Configuration::disableNotifications,
     L"Check to prevent %APP from showing notifications in the taskbar tray area."},
    {&OptionsPage::_showSmallIconsCheckBox, IDC_OPTIONS_SHOW_SMALL_ICONS, &Configuration::showSmallIcons,
     L"Check to have %APP show smaller (16x16) icons in the taskbar menu."},
    {&OptionsPage::_watchServicesCheckBox, IDC_OPTIONS_WATCH_SERVICES, &Configuration::watchServices,
     L"Check to have the tray icon show when a service stops, and a notification when one stops or starts."},

    {&OptionsPage::_showServiceStartCheckBox, IDC_OPTIONS_SHOW_START, &Configuration::showStart,
     L"Check to be able to start your services from the menu."},
    {&OptionsPage::_showServiceStopCheckBox, IDC_OPTIONS_SHOW_STOP, &Configuration::showStop,
     L"Check to be able to stop your services from the menu."},
    {&OptionsPage::_showServiceRestartCheckBox, IDC_OPTIONS_SHOW_RESTART, &Configuration::showRestart,
     L"Check to be able to restart your services from the menu."},
    {&OptionsPage::_showServicePauseCheckBox, IDC_OPTIONS_SHOW_PAUSE, &Configuration::showPause,
     L"Check to be able to pause your services from the menu."},
    {&OptionsPage::_showServiceResumeCheckBox, IDC_OPTIONS_SHOW_RESUME, &Configuration::showResume,
     L"Check to be able to resume your services from the menu."},

    {&OptionsPage::_showConfigureCheckBox, IDC_OPTIONS_SHOW_CONFIGURE, &Configuration::showConfigure,
     L"Check to be able to configure %APP from the menu."},
    {&OptionsPage::_showAllServicesCheckBox, IDC_OPTIONS_SHOW_ALL_SERVICES, &Configuration::showAllServices,
     L"Check to be able to manipulate all services as a group from the menu."},
    {&OptionsPage::_showToolsCheckBox, IDC_OPTIONS_SHOW_TOOLS, &Configuration::showTools,
     L"Check to be able to launch useful utilities from the menu."},
    {&OptionsPage::_showAboutCheckBox, IDC_OPTIONS_SHOW_ABOUT, &Configuration::showAbout,
     L"Check to have access to program information from the menu."},
};

namespace {

// Translates `RegisterHotKey` modifier bits into the hot key control's flag bits. For example,
// `MOD_CONTROL|MOD_SHIFT` gives `HOTKEYF_CONTROL|HOTKEYF_SHIFT`. Any other modifier bit is
// dropped.
WORD HotKeyControlFlags(const HotKey& hotKey)
{
    WORD flags = 0;
    if (hotKey.modifiers & MOD_ALT)
        flags |= HOTKEYF_ALT;
    if (hotKey.modifiers & MOD_CONTROL)
        flags |= HOTKEYF_CONTROL;
    if (hotKey.modifiers & MOD_SHIFT)
        flags |= HOTKEYF_SHIFT;
    return flags;
}

struct HelpEntry {
    int id;
    const wchar_t* title;
    const wchar_t* text;
};

// Only these five controls have F1 help; `onHelp` answers false for every other control.
const HelpEntry HelpEntries[] = {
    {IDC_OPTIONS_AUTO_START, L"Start On Log In?",
     L"Check this box to have %APP automatically started\neach time you log in."},
    {IDC_OPTIONS_ENABLE_HOT_KEY, L"Hot Key?",
     L"Check this box to specify a special \"hot key\" that will summon the\npopup menu when typed."},
    {IDC_OPTIONS_DISABLE_NOTIFICATIONS, L"Disable Taskbar Notifications?",
     L"Check this box to prevent %APP from showing\nsuccess and failure notifications in the taskbar tray "
     L"area."},
    {IDC_OPTIONS_SHOW_SMALL_ICONS, L"Show Small Icons?",
     L"Check this box to have %APP show\nsmall (16x16) icons in the taskbar tray menu."},
    {IDC_OPTIONS_HOT_KEY, L"Hot Key", L"Type a special \"hot key\" that will summon the popup menu."},
};

} // namespace

// Clears the action and menu-entry fields (indices 4 to 12) of the held values. The four options
// and the hot key keep whatever a default `Configuration` holds.
OptionsPage::OptionsPage() : ConfigurePage(IDD_CONFIGURE_OPTIONS)
{
    for (size_t i = FirstAction; i < std::size(CheckBoxes); ++i)
        (_values.*CheckBoxes[i].field)() = false;
}

// Copies the thirteen table fields plus the hot key. Every other field of `to` is left as it was.
void OptionsPage::CopyValues(Configuration from, Configuration& to)
{
    for (const CheckBox& box : CheckBoxes)
        (to.*box.field)() = (from.*box.field)();
    to.hotKey() = from.hotKey();
}

// Every table control is subclassed and given its expanded tooltip before the hot key controls are
// set up.
bool OptionsPage::onInitDialog()
{
    for (const CheckBox& box : CheckBoxes) {
        Windows::ButtonControl& control = this->*box.control;
        ASSERT(control.subclassDlgItem(box.id, this));
        addToolTip(box.id, ExpandAppName(box.toolTip));
    }
    ASSERT(_enableHotKeyCheckBox.subclassDlgItem(IDC_OPTIONS_ENABLE_HOT_KEY, this));
    addToolTip(IDC_OPTIONS_ENABLE_HOT_KEY, L"Check to specify a key that will open the menu of services.");
    ASSERT(_hotKeyControl.subclassDlgItem(IDC_OPTIONS_HOT_KEY, this));
    addToolTip(IDC_OPTIONS_HOT_KEY, L"Specify a key that will open the menu of services.");
    // A key alone or with Shift alone would be typed by accident: the control adds Alt to it.
    SendMessageW(_hotKeyControl.hwnd(), HKM_SETRULES, HKCOMB_NONE | HKCOMB_S, MAKELPARAM(HOTKEYF_ALT, 0));
    // Toggling the enable box enables or disables the hot key control.
    _enableHotKeyCheckBox.clickSignal.connect(sigc::mem_fun(*this, &OptionsPage::updateControls));

    // The check boxes must be set before `updateControls` reads the enable box.
    refreshControls();
    updateControls();
    return true;
}

void OptionsPage::refreshControls()
{
    for (const CheckBox& box : CheckBoxes)
        (this->*box.control).setChecked((_values.*box.field)());
    const HotKey& hotKey = _values.hotKey();
    _enableHotKeyCheckBox.setChecked(!hotKey.isEmpty());
    // With no hot key, the control is left as it is; it is only disabled through the enable box.
    // Otherwise the virtual key goes in the low byte and the `HOTKEYF_` flags in the high byte, as
    // `HKM_SETHOTKEY` expects.
    if (!hotKey.isEmpty())
        SendMessageW(_hotKeyControl.hwnd(), HKM_SETHOTKEY,
                     MAKEWORD(hotKey.virtualKey, HotKeyControlFlags(hotKey)), 0);
}

void OptionsPage::updateControls()
{
    _hotKeyControl.enable(_enableHotKeyCheckBox.isChecked());
}

// Builds a fresh `Configuration` in table order: options, hot key, actions, then menu entries. It
// returns false at the first failed check, and `_values` is replaced only when every check passes.
// With `showMessages` false, it fails silently.
bool OptionsPage::readControls(bool showMessages)
{
    Configuration read;
    for (size_t i = 0; i < FirstAction; ++i)
        (read.*CheckBoxes[i].field)() = (this->*CheckBoxes[i].control).isChecked();

    if (_enableHotKeyCheckBox.isChecked()) {
        // `HKM_GETHOTKEY` packs the key into the low byte and the `HOTKEYF_` modifiers into the
        // high byte of the low word.
        const LRESULT value = SendMessageW(_hotKeyControl.hwnd(), HKM_GETHOTKEY, 0, 0);
        const BYTE keyCode = LOBYTE(LOWORD(value));
        const BYTE flags = HIBYTE(LOWORD(value));
        // A zero key means the control is still empty even though the hot key was enabled.
        if (keyCode == 0) {
            if (showMessages)
                warn(IDC_OPTIONS_HOT_KEY, L"No Key Specified",
                     L"Please specify the key combination that will display the\npopup menu.");
            return false;
        }
        if (flags & HOTKEYF_EXT) {
            if (showMessages)
                warn(IDC_OPTIONS_HOT_KEY, L"Key Not Supported",
                     L"Sorry, the Extended/Fn keys are not supported.");
            return false;
        }
        // When the enable box is unchecked, `read` keeps a default `Configuration`'s hot key.
        read.hotKey() = HotKey::fromHotKeyControl(keyCode, flags);
    }

    bool anyAction = false;
    // At least one of the five actions must stay checked; with none checked, the page refuses the
    // values.
    for (size_t i = FirstAction; i < FirstAction + ActionCount; ++i) {
        bool checked = (this->*CheckBoxes[i].control).isChecked();
        (read.*CheckBoxes[i].field)() = checked;
        anyAction = anyAction || checked;
    }
    if (!anyAction) {
        if (showMessages)
            warn(IDC_OPTIONS_SHOW_START, L"No Service Action Specified",
                 L"Please specify at least one action to be displayed in the\npopup menu.");
        return false;
    }

    for (size_t i = FirstAction + ActionCount; i < std::size(CheckBoxes); ++i)
        (read.*CheckBoxes[i].field)() = (this->*CheckBoxes[i].control).isChecked();
    CopyValues(read, _values);
    return true;
}

void OptionsPage::loadConfiguration(const Configuration& configuration)
{
    CopyValues(configuration, _values);
    showValuesIfCreated();
}

bool OptionsPage::storeConfiguration(Configuration& target, bool validate)
{
    // A page that was never created still holds what it was loaded with.
    if (isCreated() && !readControls(validate))
        return false;
    // When the page is uncreated, or after a successful read, the held values are what is stored.
    CopyValues(_values, target);
    return true;
}

// Matches the control the help request came from against `HelpEntries` and shows that entry's text
// beside the control, with `%APP` expanded.
bool OptionsPage::onHelp(const HELPINFO& info)
{
    for (const HelpEntry& entry : HelpEntries) {
        if (info.iCtrlId == entry.id) {
            explain(item(entry.id), entry.title, ExpandAppName(entry.text));
            return true;
        }
    }
    return false;
}

} // namespace Vantrel
