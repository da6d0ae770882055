// Processes seen from a test: programs that it makes the system start (Task Manager from a menu, a console
// from a shortcut), found by executable name and ended again, and what runs that have ended left behind.
#pragma once

#include <windows.h>

#include <set>
#include <string>

// The ids of the running processes whose executable is `exeName` (case-insensitive).
std::set<DWORD> ProcessesNamed(const wchar_t* exeName);

// Ends the copies of `exeName` that were not among `before`, waiting up to two seconds for one to appear;
// returns how many were ended.
int EndNewProcesses(const wchar_t* exeName, const std::set<DWORD>& before);

// Whether `name` is "<prefix><pid>..." of a process other than this one that has ended: what a crashed
// earlier run left behind under a name it made unique with its process id.
bool LeftByEndedProcess(const std::wstring& name, const std::wstring& prefix);
