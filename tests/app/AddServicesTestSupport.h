// Helpers of the Add Services tests: typing into the computer combo box, checking items of the check list,
// and watching the dialog from a timer while it is busy (its loads run inside the message dispatch).
#pragma once

#include "resource_addservices.h"
#include "tests/support/DialogTestSupport.h"

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace DialogTest {

// Dispatches messages (timers included) for about `ms` milliseconds.
inline void PumpFor(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        Windows::DrainMessageQueue(0, true, false);
        Sleep(5);
    }
}

// Dispatches messages until `done` holds or `limitMs` passed; whether it holds.
template <typename Predicate> bool PumpUntil(Predicate done, DWORD limitMs = 10000)
{
    const ULONGLONG limit = GetTickCount64() + limitMs;
    while (!done() && GetTickCount64() < limit)
        PumpFor(20);
    return done();
}

inline std::wstring WindowText(HWND window)
{
    wchar_t text[1024] = L"";
    GetWindowTextW(window, text, ARRAYSIZE(text));
    return text;
}

// The edit field of a combo box with one.
inline HWND ComboEdit(HWND combo)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return GetComboBoxInfo(combo, &info) ? info.hwndItem : nullptr;
}

// Replaces the text of an edit field as typing would: the old text selected and overtyped (a backspace
// when `text` is empty).
inline void TypeText(HWND edit, const std::wstring& text)
{
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty())
        PostMessageW(edit, WM_CHAR, VK_BACK, 1);
    for (wchar_t ch : text)
        PostMessageW(edit, WM_CHAR, ch, 1);
    Pump();
}

// This thread's visible Add Services dialog, or null. (Other test programs run in the same Wine desktop:
// a search of all windows would find theirs.)
inline HWND FindAddServicesDialog()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            if (!IsWindowVisible(window) || WindowText(window) != L"Add Services" ||
                GetDlgItem(window, IDC_ADD_SERVICES_CHECK_LIST) == nullptr)
                return TRUE;
            *reinterpret_cast<HWND*>(result) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Toggles the check of an item as the space bar does.
inline void ToggleCheck(HWND checkList, int index)
{
    SendMessageW(checkList, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(checkList, WM_KEYDOWN, VK_SPACE, 1);
    SendMessageW(checkList, WM_KEYUP, VK_SPACE, 0xC0000001);
}

// The texts of a list's items, read with the control's messages for the count, a length and a text.
inline std::vector<std::wstring> ItemTexts(HWND control, UINT countMessage, UINT lengthMessage,
                                           UINT textMessage)
{
    std::vector<std::wstring> texts;
    const int count = static_cast<int>(SendMessageW(control, countMessage, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(control, lengthMessage, i, 0)) + 1, L'\0');
        text.resize(
            static_cast<size_t>(SendMessageW(control, textMessage, i, reinterpret_cast<LPARAM>(&text[0]))));
        texts.push_back(text);
    }
    return texts;
}

inline std::vector<std::wstring> ListBoxTexts(HWND list)
{
    return ItemTexts(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

inline std::vector<std::wstring> ComboTexts(HWND combo)
{
    return ItemTexts(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

// What an Add Services dialog shows at one moment.
struct DialogSample {
    ULONGLONG atMs = 0; // since the sampler started
    bool busyShown = false;
    bool animationShown = false;
    std::wstring busyText;
    bool listShown = false;
    int listCount = 0;
    bool comboEnabled = false;
    bool okEnabled = false;
};

// Samples an Add Services dialog every 20 ms from a thread timer, which runs inside whatever message loop
// the thread is in (also the dialog's own waits).
class DialogSampler {
public:
    // `dialog` gives the dialog's window (null until it exists).
    explicit DialogSampler(std::function<HWND()> dialog)
        : _dialog(std::move(dialog)), _start(GetTickCount64())
    {
        Current() = this;
        _timer = SetTimer(nullptr, 0, 20, &DialogSampler::OnTimer);
    }
    ~DialogSampler()
    {
        KillTimer(nullptr, _timer);
        Current() = nullptr;
    }
    DialogSampler(const DialogSampler&) = delete;
    DialogSampler& operator=(const DialogSampler&) = delete;

    const std::vector<DialogSample>& samples() const { return _samples; }
    void take()
    {
        HWND dialog = _dialog();
        if (!IsWindow(dialog))
            return;
        DialogSample sample;
        sample.atMs = GetTickCount64() - _start;
        HWND busy = GetDlgItem(dialog, IDC_ADD_SERVICES_BUSY_MESSAGE);
        sample.busyShown = IsWindowVisible(busy) != FALSE;
        sample.animationShown = IsWindowVisible(GetDlgItem(dialog, IDC_ADD_SERVICES_ANIMATION)) != FALSE;
        sample.busyText = WindowText(busy);
        HWND list = GetDlgItem(dialog, IDC_ADD_SERVICES_CHECK_LIST);
        sample.listShown = IsWindowVisible(list) != FALSE;
        sample.listCount = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
        sample.comboEnabled = IsWindowEnabled(GetDlgItem(dialog, IDC_ADD_SERVICES_COMPUTER_NAME)) != FALSE;
        sample.okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        _samples.push_back(sample);
    }

private:
    static DialogSampler*& Current()
    {
        static DialogSampler* current = nullptr;
        return current;
    }
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD)
    {
        if (Current())
            Current()->take();
    }

    std::function<HWND()> _dialog;
    ULONGLONG _start;
    UINT_PTR _timer = 0;
    std::vector<DialogSample> _samples;
};

} // namespace DialogTest
