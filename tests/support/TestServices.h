// Real services in the Wine prefix's SCM for tests, run by the project's own test service program
// (tests/testservice). Each has a unique name and is deleted when the object goes; services that a
// crashed test run left behind are removed before the first one is created.
#pragma once

#include "foundation/Error.h"

#include <windows.h>
#include <functional>
#include <string>

// The Error that `action` throws; a failed expectation and an empty Error when it throws none.
Tessel::Error ThrownError(const std::function<void()>& action);

class TestService {
public:
    // `modes` are the test service's options (e.g. L"--start-delay=1500 --pausable"). `program` runs it
    // instead of the test service program, for a service that must misbehave in its own way.
    explicit TestService(const std::wstring& modes = std::wstring(),
                         const std::wstring& displayName = std::wstring(),
                         const std::wstring& program = std::wstring());
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;
    ~TestService();

    const std::wstring& name() const { return _name; }
    const std::wstring& displayName() const { return _displayName; }

    // Direct SCM calls for arranging a case (not through the code under test).
    DWORD state() const;
    void startDirectly() const;
    // Sends a control code (0: a start); false when the SCM refuses it.
    bool controlDirectly(DWORD control) const;
    // Waits (plain sleeps) until the state is reached; false after the limit.
    bool waitForState(DWORD state, DWORD maxWaitMs) const;
    // Starts the service directly and waits until it runs; false after the limit.
    bool runDirectly(DWORD maxWaitMs) const;
    // Stops the service, ending its process when it does not stop, and deletes it.
    void remove();

    static const wchar_t* Prefix() { return L"VantrelTest_"; }
    // The test service program, found from the test program's own folder upwards.
    static std::wstring ProgramPath();
    // Deletes services with the prefix whose creating process is gone. Returns how many it removed.
    static int RemoveLeftovers();

private:
    std::wstring _name;
    std::wstring _displayName;
};
