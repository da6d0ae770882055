// The application object: process start-up, the message loop and the critical-error box. Exactly one
// exists, as a static object of a class derived from this one.
#pragma once

#include <windows.h>
#include <string>

namespace Windows {

class Application {
public:
    explicit Application(const wchar_t* name);
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    static Application* instance() { return _instance; }
    // The process entry: InitInstance, then Run or ExitInstance. Returns the process exit code.
    static int Main(HINSTANCE module, int showCommand);

    const std::wstring& name() const { return _name; }
    int exitCode() const { return _exitCode; }
    HINSTANCE moduleHandle() const { return _module; }
    int showCommand() const { return _showCommand; }
    const std::wstring& registryKey() const { return _registryKey; }

    // The main window's destruction ends the message loop.
    void setMainWindow(HWND window) { _mainWindow = window; }
    HWND mainWindow() const { return _mainWindow; }
    void onWindowDestroyed(HWND window);

    virtual void showCriticalError(bool starting, const std::wstring& detail);
    virtual bool initialize() { return true; }
    virtual void uninitialize() {}
    virtual void runMessageLoop();

    virtual bool InitInstance();
    virtual int Run();
    virtual int ExitInstance() { return _exitCode; }
    virtual void onIdle(long /*count*/) {}

    // Texts of the critical-error box; public so that they can be checked without showing the box.
    static std::wstring CriticalErrorCaption(const std::wstring& name, bool starting);
    static std::wstring CriticalErrorText(const std::wstring& name, bool starting,
                                          const std::wstring& detail);

protected:
    // The company key under HKEY_CURRENT_USER\Software that holds the application's profile key.
    void setRegistryKey(const wchar_t* company) { _registryKey = company ? company : L""; }

    int _exitCode = 0;

private:
    static Application* _instance;
    std::wstring _name;
    std::wstring _registryKey;
    HINSTANCE _module = nullptr;
    int _showCommand = SW_SHOWDEFAULT;
    HWND _mainWindow = nullptr;
};

} // namespace Windows
