// The logon-task operations against the Task Scheduler that Wine really runs. Tasks made here carry
// unique names and are deleted on every path.
#include "app/LogonTask.h"
#include "foundation/AppName.h"
#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "tests/support/TraceCapture.h"
#include "windows/system/OleSentry.h"
#include "windows/system/WindowsTask.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace Windows;
using Windows::Task::TaskExists;

namespace {

// Every test task name begins with this prefix, and deleteLeftovers looks for task files by the
// same prefix followed by a wildcard, so the two must stay in step.
const wchar_t* const TestTaskPrefix = L"VantrelTaskTest ";

std::wstring UniqueTaskName()
{
    static int counter = 0;
    // The name joins the process id, the tick count and a per-process counter, so two calls within
    // the same tick still differ: process 1200 at tick 5000 gives "…1200-5000-1", then
    // "…1200-5000-2".
    return Tessel::FormatString(L"%s%u-%u-%d", TestTaskPrefix, GetCurrentProcessId(), GetTickCount(),
                                ++counter);
}

// Talks to the Task Scheduler directly, without the code under test.
class Scheduler {
public:
    // The service and the root folder are kept only when connecting and opening the folder both
    // succeed. Otherwise both members stay empty, every method returns E_FAIL or does nothing, and
    // EXPECT records the failure without stopping the test.
    Scheduler()
    {
        Variant none;
        BString root(L"\\");
        ComPtr<ITaskService> service;
        ComPtr<ITaskFolder> folder;
        HRESULT result = Task::CreateSystemTaskService(service.put());
        if (SUCCEEDED(result))
            result = service->Connect(none.get(), none.get(), none.get(), none.get());
        if (SUCCEEDED(result))
            result = service->GetFolder(root.get(), folder.put());
        EXPECT_HRESULT_SUCCEEDED(result) << "the Task Scheduler cannot be reached";
        if (SUCCEEDED(result)) {
            _service = std::move(service);
            _root = std::move(folder);
        }
    }

    // A task with an author, an exec action and no trigger.
    HRESULT registerTask(const std::wstring& name, const std::wstring& author)
    {
        // Each step runs only while the previous one succeeded, so the caller gets the first
        // failing HRESULT. E_FAIL means the constructor could not connect.
        if (!_service)
            return E_FAIL;
        ComPtr<ITaskDefinition> definition;
        ComPtr<IRegistrationInfo> information;
        ComPtr<IActionCollection> actions;
        ComPtr<IAction> action;
        ComPtr<IExecAction> exec;
        ComPtr<IRegisteredTask> task;
        BString authorText(author), path(L"C:\\windows\\system32\\notepad.exe"), taskName(name);
        Variant none, sddl(std::wstring{});
        HRESULT result = _service->NewTask(0, definition.put());
        if (SUCCEEDED(result))
            result = definition->get_RegistrationInfo(information.put());
        if (SUCCEEDED(result))
            result = information->put_Author(authorText.get());
        if (SUCCEEDED(result))
            result = definition->get_Actions(actions.put());
        if (SUCCEEDED(result))
            result = actions->Create(TASK_ACTION_EXEC, action.put());
        if (SUCCEEDED(result))
            result = action->QueryInterface(Task::ExecActionInterfaceId, exec.putVoid());
        if (SUCCEEDED(result))
            result = exec->put_Path(path.get());
        if (SUCCEEDED(result))
            result = _root->RegisterTaskDefinition(taskName.get(), definition.get(), TASK_CREATE, none.get(),
                                                   none.get(), TASK_LOGON_NONE, sddl.get(), task.put());
        return result;
    }

    HRESULT getTask(const std::wstring& name, ComPtr<IRegisteredTask>& task)
    {
        BString taskName(name);
        // The scheduler's own HRESULT is passed on, so a test can compare it with
        // Task::TaskNotFound. E_FAIL is returned only when the root folder was never opened.
        return _root ? _root->GetTask(taskName.get(), task.put()) : E_FAIL;
    }

    std::wstring author(const std::wstring& name)
    {
        ComPtr<IRegisteredTask> task;
        ComPtr<ITaskDefinition> definition;
        ComPtr<IRegistrationInfo> information;
        BString author;
        // The || chain stops at the first failing call, so a later call never runs on an interface
        // that was not filled.
        if (FAILED(getTask(name, task)) || FAILED(task->get_Definition(definition.put())) ||
            FAILED(definition->get_RegistrationInfo(information.put())) ||
            FAILED(information->get_Author(author.put())))
            return L"(unreadable)";
        return author.str();
    }

    void deleteTask(const std::wstring& name)
    {
        BString taskName(name);
        // The result is ignored: deleting a name that is already gone is silent, which cleanup
        // depends on.
        if (_root)
            _root->DeleteTask(taskName.get(), 0);
    }

    // What a crashed run may have left behind. Wine cannot count a folder's tasks, so they are found
    // where the Task Scheduler keeps them, one file per task, and deleted through it.
    void deleteLeftovers()
    {
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        // Each task in the root folder is a file named after the task, so a file name found here
        // is the task name passed to deleteTask.
        std::wstring pattern = std::wstring(system) + L"\\Tasks\\" + TestTaskPrefix + L"*";
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            return;
        // A do-while is used because FindFirstFileW has already delivered the first match.
        do {
            names.push_back(found.cFileName);
        } while (FindNextFileW(search, &found));
        // The names are collected and the search is closed before any task is deleted, so no task
        // file disappears while the directory search is still open.
        FindClose(search);
        for (const std::wstring& name : names)
            deleteTask(name);
    }

private:
    OLE::Sentry _ole; // first in, last out: the interfaces go before COM does
    ComPtr<ITaskService> _service;
    ComPtr<ITaskFolder> _root;
};

// Deletes the named task when the test ends, however it ends.
class TaskCleanup {
public:
    explicit TaskCleanup(std::wstring name) : _name(std::move(name)) {}
    // The destructor builds a fresh Scheduler, with its own COM sentry and connection. It
    // therefore works on any thread and runs even when an ASSERT has left the test early.
    ~TaskCleanup() { Scheduler().deleteTask(_name); }

private:
    std::wstring _name;
};

bool HasFailureReport(const TraceCapture& trace)
{
    return trace.containsText(L"ASSERT FAILED");
}

// This builds the line the code under test traces for a failed step: the step text, the system
// message, and the HRESULT as a signed decimal. E_NOTIMPL (0x80004001) prints as -2147467263.
std::wstring StepTraceLine(const std::wstring& step, HRESULT result)
{
    return Tessel::FormatString(L"%s / [%s] / HRESULT = [%d]", step.c_str(),
                                GetErrorMessage(static_cast<DWORD>(result)).c_str(),
                                static_cast<int>(result));
}

class TaskSchedulerWine : public testing::Test {
protected:
    // This runs once before the suite's first test and clears tasks that a crashed earlier run
    // left behind.
    static void SetUpTestSuite() { Scheduler().deleteLeftovers(); }
};

} // namespace

TEST_F(TaskSchedulerWine, AMissingTaskDoesNotExistAndNothingIsReported)
{
    TraceCapture trace;
    EXPECT_FALSE(TaskExists(UniqueTaskName()));
    EXPECT_FALSE(HasFailureReport(trace));
    // TaskExists must have undone exactly one COM initialisation of its own on this thread before
    // returning.
    EXPECT_TRUE(trace.containsLine(Tessel::FormatString(
        L"OLE::Sentry::~Sentry: [Thread 0x%x] Uninitializing OLE [1] time(s).", GetCurrentThreadId())));
}

TEST_F(TaskSchedulerWine, ARegisteredTaskIsFoundAndRemoved)
{
    std::wstring name = UniqueTaskName();
    // The cleanup is declared before the ASSERT, so the task is deleted however the test ends. If
    // registration failed, the destructor's delete of a missing name is ignored.
    TaskCleanup cleanup(name);
    ASSERT_HRESULT_SUCCEEDED(Scheduler().registerTask(name, L"Vantrel tests"));

    // The capture starts after registration, so only lines from the code under test are checked.
    TraceCapture trace;
    EXPECT_TRUE(TaskExists(name));
    Task::RemoveTask(name);
    EXPECT_FALSE(HasFailureReport(trace));
    EXPECT_FALSE(TaskExists(name));
    ComPtr<IRegisteredTask> task;
    // The scheduler is asked directly, without the code under test, and must answer with the exact
    // not-found HRESULT.
    EXPECT_EQ(Task::TaskNotFound, Scheduler().getTask(name, task));
}

TEST_F(TaskSchedulerWine, RemovingAMissingTaskReportsAndReturns)
{
    TraceCapture trace;
    // A missing task must be reported through the trace, and the call must return instead of
    // throwing.
    EXPECT_NO_THROW(Task::RemoveTask(UniqueTaskName()));
    EXPECT_TRUE(trace.containsText(L"[ Expression = L\"Failed to delete the task\" ]"));
    EXPECT_TRUE(trace.containsLine(StepTraceLine(L"Failed to delete the task", Task::TaskNotFound)));
}

TEST_F(TaskSchedulerWine, CreatingOverAnExistingTaskWithoutReplaceLeavesItUntouched)
{
    std::wstring name = UniqueTaskName();
    TaskCleanup cleanup(name);
    ASSERT_HRESULT_SUCCEEDED(Scheduler().registerTask(name, L"The first author"));

    TraceCapture trace;
    try {
        Task::CreateLogonTask(name, L"Vantrel", L"C:\\Vantrel\\Vantrel.exe", GetCurrentUserPlainName(), true,
                              false);
        // Reaching this line means CreateLogonTask returned normally instead of throwing for the
        // existing name.
        ADD_FAILURE() << "the existing task was not noticed";
    } catch (const Tessel::Error& e) {
        EXPECT_EQ(L"The task already exists", e.message());
        EXPECT_FALSE(e.fatal());
    }
    EXPECT_TRUE(trace.containsText(L"[ Expression = L\"The task already exists!\" ]"));
    // The author set by registerTask is unchanged, which shows the existing definition was not
    // overwritten.
    EXPECT_EQ(L"The first author", Scheduler().author(name));
}

// Wine registers tasks but has no at-logon trigger and no principal settings: creation stops at the
// first of them with that step's text. When Wine implements them, these expectations fail and say so.
TEST_F(TaskSchedulerWine, CreationStopsWhereWineStopsAndRegistersNothing)
{
    struct Case {
        bool highest;
        const wchar_t* step;
    };
    // The first value passed as the fifth argument decides which step fails first: with true the
    // login-settings step fails, and with false that step is passed and the trigger step fails.
    const Case cases[] = {
        {true, L"Failed to configure task login settings"},
        {false, L"Failed to create a new trigger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::wstring name = UniqueTaskName();
        // The cleanup is scoped to one loop pass, so each case's task name is deleted before the
        // next case starts.
        TaskCleanup cleanup(name);
        TraceCapture trace;
        try {
            Task::CreateLogonTask(name, L"Vantrel", L"C:\\Vantrel\\Vantrel.exe", GetCurrentUserPlainName(),
                                  c.highest, true);
            ADD_FAILURE() << "Wine now registers logon tasks: test the content instead";
        } catch (const Tessel::Error& e) {
            // The expected message is the step text, a colon and a space, then the system message
            // for E_NOTIMPL.
            EXPECT_EQ(std::wstring(c.step) + L": " + GetErrorMessage(static_cast<DWORD>(E_NOTIMPL)),
                      e.message());
            EXPECT_EQ(E_NOTIMPL, e.code());
        }
        EXPECT_TRUE(trace.containsLine(StepTraceLine(c.step, E_NOTIMPL)));
        EXPECT_FALSE(TaskExists(name));
    }
}

TEST(OleSentry, InitialisesOnceAndUndoesOnlyWhatItDid)
{
    // A fresh thread starts with COM uninitialised, whatever the test runner's thread has done.
    std::thread([] {
        TraceCapture trace;
        DWORD thread = GetCurrentThreadId();
        {
            OLE::Sentry outer;
            EXPECT_EQ(S_OK, outer.result());
            {
                OLE::Sentry inner;
                // A second initialisation in the same model returns S_FALSE, yet it still counts
                // and needs its own CoUninitialize.
                EXPECT_EQ(S_FALSE, inner.result());
            }
            // The inner sentry's uninitialisation must not have ended the outer one's apartment.
            EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
            CoUninitialize();
        }
        // Fully uninitialised again: the thread may now choose the other model.
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        CoUninitialize();

        // Each of the two sentries uninitialises once, including the inner one whose
        // initialisation returned S_FALSE.
        std::vector<std::wstring> expected = {
            Tessel::FormatString(
                L"OLE::Sentry::Sentry: [Thread 0x%x] Initialized OLE (MTA) for the first time.", thread),
            Tessel::FormatString(L"OLE::Sentry::Sentry: [Thread 0x%x] OLE (MTA) already initialized.",
                                 thread),
            Tessel::FormatString(L"OLE::Sentry::~Sentry: [Thread 0x%x] Uninitializing OLE [1] time(s).",
                                 thread),
            Tessel::FormatString(L"OLE::Sentry::~Sentry: [Thread 0x%x] Uninitializing OLE [1] time(s).",
                                 thread),
        };
        std::vector<std::wstring> lines = trace.textLines();
        // Blank lines are removed so the comparison covers only the four expected messages.
        lines.erase(std::remove(lines.begin(), lines.end(), L""), lines.end());
        EXPECT_EQ(expected, lines);
    }).join();
}

TEST(OleSentry, AThreadInTheOtherApartmentKeepsItWithoutAReport)
{
    std::thread([] {
        // The thread enters the single-threaded model first, so the sentry's MTA request must
        // fail.
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        TraceCapture trace;
        DWORD thread = GetCurrentThreadId();
        {
            OLE::Sentry sentry;
            EXPECT_EQ(RPC_E_CHANGED_MODE, sentry.result());
            // The operations still work in the thread's own apartment.
            EXPECT_FALSE(TaskExists(UniqueTaskName()));
        }
        EXPECT_TRUE(trace.containsLine(
            Tessel::FormatString(L"OLE::Sentry::Sentry: [Thread 0x%x] Failed to initialize OLE (MTA): %s",
                                 thread, GetErrorMessage(static_cast<DWORD>(RPC_E_CHANGED_MODE)).c_str())));
        // The sentry's initialisation failed, so it uninitialises zero times.
        EXPECT_TRUE(trace.containsLine(Tessel::FormatString(
            L"OLE::Sentry::~Sentry: [Thread 0x%x] Uninitializing OLE [0] time(s).", thread)));
        EXPECT_FALSE(HasFailureReport(trace));
        // Still in its single-threaded apartment: the sentry uninitialised nothing of the caller's.
        EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        // This first call balances the S_FALSE call just above.
        CoUninitialize();
        // This second call balances the initialisation made at the thread's start.
        CoUninitialize();
    }).join();
}

TEST(LogonTaskName, NamesTheApplicationAndThePlainUserName)
{
    SetApplicationName(L"Vantrel");
    std::wstring user = GetCurrentUserPlainName();
    EXPECT_FALSE(user.empty());
    EXPECT_EQ(std::wstring::npos, user.find(L'\\')); // no domain part
    // The expected name is the application name set above and the user name without a domain, for
    // example "Vantrel - Start when 'ann' logs on".
    EXPECT_EQ(L"Vantrel - Start when '" + user + L"' logs on", Vantrel::LogonTaskName());
}
