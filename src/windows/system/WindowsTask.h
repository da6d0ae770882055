// The scheduled task that starts the program when the user logs on: Task Scheduler 2.0 through COM.
#pragma once

#include "windows/system/ComPtr.h"

#include <windows.h>
#include <functional>
#include <string>
#include <taskschd.h>

// Older SDK headers lack the at-logon trigger; this is its documented interface.
#ifndef __ILogonTrigger_INTERFACE_DEFINED__
// clang-format off
#define __ILogonTrigger_INTERFACE_DEFINED__
MIDL_INTERFACE("72dade38-fae4-4b3e-baf4-5d009af02b1c")
ILogonTrigger : public ITrigger {
    virtual HRESULT STDMETHODCALLTYPE get_Delay(BSTR* delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Delay(BSTR delay) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UserId(BSTR* user) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UserId(BSTR user) = 0;
};
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(ILogonTrigger, 0x72dade38, 0xfae4, 0x4b3e, 0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c)
#endif
// clang-format on
#endif

namespace Windows {

// The user's name without the domain (GetUserNameW); throws a system Error when it cannot be had.
std::wstring GetCurrentUserPlainName();

namespace Task {

inline const CLSID TaskSchedulerClassId = {
    0x0f87369f, 0xa4e5, 0x4cfc, {0xbd, 0x3e, 0x73, 0xe6, 0x15, 0x45, 0x72, 0xdd}};
inline const IID TaskServiceInterfaceId = {
    0x2faba4c7, 0x4da9, 0x4013, {0x96, 0x97, 0x20, 0xcc, 0x3f, 0xd4, 0x0f, 0x85}};
inline const IID LogonTriggerInterfaceId = {
    0x72dade38, 0xfae4, 0x4b3e, {0xba, 0xf4, 0x5d, 0x00, 0x9a, 0xf0, 0x2b, 0x1c}};
inline const IID ExecActionInterfaceId = {
    0x4c3d624d, 0xfd6b, 0x49a3, {0xb9, 0xb7, 0x09, 0xcb, 0x3c, 0xd3, 0xf0, 0x47}};

// GetTask's answer for a missing task: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
constexpr HRESULT TaskNotFound = static_cast<HRESULT>(0x80070002);

// Makes the ITaskService object; the default asks COM for the in-process Task Scheduler. Tests hand in
// their own to reach cases the system cannot produce.
using TaskServiceFactory = std::function<HRESULT(ITaskService** service)>;
HRESULT CreateSystemTaskService(ITaskService** service);
// Installs a factory (an empty one restores the default) and returns the previous one.
TaskServiceFactory SetTaskServiceFactory(TaskServiceFactory factory);

// The caller must have initialised COM on this thread.
void ConnectToTaskScheduler(ComPtr<ITaskService>& service, ComPtr<ITaskFolder>& rootFolder);

bool TaskExists(const std::wstring& taskName);
void CreateLogonTask(const std::wstring& taskName, const std::wstring& author, const std::wstring& path,
                     const std::wstring& userName, bool runWithHighestPrivileges, bool replaceExisting);
// A failing deletion is reported and traced only; throws only when the Task Scheduler cannot be reached.
void RemoveTask(const std::wstring& taskName);

} // namespace Task
} // namespace Windows
