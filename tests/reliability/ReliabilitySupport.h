// What the in-process reliability tests share: a registry company key of their own, an answer to the
// settings dialog when it opens inside a modal call, and the tray menu opened the way a click opens it.
#pragma once

#include "app/Controller.h"
#include "tests/windows/TrayIconTestSupport.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace Reliability {

// Settings that manage these services, in one selected group.
Vantrel::Configuration Managing(const std::vector<Windows::ServiceSpecification>& services);

// Points the program's profile at HKCU\Software\VantrelReliability-<pid>\Vantrel for the object's life;
// keys of earlier runs whose process is gone are removed first, this one at the end.
class TestCompanyKey {
public:
    TestCompanyKey();
    ~TestCompanyKey();
    TestCompanyKey(const TestCompanyKey&) = delete;
    TestCompanyKey& operator=(const TestCompanyKey&) = delete;

    // HKCU-relative path of the key that holds the "Configuration" value.
    std::wstring dataKeyPath() const;

private:
    std::wstring _company;
};

// The "Configuration" value as it lies in the registry; `present` false when there is none.
struct RawValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    bool operator==(const RawValue& other) const
    {
        return present == other.present && type == other.type && bytes == other.bytes;
    }
};
RawValue ReadRawValue(const std::wstring& keyPath);
void WriteRawValue(const std::wstring& keyPath, DWORD type, const std::vector<BYTE>& bytes);
void DeleteRawValue(const std::wstring& keyPath);

// Answers the settings dialog each time one opens while the object lives (the dialog runs modally inside
// the code under test): calls `answer`, which must end the dialog, e.g. with PressCancel.
class DialogAnswer {
public:
    using Answer = std::function<void(Vantrel::ConfigureDialog& dialog)>;
    explicit DialogAnswer(Answer answer);
    ~DialogAnswer();
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    int opened() const { return _opened; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    static DialogAnswer* s_active;
    Answer _answer;
    UINT_PTR _timer = 0;
    HWND _answered = nullptr;
    int _opened = 0;
};

void PressButton(HWND dialog, int id);
void PressCancel(Vantrel::ConfigureDialog& dialog);
void PressDone(Vantrel::ConfigureDialog& dialog);

// The tray menu as a right click on the icon opens it: true when it showed; its top-level labels are
// collected; it is closed again as Escape would.
struct MenuSeen {
    bool shown = false;
    bool closed = false; // and gone again afterwards
    std::vector<std::wstring> labels;
    std::vector<int> icons; // the icon resource of each label's item, -1 for none
    int clicks = 0;         // clicks it took (another process's menu)

    // The icon beside the item with this label; -2 when there is no such item.
    int iconOf(const std::wstring& label) const;
};
MenuSeen OpenAndCloseTrayMenu(Vantrel::Window& window);

// The balloon texts asked of the shell since the spy began, in order.
std::vector<std::wstring> BalloonTexts(const TrayIconTest::ShellNotifySpy& spy);

// Whether some window could register the hot key now (none holds it and the system accepts it).
bool HotKeyIsRegistrable(const Vantrel::HotKey& hotKey);

// Whether the scheduled logon task exists (what start-up reads into the start-on-logon option).
bool LogonTaskExists();

} // namespace Reliability
