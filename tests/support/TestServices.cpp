/*
 * Creates, drives and removes real services for tests through the DirectScm helpers. The first
 * TestService of the process removes leftovers of ended runs and opens a manager handle that is
 * kept for the process's life. Each object then registers a service named from the prefix, this
 * process's id and a counter, which is the form RemoveLeftovers parses to tell whether the creator
 * has ended.
 */
#include "tests/support/TestServices.h"

#include "tests/support/DirectScm.h"
#include "tests/support/TestProcesses.h"

#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>

namespace {

using DirectScm::ScHandle;

// A test service stops at once when asked; one that does not is ended.
const DWORD StopWaitMs = 500;

std::once_flag g_leftoversRemoved;

// Wine's service client loses connections that threads open at the same time when the process holds
// no other one (their calls fail with ERROR_INVALID_HANDLE). The tests keep one open for their lifetime.
SC_HANDLE g_keepAlive = nullptr;

} // namespace

std::wstring TestService::ProgramPath()
{
    return DirectScm::TestServiceProgram();
}

int TestService::RemoveLeftovers()
{
    int removed = 0;
    for (const std::wstring& name : DirectScm::NamesWithPrefix(Prefix())) {
        // Services whose creating process still runs belong to a live test run and are kept.
        if (!LeftByEndedProcess(name, Prefix()))
            continue;
        if (ScHandle service = DirectScm::Open(name, SERVICE_ALL_ACCESS)) {
            DirectScm::StopAndDelete(service.get(), StopWaitMs);
            ++removed;
        }
    }
    return removed;
}

TestService::TestService(const std::wstring& modes, const std::wstring& displayName,
                         const std::wstring& program)
{
    // Runs once per process, even when several threads create services at the same time.
    std::call_once(g_leftoversRemoved, [] {
        RemoveLeftovers();
        g_keepAlive = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    });
    static LONG counter = 0;
    // For example, pid 1234 and the third object give VantrelTest_1234_3; the interlocked counter
    // keeps names unique across this process's threads.
    _name = Prefix() + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(InterlockedIncrement(&counter));
    _displayName = displayName.empty() ? L"Vantrel test service " + _name : displayName;
    // Quoted so that a path with spaces stays one argument; the modes follow as the rest of the
    // service's command line.
    std::wstring binary = L"\"" + (program.empty() ? ProgramPath() : program) + L"\"";
    if (!modes.empty())
        binary += L" " + modes;
    if (!DirectScm::Create(_name, _displayName, binary))
        throw std::runtime_error("TestService: CreateServiceW failed with " + std::to_string(GetLastError()));
}

TestService::~TestService()
{
    // A destructor must not throw, so any failure of the cleanup is swallowed.
    try {
        remove();
    } catch (...) {
    }
}

void TestService::remove()
{
    if (_name.empty())
        return;
    if (ScHandle service = DirectScm::Open(_name, SERVICE_ALL_ACCESS))
        DirectScm::StopAndDelete(service.get(), StopWaitMs);
    // With the name cleared, a second remove, including the destructor's, returns at once.
    _name.clear();
}

DWORD TestService::state() const
{
    ScHandle service = DirectScm::Open(_name, SERVICE_QUERY_STATUS);
    // 0 is no service state, so it marks a service that could not be opened.
    return service ? DirectScm::StateOf(service.get()) : 0;
}

void TestService::startDirectly() const
{
    ScHandle service = DirectScm::Open(_name, SERVICE_START);
    if (!service)
        throw std::runtime_error("TestService: OpenServiceW failed with " + std::to_string(GetLastError()));
    if (!StartServiceW(service.get(), 0, nullptr))
        throw std::runtime_error("TestService: StartServiceW failed with " + std::to_string(GetLastError()));
}

bool TestService::runDirectly(DWORD maxWaitMs) const
{
    startDirectly();
    return waitForState(SERVICE_RUNNING, maxWaitMs);
}

bool TestService::controlDirectly(DWORD control) const
{
    return DirectScm::Control(_name, control);
}

bool TestService::waitForState(DWORD wanted, DWORD maxWaitMs) const
{
    // Polls every 50 ms and checks the state before the deadline, so a zero limit still reports a
    // state that is already reached.
    const ULONGLONG deadline = GetTickCount64() + maxWaitMs;
    for (;;) {
        if (state() == wanted)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(50);
    }
}

Tessel::Error ThrownError(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Tessel::Error& error) {
        return error;
    }
    ADD_FAILURE() << "no Tessel::Error was thrown";
    return Tessel::Error(L"");
}
