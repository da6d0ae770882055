// What the in-process reliability tests share: the program started in the test's process, an answer to
// the settings dialog when it opens inside a modal call, and the tray menu opened the way a click opens it.
#pragma once

#include "app/Controller.h"
#include "tests/support/TestSettings.h"
#include "tests/support/TrayIconTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Reliability {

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

// The tray menu as a right click on the icon opens it: its top-level labels are collected; it is closed
// again as Escape would.
TrayIconTest::MenuSeen OpenAndCloseTrayMenu(Vantrel::Window& window);

// The program started in this process on stored settings, as at a real start, under the test's own company
// key, with what it asks of the shell recorded; on a desktop of its own, test services of crashed runs
// removed first.
class StartedProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    // Stores the settings and starts the program on them; no settings dialog may open. The waits for one
    // service and for All Services are limited as given.
    void startWith(const Vantrel::Configuration& configuration, DWORD serviceWaitMs, DWORD allServicesWaitMs);

    TestSettings::TestCompanyKey _key;
    TrayIconTest::ShellNotifySpy _spy;
    Vantrel::Controller _controller;
};

// Whether some window could register the hot key now (none holds it and the system accepts it).
bool HotKeyIsRegistrable(const Vantrel::HotKey& hotKey);

// Whether the scheduled logon task exists (what start-up reads into the start-on-logon option).
bool LogonTaskExists();

} // namespace Reliability
