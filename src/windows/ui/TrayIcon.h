// One icon in the taskbar notification area on behalf of one owner window: adds, changes and removes it,
// sets its tip, shows balloon notifications and animates it on a thread timer. Mouse and keyboard events on
// the icon reach the owner window as TrayIconCallbackMessage; decodeCallback reads them.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace Windows {

const UINT TrayIconCallbackMessage = WM_USER + 132;

// One event of the icon: a mouse message, WM_CONTEXTMENU, NIN_SELECT or NIN_KEYSELECT, and for the
// shell's newer protocol the point to open a menu at (the icon, when it was reached by keyboard).
struct TrayIconEvent {
    UINT message = 0;
    bool hasAnchor = false;
    POINT anchor = {0, 0};
};

class TrayIcon {
public:
    TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Called by the animation timer: shows the next frame.
    virtual void nextFrame();
    // Forgets the animation state; neither stops a timer nor touches the shell.
    virtual void resetAnimation();
    virtual ~TrayIcon();

    // The icon is not owned. A failed create may be repeated. Once added, the icon asks the shell for the
    // protocol that reports keyboard selection (NOTIFYICON_VERSION_4); an older shell keeps the first one.
    virtual bool create(HWND window, HICON icon, const wchar_t* tip);
    // An empty text leaves the shell's tip as it is.
    virtual bool setTip(const std::wstring& text);
    virtual bool setIcon(HICON icon);
    // NIM_ADD, NIM_MODIFY or NIM_DELETE with the current icon (or animation frame) and an optional tip.
    virtual bool controlTrayIcon(DWORD message, const wchar_t* tip);
    // infoFlags: NIIF_INFO, NIIF_WARNING or NIIF_ERROR.
    virtual bool showBalloonTip(const wchar_t* message, const wchar_t* title, UINT timeoutMs,
                                DWORD infoFlags);
    // The frames belong to the caller and must outlive the animation.
    virtual bool startAnimation(HICON* frames, int frameCount);
    virtual void stopAnimation();

    // Whether the shell took NOTIFYICON_VERSION_4: then it sends WM_CONTEXTMENU, NIN_SELECT and
    // NIN_KEYSELECT, with the event in LOWORD(lParam) and the anchor in wParam.
    bool usesVersion4() const { return _version4; }
    TrayIconEvent decodeCallback(WPARAM wParam, LPARAM lParam) const;

    HWND window() const { return hWnd; }
    HICON icon() const { return hIcon; }
    bool isAnimating() const { return _animation.animating; }
    int frameIndex() const { return _animation.frameIndex; }
    UINT_PTR animationTimerID() const { return _animation._timerID; }
    // The animation timers known to the process: one per running animation.
    static size_t AnimationTimerCount();

    // The shell draws notification icons at the small-icon size of the primary monitor's DPI.
    static int ShellIconSize();
    // An icon resource at that size, from the .ico's image of that size; the caller owns it.
    static HICON LoadShellIcon(HINSTANCE module, int resourceID);

    // Every notification-area request goes through this function; tests put an observer in front of the
    // shell's. Returns the previous one.
    using ShellNotifyIconFunction = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAW data);
    static ShellNotifyIconFunction SetShellNotifyIconFunction(ShellNotifyIconFunction function);

private:
    void prepare(NOTIFYICONDATAW& data, UINT flags) const;

    HWND hWnd;
    HICON hIcon;
    bool _added = false; // the shell took our NIM_ADD and no NIM_DELETE has been sent since
    bool _version4 = false;
    struct Animation {
        bool animating;
        HICON* frames;
        int frameCount;
        int frameIndex;
        UINT_PTR _timerID;
    } _animation;
};

// The animation timer's procedure: finds the icon of the timer and advances it.
void CALLBACK AnimateTrayIconTimerProc(HWND window, UINT message, UINT_PTR timerID, DWORD time);

} // namespace Windows
