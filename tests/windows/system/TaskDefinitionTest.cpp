// The logon task's content, registration flags and every failing step, against a fake Task Scheduler
// (Wine has no at-logon trigger and no principal settings, and cannot fail a chosen call).
#include "foundation/GetErrorMessage.h"
#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"
#include "tests/support/FakeTaskScheduler.h"
#include "tests/support/TraceCapture.h"
#include "windows/system/WindowsTask.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Windows;
using testing::IsEmpty;

namespace {

const std::wstring TaskName = L"Vantrel - Start when 'alice' logs on";
const std::wstring ExePath = L"C:\\Program Files\\Vantrel\\Vantrel.exe";

// Every test creates the same task name for the same user and author; highest asks for a principal
// with a logon type and the highest run level, and replace chooses TASK_CREATE_OR_UPDATE over
// TASK_CREATE, as the content tests check.
void CreateTask(bool highest, bool replace)
{
    Task::CreateLogonTask(TaskName, L"Vantrel", ExePath, L"alice", highest, replace);
}

std::wstring StepTraceLine(const std::wstring& step, HRESULT result)
{
    // The expected trace line for a failed step: the step text, the system message for the result,
    // and the HRESULT as a signed decimal, so failure codes such as E_ACCESSDENIED print as
    // negative numbers.
    return Tessel::FormatString(L"%s / [%s] / HRESULT = [%d]", step.c_str(),
                                GetErrorMessage(static_cast<DWORD>(result)).c_str(),
                                static_cast<int>(result));
}

std::wstring StepReport(const std::wstring& step)
{
    // The expected assertion report for a step, with the step text quoted as a wide literal.
    return L"[ Expression = L\"" + step + L"\" ]";
}

// A task that was there before, registered by someone else.
FakeTaskScheduler::Task OldTask()
{
    // An author different from the one CreateTask passes lets a test tell whether the old
    // definition survived, and TASK_CREATE records how that task was registered.
    FakeTaskScheduler::Task task;
    task.definition.author = L"Someone else";
    task.flags = TASK_CREATE;
    return task;
}

void ExpectFailedStep(const std::function<void()>& operation, const std::wstring& step, HRESULT result,
                      const TraceCapture& trace)
{
    // Passes only when the operation throws a Tessel::Error that is non-fatal, carries the HRESULT
    // as its code, and whose message is the step text, a colon and the system message. Any other
    // exception type is not caught here and fails the test.
    try {
        operation();
        ADD_FAILURE() << "no Error";
    } catch (const Tessel::Error& e) {
        EXPECT_EQ(step + L": " + GetErrorMessage(static_cast<DWORD>(result)), e.message());
        EXPECT_FALSE(e.fatal());
        EXPECT_EQ(result, e.code());
    }
    // Whatever was thrown, both the assertion report and the step's trace line must have been
    // written.
    EXPECT_TRUE(trace.containsText(StepReport(step)));
    EXPECT_TRUE(trace.containsLine(StepTraceLine(step, result)));
}

} // namespace

TEST(LogonTaskContent, OneLogonTriggerOneExecActionTheAuthorAndTheRequestedPrincipal)
{
    FakeTaskScheduler fake;
    // With highest and replace both true, every modelled call is made, so the whole definition can
    // be checked.
    CreateTask(true, true);

    ASSERT_EQ(1u, fake.tasks().count(TaskName));
    const FakeTaskScheduler::Task& task = fake.tasks()[TaskName];
    const FakeTaskScheduler::Definition& definition = task.definition;
    EXPECT_EQ(L"Vantrel", definition.author);
    EXPECT_TRUE(definition.principalRequested);
    EXPECT_EQ(TASK_LOGON_INTERACTIVE_TOKEN, definition.logonType);
    EXPECT_EQ(TASK_RUNLEVEL_HIGHEST, definition.runLevel);
    ASSERT_EQ(1u, definition.triggers.size());
    EXPECT_EQ(TASK_TRIGGER_LOGON, definition.triggers[0].type);
    EXPECT_EQ(L"alice", definition.triggers[0].userId);
    EXPECT_EQ(TaskName, definition.triggers[0].id);
    ASSERT_EQ(1u, definition.actions.size());
    EXPECT_EQ(TASK_ACTION_EXEC, definition.actions[0].type);
    EXPECT_EQ(ExePath, definition.actions[0].path);

    // The task is registered with create-or-update, the user as a BSTR, no password (VT_EMPTY) and
    // logon type none, and the empty SDDL string is still passed as a BSTR.
    EXPECT_EQ(TASK_CREATE_OR_UPDATE, task.flags);
    EXPECT_EQ(VT_BSTR, task.userType);
    EXPECT_EQ(L"alice", task.user);
    EXPECT_EQ(VT_EMPTY, task.passwordType);
    EXPECT_EQ(TASK_LOGON_NONE, task.logonType);
    EXPECT_EQ(VT_BSTR, task.sddlType);
    EXPECT_EQ(L"", task.sddl);

    // No description, no settings, no arguments or working directory: nothing beyond the modelled calls.
    EXPECT_THAT(fake.unexpectedCalls(), IsEmpty());
    // Every COM object the fake handed out has been released.
    EXPECT_EQ(0, fake.liveObjects());
}

TEST(LogonTaskContent, FlagsChooseThePrincipalAndTheRegistrationMode)
{
    struct Case {
        bool highest;
        bool replace;
        LONG flags;
    };
    // The fourth combination, both flags true, is covered by the test above. Without highest, no
    // principal is requested and neither a logon type nor a run level is set.
    for (const Case& c : {Case{false, false, TASK_CREATE}, Case{false, true, TASK_CREATE_OR_UPDATE},
                          Case{true, false, TASK_CREATE}}) {
        SCOPED_TRACE(testing::Message() << "highest " << c.highest << ", replace " << c.replace);
        FakeTaskScheduler fake;
        CreateTask(c.highest, c.replace);
        ASSERT_EQ(1u, fake.tasks().count(TaskName));
        const FakeTaskScheduler::Task& task = fake.tasks()[TaskName];
        EXPECT_EQ(c.flags, task.flags);
        EXPECT_EQ(c.highest, task.definition.principalRequested);
        EXPECT_EQ(c.highest, task.definition.logonType.has_value());
        EXPECT_EQ(c.highest, task.definition.runLevel.has_value());
        EXPECT_EQ(1u, task.definition.triggers.size());
        EXPECT_EQ(1u, task.definition.actions.size());
        EXPECT_THAT(fake.unexpectedCalls(), IsEmpty());
        EXPECT_EQ(0, fake.liveObjects());
    }
}

TEST(LogonTaskReplacement, AnExistingTaskIsLeftUntouchedWhenReplacingIsNotAllowed)
{
    FakeTaskScheduler fake;
    fake.tasks()[TaskName] = OldTask();
    TraceCapture trace;
    // With replace false, an existing task makes creation throw before anything is deleted or a
    // new definition is made, and the old task's author is still there.
    try {
        CreateTask(true, false);
        ADD_FAILURE() << "the existing task was not noticed";
    } catch (const Tessel::Error& e) {
        EXPECT_EQ(L"The task already exists", e.message());
        EXPECT_FALSE(e.fatal());
    }
    EXPECT_TRUE(trace.containsText(StepReport(L"The task already exists!")));
    ASSERT_EQ(1u, fake.tasks().count(TaskName));
    EXPECT_EQ(L"Someone else", fake.tasks()[TaskName].definition.author);
    for (const wchar_t* call : {L"ITaskFolder::DeleteTask", L"ITaskService::NewTask"})
        EXPECT_EQ(0, std::count(fake.calls().begin(), fake.calls().end(), call)) << call;
    EXPECT_EQ(0, fake.liveObjects());
}

TEST(LogonTaskReplacement, TheNewDefinitionIsRegisteredWhetherOrNotTheOldTaskCouldBeDeleted)
{
    struct Case {
        const char* name;
        std::function<void(FakeTaskScheduler&)> prepare;
        bool deletionReported;
    };
    // Three outcomes for deleting the old task: it succeeds; a failing HRESULT is reported and
    // ignored; or a thrown exception is swallowed without that report. In every case the delete
    // comes before the registration and the new definition is saved.
    const Case cases[] = {
        {"deleted", [](FakeTaskScheduler&) {}, false},
        {"deletion fails", [](FakeTaskScheduler& f) { f.failAt(L"ITaskFolder::DeleteTask", E_ACCESSDENIED); },
         true},
        {"deletion throws",
         [](FakeTaskScheduler& f) {
             f.throwAt(L"ITaskFolder::DeleteTask", [] { throw std::runtime_error("x"); });
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTaskScheduler fake;
        fake.tasks()[TaskName] = OldTask();
        c.prepare(fake);
        TraceCapture trace;
        EXPECT_NO_THROW(CreateTask(true, true));
        ASSERT_EQ(1u, fake.tasks().count(TaskName));
        EXPECT_EQ(L"Vantrel", fake.tasks()[TaskName].definition.author);
        EXPECT_EQ(TASK_CREATE_OR_UPDATE, fake.tasks()[TaskName].flags);
        auto deletion = std::find(fake.calls().begin(), fake.calls().end(), L"ITaskFolder::DeleteTask");
        auto registration =
            std::find(fake.calls().begin(), fake.calls().end(), L"ITaskFolder::RegisterTaskDefinition");
        // Comparing the iterators into calls() checks that the first DeleteTask came before the
        // first RegisterTaskDefinition.
        EXPECT_LT(deletion, registration);
        EXPECT_EQ(c.deletionReported, trace.containsText(StepReport(L"Failed to delete the existing task")));
        EXPECT_EQ(c.deletionReported,
                  trace.containsLine(StepTraceLine(L"Failed to delete the existing task", E_ACCESSDENIED)));
        EXPECT_EQ(0, fake.liveObjects());
    }
}

TEST(LogonTaskSteps, EachFailingCreationStepGivesItsTextAndTheSystemsAndRegistersNothing)
{
    struct Case {
        const wchar_t* call;
        const wchar_t* step;
        HRESULT result;
    };
    // Each case makes one call in the creation path return its result. The error must name that
    // step, the failing call must be the last one made, no task may be registered and all objects
    // must be released.
    const Case cases[] = {
        {L"CoCreateInstance", L"Failed to find the Task Scheduler service", REGDB_E_CLASSNOTREG},
        {L"ITaskService::Connect", L"Failed to connect to the Task Scheduler service",
         HRESULT_FROM_WIN32(ERROR_SERVICE_NOT_ACTIVE)},
        {L"ITaskService::GetFolder", L"Failed to access the Task Scheduler root folder", E_ACCESSDENIED},
        {L"ITaskFolder::GetTask", L"Trouble checking if the task already exists", E_ACCESSDENIED},
        {L"ITaskService::NewTask", L"Unable to create a new task", E_OUTOFMEMORY},
        {L"ITaskDefinition::get_RegistrationInfo", L"Failed to set task information", E_FAIL},
        {L"IRegistrationInfo::put_Author", L"Failed to set the task's author", E_INVALIDARG},
        {L"ITaskDefinition::get_Principal", L"Failed to configure task rights", E_FAIL},
        {L"IPrincipal::put_LogonType", L"Failed to configure task login settings", E_NOTIMPL},
        {L"IPrincipal::put_RunLevel", L"Failed to configure task run level", E_NOTIMPL},
        {L"ITaskDefinition::get_Triggers", L"Failed to access the task's triggers", E_FAIL},
        {L"ITriggerCollection::Create", L"Failed to create a new trigger", E_NOTIMPL},
        {L"ILogonTrigger::QueryInterface", L"Failed to create a new at-logon trigger", E_NOINTERFACE},
        {L"ILogonTrigger::put_UserId", L"Failed to set task login information",
         HRESULT_FROM_WIN32(ERROR_NONE_MAPPED)},
        {L"ILogonTrigger::put_Id", L"Failed to set the task id", E_INVALIDARG},
        {L"ITaskDefinition::get_Actions", L"Failed to get the task actions", E_FAIL},
        {L"IActionCollection::Create", L"Failed to create the task action", E_OUTOFMEMORY},
        {L"IExecAction::QueryInterface", L"Failed to configure the task executable", E_NOINTERFACE},
        {L"IExecAction::put_Path", L"Failed to configure the task executable path", E_INVALIDARG},
        {L"ITaskFolder::RegisterTaskDefinition", L"Failed to save the task",
         HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    };
    for (const Case& c : cases) {
        // gtest trace messages are narrow, so the call name is converted to UTF-8.
        SCOPED_TRACE(testing::Message() << Windows::UnicodeToUTF8(c.call));
        FakeTaskScheduler fake;
        fake.failAt(c.call, c.result);
        TraceCapture trace;
        ExpectFailedStep([] { CreateTask(true, true); }, c.step, c.result, trace);
        EXPECT_EQ(c.call, fake.calls().back()); // nothing ran after the failing step
        EXPECT_THAT(fake.tasks(), IsEmpty());
        EXPECT_EQ(0, fake.liveObjects());
    }
}

TEST(LogonTaskSteps, ExceptionsEscapingACallBecomeErrors)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        std::wstring message;
        bool fatal;
        std::wstring report;
    };
    // An exception from put_Author becomes: a fatal Error carrying the what() text for a
    // std::exception; a fatal Error with a generic message for any other thrown value; or, for a
    // Tessel::Error, the same error passed through unchanged and non-fatal, with no extra report.
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("The disk is on fire"); }, L"The disk is on fire", true,
         L"[ Expression = \"Caught std::exception!\" ]"},
        {"unknown", [] { throw 42; }, L"An unknown exception has occurred", true,
         L"[ Expression = \"Caught an unknown exception!\" ]"},
        {"own", [] { throw Tessel::Error(L"Passed through"); }, L"Passed through", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTaskScheduler fake;
        fake.throwAt(L"IRegistrationInfo::put_Author", c.thrower);
        TraceCapture trace;
        try {
            CreateTask(true, true);
            ADD_FAILURE() << "no Error";
        } catch (const Tessel::Error& e) {
            EXPECT_EQ(c.message, e.message());
            EXPECT_EQ(c.fatal, e.fatal());
        }
        if (!c.report.empty()) {
            EXPECT_TRUE(trace.containsText(c.report));
        }
        // None of these counts as a failed step, so the author step's own report is never written.
        EXPECT_FALSE(trace.containsText(StepReport(L"Failed to set the task's author")));
        EXPECT_THAT(fake.tasks(), IsEmpty());
        EXPECT_EQ(0, fake.liveObjects());
    }
}

TEST(LogonTaskSteps, ConnectionFailuresReachTheCallerOfEveryOperation)
{
    struct Case {
        const wchar_t* call;
        const wchar_t* step;
    };
    const Case connection[] = {
        {L"CoCreateInstance", L"Failed to find the Task Scheduler service"},
        {L"ITaskService::Connect", L"Failed to connect to the Task Scheduler service"},
        {L"ITaskService::GetFolder", L"Failed to access the Task Scheduler root folder"},
    };
    // TaskExists and RemoveTask go through the same three connection steps as creation. A failure
    // at any of them reaches the caller as that step's error, and the existing task is left in
    // place.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"TaskExists", [] { Task::TaskExists(TaskName); }},
        {"RemoveTask", [] { Task::RemoveTask(TaskName); }},
    };
    for (const auto& operation : operations) {
        for (const Case& c : connection) {
            SCOPED_TRACE(testing::Message() << operation.first << " " << Windows::UnicodeToUTF8(c.call));
            FakeTaskScheduler fake;
            fake.tasks()[TaskName] = OldTask();
            fake.failAt(c.call, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE));
            TraceCapture trace;
            ExpectFailedStep(operation.second, c.step, HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), trace);
            EXPECT_EQ(1u, fake.tasks().size());
            EXPECT_EQ(0, fake.liveObjects());
        }
    }
}

TEST(TaskExistsAndRemoveTask, AnswerFromTheRootFolder)
{
    FakeTaskScheduler fake;
    TraceCapture trace;
    // An empty folder answers false without an assertion failure, so a missing task is not treated
    // as an error.
    EXPECT_FALSE(Task::TaskExists(TaskName));
    EXPECT_FALSE(trace.containsText(L"ASSERT FAILED"));
    fake.tasks()[TaskName] = OldTask();
    EXPECT_TRUE(Task::TaskExists(TaskName));
    // RemoveTask deletes the task that TaskExists has just found.
    Task::RemoveTask(TaskName);
    EXPECT_THAT(fake.tasks(), IsEmpty());
    EXPECT_FALSE(trace.containsText(L"ASSERT FAILED"));
    EXPECT_THAT(fake.unexpectedCalls(), IsEmpty());
    EXPECT_EQ(0, fake.liveObjects());

    // A failing lookup is not read as "absent": TaskExists throws the lookup step's error instead
    // of answering false.
    fake.failAt(L"ITaskFolder::GetTask", E_ACCESSDENIED);
    ExpectFailedStep([] { Task::TaskExists(TaskName); }, L"Trouble checking if the task already exists",
                     E_ACCESSDENIED, trace);
    EXPECT_EQ(0, fake.liveObjects());
}

TEST(TaskExistsAndRemoveTask, AFailingDeletionIsReportedAndSwallowed)
{
    struct Case {
        const char* name;
        std::function<void(FakeTaskScheduler&)> prepare;
        std::wstring traceLine;
    };
    // RemoveTask never throws. A refused deletion and a missing task are each traced with their
    // code, Task::TaskNotFound for the missing one, and a thrown std::exception is traced as
    // caught.
    const Case cases[] = {
        {"refused",
         [](FakeTaskScheduler& f) {
             f.tasks()[TaskName] = OldTask();
             f.failAt(L"ITaskFolder::DeleteTask", E_ACCESSDENIED);
         },
         StepTraceLine(L"Failed to delete the task", E_ACCESSDENIED)},
        {"missing", [](FakeTaskScheduler&) {},
         StepTraceLine(L"Failed to delete the task", Task::TaskNotFound)},
        {"throws",
         [](FakeTaskScheduler& f) {
             f.throwAt(L"ITaskFolder::DeleteTask", [] { throw std::runtime_error("Lost the folder"); });
         },
         L"Caught std::exception @ {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTaskScheduler fake;
        c.prepare(fake);
        TraceCapture trace;
        EXPECT_NO_THROW(Task::RemoveTask(TaskName));
        EXPECT_TRUE(trace.containsText(c.traceLine));
        EXPECT_EQ(0, fake.liveObjects());
    }
}
