// Programs that a test makes the system start (Task Manager from a menu, a console from a shortcut), found
// by executable name and ended again.
#pragma once

#include <windows.h>

#include <set>

// The ids of the running processes whose executable is `exeName` (case-insensitive).
std::set<DWORD> ProcessesNamed(const wchar_t* exeName);

// Ends the copies of `exeName` that were not among `before`, waiting up to two seconds for one to appear;
// returns how many were ended.
int EndNewProcesses(const wchar_t* exeName, const std::set<DWORD>& before);
