// The Session 0 switch: the marker files and the registry value for real, the detection service on the fake
// SCM (Wine has no "UI0Detect"), and the switch export and session connect state through the seam (Wine's
// winsta.dll has no such export and its connect-state query fails).
#include "windows/services/SessionZero.h"

#include "foundation/Error.h"
#include "foundation/Sentries.h"
#include "tests/support/FakeServiceApi.h"
#include "tests/support/TraceCapture.h"
#include "windows/runtime/MessagePump.h"

#include <gtest/gtest.h>
#include <sddl.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Windows;

namespace {

// Key name of the detection service. Every test that installs it on the fake SCM does so on this
// computer (an empty machine name).
const wchar_t* const ISD = L"UI0Detect";

// The scripted system: results of the successive switch calls (0: success, else the error code), and the
// session's connect state (-1: the query fails).
struct FakeSession {
    // One scripted result per call, in order; a call past the end of the vector succeeds.
    std::vector<DWORD> switchResults;
    int switchCalls = 0;
    // Starts disconnected, so a switch that watches for reconnection would poll. Tests that want
    // no timer set WTSActive.
    int connectState = WTSDisconnected;
    int connectStateQueries = 0;
};
// The session every fake reads and counts into. The fixture points it at its own member, and a
// case with a session of its own must point it back afterwards.
FakeSession* s_session = nullptr;

// Hands out the scripted results in turn: with {ERROR_INVALID_STATE, 0} the first call sets that
// last error and returns FALSE, the second returns TRUE, and any third call returns TRUE as well.
BOOL WINAPI FakeSwitch()
{
    size_t call = static_cast<size_t>(s_session->switchCalls++);
    DWORD result = call < s_session->switchResults.size() ? s_session->switchResults[call] : 0;
    if (result == 0)
        return TRUE;
    SetLastError(result);
    return FALSE;
}

// Swaps in only the switch export. Every other name goes to the real GetProcAddress, so lookups of
// other exports still reach the real module.
FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name)
{
    if (std::strcmp(name, "WinStationSwitchToServicesSession") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeSwitch));
    return GetProcAddress(module, name);
}

// Answers only the connect-state query for the current session. Another session or info class, or
// a negative scripted state, fails with ERROR_INVALID_PARAMETER. Every query is counted, whether
// it fails or not.
BOOL WINAPI FakeQuerySession(HANDLE, DWORD session, WTS_INFO_CLASS info, LPWSTR* buffer, DWORD* bytes)
{
    ++s_session->connectStateQueries;
    if (session != WTS_CURRENT_SESSION || info != WTSConnectState || s_session->connectState < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The buffer comes from LocalAlloc so that FakeFreeMemory's LocalFree releases it; it holds a
    // single int.
    auto* state = static_cast<int*>(LocalAlloc(LMEM_FIXED, sizeof(int)));
    *state = s_session->connectState;
    *buffer = reinterpret_cast<LPWSTR>(state);
    *bytes = sizeof(int);
    return TRUE;
}

void WINAPI FakeFreeMemory(PVOID memory)
{
    // Pairs with the LocalAlloc in FakeQuerySession.
    LocalFree(memory);
}

// An export that crashes: nothing inside it handles the access violation.
BOOL WINAPI CrashingSwitch()
{
    // Counted before the fault, so the test can see that the export was entered.
    ++s_session->switchCalls;
    // Through a volatile pointer the null read is not optimised away, and it raises the access
    // violation whose code 0xC0000005 the crash test expects in the trace.
    int* volatile nowhere = nullptr;
    return *nowhere;
}

FARPROC WINAPI CrashingGetProcAddress(HMODULE module, LPCSTR name)
{
    if (std::strcmp(name, "WinStationSwitchToServicesSession") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(CrashingSwitch));
    return GetProcAddress(module, name);
}

// Short waits, so that the tries and the reconnection poll take milliseconds.
const SessionZeroApi s_fakeApi = {FakeGetProcAddress, FakeQuerySession, FakeFreeMemory, 2000, 20, 30};
// The same waits as s_fakeApi, with the same session query, but with the crashing export.
const SessionZeroApi s_crashingApi = {CrashingGetProcAddress, FakeQuerySession, FakeFreeMemory, 2000, 20, 30};

// DeleteFileW just fails when a file is absent, so this can run whether or not a marker exists.
void RemoveMarkers()
{
    DeleteFileW(ForceSessionZeroNotSupportedFile);
    DeleteFileW(ForceSessionZeroSupportedFile);
}

void CreateMarker(const wchar_t* path)
{
    // CREATE_ALWAYS makes an empty file or truncates one; only the file's existence counts. The
    // sentry closes the handle at the end of the function.
    FileHandleSentry file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file);
}

// Returns the error the switch threw. If it did not throw, this records a failure and returns an
// empty error, so the caller's checks still run.
Tessel::Error SwitchError()
{
    try {
        SwitchToSessionZero(true);
    } catch (const Tessel::Error& error) {
        return error;
    }
    ADD_FAILURE() << "the switch did not fail";
    return Tessel::Error(L"");
}

// Counts lines, not occurrences: a line holding the text twice adds one, through the bool
// converted to 0 or 1.
size_t CountLines(const TraceCapture& trace, const std::wstring& text)
{
    size_t count = 0;
    for (const std::wstring& line : trace.textLines())
        count += line.find(text) != std::wstring::npos;
    return count;
}

class SessionZeroTest : public ::testing::Test {
protected:
    // Markers and the cached answer are cleared first, so that no earlier test decides this one.
    void SetUp() override
    {
        RemoveMarkers();
        ResetSessionZeroSupportCache();
        s_session = &session;
    }
    void TearDown() override
    {
        // Lets a reconnection timer of the test see a connected session and end.
        session.connectState = WTSActive;
        // Pumps messages for a while so pending timer ticks run while s_session still points at
        // this fixture's session. After the reset below, a tick would read through a null pointer.
        PumpingSleep(100, 10);
        s_session = nullptr;
        RemoveMarkers();
        ResetSessionZeroSupportCache();
    }

    void addDetectionService(DWORD state) { scm().addService(L"", ISD, state); }
    // A fresh fake SCM (only one can be in force at a time).
    FakeServiceApi& newScm()
    {
        // The old fake is destroyed before the new one is made, so two are never alive together.
        _scm.reset();
        _scm = std::make_unique<FakeServiceApi>();
        return *_scm;
    }
    // Creates the fake on first use. Until a test calls this, the code under test talks to the
    // system's own SCM.
    FakeServiceApi& scm() { return _scm ? *_scm : newScm(); }

    std::unique_ptr<FakeServiceApi> _scm;
    FakeSession session;
};

} // namespace

// The not-supported marker wins over the supported one. The supported marker says yes even without
// the service. With neither marker, the SCM is asked once for whether the service is installed.
TEST_F(SessionZeroTest, MarkerFilesDecideBeforeTheServiceAndTheCache)
{
    struct Case {
        bool notSupportedMarker;
        bool supportedMarker;
        bool installed;
        bool expected;
    } cases[] = {
        {false, false, false, false}, {false, false, true, true}, {true, false, true, false},
        {false, true, false, true},   {true, true, true, false}, // both markers: no
    };
    for (const Case& c : cases) {
        // A fresh fake per case, so its OpenSCManagerW count starts at zero.
        FakeServiceApi& caseScm = newScm();
        if (c.installed)
            caseScm.addService(L"", ISD, SERVICE_STOPPED);
        RemoveMarkers();
        ResetSessionZeroSupportCache();
        if (c.notSupportedMarker)
            CreateMarker(ForceSessionZeroNotSupportedFile);
        if (c.supportedMarker)
            CreateMarker(ForceSessionZeroSupportedFile);
        EXPECT_EQ(IsSwitchToSessionZeroSupported(), c.expected)
            << c.notSupportedMarker << c.supportedMarker << c.installed;
        // A marker decides without asking the SCM.
        EXPECT_EQ(caseScm.calls("OpenSCManagerW"), c.notSupportedMarker || c.supportedMarker ? 0 : 1);
    }
}

// The first answer is cached: the service added next changes nothing and costs no SCM call. A
// marker still overrides the cache, and after a reset the added service is found.
TEST_F(SessionZeroTest, TheWorkedOutAnswerIsKeptButMarkersStillWin)
{
    // Asked of Wine's own SCM, which has no detection service; the answer is kept.
    EXPECT_FALSE(IsSwitchToSessionZeroSupported());
    // The fake SCM is created only here, after the first answer has been cached.
    addDetectionService(SERVICE_STOPPED);
    EXPECT_FALSE(IsSwitchToSessionZeroSupported());
    EXPECT_EQ(scm().calls("OpenSCManagerW"), 0);
    CreateMarker(ForceSessionZeroSupportedFile);
    EXPECT_TRUE(IsSwitchToSessionZeroSupported());
    RemoveMarkers();
    ResetSessionZeroSupportCache();
    EXPECT_TRUE(IsSwitchToSessionZeroSupported());

    // A failing query throws and leaves nothing cached.
    FakeServiceApi& unreachable = newScm();
    unreachable.setUnreachable(L"", 0);
    ResetSessionZeroSupportCache();
    // Two throws and two OpenSCManagerW calls show that the failure was not cached.
    EXPECT_THROW(IsSwitchToSessionZeroSupported(), Tessel::Error);
    EXPECT_THROW(IsSwitchToSessionZeroSupported(), Tessel::Error);
    EXPECT_EQ(unreachable.calls("OpenSCManagerW"), 2);
}

TEST_F(SessionZeroTest, WithoutTheExportInWinstaTheSwitchFailsBeforeTouchingTheService)
{
    addDetectionService(SERVICE_STOPPED);
    // No fake API is installed here, so the export is looked up in the real module.
    TraceCapture trace;
    // Wine's real winsta.dll, which lacks the export.
    Tessel::Error error = SwitchError();
    EXPECT_EQ(error.message(), L"Windows API error");
    EXPECT_TRUE(trace.containsLine(
        L"SwitchToSessionZero: Unable to find \"WinStationSwitchToServicesSession\" in winsta.dll."));
    // The export lookup fails first, so the service is neither started nor changed.
    EXPECT_EQ(scm().calls("StartServiceW"), 0);
    EXPECT_EQ(scm().state(L"", ISD), static_cast<DWORD>(SERVICE_STOPPED));
}

// Only ERROR_INVALID_STATE leads to another try, up to three in all, each after a pause. Any other
// error ends the switch at once. A service that the switch started is stopped again on failure,
// while one that was already running is left running.
TEST_F(SessionZeroTest, TriesArePausedAfterInvalidStateOnlyAndAServiceStartedHereIsStoppedOnFailure)
{
    struct Case {
        const char* name;
        std::vector<DWORD> results;
        DWORD initialState;
        int calls;
        DWORD errorCode; // 0: the switch succeeds
        size_t pauses;   // pauses between tries
        DWORD finalState;
    } cases[] = {
        {"first try", {0}, SERVICE_STOPPED, 1, 0, 0, SERVICE_RUNNING},
        {"third try",
         {ERROR_INVALID_STATE, ERROR_INVALID_STATE, 0},
         SERVICE_STOPPED,
         3,
         0,
         2,
         SERVICE_RUNNING},
        {"three invalid states",
         {ERROR_INVALID_STATE, ERROR_INVALID_STATE, ERROR_INVALID_STATE},
         SERVICE_STOPPED,
         3,
         ERROR_INVALID_STATE,
         2,
         SERVICE_STOPPED},
        {"other error", {ERROR_ACCESS_DENIED}, SERVICE_STOPPED, 1, ERROR_ACCESS_DENIED, 0, SERVICE_STOPPED},
        {"other error, already running",
         {ERROR_ACCESS_DENIED},
         SERVICE_RUNNING,
         1,
         ERROR_ACCESS_DENIED,
         0,
         SERVICE_RUNNING},
        {"invalid state then other",
         {ERROR_INVALID_STATE, ERROR_GEN_FAILURE},
         SERVICE_STOPPED,
         2,
         ERROR_GEN_FAILURE,
         1,
         SERVICE_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServiceApi& caseScm = newScm();
        caseScm.addService(L"", ISD, c.initialState);
        // A session per case, so its call count starts at zero; s_session is pointed back at the
        // fixture's session at the end of the loop.
        FakeSession caseSession;
        caseSession.switchResults = c.results;
        caseSession.connectState = WTSActive; // no reconnection timer here
        s_session = &caseSession;
        // Declared inside the loop body, so the fake API is in force for this case only.
        ScopedSessionZeroApi api(s_fakeApi);
        TraceCapture trace;
        if (c.errorCode == 0) {
            EXPECT_NO_THROW(SwitchToSessionZero(true));
        } else {
            Tessel::Error error = SwitchError();
            EXPECT_EQ(static_cast<DWORD>(error.code()), c.errorCode);
            EXPECT_TRUE(error.fatal()); // the system's text for the code
        }
        EXPECT_EQ(caseSession.switchCalls, c.calls);
        EXPECT_EQ(CountLines(trace, L"seconds before try #"), c.pauses);
        // One failed-try line per failing call: a success on the third try logs two, and three
        // failures log three.
        EXPECT_EQ(CountLines(trace, L"WinStationSwitchToServicesSession failed (try #"),
                  static_cast<size_t>(c.calls - (c.errorCode == 0 ? 1 : 0)));
        EXPECT_EQ(caseScm.state(L"", ISD), c.finalState);
        // A service that was not running had to be started by the switch itself.
        const bool startedHere = c.initialState != SERVICE_RUNNING;
        EXPECT_EQ(caseScm.calls("StartServiceW"), startedHere ? 1 : 0);
        EXPECT_TRUE(trace.containsLine(
            startedHere ? L"SwitchToSessionZero: Interactive Service Detection Service was not "
                          L"already running."
                        : L"SwitchToSessionZero: Interactive Service Detection Service was "
                          L"already running."));
        if (!startedHere) {
            EXPECT_TRUE(caseScm.controls().empty()); // one already running is never stopped
        }
        s_session = &session;
    }
}

// A crash inside the undocumented export ends the switch, not the program; the detection service it
// started is stopped again, and the next switch works.
TEST_F(SessionZeroTest, ACrashInsideTheExportIsContained)
{
    addDetectionService(SERVICE_STOPPED);
    TraceCapture trace;
    {
        ScopedSessionZeroApi api(s_crashingApi);
        // A crash surfaces as this message rather than the generic Windows API error.
        Tessel::Error error = SwitchError();
        EXPECT_EQ(error.message(), L"Unable to switch");
    }
    // Exactly one call, which crashed inside the export.
    EXPECT_EQ(1, session.switchCalls);
    EXPECT_TRUE(trace.containsText(L"\"Unknown error calling WinStationSwitchToServicesSession!\""));
    EXPECT_TRUE(
        trace.containsLine(L"SwitchToSessionZero: WinStationSwitchToServicesSession crashed: [0xC0000005]."));
    // The service the crashing switch had started is stopped again.
    EXPECT_EQ(scm().state(L"", ISD), static_cast<DWORD>(SERVICE_STOPPED));

    ScopedSessionZeroApi api(s_fakeApi);
    // Active, so this switch starts no reconnection poll. The count keeps growing on the same
    // session, hence 2.
    session.connectState = WTSActive;
    EXPECT_NO_THROW(SwitchToSessionZero(false));
    EXPECT_EQ(2, session.switchCalls);
}

TEST_F(SessionZeroTest, TheDetectionServiceThatCannotStartFailsTheSwitch)
{
    FakeServiceApi::ServiceModel refusing;
    refusing.startError = ERROR_SERVICE_DISABLED;
    // The service is installed, but its start fails with ERROR_SERVICE_DISABLED.
    scm().addService(L"", ISD, refusing);
    ScopedSessionZeroApi api(s_fakeApi);
    Tessel::Error error = SwitchError();
    EXPECT_EQ(error.message().rfind(L"Failed to start the Interactive Services Detection Service: ", 0), 0u)
        << error.message();
    // The failed start ends the switch before the export is called.
    EXPECT_EQ(session.switchCalls, 0);

    // A fresh fake with no service at all gives the not-installed message.
    newScm();
    error = SwitchError();
    EXPECT_EQ(error.message(), L"Failed to start the Interactive Services Detection Service: The Interactive "
                               L"Services Detection service is not installed");
}

// Works on the real HKLM key; the value found at the start is saved and put back at the end.
// Cases: 1 becomes 0 and is traced, 2 and 0 stay as they are, and a missing value stays missing.
TEST_F(SessionZeroTest, OnlyNoInteractiveServicesEqualToOneIsRewritten)
{
    const wchar_t* keyPath = L"SYSTEM\\CurrentControlSet\\Control\\Windows";
    RegKeySentry key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                              nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    DWORD saved = 0;
    DWORD size = sizeof(saved);
    const bool hadValue = RegQueryValueExW(key.get(), L"NoInteractiveServices", nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&saved), &size) == ERROR_SUCCESS;

    // Already running and an active session: the switch neither starts nor stops the service and
    // sets no poll, so only the registry step differs between cases.
    addDetectionService(SERVICE_RUNNING);
    session.connectState = WTSActive;
    ScopedSessionZeroApi api(s_fakeApi);
    auto read = [&](DWORD& value) {
        DWORD bytes = sizeof(value);
        return RegQueryValueExW(key.get(), L"NoInteractiveServices", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&value), &bytes) == ERROR_SUCCESS;
    };
    struct Case {
        bool present;
        DWORD before;
        DWORD after;
    } cases[] = {{true, 1, 0}, {true, 2, 2}, {true, 0, 0}, {false, 0, 0}};
    for (const Case& c : cases) {
        // Each case sets or deletes the value before it switches, so no case depends on the one
        // before.
        if (c.present)
            RegSetValueExW(key.get(), L"NoInteractiveServices", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&c.before), sizeof(DWORD));
        else
            RegDeleteValueW(key.get(), L"NoInteractiveServices");
        TraceCapture trace;
        EXPECT_NO_THROW(SwitchToSessionZero(false));
        DWORD value = 0;
        EXPECT_EQ(read(value), c.present) << c.before; // a missing value is not created
        if (c.present) {
            EXPECT_EQ(value, c.after);
        }
        EXPECT_EQ(
            trace.containsLine(L"SwitchToSessionZero: NoInteractiveServices is set to 1. Setting it to 0."),
            c.present && c.before == 1);
    }

    // Puts back what was there before the test, or removes the value it created.
    if (hadValue)
        RegSetValueExW(key.get(), L"NoInteractiveServices", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&saved), sizeof(saved));
    else
        RegDeleteValueW(key.get(), L"NoInteractiveServices");
}

// A standard user may read the key but not write it: the value is read with read access alone, so that
// only a value that must be changed needs (and may fail for want of) write access.
TEST_F(SessionZeroTest, NoInteractiveServicesIsReadWithReadAccessOnly)
{
    const wchar_t* keyPath = L"SYSTEM\\CurrentControlSet\\Control\\Windows";
    RegKeySentry key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE | READ_CONTROL | WRITE_DAC, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    DWORD saved = 0;
    DWORD size = sizeof(saved);
    const bool hadValue = RegQueryValueExW(key.get(), L"NoInteractiveServices", nullptr, nullptr,
                                           reinterpret_cast<BYTE*>(&saved), &size) == ERROR_SUCCESS;
    // A value of 2 needs no change, so the switch should never ask for write access here.
    const DWORD two = 2;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), L"NoInteractiveServices", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE*>(&two), sizeof(two)));
    DWORD descriptorSize = 0;
    // The first call, with no buffer, only reports the size of the descriptor.
    RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, nullptr, &descriptorSize);
    std::vector<BYTE> original(descriptorSize);
    ASSERT_EQ(ERROR_SUCCESS,
              RegGetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, original.data(), &descriptorSize));
    // Everyone may do anything but set values, as for a standard user.
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // Denies 0x2 (KEY_SET_VALUE) to Everyone and allows all other key access.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;0x2;;;WD)(A;;KA;;;WD)",
                                                                     SDDL_REVISION_1, &readOnly, nullptr));
    LocalMemorySentry readOnlyOwner(readOnly);
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, readOnly));
    RegKeySentry writable;
    // Checks that this system really keeps writers out; the result is examined only after the key
    // is restored.
    const LONG writeOpen = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_SET_VALUE, writable.put());

    addDetectionService(SERVICE_RUNNING);
    session.connectState = WTSActive;
    ScopedSessionZeroApi api(s_fakeApi);
    TraceCapture trace;
    EXPECT_NO_THROW(SwitchToSessionZero(false));
    const bool traced = trace.containsText(L"Trouble setting NoInteractiveServices");

    // The original rights and value are put back before any expectation is checked, so a failing
    // check cannot leave the key locked.
    RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, original.data());
    if (hadValue)
        RegSetValueExW(key.get(), L"NoInteractiveServices", 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&saved), sizeof(saved));
    else
        RegDeleteValueW(key.get(), L"NoInteractiveServices");

    EXPECT_EQ(ERROR_ACCESS_DENIED, writeOpen) << "the key's rights do not keep writers out here";
    // A write-access open would fail under the denying DACL, and that failure would be traced.
    EXPECT_FALSE(traced) << "the value was opened for writing just to be read";
}

TEST_F(SessionZeroTest, StartAndStopOfTheDetectionService)
{
    ScopedSessionZeroApi api(s_fakeApi);
    int wasRunning = 7;
    // Not installed: the start throws and leaves the output untouched, as the sentinel 7 shows.
    EXPECT_THROW(StartUI0DetectService(&wasRunning), Tessel::Error); // not installed
    EXPECT_EQ(wasRunning, 7);
    EXPECT_THROW(StopUI0DetectService(), Tessel::Error);

    addDetectionService(SERVICE_STOPPED);
    // Stopping a stopped service sends no control.
    StopUI0DetectService(); // already stopped: nothing sent
    EXPECT_TRUE(scm().controls().empty());
    StartUI0DetectService(&wasRunning);
    // 0: this call started it. A second start reports 1 (already running) and makes no further
    // StartServiceW call.
    EXPECT_EQ(wasRunning, 0);
    EXPECT_EQ(scm().state(L"", ISD), static_cast<DWORD>(SERVICE_RUNNING));
    StartUI0DetectService(&wasRunning);
    EXPECT_EQ(wasRunning, 1);
    EXPECT_EQ(scm().calls("StartServiceW"), 1);
    StopUI0DetectService();
    EXPECT_EQ(scm().state(L"", ISD), static_cast<DWORD>(SERVICE_STOPPED));
}

TEST_F(SessionZeroTest, AnUnreadableDetectionServiceIsTriedAnywayAndReportedAsUnknown)
{
    FakeServiceApi::ServiceModel denied;
    // Opening the service fails with access denied.
    denied.openError = ERROR_ACCESS_DENIED;
    scm().addService(L"", ISD, denied);
    ScopedSessionZeroApi api(s_fakeApi);
    TraceCapture trace;
    int wasRunning = 7;
    EXPECT_THROW(StartUI0DetectService(&wasRunning), Tessel::Error); // the start cannot open it either
    // -1: whether it was running is unknown; the start is still tried and fails on the same open.
    EXPECT_EQ(wasRunning, -1);
    EXPECT_TRUE(
        trace.containsLine(L"Service::StartUI0DetectService: Unable to determine if the ISD is installed. "
                           L"Proceeding past the check."));
    EXPECT_TRUE(trace.containsLine(L"StartUI0DetectService: Starting the service."));
    EXPECT_THROW(StopUI0DetectService(), Tessel::Error);
    EXPECT_TRUE(trace.containsLine(L"StopUI0DetectService: Stopping the service."));
}

TEST_F(SessionZeroTest, ADetectionServiceStartedHereIsStoppedOnceTheSessionIsConnectedAgain)
{
    addDetectionService(SERVICE_STOPPED);
    // Disconnected, so the switch leaves a timer that polls for reconnection.
    session.connectState = WTSDisconnected;
    ScopedSessionZeroApi api(s_fakeApi);
    TraceCapture trace;
    SwitchToSessionZero(true);
    EXPECT_TRUE(
        trace.containsLine(L"SwitchToSessionZero: Monitoring and stopping the Interactive Service Detection "
                           L"Service when the session is re-connected."));

    PumpingSleep(150, 10);
    // With a short poll interval, 150 ms gives at least two checks while the session is still
    // disconnected, and the service stays running meanwhile.
    EXPECT_GE(CountLines(trace, L"StopISDServiceTimerProc: Still disconected."), 2u);
    EXPECT_EQ(scm().state(L"", ISD), static_cast<DWORD>(SERVICE_RUNNING));

    session.connectState = WTSConnected;
    // Connected: the next tick stops the service and ends the timer.
    PumpingSleep(150, 10);
    EXPECT_TRUE(trace.containsLine(L"StopISDServiceTimerProc: Connected. Stopping the ISD service."));
    EXPECT_EQ(scm().state(L"", ISD), static_cast<DWORD>(SERVICE_STOPPED));
    // The timer is gone: no more checks.
    size_t checks = CountLines(trace, L"Checking if the session is re-connected.");
    PumpingSleep(150, 10);
    EXPECT_EQ(CountLines(trace, L"Checking if the session is re-connected."), checks);
}

// A failed query (-1) or a state the poll does not handle (WTSShadow, shown as 3) ends the poll
// after its first check.
TEST_F(SessionZeroTest, TheReconnectionPollGivesUpOnUnreadableOrUnknownStates)
{
    ScopedSessionZeroApi api(s_fakeApi);
    struct Case {
        int laterState;
        const wchar_t* line;
    } cases[] = {
        {-1, L"StopISDServiceTimerProc: Failed to get connect state: ["},
        {WTSShadow, L"StopISDServiceTimerProc: Unhandled connect state [3]. Bailing out."},
    };
    for (const Case& c : cases) {
        TraceCapture trace;
        session.connectState = WTSDisconnected;
        StopISDServiceWhenSessionReconnects();
        // The state is changed after the poll starts, so its first check already sees it.
        session.connectState = c.laterState;
        PumpingSleep(150, 10);
        EXPECT_TRUE(trace.containsText(c.line)) << c.laterState;
        EXPECT_EQ(CountLines(trace, L"Checking if the session is re-connected."), 1u) << c.laterState;
    }

    // Not disconnected to begin with: reported, and no poll at all.
    TraceCapture trace;
    // WTSActive is 0 in WTS_CONNECTSTATE_CLASS, hence "[0]" in the expected line.
    session.connectState = WTSActive;
    StopISDServiceWhenSessionReconnects();
    PumpingSleep(100, 10);
    EXPECT_TRUE(trace.containsText(L"\"Not Disconnected!\""));
    EXPECT_TRUE(trace.containsLine(
        L"StopISDServiceWhenSessionReconnects: The initial connect state is [0] - not disconnected."));
    EXPECT_EQ(CountLines(trace, L"Checking if the session is re-connected."), 0u);
}

TEST_F(SessionZeroTest, WinesConnectStateQueryFailsAndTheSwitchStillSucceeds)
{
    addDetectionService(SERVICE_STOPPED);
    // A copy of the fakes that keeps the fake switch and takes the system's query and free
    // functions, whose query fails here. The switch must log that failure, ignore it and still
    // succeed.
    SessionZeroApi api = s_fakeApi;
    api.WTSQuerySessionInformationW = SystemSessionZeroApi().WTSQuerySessionInformationW;
    api.WTSFreeMemory = SystemSessionZeroApi().WTSFreeMemory;
    ScopedSessionZeroApi scoped(api);
    TraceCapture trace;
    EXPECT_NO_THROW(SwitchToSessionZero(true));
    EXPECT_TRUE(trace.containsText(L"GetSessionConnectState: WTSQuerySessionInformation failed: ["));
    EXPECT_TRUE(trace.containsText(L"StopISDServiceWhenSessionReconnects() failed: ["));
    EXPECT_TRUE(trace.containsText(L"(ignored)."));
}
