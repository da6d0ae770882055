// The end-to-end driver's eyes and hands inside Wine: one command per call, run by tests/e2e/*.sh and the
// demonstration. It arranges services and settings, starts programs on a virtual desktop, and reads what
// that desktop shows (windows, the tray icon's place, balloons, controls); the clicks themselves come
// from outside, through X (xdotool). Results are printed as lines of UTF-8; the exit code is 0 when the
// command got what it waited for.
//
//   run --desktop=NAME [--size=WxH] [--timeout=MS] [--pid-file=F] PROGRAM [ARGS...]   prints exit=CODE
//   wait-window --desktop=NAME --title=T [--timeout=MS]        a visible top-level window
//   window-gone --desktop=NAME --title=T [--timeout=MS]        no window with the title, hidden or not
//   tray-icon --desktop=NAME --tip=T [--exact] [--timeout=MS]  the icon whose tip starts with (is) T
//   balloon --desktop=NAME (--expect=T | --expect-prefix=T) [--timeout=MS]   ("\n" in T is a line feed)
//   menus --desktop=NAME --count=K [--timeout=MS]              K visible popup menus (0: none)
//   windows-at --desktop=NAME X Y                              the window at X Y, and all visible ones
//   error-text CODE                                            the program's text for a Win32 code
//   control --desktop=NAME --window=T --text=X [--timeout=MS]  a control of a dialog, and its check state
//   tab --desktop=NAME --window=T --text=X [--timeout=MS]      a tab of a dialog's tab control
//   service-create NAME DISPLAY [MODES]     service-start NAME     service-state NAME (state, pid)
//   service-wait NAME STATE [--timeout=MS]  service-delete NAME... services-delete-prefix PREFIX
//   settings-write [--start-on-logon] [--watch] NAME=DISPLAY...   settings-show   settings-delete
//   settings-backup FILE   settings-restore FILE        logon-task      forget-desktop --desktop=NAME
#include "app/LogonTask.h"
#include "app/SettingsStore.h"
#include "foundation/AppName.h"
#include "foundation/Error.h"
#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"
#include "tests/e2e/E2eDesktop.h"
#include "tests/e2e/E2eSystem.h"
#include "tests/support/VirtualDesktop.h"
#include "windows/system/WindowsTask.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <io.h>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

struct Arguments {
    std::map<std::wstring, std::wstring> options;
    std::vector<std::wstring> positional;

    bool has(const std::wstring& name) const { return options.count(name) != 0; }
    std::wstring get(const std::wstring& name, const std::wstring& fallback = std::wstring()) const
    {
        auto found = options.find(name);
        return found == options.end() ? fallback : found->second;
    }
    DWORD timeout(DWORD fallback) const
    {
        return has(L"timeout") ? wcstoul(get(L"timeout").c_str(), nullptr, 10) : fallback;
    }
    std::wstring required(const std::wstring& name) const
    {
        if (!has(name))
            throw std::runtime_error("missing --" + Windows::UnicodeToUTF8(name));
        return get(name);
    }
};

// Options come first ("--name=value" or "--flag"); everything from the first other word on is positional,
// so that a program's own arguments ("-stop") pass through.
Arguments Parse(int argc, wchar_t** argv)
{
    Arguments arguments;
    int i = 2;
    for (; i < argc && wcsncmp(argv[i], L"--", 2) == 0; ++i) {
        std::wstring option = argv[i] + 2;
        size_t equals = option.find(L'=');
        if (equals == std::wstring::npos)
            arguments.options[option] = L"1";
        else
            arguments.options[option.substr(0, equals)] = option.substr(equals + 1);
    }
    for (; i < argc; ++i)
        arguments.positional.push_back(argv[i]);
    return arguments;
}

void Print(const std::wstring& line)
{
    std::string text = Windows::UnicodeToUTF8(line, "(conversion failed)") + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

std::wstring Unescape(const std::wstring& text)
{
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            plain += L'\n';
            ++i;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::wstring Escape(const std::wstring& text)
{
    std::wstring shown;
    for (wchar_t c : text)
        shown += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
    return shown;
}

std::wstring Describe(const E2e::Found& found)
{
    POINT center = found.center();
    std::wostringstream line;
    line << L"center " << center.x << L" " << center.y << L" rect " << found.rect.left << L" "
         << found.rect.top << L" " << found.rect.right << L" " << found.rect.bottom;
    if (found.checked >= 0)
        line << L" checked " << found.checked;
    return line.str();
}

std::wstring Quote(const std::wstring& word)
{
    return word.find_first_of(L" \t\"") == std::wstring::npos ? word : L"\"" + word + L"\"";
}

// The desktop appears with the first window of the program started on it: wait for it as for the rest.
bool EnterDesktop(const Arguments& arguments, DWORD timeoutMs)
{
    const std::wstring name = arguments.required(L"desktop");
    return E2e::WaitUntil([&] { return E2e::UseDesktop(name); }, timeoutMs);
}

void EnterDesktop(const Arguments& arguments)
{
    if (!EnterDesktop(arguments, arguments.timeout(10000)))
        throw std::runtime_error("there is no desktop of that name");
}

int Run(const Arguments& a)
{
    if (a.positional.empty())
        throw std::runtime_error("run: no program");
    const std::wstring desktop = a.required(L"desktop");
    std::wstring commandLine;
    for (const std::wstring& word : a.positional)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quote(word);
    DeclareVirtualDesktop(desktop, a.get(L"size", L"1024x768"));
    long code = E2e::RunOnDesktop(desktop, commandLine, a.timeout(60000), a.get(L"pid-file"));
    ForgetVirtualDesktop(desktop);
    if (code == -2) {
        Print(L"timeout");
        return 3;
    }
    if (code == -3)
        return 3;
    Print(L"exit=" + std::to_wstring(code));
    return 0;
}

int WaitWindow(const Arguments& a, bool gone)
{
    if (gone && !EnterDesktop(a, 0)) {
        Print(L"no desktop");
        return 0; // Wine closes a desktop when its last program has ended.
    }
    if (!gone)
        EnterDesktop(a);
    const std::wstring title = a.required(L"title");
    std::vector<E2e::Found> found;
    bool ok = E2e::WaitUntil(
        [&] {
            if (gone)
                return !E2e::WindowExists(title);
            found = E2e::TopLevelWindows(title);
            return !found.empty();
        },
        a.timeout(10000));
    if (ok && !gone)
        Print(Describe(found.front()));
    return ok ? 0 : 1;
}

int TrayIcon(const Arguments& a)
{
    EnterDesktop(a);
    E2e::Found icon;
    const std::wstring tip = a.required(L"tip");
    if (!E2e::WaitUntil([&] { return E2e::FindTrayIcon(tip, a.has(L"exact"), icon); }, a.timeout(10000)))
        return 1;
    Print(Describe(icon) + L" tip " + Escape(icon.text));
    return 0;
}

int Balloon(const Arguments& a)
{
    EnterDesktop(a);
    const bool prefix = a.has(L"expect-prefix");
    const std::wstring expected = Unescape(prefix ? a.required(L"expect-prefix") : a.required(L"expect"));
    std::vector<std::wstring> seen;
    bool ok = E2e::WaitUntil(
        [&] {
            for (const std::wstring& text : E2e::VisibleBalloons()) {
                if (seen.empty() || seen.back() != text) {
                    seen.push_back(text);
                    Print(L"balloon: " + Escape(text));
                }
                if (prefix ? text.compare(0, expected.size(), expected) == 0 : text == expected)
                    return true;
            }
            return false;
        },
        a.timeout(20000));
    if (!ok)
        Print(L"no balloon with: " + Escape(expected));
    return ok ? 0 : 1;
}

int Menus(const Arguments& a)
{
    EnterDesktop(a);
    const size_t count = wcstoul(a.required(L"count").c_str(), nullptr, 10);
    std::vector<E2e::Found> menus;
    bool ok = E2e::WaitUntil(
        [&] {
            menus = E2e::TopLevelWindows(std::wstring(), L"#32768");
            return count == 0 ? menus.empty() : menus.size() >= count;
        },
        a.timeout(10000));
    for (const E2e::Found& menu : menus)
        Print(L"menu " + Describe(menu));
    return ok ? 0 : 1;
}

// What lies at a point of the desktop, for the log of a click that did nothing: the window there (class,
// title, process) and every visible top-level window with its place, topmost first.
int WindowsAt(const Arguments& a)
{
    EnterDesktop(a);
    if (a.positional.size() != 2)
        throw std::runtime_error("windows-at needs X Y");
    POINT point{static_cast<LONG>(wcstol(a.positional[0].c_str(), nullptr, 10)),
                static_cast<LONG>(wcstol(a.positional[1].c_str(), nullptr, 10))};
    auto describe = [](HWND window) {
        wchar_t className[128] = L"", title[256] = L"";
        GetClassNameW(window, className, 128);
        GetWindowTextW(window, title, 256);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        RECT rect{};
        GetWindowRect(window, &rect);
        return Tessel::FormatString(L"class [%s] title [%s] pid %lu rect %ld %ld %ld %ld", className, title,
                                    pid, rect.left, rect.top, rect.right, rect.bottom);
    };
    HWND at = WindowFromPoint(point);
    Print(L"at " + (at ? describe(at) : std::wstring(L"nothing")));
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        if (IsWindowVisible(window))
            Print(L"top-level " + describe(window));
    }
    return 0;
}

int Control(const Arguments& a, bool tab)
{
    EnterDesktop(a);
    E2e::Found control;
    const std::wstring window = a.required(L"window"), text = a.required(L"text");
    bool ok = E2e::WaitUntil(
        [&] { return tab ? E2e::FindTab(window, text, control) : E2e::FindControl(window, text, control); },
        a.timeout(10000));
    if (ok)
        Print(Describe(control));
    return ok ? 0 : 1;
}

DWORD StateFromName(const std::wstring& name)
{
    for (DWORD state = SERVICE_STOPPED; state <= SERVICE_PAUSED; ++state)
        if (name == E2e::StateName(state))
            return state;
    throw std::runtime_error("unknown state " + Windows::UnicodeToUTF8(name));
}

int Services(const std::wstring& command, const Arguments& a)
{
    const std::vector<std::wstring>& p = a.positional;
    if (command == L"service-create" && p.size() >= 2) {
        E2e::CreateTestService(p[0], p[1], p.size() > 2 ? p[2] : std::wstring());
        return 0;
    }
    if (command == L"service-start" && p.size() == 1) {
        DWORD state = 0;
        bool ok = E2e::StartService(p[0], a.timeout(15000), state);
        Print(E2e::StateName(state));
        return ok ? 0 : 1;
    }
    if (command == L"service-state" && p.size() == 1) {
        Print(std::wstring(E2e::StateName(E2e::ServiceState(p[0]))) + L" " +
              std::to_wstring(E2e::ServiceProcessId(p[0])));
        return 0;
    }
    if (command == L"service-wait" && p.size() == 2) {
        const DWORD wanted = StateFromName(p[1]);
        DWORD state = 0;
        bool ok =
            E2e::WaitUntil([&] { return (state = E2e::ServiceState(p[0])) == wanted; }, a.timeout(15000));
        Print(E2e::StateName(state));
        return ok ? 0 : 1;
    }
    if (command == L"service-delete") {
        for (const std::wstring& name : p)
            E2e::DeleteTestService(name);
        return 0;
    }
    if (command == L"services-delete-prefix" && p.size() == 1) {
        for (const std::wstring& name : E2e::ServicesWithPrefix(p[0])) {
            E2e::DeleteTestService(name);
            Print(L"deleted " + name);
        }
        return 0;
    }
    throw std::runtime_error("bad arguments");
}

int Settings(const std::wstring& command, const Arguments& a)
{
    E2e::UseProgramSettingsKey();
    if (command == L"settings-write") {
        Vantrel::Configuration configuration;
        configuration.reset();
        configuration.startOnLogon() = a.has(L"start-on-logon");
        configuration.watchServices() = a.has(L"watch");
        Vantrel::ServiceGroup group;
        for (const std::wstring& entry : a.positional) {
            size_t equals = entry.find(L'=');
            if (equals == std::wstring::npos)
                throw std::runtime_error("settings-write: NAME=DISPLAY expected");
            Windows::ServiceSpecification service;
            service.name = entry.substr(0, equals);
            service.displayName = entry.substr(equals + 1);
            group.services.push_back(service);
        }
        configuration.setGroup(group);
        return Vantrel::SaveSettings(configuration) ? 0 : 1;
    }
    if (command == L"settings-show") {
        std::wstring document;
        if (!E2e::ReadStoredSettings(document)) {
            Print(L"absent");
            return 2;
        }
        Vantrel::Configuration configuration;
        Vantrel::LoadSettings(configuration);
        Vantrel::ServiceGroup group;
        configuration.findSelectedGroup(group);
        for (const auto& service : group.services)
            Print(L"service " + service.name + L" " + service.displayName);
        Print(L"startOnLogon=" + std::to_wstring(configuration.startOnLogon() ? 1 : 0));
        return 0;
    }
    if (command == L"settings-delete") {
        E2e::DeleteProgramSettingsKey();
        return 0;
    }
    if (a.positional.size() != 1)
        throw std::runtime_error("a file name is expected");
    const std::wstring file = a.positional[0];
    if (command == L"settings-backup") {
        std::wstring document;
        bool present = E2e::ReadStoredSettings(document);
        std::ofstream out(file.c_str(), std::ios::binary);
        out << (present ? "present\n" : "absent\n") << Windows::UnicodeToUTF8(document, "");
        return out ? 0 : 1;
    }
    if (command == L"settings-restore") {
        std::ifstream in(file.c_str(), std::ios::binary);
        std::string marker;
        std::getline(in, marker);
        if (marker != "present" && marker != "absent")
            throw std::runtime_error("not a settings backup");
        std::ostringstream rest;
        rest << in.rdbuf();
        E2e::RestoreStoredSettings(marker == "present", Windows::UTF8ToUnicode(rest.str(), L""));
        return 0;
    }
    throw std::runtime_error("bad arguments");
}

int Dispatch(const std::wstring& command, const Arguments& a)
{
    if (command == L"run")
        return Run(a);
    if (command == L"wait-window" || command == L"window-gone")
        return WaitWindow(a, command == L"window-gone");
    if (command == L"tray-icon")
        return TrayIcon(a);
    if (command == L"balloon")
        return Balloon(a);
    if (command == L"menus")
        return Menus(a);
    if (command == L"windows-at")
        return WindowsAt(a);
    if (command == L"error-text" && a.positional.size() == 1) {
        Print(Windows::GetErrorMessage(wcstoul(a.positional[0].c_str(), nullptr, 10)));
        return 0;
    }
    if (command == L"control" || command == L"tab")
        return Control(a, command == L"tab");
    if (command.compare(0, 7, L"service") == 0)
        return Services(command, a);
    if (command.compare(0, 9, L"settings-") == 0)
        return Settings(command, a);
    if (command == L"forget-desktop") {
        ForgetVirtualDesktop(a.required(L"desktop"));
        return 0;
    }
    if (command == L"logon-task") {
        Windows::SetApplicationName(L"Vantrel");
        Print(L"exists=" + std::to_wstring(Windows::Task::TaskExists(Vantrel::LogonTaskName()) ? 1 : 0));
        return 0;
    }
    throw std::runtime_error("unknown command " + Windows::UnicodeToUTF8(command));
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fputs("usage: VantrelE2e COMMAND [--option=value...] [ARGS...] (see the source)\n", stderr);
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY); // plain line feeds for the scripts that read it
    try {
        return Dispatch(argv[1], Parse(argc, argv));
    } catch (const Tessel::Error& error) {
        fprintf(stderr, "VantrelE2e %ls: %s\n", argv[1],
                Windows::UnicodeToUTF8(error.message(), "?").c_str());
    } catch (const std::exception& error) {
        fprintf(stderr, "VantrelE2e %ls: %s\n", argv[1], error.what());
    }
    return 2;
}
