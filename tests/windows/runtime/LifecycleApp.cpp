// A small application object that exercises the start-up, run and end paths; driven by LifecycleTest.
// Usage: LifecycleApp <mode> <report file> [<window title> <ready event>]
//   serve, serve-deaf: a main window with that title; the ready event is set once it exists. "serve"
//       quits on the stop request (message 1093) or WM_CLOSE, "serve-deaf" ignores both.
//   stop: the "-stop" request to the window with that title.
#include "app/StartupReport.h"
#include "common/LogTrace.h"
#include "foundation/AppName.h"
#include "foundation/Trace.h"
#include "tests/support/TestWindows.h"
#include "windows/runtime/Application.h"
#include "windows/runtime/MessagePump.h"
#include "windows/system/Processes.h"

#include <cstdio>
#include <string>

namespace {

std::wstring g_mode;
std::wstring g_report;
std::wstring g_title = L"Lifecycle Main Window (none)";
std::wstring g_readyEvent;

void Report(const std::wstring& text)
{
    FILE* file = _wfopen(g_report.c_str(), L"ab");
    if (!file)
        return;
    fwrite(text.data(), sizeof(wchar_t), text.size(), file);
    fclose(file);
}

LRESULT CALLBACK ThrowingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        try {
            throw Tessel::Error(L"Handler failed");
        } catch (...) {
            Windows::DeferException(std::current_exception());
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The running copy's main window: the stop request ends its message loop; a deaf copy ignores it and
// WM_CLOSE too, so that only TerminateProcess can end it.
LRESULT CALLBACK ServingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const bool deaf = g_mode == L"serve-deaf";
    if (message == 1093 || message == WM_CLOSE) {
        if (!deaf) {
            Report(message == WM_CLOSE ? L"close;" : L"stop request;");
            PostQuitMessage(0);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class LifecycleApp : public Windows::Application {
public:
    LifecycleApp() : Windows::Application(L"Lifecycle")
    {
        Windows::SetApplicationName(name());
        LogTrace::SetEnvironment({Windows::WaitForObject, Vantrel::WriteStartupReport});
        LogTrace::StartApplicationLogging(name(), L"Lifecycle.txt", 5000);
    }

    bool initialize() override
    {
        if (g_mode == L"refuse")
            return false;
        if (g_mode == L"throw-start")
            throw Tessel::Error(L"No settings");
        if (g_mode == L"stop") {
            Windows::StopRunningInstances(g_title.c_str(), L"LifecycleApp.exe");
            return false;
        }
        if (g_mode == L"serve" || g_mode == L"serve-deaf") {
            // A top-level window (hidden): "-stop" finds it by its title.
            if (!CreateTestWindow(L"LifecycleServing", ServingProc, WS_OVERLAPPEDWINDOW, nullptr,
                                  g_title.c_str()))
                return false;
            HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, g_readyEvent.c_str());
            if (ready) {
                SetEvent(ready);
                CloseHandle(ready);
            }
            return true;
        }
        if (g_mode == L"throw-run" || g_mode == L"throw-in-start-dialog") {
            HWND window = CreateTestWindow(L"LifecycleThrower", ThrowingProc, 0, HWND_MESSAGE);
            PostMessageW(window, WM_APP, 0, 0);
            if (g_mode == L"throw-in-start-dialog") {
                // A modal loop inside start-up, as the first run's settings dialog runs: it ends at the quit
                // message the deferred exception posts, and posts it again for the main loop.
                MSG message;
                while (GetMessageW(&message, nullptr, 0, 0) > 0)
                    Windows::DispatchOne(message);
                PostQuitMessage(static_cast<int>(message.wParam));
            }
            return true;
        }
        PostQuitMessage(0);
        return true;
    }
    void uninitialize() override { Report(L"uninitialize;"); }
    void showCriticalError(bool starting, const std::wstring& detail) override
    {
        Report(CriticalErrorCaption(name(), starting) + L"|" + detail + L";");
    }
};

LifecycleApp g_app;

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 99;
    g_mode = argv[1];
    g_report = argv[2];
    if (argc >= 5) {
        g_title = argv[3];
        g_readyEvent = argv[4];
    }
    return Windows::Application::Main(GetModuleHandleW(nullptr), SW_SHOWNORMAL);
}
