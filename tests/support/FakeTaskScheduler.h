// A small in-memory Task Scheduler behind ITaskService for the cases the system's cannot produce: it
// records the definitions registered in its root folder, fails any chosen call with any HRESULT or
// exception, and counts the COM objects still alive. While it exists it is the factory the logon-task
// operations use.
#pragma once

#include "windows/system/WindowsTask.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FakeTaskScheduler {
public:
    struct Trigger {
        TASK_TRIGGER_TYPE2 type = TASK_TRIGGER_EVENT;
        std::optional<std::wstring> id;
        std::optional<std::wstring> userId;
    };
    struct Action {
        TASK_ACTION_TYPE type = TASK_ACTION_EXEC;
        std::optional<std::wstring> path;
    };
    // What was put into a task definition.
    struct Definition {
        std::optional<std::wstring> author;
        bool principalRequested = false;
        std::optional<TASK_LOGON_TYPE> logonType;
        std::optional<TASK_RUNLEVEL_TYPE> runLevel;
        std::vector<Trigger> triggers;
        std::vector<Action> actions;
    };
    // A task in the root folder with the arguments it was registered with.
    struct Task {
        Definition definition;
        LONG flags = 0;
        VARTYPE userType = VT_EMPTY;
        std::wstring user;
        VARTYPE passwordType = VT_EMPTY;
        TASK_LOGON_TYPE logonType = TASK_LOGON_NONE;
        VARTYPE sddlType = VT_EMPTY;
        std::wstring sddl;
    };

    FakeTaskScheduler();
    ~FakeTaskScheduler();
    FakeTaskScheduler(const FakeTaskScheduler&) = delete;
    FakeTaskScheduler& operator=(const FakeTaskScheduler&) = delete;

    // Calls are named "Interface::method" ("ITaskFolder::GetTask", "ILogonTrigger::QueryInterface");
    // the creation of the service itself is "CoCreateInstance".
    void failAt(const std::wstring& call, HRESULT result);
    void throwAt(const std::wstring& call, std::function<void()> thrower);

    std::map<std::wstring, Task>& tasks();
    // Every call made, in order.
    const std::vector<std::wstring>& calls() const;
    // Calls of methods the fake does not model: the code under test has no business making them.
    const std::vector<std::wstring>& unexpectedCalls() const;
    // COM objects handed out and not yet released.
    long liveObjects() const;

    struct State;

private:
    std::unique_ptr<State> _state;
    Windows::Task::TaskServiceFactory _previousFactory;
};
