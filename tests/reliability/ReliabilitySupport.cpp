#include "tests/reliability/ReliabilitySupport.h"

#include "app/ConfigureDialog.h"
#include "app/LogonTask.h"
#include "windows/ui/IconMenu.h"
#include "windows/system/Registry.h"
#include "foundation/Sentries.h"
#include "windows/system/WindowsTask.h"

#include <gtest/gtest.h>

namespace Reliability {

namespace {

const wchar_t* const CompanyPrefix = L"VantrelReliability-";
const wchar_t* const ValueName = L"Configuration";

bool ProcessAlive(DWORD pid)
{
    Windows::HandleSentry process(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

void RemoveCompanyKeys(bool ownToo)
{
    Windows::RegKeySentry software;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ | KEY_WRITE, software.put()) !=
        ERROR_SUCCESS)
        return;
    const std::wstring prefix = CompanyPrefix;
    std::vector<std::wstring> doomed;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(software.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        std::wstring key = name;
        if (key.compare(0, prefix.size(), prefix) != 0)
            continue;
        DWORD pid = wcstoul(key.c_str() + prefix.size(), nullptr, 10);
        if ((ownToo && pid == GetCurrentProcessId()) || (pid != GetCurrentProcessId() && !ProcessAlive(pid)))
            doomed.push_back(key);
    }
    for (const std::wstring& key : doomed) {
        RegDeleteTreeW(software.get(), key.c_str());
        RegDeleteKeyW(software.get(), key.c_str());
    }
}

} // namespace

TestCompanyKey::TestCompanyKey() : _company(CompanyPrefix + std::to_wstring(GetCurrentProcessId()))
{
    RemoveCompanyKeys(false);
    Windows::Profile::setRegistryKey(_company, L"Vantrel");
}

TestCompanyKey::~TestCompanyKey()
{
    RemoveCompanyKeys(true);
}

std::wstring TestCompanyKey::dataKeyPath() const
{
    return L"Software\\" + _company + L"\\Vantrel\\Data";
}

RawValue ReadRawValue(const std::wstring& keyPath)
{
    RawValue value;
    Windows::RegKeySentry key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), ValueName, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return value;
    value.bytes.resize(size);
    if (RegQueryValueExW(key.get(), ValueName, nullptr, &value.type, value.bytes.data(), &size) !=
        ERROR_SUCCESS)
        return RawValue();
    value.bytes.resize(size);
    value.present = true;
    return value;
}

void WriteRawValue(const std::wstring& keyPath, DWORD type, const std::vector<BYTE>& bytes)
{
    Windows::RegKeySentry key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), ValueName, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
}

void DeleteRawValue(const std::wstring& keyPath)
{
    Windows::RegKeySentry key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_WRITE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.get(), ValueName);
}

DialogAnswer* DialogAnswer::s_active = nullptr;

DialogAnswer::DialogAnswer(Answer answer) : _answer(std::move(answer))
{
    s_active = this;
    _timer = SetTimer(nullptr, 0, 50, Tick);
}

DialogAnswer::~DialogAnswer()
{
    KillTimer(nullptr, _timer);
    s_active = nullptr;
}

void CALLBACK DialogAnswer::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    DialogAnswer* self = s_active;
    Vantrel::ConfigureDialog* dialog = Vantrel::ConfigureDialog::editing();
    if (!self || !dialog || !dialog->hwnd() || !IsWindowVisible(dialog->hwnd()) ||
        dialog->hwnd() == self->_answered)
        return;
    // The answer pumps messages (button clicks, balloons): this tick must not answer again meanwhile.
    self->_answered = dialog->hwnd();
    ++self->_opened;
    self->_answer(*dialog);
}

void PressButton(HWND dialog, int id)
{
    SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

void PressCancel(Vantrel::ConfigureDialog& dialog)
{
    PressButton(dialog.hwnd(), IDCANCEL);
}

void PressDone(Vantrel::ConfigureDialog& dialog)
{
    PressButton(dialog.hwnd(), IDOK);
    // A page that refuses the settings keeps the dialog open with its balloon: leave it as a user would.
    if (!dialog.hasEnded())
        PressButton(dialog.hwnd(), IDCANCEL);
}

namespace {

struct MenuWatch {
    MenuSeen* seen = nullptr;
    DWORD owner = 0;
};
MenuWatch s_menuWatch;

HWND VisibleMenuWindow()
{
    for (HWND window = FindWindowExW(nullptr, nullptr, L"#32768", nullptr); window;
         window = FindWindowExW(nullptr, window, L"#32768", nullptr)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == s_menuWatch.owner && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

void CALLBACK MenuTick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND menuWindow = VisibleMenuWindow();
    if (!menuWindow || !s_menuWatch.seen || s_menuWatch.seen->shown)
        return;
    s_menuWatch.seen->shown = true;
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    for (const Windows::IconMenu::Item& item : Windows::IconMenu::GetItems(menu)) {
        if (!(item.type & MFT_SEPARATOR)) {
            s_menuWatch.seen->labels.push_back(item.text);
            s_menuWatch.seen->icons.push_back(item.iconID);
        }
    }
    EndMenu();
}

} // namespace

int MenuSeen::iconOf(const std::wstring& label) const
{
    for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == label)
            return i < icons.size() ? icons[i] : -1;
    }
    return -2;
}

Vantrel::Configuration Managing(const std::vector<Windows::ServiceSpecification>& services)
{
    Vantrel::Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"g";
    group.services = services;
    configuration.groups().push_back(group);
    configuration.selectedGroup() = group.name;
    return configuration;
}

MenuSeen OpenAndCloseTrayMenu(Vantrel::Window& window)
{
    MenuSeen seen;
    s_menuWatch = MenuWatch{&seen, GetCurrentProcessId()};
    UINT_PTR timer = SetTimer(nullptr, 0, 30, MenuTick);
    // Sent: the handler returns when the menu has closed.
    SendMessageW(window.handle(), Windows::TrayIconCallbackMessage, 0, WM_RBUTTONDOWN);
    KillTimer(nullptr, timer);
    TrayIconTest::PumpFor(20);
    seen.closed = seen.shown && !VisibleMenuWindow();
    s_menuWatch = MenuWatch{};
    return seen;
}

std::vector<std::wstring> BalloonTexts(const TrayIconTest::ShellNotifySpy& spy)
{
    std::vector<std::wstring> texts;
    for (const TrayIconTest::ShellNotifySpy::Call& call : spy.callsWith(NIM_MODIFY, NIF_INFO)) {
        if (call.data.szInfo[0])
            texts.push_back(call.data.szInfo);
    }
    return texts;
}

bool HotKeyIsRegistrable(const Vantrel::HotKey& hotKey)
{
    TrayIconTest::OwnerWindow probe;
    if (!RegisterHotKey(probe.get(), 77, hotKey.modifiers, hotKey.virtualKey))
        return false;
    UnregisterHotKey(probe.get(), 77);
    return true;
}

bool LogonTaskExists()
{
    try {
        return Windows::Task::TaskExists(Vantrel::LogonTaskName());
    } catch (...) {
        return false;
    }
}

} // namespace Reliability
