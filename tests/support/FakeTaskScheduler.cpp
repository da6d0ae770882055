/*
 * Stands in for the Task Scheduler COM API: the constructor installs a factory that hands out a
 * FakeTaskService, and the destructor puts the previous factory back. Every fake object shares one
 * State, which records each call as "Interface::method", applies planned failures and throwers,
 * counts live objects and holds the registered tasks. The modelled path is Connect, then
 * GetFolder("\\") for the folder, and NewTask for a definition. The definition's registration,
 * principal, triggers and actions write into one shared Definition, which RegisterTaskDefinition
 * copies into the task map. Methods that are not modelled are recorded as unexpected and answer
 * E_NOTIMPL.
 */
#include "tests/support/FakeTaskScheduler.h"

#include "foundation/Trace.h"

using Definition = FakeTaskScheduler::Definition;
using Windows::Task::TaskNotFound;

// Holds the state that every fake object reaches through a reference. Its keys are full call names
// such as L"ITaskFolder::GetTask", or L"CoCreateInstance" for the factory.
struct FakeTaskScheduler::State {
    std::map<std::wstring, Task> tasks;
    std::vector<std::wstring> calls;
    std::vector<std::wstring> unexpected;
    std::map<std::wstring, HRESULT> failures;
    std::map<std::wstring, std::function<void()>> throwers;
    // Raised by each FakeObject constructor and lowered by its destructor, so it returns to zero
    // only when every handed-out object has been released.
    long live = 0;

    // Records the call and gives its planned failure (S_OK when none); may throw instead.
    HRESULT enter(const std::wstring& call)
    {
        // The call is recorded before the thrower or the failure runs, so calls() also lists calls
        // that failed or threw.
        calls.push_back(call);
        // A thrower runs first; if it throws, the planned failure is never consulted. If it
        // returns normally, the failure still applies. Plans are never removed, so a
        // failAt(L"ITaskFolder::GetTask", E_ACCESSDENIED) makes every later GetTask answer
        // E_ACCESSDENIED.
        auto thrower = throwers.find(call);
        if (thrower != throwers.end())
            thrower->second();
        auto failure = failures.find(call);
        return failure == failures.end() ? S_OK : failure->second;
    }
};

namespace {

using State = FakeTaskScheduler::State;

// A null BSTR gives an empty string. The length comes from SysStringLen, so embedded nulls are
// kept.
std::wstring Text(BSTR value)
{
    return value ? std::wstring(value, SysStringLen(value)) : std::wstring();
}

// IUnknown and IDispatch for a fake that implements interface I (and whatever I derives).
template <typename I> class FakeObject : public I {
public:
    // Objects start with one reference, so the object a method hands out through an out pointer is
    // already owned by the caller.
    FakeObject(State& state, const wchar_t* name) : _state(state), _name(name) { ++_state.live; }
    virtual ~FakeObject() { --_state.live; }

    // IUnknown and IDispatch are answered silently. Any other interface is recorded as
    // "Name::QueryInterface", can fail by plan, and then depends on supports().
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid != __uuidof(IUnknown) && iid != __uuidof(IDispatch)) {
            HRESULT result = enter(L"QueryInterface");
            if (FAILED(result))
                return result;
            if (!supports(iid))
                return E_NOINTERFACE;
        }
        *out = static_cast<I*>(this);
        // A successful QueryInterface adds a reference for the caller, as COM requires.
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is read into a local before delete, because the member is gone once the object
        // deletes itself.
        ULONG references = --_references;
        if (references == 0)
            delete this;
        return references;
    }
    // None of the IDispatch methods is modelled; each is logged as unexpected.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return unexpected(L"GetTypeInfoCount"); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override
    {
        return unexpected(L"GetTypeInfo");
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return unexpected(L"GetIDsOfNames");
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return unexpected(L"Invoke");
    }

protected:
    virtual bool supports(REFIID iid) const { return iid == __uuidof(I); }
    // Builds the State key from the object's name, e.g. L"ITaskDefinition" and "get_Triggers" give
    // L"ITaskDefinition::get_Triggers".
    HRESULT enter(const wchar_t* method) { return _state.enter(_name + L"::" + method); }
    // The call goes into both lists, so it shows in the ordinary call order as well as in
    // unexpectedCalls().
    HRESULT unexpected(const wchar_t* method)
    {
        std::wstring call = _name + L"::" + method;
        _state.calls.push_back(call);
        _state.unexpected.push_back(call);
        return E_NOTIMPL;
    }

    State& _state;

private:
    std::wstring _name;
    ULONG _references = 1;
};

// The planned failure of a modelled method, or on.
#define ENTER(method)                                                                                        \
    do {                                                                                                     \
        HRESULT planned_ = this->enter(method);                                                              \
        if (FAILED(planned_))                                                                                \
            return planned_;                                                                                 \
    } while (0)

// A method the fake does not model.
#define UNEXPECTED(method, ...)                                                                              \
    HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override                                                   \
    {                                                                                                        \
        return this->unexpected(VANTREL_WIDEN(#method));                                                     \
    }

// A fake of a part of the definition being built (its registration, principal, triggers, actions): it
// writes into the definition, which the definition object and all its parts share.
template <typename I> class FakePart : public FakeObject<I> {
public:
    // The shared_ptr keeps the Definition alive while any part is still held, even after the
    // ITaskDefinition is released.
    FakePart(State& state, const wchar_t* name, std::shared_ptr<Definition> definition)
        : FakeObject<I>(state, name), _definition(std::move(definition))
    {
    }

protected:
    std::shared_ptr<Definition> _definition;
};

// An element of one of the definition's lists (a trigger, an action). The collection makes one for any
// type, as the system's does; it answers for its specific interface only when of the type that has it.
template <typename I, typename Element, std::vector<Element> Definition::*List>
class FakeElement : public FakePart<I> {
public:
    // Keeps an index rather than a reference into the list.
    FakeElement(State& state, const wchar_t* name, std::shared_ptr<Definition> definition, size_t index)
        : FakePart<I>(state, name, std::move(definition)), _index(index)
    {
    }

protected:
    // The element is looked up afresh on every access because a later Create pushes onto the same
    // vector, which may reallocate and invalidate any reference kept from before.
    Element& element() const { return ((*this->_definition).*List)[_index]; }

private:
    size_t _index;
};

// What a collection's Create does: the element added to the definition's list, its fake handed out.
template <typename Fake, typename Element, typename Out>
HRESULT AddElement(State& state, const std::shared_ptr<Definition>& definition,
                   std::vector<Element> Definition::*list, Element element, Out** out)
{
    ((*definition).*list).push_back(std::move(element));
    *out = new Fake(state, definition, ((*definition).*list).size() - 1);
    // The new element's index is size() - 1 after the push, so the first trigger gets 0 and the
    // second gets 1; the fake's single reference passes to the caller.
    return S_OK;
}

// Every method is unmodelled; the object only stands for a task that was found or registered, and
// it carries no task data.
class FakeRegisteredTask : public FakeObject<IRegisteredTask> {
public:
    explicit FakeRegisteredTask(State& state) : FakeObject(state, L"IRegisteredTask") {}
    UNEXPECTED(get_Name, BSTR*)
    UNEXPECTED(get_Path, BSTR*)
    UNEXPECTED(get_State, TASK_STATE*)
    UNEXPECTED(get_Enabled, VARIANT_BOOL*)
    UNEXPECTED(put_Enabled, VARIANT_BOOL)
    UNEXPECTED(Run, VARIANT, IRunningTask**)
    UNEXPECTED(RunEx, VARIANT, LONG, LONG, BSTR, IRunningTask**)
    UNEXPECTED(GetInstances, LONG, IRunningTaskCollection**)
    UNEXPECTED(get_LastRunTime, DATE*)
    UNEXPECTED(get_LastTaskResult, LONG*)
    UNEXPECTED(get_NumberOfMissedRuns, LONG*)
    UNEXPECTED(get_NextRunTime, DATE*)
    UNEXPECTED(get_Definition, ITaskDefinition**)
    UNEXPECTED(get_Xml, BSTR*)
    UNEXPECTED(GetSecurityDescriptor, LONG, BSTR*)
    UNEXPECTED(SetSecurityDescriptor, BSTR, LONG)
    UNEXPECTED(Stop, LONG)
    UNEXPECTED(GetRunTimes, const LPSYSTEMTIME, const LPSYSTEMTIME, DWORD*, LPSYSTEMTIME*)
};

class FakeRegistrationInfo : public FakePart<IRegistrationInfo> {
public:
    FakeRegistrationInfo(State& state, std::shared_ptr<Definition> definition)
        : FakePart(state, L"IRegistrationInfo", std::move(definition))
    {
    }
    HRESULT STDMETHODCALLTYPE put_Author(BSTR author) override
    {
        // A planned failure returns before the write, so the author keeps its previous value.
        ENTER(L"put_Author");
        _definition->author = Text(author);
        return S_OK;
    }
    UNEXPECTED(get_Description, BSTR*)
    UNEXPECTED(put_Description, BSTR)
    UNEXPECTED(get_Author, BSTR*)
    UNEXPECTED(get_Version, BSTR*)
    UNEXPECTED(put_Version, BSTR)
    UNEXPECTED(get_Date, BSTR*)
    UNEXPECTED(put_Date, BSTR)
    UNEXPECTED(get_Documentation, BSTR*)
    UNEXPECTED(put_Documentation, BSTR)
    UNEXPECTED(get_XmlText, BSTR*)
    UNEXPECTED(put_XmlText, BSTR)
    UNEXPECTED(get_URI, BSTR*)
    UNEXPECTED(put_URI, BSTR)
    UNEXPECTED(get_SecurityDescriptor, VARIANT*)
    UNEXPECTED(put_SecurityDescriptor, VARIANT)
    UNEXPECTED(get_Source, BSTR*)
    UNEXPECTED(put_Source, BSTR)
};

class FakePrincipal : public FakePart<IPrincipal> {
public:
    FakePrincipal(State& state, std::shared_ptr<Definition> definition)
        : FakePart(state, L"IPrincipal", std::move(definition))
    {
    }
    HRESULT STDMETHODCALLTYPE put_LogonType(TASK_LOGON_TYPE logonType) override
    {
        // Writes directly into the shared definition; the same goes for put_RunLevel below.
        ENTER(L"put_LogonType");
        _definition->logonType = logonType;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_RunLevel(TASK_RUNLEVEL_TYPE runLevel) override
    {
        ENTER(L"put_RunLevel");
        _definition->runLevel = runLevel;
        return S_OK;
    }
    UNEXPECTED(get_Id, BSTR*)
    UNEXPECTED(put_Id, BSTR)
    UNEXPECTED(get_DisplayName, BSTR*)
    UNEXPECTED(put_DisplayName, BSTR)
    UNEXPECTED(get_UserId, BSTR*)
    UNEXPECTED(put_UserId, BSTR)
    UNEXPECTED(get_LogonType, TASK_LOGON_TYPE*)
    UNEXPECTED(get_GroupId, BSTR*)
    UNEXPECTED(put_GroupId, BSTR)
    UNEXPECTED(get_RunLevel, TASK_RUNLEVEL_TYPE*)
};

// Only an at-logon trigger answers for ILogonTrigger.
class FakeLogonTrigger
    : public FakeElement<ILogonTrigger, FakeTaskScheduler::Trigger, &Definition::triggers> {
public:
    FakeLogonTrigger(State& state, std::shared_ptr<Definition> definition, size_t index)
        : FakeElement(state, L"ILogonTrigger", std::move(definition), index)
    {
    }
    HRESULT STDMETHODCALLTYPE put_Id(BSTR id) override
    {
        ENTER(L"put_Id");
        // element() resolves the trigger by index at the moment of the write.
        element().id = Text(id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) override
    {
        ENTER(L"put_UserId");
        element().userId = Text(user);
        return S_OK;
    }
    UNEXPECTED(get_Type, TASK_TRIGGER_TYPE2*)
    UNEXPECTED(get_Id, BSTR*)
    UNEXPECTED(get_Repetition, IRepetitionPattern**)
    UNEXPECTED(put_Repetition, IRepetitionPattern*)
    UNEXPECTED(get_ExecutionTimeLimit, BSTR*)
    UNEXPECTED(put_ExecutionTimeLimit, BSTR)
    UNEXPECTED(get_StartBoundary, BSTR*)
    UNEXPECTED(put_StartBoundary, BSTR)
    UNEXPECTED(get_EndBoundary, BSTR*)
    UNEXPECTED(put_EndBoundary, BSTR)
    UNEXPECTED(get_Enabled, VARIANT_BOOL*)
    UNEXPECTED(put_Enabled, VARIANT_BOOL)
    UNEXPECTED(get_Delay, BSTR*)
    UNEXPECTED(put_Delay, BSTR)
    UNEXPECTED(get_UserId, BSTR*)

protected:
    // ITrigger is always answered, but ILogonTrigger only for a TASK_TRIGGER_LOGON element. For
    // example, after Create(TASK_TRIGGER_BOOT, ...), a QueryInterface for the logon interface
    // gives E_NOINTERFACE.
    bool supports(REFIID iid) const override
    {
        return iid == __uuidof(ITrigger) ||
               (iid == Windows::Task::LogonTriggerInterfaceId && element().type == TASK_TRIGGER_LOGON);
    }
};

class FakeTriggerCollection : public FakePart<ITriggerCollection> {
public:
    FakeTriggerCollection(State& state, std::shared_ptr<Definition> definition)
        : FakePart(state, L"ITriggerCollection", std::move(definition))
    {
    }
    HRESULT STDMETHODCALLTYPE Create(TASK_TRIGGER_TYPE2 type, ITrigger** trigger) override
    {
        // Any trigger type is accepted and stored with an empty id and user, as {type, {}, {}}; a
        // planned failure adds nothing.
        ENTER(L"Create");
        return AddElement<FakeLogonTrigger>(_state, _definition, &Definition::triggers, {type, {}, {}},
                                            trigger);
    }
    UNEXPECTED(get_Count, LONG*)
    UNEXPECTED(get_Item, LONG, ITrigger**)
    UNEXPECTED(get__NewEnum, IUnknown**)
    UNEXPECTED(Remove, VARIANT)
    UNEXPECTED(Clear)
};

// Only an exec action answers for IExecAction.
class FakeExecAction : public FakeElement<IExecAction, FakeTaskScheduler::Action, &Definition::actions> {
public:
    FakeExecAction(State& state, std::shared_ptr<Definition> definition, size_t index)
        : FakeElement(state, L"IExecAction", std::move(definition), index)
    {
    }
    HRESULT STDMETHODCALLTYPE put_Path(BSTR path) override
    {
        ENTER(L"put_Path");
        element().path = Text(path);
        return S_OK;
    }
    UNEXPECTED(get_Id, BSTR*)
    UNEXPECTED(put_Id, BSTR)
    UNEXPECTED(get_Type, TASK_ACTION_TYPE*)
    UNEXPECTED(get_Path, BSTR*)
    UNEXPECTED(get_Arguments, BSTR*)
    UNEXPECTED(put_Arguments, BSTR)
    UNEXPECTED(get_WorkingDirectory, BSTR*)
    UNEXPECTED(put_WorkingDirectory, BSTR)

protected:
    // IAction is always answered, IExecAction only when the element was created as
    // TASK_ACTION_EXEC.
    bool supports(REFIID iid) const override
    {
        return iid == __uuidof(IAction) ||
               (iid == Windows::Task::ExecActionInterfaceId && element().type == TASK_ACTION_EXEC);
    }
};

class FakeActionCollection : public FakePart<IActionCollection> {
public:
    FakeActionCollection(State& state, std::shared_ptr<Definition> definition)
        : FakePart(state, L"IActionCollection", std::move(definition))
    {
    }
    HRESULT STDMETHODCALLTYPE Create(TASK_ACTION_TYPE type, IAction** action) override
    {
        ENTER(L"Create");
        // The action is stored with its type and an empty path until put_Path writes one.
        return AddElement<FakeExecAction>(_state, _definition, &Definition::actions, {type, {}}, action);
    }
    UNEXPECTED(get_Count, LONG*)
    UNEXPECTED(get_Item, LONG, IAction**)
    UNEXPECTED(get__NewEnum, IUnknown**)
    UNEXPECTED(get_XmlText, BSTR*)
    UNEXPECTED(put_XmlText, BSTR)
    UNEXPECTED(Remove, VARIANT)
    UNEXPECTED(Clear)
    UNEXPECTED(get_Context, BSTR*)
    UNEXPECTED(put_Context, BSTR)
};

// Owns the creation of the Definition; each getter below hands out a new part object that shares
// it.
class FakeTaskDefinition : public FakePart<ITaskDefinition> {
public:
    explicit FakeTaskDefinition(State& state)
        : FakePart(state, L"ITaskDefinition", std::make_shared<Definition>())
    {
    }
    // Read by RegisterTaskDefinition, which copies the definition as it stands at that moment.
    const Definition& definition() const { return *_definition; }

    HRESULT STDMETHODCALLTYPE get_RegistrationInfo(IRegistrationInfo** information) override
    {
        ENTER(L"get_RegistrationInfo");
        *information = new FakeRegistrationInfo(_state, _definition);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Triggers(ITriggerCollection** triggers) override
    {
        ENTER(L"get_Triggers");
        *triggers = new FakeTriggerCollection(_state, _definition);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Principal(IPrincipal** principal) override
    {
        ENTER(L"get_Principal");
        // Set only after ENTER succeeds, so a failed get_Principal leaves principalRequested
        // false.
        _definition->principalRequested = true;
        *principal = new FakePrincipal(_state, _definition);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Actions(IActionCollection** actions) override
    {
        ENTER(L"get_Actions");
        *actions = new FakeActionCollection(_state, _definition);
        return S_OK;
    }
    UNEXPECTED(put_RegistrationInfo, IRegistrationInfo*)
    UNEXPECTED(put_Triggers, ITriggerCollection*)
    UNEXPECTED(get_Settings, ITaskSettings**)
    UNEXPECTED(put_Settings, ITaskSettings*)
    UNEXPECTED(get_Data, BSTR*)
    UNEXPECTED(put_Data, BSTR)
    UNEXPECTED(put_Principal, IPrincipal*)
    UNEXPECTED(put_Actions, IActionCollection*)
    UNEXPECTED(get_XmlText, BSTR*)
    UNEXPECTED(put_XmlText, BSTR)
};

// Variants that are not BSTR give empty text; the caller stores the vt separately, so an empty
// VT_BSTR and VT_EMPTY stay distinguishable.
std::wstring VariantText(const VARIANT& value)
{
    return value.vt == VT_BSTR ? Text(value.bstrVal) : std::wstring();
}

class FakeTaskFolder : public FakeObject<ITaskFolder> {
public:
    explicit FakeTaskFolder(State& state) : FakeObject(state, L"ITaskFolder") {}

    HRESULT STDMETHODCALLTYPE GetTask(BSTR path, IRegisteredTask** task) override
    {
        ENTER(L"GetTask");
        // Tasks are keyed by the path exactly as passed, with no case folding or leading backslash
        // added.
        if (!_state.tasks.count(Text(path)))
            return TaskNotFound;
        *task = new FakeRegisteredTask(_state);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteTask(BSTR name, LONG) override
    {
        ENTER(L"DeleteTask");
        // erase returns the number removed, so an absent name gives TaskNotFound; the flags
        // argument is ignored.
        return _state.tasks.erase(Text(name)) ? S_OK : TaskNotFound;
    }
    HRESULT STDMETHODCALLTYPE RegisterTaskDefinition(BSTR path, ITaskDefinition* definition, LONG flags,
                                                     VARIANT user, VARIANT password,
                                                     TASK_LOGON_TYPE logonType, VARIANT sddl,
                                                     IRegisteredTask** task) override
    {
        ENTER(L"RegisterTaskDefinition");
        // A definition that did not come from this fake's NewTask is rejected with E_INVALIDARG.
        auto* fake = dynamic_cast<FakeTaskDefinition*>(definition);
        if (!fake)
            return E_INVALIDARG;
        // An existing task with TASK_UPDATE is replaced, and an absent one with TASK_CREATE is
        // added. An existing one without TASK_UPDATE gives ERROR_ALREADY_EXISTS, and an absent one
        // without TASK_CREATE gives TaskNotFound; TASK_CREATE_OR_UPDATE has both bits.
        bool exists = _state.tasks.count(Text(path)) != 0;
        if (exists && !(flags & TASK_UPDATE))
            return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
        if (!exists && !(flags & TASK_CREATE))
            return TaskNotFound;
        // The definition is copied, so later writes through its parts do not change the registered
        // task. For the password only the variant type is kept, not its text.
        _state.tasks[Text(path)] = {fake->definition(), flags,     user.vt, VariantText(user),
                                    password.vt,        logonType, sddl.vt, VariantText(sddl)};
        // The registered task object is made only when the caller asked for one.
        if (task)
            *task = new FakeRegisteredTask(_state);
        return S_OK;
    }
    UNEXPECTED(get_Name, BSTR*)
    UNEXPECTED(get_Path, BSTR*)
    UNEXPECTED(GetFolder, BSTR, ITaskFolder**)
    UNEXPECTED(GetFolders, LONG, ITaskFolderCollection**)
    UNEXPECTED(CreateFolder, BSTR, VARIANT, ITaskFolder**)
    UNEXPECTED(DeleteFolder, BSTR, LONG)
    UNEXPECTED(GetTasks, LONG, IRegisteredTaskCollection**)
    UNEXPECTED(RegisterTask, BSTR, BSTR, LONG, VARIANT, VARIANT, TASK_LOGON_TYPE, VARIANT, IRegisteredTask**)
    UNEXPECTED(GetSecurityDescriptor, LONG, BSTR*)
    UNEXPECTED(SetSecurityDescriptor, BSTR, LONG)
};

class FakeTaskService : public FakeObject<ITaskService> {
public:
    explicit FakeTaskService(State& state) : FakeObject(state, L"ITaskService") {}

    HRESULT STDMETHODCALLTYPE Connect(VARIANT server, VARIANT user, VARIANT domain, VARIANT password) override
    {
        ENTER(L"Connect");
        // Only this computer, as the current user.
        if (server.vt != VT_EMPTY || user.vt != VT_EMPTY || domain.vt != VT_EMPTY || password.vt != VT_EMPTY)
            return E_INVALIDARG;
        // The flag belongs to this service object, so GetFolder on another, unconnected service
        // still fails with ERROR_ONLY_IF_CONNECTED.
        _connected = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFolder(BSTR path, ITaskFolder** folder) override
    {
        ENTER(L"GetFolder");
        if (!_connected)
            return HRESULT_FROM_WIN32(ERROR_ONLY_IF_CONNECTED);
        // Only the root folder exists; any other path, including an empty one, gives
        // ERROR_PATH_NOT_FOUND.
        if (Text(path) != L"\\")
            return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        *folder = new FakeTaskFolder(_state);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NewTask(DWORD flags, ITaskDefinition** definition) override
    {
        ENTER(L"NewTask");
        // Any non-zero flag is refused with E_INVALIDARG.
        if (flags != 0)
            return E_INVALIDARG;
        *definition = new FakeTaskDefinition(_state);
        return S_OK;
    }
    UNEXPECTED(GetRunningTasks, LONG, IRunningTaskCollection**)
    UNEXPECTED(get_Connected, VARIANT_BOOL*)
    UNEXPECTED(get_TargetServer, BSTR*)
    UNEXPECTED(get_ConnectedUser, BSTR*)
    UNEXPECTED(get_ConnectedDomain, BSTR*)
    UNEXPECTED(get_HighestVersion, DWORD*)

private:
    bool _connected = false;
};

} // namespace

FakeTaskScheduler::FakeTaskScheduler() : _state(std::make_unique<State>())
{
    State* state = _state.get();
    // The lambda keeps a raw State pointer; the factory stays installed only while this object
    // lives, because the destructor puts the previous one back.
    _previousFactory = Windows::Task::SetTaskServiceFactory([state](ITaskService** service) {
        // Factory calls are recorded as L"CoCreateInstance" with no interface prefix, so failAt
        // and throwAt use that key.
        HRESULT result = state->enter(L"CoCreateInstance");
        if (FAILED(result))
            return result;
        *service = new FakeTaskService(*state);
        return S_OK;
    });
}

FakeTaskScheduler::~FakeTaskScheduler()
{
    // Once this runs, service creation goes back to the previously installed factory.
    Windows::Task::SetTaskServiceFactory(std::move(_previousFactory));
}

void FakeTaskScheduler::failAt(const std::wstring& call, HRESULT result)
{
    // Replaces any earlier plan for the same call, and applies to every later call of it.
    _state->failures[call] = result;
}

void FakeTaskScheduler::throwAt(const std::wstring& call, std::function<void()> thrower)
{
    // The thrower runs on each matching call, and its exception leaves through the faked COM
    // method.
    _state->throwers[call] = std::move(thrower);
}

std::map<std::wstring, FakeTaskScheduler::Task>& FakeTaskScheduler::tasks()
{
    // Tests may seed or change tasks through the returned reference before the code under test
    // runs.
    return _state->tasks;
}

const std::vector<std::wstring>& FakeTaskScheduler::calls() const
{
    return _state->calls;
}

const std::vector<std::wstring>& FakeTaskScheduler::unexpectedCalls() const
{
    return _state->unexpected;
}

long FakeTaskScheduler::liveObjects() const
{
    // A non-zero count after the code under test is done means some fake object was never
    // released.
    return _state->live;
}
