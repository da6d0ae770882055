// Wine virtual desktops: Wine makes a desktop virtual, with a shell of its own (a taskbar with a
// notification area), when the registry gives the desktop a size before its first window.
#pragma once

#include <windows.h>

#include <string>

// Gives the desktop of that name a size ("1024x768") for the desktops made meanwhile; forgotten again by
// ForgetVirtualDesktop.
void DeclareVirtualDesktop(const std::wstring& name, const std::wstring& size);
void ForgetVirtualDesktop(const std::wstring& name);

// A virtual desktop of this process, 800x600. With `enter` the calling thread moves to it (before it has
// windows).
class VirtualDesktop {
public:
    VirtualDesktop(const std::wstring& name, bool enter);
    ~VirtualDesktop();
    VirtualDesktop(const VirtualDesktop&) = delete;
    VirtualDesktop& operator=(const VirtualDesktop&) = delete;

    // "<window station>\<desktop>", for a child's STARTUPINFO.
    const std::wstring& qualifiedName() const { return _qualifiedName; }

private:
    HDESK _desktop = nullptr;
    std::wstring _qualifiedName;
};
