/*
 * Maintains the scheduled task that starts this program when the current user logs on. The task
 * name includes the user's name, and `EnsureLogonTask` compares the wanted setting with whether
 * that task exists. It then creates the task, removes it, or does nothing.
 */
#include "app/LogonTask.h"

#include "foundation/AppName.h"
#include "foundation/Error.h"
#include "foundation/Trace.h"
#include "windows/system/Processes.h"
#include "windows/system/WindowsTask.h"

namespace Vantrel {

std::wstring LogonTaskName()
{
    // Each user gets a distinct name, so one user's task never matches another's. The user's name
    // is read again on every call.
    return Windows::ExpandAppName(L"%APP - Start when '") + Windows::GetCurrentUserPlainName() + L"' logs on";
}

bool LogonTaskExists()
{
    return Windows::Task::TaskExists(LogonTaskName());
}

// There are four cases: wanted and present, wanted and absent (create), unwanted and present
// (remove), and unwanted and absent. Only the two middle cases change anything.
void EnsureLogonTask(bool startOnLogon)
{
    const std::wstring taskName = LogonTaskName();
    bool taskExists = false;
    IGNORE_ERRORS(taskExists = Windows::Task::TaskExists(taskName));
    if (startOnLogon && taskExists) {
        TRACE(L"Controller::ensureStartOnLogon: Start on log on and the task already exists; "
              L"nothing to do.\n");
    } else if (startOnLogon) {
        std::wstring path;
        // A task with an empty path would start nothing at every logon.
        if (!Windows::GetCurrentExecutablePath(path) || path.empty())
            throw Tessel::Error(L"Unable to find the program's own file");
        // The task runs the path of the running executable as the current user, under the
        // application's name.
        Windows::Task::CreateLogonTask(taskName, Windows::ExpandAppName(L"%APP"), path,
                                       Windows::GetCurrentUserPlainName(), true, true);
    } else if (taskExists) {
        Windows::Task::RemoveTask(taskName);
    } else {
        TRACE(L"Controller::ensureStartOnLogon: Start on log on is NOT enabled and the task doesn't exit; "
              L"nothing to do.\n");
    }
}

} // namespace Vantrel
