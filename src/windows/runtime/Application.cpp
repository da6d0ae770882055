/*
 * Implements the single application object, whose constructor restricts DLL search, installs the
 * last-resort handlers and registers the object as the instance that Main drives. Main stores the
 * module and show command, sends the pump's idle callback to onIdle, then calls InitInstance and
 * either Run or ExitInstance. Exceptions deferred by window procedures are taken after each
 * dispatched message and rethrown, so a failure during start-up or during the loop reaches the
 * matching critical-error box.
 */
#include "windows/runtime/Application.h"

#include "foundation/Trace.h"
#include "windows/runtime/LastResortHandlers.h"
#include "windows/runtime/MessagePump.h"

namespace Windows {

namespace {
const wchar_t SupportAddress[] = L"support@quillmere.com";
}

// Set by the constructor, and cleared by the destructor only while it still points at that object.
Application* Application::_instance = nullptr;

Application::Application(const wchar_t* name) : _name(name ? name : L"")
{
    // DLLs loaded by name, the delay-loaded system DLLs among them, come from the system directory only.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    InstallLastResortHandlers();
    // clang-format off
    ASSERT(_instance == NULL);
    // clang-format on
    _instance = this;
}

Application::~Application()
{
    if (_instance == this)
        _instance = nullptr;
}

void Application::onWindowDestroyed(HWND window)
{
    // A null window never matches, so destroying windows before a main window is set does not end
    // the loop.
    if (window && window == _mainWindow) {
        _mainWindow = nullptr;
        PostQuitMessage(0);
    }
}

std::wstring Application::CriticalErrorCaption(const std::wstring& name, bool starting)
{
    // For example, name "Editor" with starting true gives "Editor: Unable to start"; an empty name
    // gives "Unable to start".
    std::wstring caption = name.empty() ? std::wstring() : name + L": ";
    return caption + L"Unable to " + (starting ? L"start" : L"continue");
}

std::wstring Application::CriticalErrorText(const std::wstring& name, bool starting,
                                            const std::wstring& detail)
{
    std::wstring text = name.empty() ? L"This application" : name;
    text += L" has encountered a critical error and is\nunable to ";
    text += starting ? L"start" : L"continue";
    text += L". Please accept our apologies for this inconvenience.\n\nPlease contact us at ";
    text += SupportAddress;
    text += L" to\nhelp you resolve this issue.\n";
    // The detail appears only when non-empty, in parentheses after a blank line.
    if (!detail.empty())
        text += L"\n(Internal fault: " + detail + L")";
    return text;
}

void Application::showCriticalError(bool starting, const std::wstring& detail)
{
    MessageBoxW(nullptr, CriticalErrorText(_name, starting, detail).c_str(),
                CriticalErrorCaption(_name, starting).c_str(), MB_ICONERROR);
}

void Application::runMessageLoop()
{
    MSG message;
    int result;
    while ((result = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        DispatchOne(message);
        // Checking after every message rethrows a window procedure's deferred exception right
        // after the dispatch that raised it.
        if (std::exception_ptr escaped = TakeDeferredException())
            std::rethrow_exception(escaped);
    }
    // Catches an exception deferred while the last messages were handled, once GetMessageW has met
    // the quit.
    if (std::exception_ptr escaped = TakeDeferredException())
        std::rethrow_exception(escaped);
    // GetMessageW returns 0 for WM_QUIT, whose wParam is the exit code; on -1 the earlier exit
    // code stays.
    _exitCode = result == 0 ? static_cast<int>(message.wParam) : _exitCode;
}

bool Application::InitInstance()
{
    try {
        const bool started = initialize();
        // Start-up can run a modal dialog (the first run's settings): an exception that one of its window
        // procedures handed on ended that dialog's loop and is a failure of the start, not of the run.
        if (std::exception_ptr escaped = TakeDeferredException())
            std::rethrow_exception(escaped);
        return started;
    } catch (const Tessel::Error& error) {
        REPORT_FAILURE(L"Exception from Application::InitInstance!");
        showCriticalError(true, error.message());
    } catch (...) {
        REPORT_FAILURE(L"Unhandled exception from Application::InitInstance!");
        showCriticalError(true, std::wstring());
    }
    return false;
}

int Application::Run()
{
    try {
        CONVERT_EXCEPTIONS(runMessageLoop());
    } catch (const Tessel::Error& error) {
        REPORT_FAILURE(L"Exception from Application::Run!");
        TRACE(L"Application::Run: [%s]. Exiting.\n", error.message().c_str());
        showCriticalError(false, error.message());
        // A failed loop skips uninitialize and ExitInstance and returns -1.
        _exitCode = -1;
        return _exitCode;
    }
    IGNORE_ERRORS(uninitialize());
    return ExitInstance();
}

int Application::Main(HINSTANCE module, int showCommand)
{
    Application* application = _instance;
    if (!application)
        return -1;
    application->_module = module;
    application->_showCommand = showCommand;
    // Idle passes of the pump on this thread call onIdle.
    SetIdleHandler([application](long count) { application->onIdle(count); });
    // A failed start still gets ExitInstance, and Run is skipped.
    if (!application->InitInstance())
        return application->ExitInstance();
    return application->Run();
}

} // namespace Windows
