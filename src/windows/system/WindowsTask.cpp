/*
 * Registers, checks for and removes a Task Scheduler task through COM. Each public call opens its
 * own connection with ConnectToTaskScheduler, which builds the ITaskService through the factory
 * installed by SetTaskServiceFactory or the system default, then works on the root folder. Every
 * COM call goes through COM_STEP or COM_CALL, so a failing HRESULT becomes a report, a trace line
 * and a thrown Tessel::Error carrying the step's text. Deletions go through DeleteQuietly instead,
 * which swallows their failure after reporting it.
 */
#include "windows/system/WindowsTask.h"

#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/system/OleSentry.h"

#include <lmcons.h>

namespace Windows {

namespace {

// The failure reports of this module show their text as the wide literal it is written as.
void ReportLiteralFailure(const wchar_t* file, int line, const std::wstring& text)
{
    // For the step "Failed to save the task" the report shows L"Failed to save the task", quotes
    // and prefix included.
    Tessel::ReportCheck(L"**** ASSERT FAILED ****", file, line, (L"L\"" + text + L"\"").c_str());
}

// Runs one COM call with every foreign exception turned into an Error, and gives back its HRESULT.
template <typename Call> HRESULT InvokeCom(const wchar_t* file, int line, Call&& call)
{
    // Starts as a failure code, so the caller never reads success unless the call itself returned
    // it.
    HRESULT result = E_FAIL;
    Tessel::ConvertExceptions(file, line, [&] { result = call(); });
    return result;
}

// Does nothing on success. On failure it reports, traces and then throws, and the thrown message
// joins the step and the system text, as in "Failed to save the task: " followed by the system's
// description of the HRESULT.
void CheckStep(HRESULT result, const wchar_t* step, const wchar_t* file, int line)
{
    if (SUCCEEDED(result))
        return;
    // The HRESULT is passed bit for bit as a DWORD to look up the system's message text.
    std::wstring text = GetErrorMessage(static_cast<DWORD>(result));
    ReportLiteralFailure(file, line, step);
    TRACE(L"%s / [%s] / HRESULT = [%d]\n", step, text.c_str(), static_cast<int>(result));
    throw Tessel::Error(std::wstring(step) + L": " + text, false, result);
}

} // namespace

// Variadic so that the commas inside the call's own argument list pass through the macro as one
// expression.
#define COM_CALL(...) InvokeCom(VANTREL_WFILE, __LINE__, [&]() -> HRESULT { return __VA_ARGS__; })
// A COM step: the call, then its failure as an Error whose message is the step's text and the system's.
#define COM_STEP(step, ...) CheckStep(COM_CALL(__VA_ARGS__), step, VANTREL_WFILE, __LINE__)

// The size is counted in characters and goes in as the buffer's capacity; GetUserNameW updates it
// on return.
std::wstring GetCurrentUserPlainName()
{
    wchar_t buffer[256];
    DWORD size = 256;
    if (!GetUserNameW(buffer, &size)) {
        // The last error is captured before the report runs, so nothing called by the report can
        // overwrite it.
        const SystemFailure failure = LAST_ERROR_FAILURE();
        ReportLiteralFailure(VANTREL_WFILE, __LINE__, L"GetUserName failed!");
        failure.trace(L"GetCurrentUserName: GetUserName failed: %s.\n").raise();
    }
    return buffer;
}

namespace Task {

namespace {
TaskServiceFactory& CurrentFactory()
{
    // A function-local static, built on first use; an empty factory means the system default is
    // used.
    static TaskServiceFactory factory;
    return factory;
}

// Deleting is allowed to fail: the step writes its report and trace line, and the failure goes no further.
void DeleteQuietly(ITaskFolder* folder, const BString& taskName, const wchar_t* step)
{
    try {
        // The step still reports and traces through CheckStep before the catch discards its Error.
        COM_STEP(step, folder->DeleteTask(taskName.get(), 0));
    } catch (...) {
    }
}
} // namespace

HRESULT CreateSystemTaskService(ITaskService** service)
{
    // Asks COM for the in-process server of TaskSchedulerClassId through the
    // TaskServiceInterfaceId interface.
    return CoCreateInstance(TaskSchedulerClassId, nullptr, CLSCTX_INPROC_SERVER, TaskServiceInterfaceId,
                            reinterpret_cast<void**>(service));
}

TaskServiceFactory SetTaskServiceFactory(TaskServiceFactory factory)
{
    // The current factory is moved out before the new one is moved in, so the caller receives
    // exactly what was installed before.
    TaskServiceFactory previous = std::move(CurrentFactory());
    CurrentFactory() = std::move(factory);
    return previous;
}

void ConnectToTaskScheduler(ComPtr<ITaskService>& service, ComPtr<ITaskFolder>& rootFolder)
{
    ComPtr<ITaskService> newService;
    const TaskServiceFactory& factory = CurrentFactory();
    // An empty std::function tests false, so with no factory installed the system's service is
    // created.
    COM_STEP(L"Failed to find the Task Scheduler service",
             factory ? factory(newService.put()) : CreateSystemTaskService(newService.put()));

    // This computer, the current user, no domain, no password.
    Variant server, user, domain, password;
    COM_STEP(L"Failed to connect to the Task Scheduler service",
             newService->Connect(server.get(), user.get(), domain.get(), password.get()));

    ComPtr<ITaskFolder> newFolder;
    BString root(L"\\");
    COM_STEP(L"Failed to access the Task Scheduler root folder",
             newService->GetFolder(root.get(), newFolder.put()));

    // The outputs are written only after all three steps succeed, so a throw leaves the caller's
    // pointers as they were.
    service = std::move(newService);
    rootFolder = std::move(newFolder);
}

bool TaskExists(const std::wstring& taskName)
{
    // Declared before the COM pointers so it is destroyed after them; locals are destroyed in
    // reverse order.
    OLE::Sentry ole;
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> rootFolder;
    ConnectToTaskScheduler(service, rootFolder);

    BString name(taskName);
    ComPtr<IRegisteredTask> task;
    // COM_CALL rather than COM_STEP, because a missing task is an expected answer and must not
    // throw.
    HRESULT result = COM_CALL(rootFolder->GetTask(name.get(), task.put()));
    // Only the HRESULT is needed, so the found task is released at once.
    task.reset();
    if (result == TaskNotFound)
        return false;
    // Any failure other than TaskNotFound throws here; reaching the return means the task was
    // found.
    CheckStep(result, L"Trouble checking if the task already exists", VANTREL_WFILE, __LINE__);
    return true;
}

void CreateLogonTask(const std::wstring& taskName, const std::wstring& author, const std::wstring& path,
                     const std::wstring& userName, bool runWithHighestPrivileges, bool replaceExisting)
{
    OLE::Sentry ole;
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> rootFolder;
    ConnectToTaskScheduler(service, rootFolder);

    BString name(taskName);
    {
        ComPtr<IRegisteredTask> existing;
        HRESULT result = COM_CALL(rootFolder->GetTask(name.get(), existing.put()));
        // Any answer other than TaskNotFound is either an error, which throws below, or a task
        // that already exists.
        if (result != TaskNotFound) {
            CheckStep(result, L"Trouble checking if the task already exists", VANTREL_WFILE, __LINE__);
            existing.reset();
            // Without replaceExisting, an existing task stops the call with an Error.
            if (!replaceExisting) {
                ReportLiteralFailure(VANTREL_WFILE, __LINE__, L"The task already exists!");
                throw Tessel::Error(L"The task already exists");
            }
            // A failed delete does not stop the creation, because registration below uses
            // TASK_CREATE_OR_UPDATE when replacing.
            DeleteQuietly(rootFolder.get(), name, L"Failed to delete the existing task");
        }
    }

    ComPtr<ITaskDefinition> definition;
    COM_STEP(L"Unable to create a new task", service->NewTask(0, definition.put()));

    {
        ComPtr<IRegistrationInfo> information;
        COM_STEP(L"Failed to set task information", definition->get_RegistrationInfo(information.put()));
        BString authorText(author);
        COM_STEP(L"Failed to set the task's author", information->put_Author(authorText.get()));
    }

    // The principal is set only on request: the user's interactive token at the highest run level.
    // Otherwise the definition keeps its defaults.
    if (runWithHighestPrivileges) {
        ComPtr<IPrincipal> principal;
        COM_STEP(L"Failed to configure task rights", definition->get_Principal(principal.put()));
        COM_STEP(L"Failed to configure task login settings",
                 principal->put_LogonType(TASK_LOGON_INTERACTIVE_TOKEN));
        COM_STEP(L"Failed to configure task run level", principal->put_RunLevel(TASK_RUNLEVEL_HIGHEST));
    }

    {
        ComPtr<ITriggerCollection> triggers;
        COM_STEP(L"Failed to access the task's triggers", definition->get_Triggers(triggers.put()));
        ComPtr<ITrigger> trigger;
        COM_STEP(L"Failed to create a new trigger", triggers->Create(TASK_TRIGGER_LOGON, trigger.put()));
        ComPtr<ILogonTrigger> logonTrigger;
        // The trigger made as TASK_TRIGGER_LOGON is asked for ILogonTrigger so the user it fires
        // for can be set.
        COM_STEP(L"Failed to create a new at-logon trigger",
                 trigger->QueryInterface(LogonTriggerInterfaceId, logonTrigger.putVoid()));
        BString user(userName);
        COM_STEP(L"Failed to set task login information", logonTrigger->put_UserId(user.get()));
        // The trigger's id is the task's name.
        COM_STEP(L"Failed to set the task id", logonTrigger->put_Id(name.get()));
    }

    {
        ComPtr<IActionCollection> actions;
        COM_STEP(L"Failed to get the task actions", definition->get_Actions(actions.put()));
        ComPtr<IAction> action;
        COM_STEP(L"Failed to create the task action", actions->Create(TASK_ACTION_EXEC, action.put()));
        ComPtr<IExecAction> execAction;
        COM_STEP(L"Failed to configure the task executable",
                 action->QueryInterface(ExecActionInterfaceId, execAction.putVoid()));
        BString executable(path);
        COM_STEP(L"Failed to configure the task executable path", execAction->put_Path(executable.get()));
    }

    // The task is registered for userName with an empty password and an empty-string security
    // descriptor, and is logged on with TASK_LOGON_NONE.
    Variant user(userName), password, sddl(std::wstring{});
    ComPtr<IRegisteredTask> registered;
    COM_STEP(L"Failed to save the task",
             rootFolder->RegisterTaskDefinition(
                 name.get(), definition.get(), replaceExisting ? TASK_CREATE_OR_UPDATE : TASK_CREATE,
                 user.get(), password.get(), TASK_LOGON_NONE, sddl.get(), registered.put()));
}

void RemoveTask(const std::wstring& taskName)
{
    OLE::Sentry ole;
    ComPtr<ITaskService> service;
    ComPtr<ITaskFolder> rootFolder;
    ConnectToTaskScheduler(service, rootFolder);
    BString name(taskName);
    // A missing task also makes the delete fail; that failure is only reported and traced, never
    // thrown.
    DeleteQuietly(rootFolder.get(), name, L"Failed to delete the task");
}

} // namespace Task
} // namespace Windows
