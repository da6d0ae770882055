#include "windows/ui/TrayIcon.h"

#include "foundation/FailureChecks.h"
#include "foundation/Trace.h"
#include "windows/ui/Dpi.h"

#include <map>
#include <mutex>
#include <tchar.h>

#define NUMCHARS_T(array) (sizeof(array) / sizeof((array)[0]))

namespace Windows {

namespace {

const UINT AnimationPeriodMs = 500;

TrayIcon::ShellNotifyIconFunction g_shellNotifyIcon = Shell_NotifyIconW;

// Animation timers are thread timers without a window: their procedure finds its icon here. An entry is
// erased when its animation stops, so that a late tick finds nothing to advance; every start takes a new
// timer identifier, so entries kept after their stop would pile up for the life of the program.
std::map<UINT_PTR, TrayIcon*>& TrayIconsByTimerID()
{
    static std::map<UINT_PTR, TrayIcon*> s_trayIconsByTimerID;
    return s_trayIconsByTimerID;
}

std::mutex& TrayIconsLock()
{
    static std::mutex lock;
    return lock;
}

// Copies at most capacity - 1 characters; the zero-filled destination keeps them terminated.
template <size_t N> void CopyTruncated(wchar_t (&destination)[N], const wchar_t* source)
{
    if (source)
        wcsncpy(destination, source, N - 1);
}

} // namespace

TrayIcon::ShellNotifyIconFunction TrayIcon::SetShellNotifyIconFunction(ShellNotifyIconFunction function)
{
    ShellNotifyIconFunction previous = g_shellNotifyIcon;
    g_shellNotifyIcon = function ? function : Shell_NotifyIconW;
    return previous;
}

TrayIcon::TrayIcon() : hWnd(nullptr), hIcon(nullptr)
{
    resetAnimation();
}

TrayIcon::~TrayIcon()
{
    // The owner stops the animation first; stopping here as well keeps a tick from reaching a dead object.
    stopAnimation();
    // A copy that handed over to another one, or a "-stop", never showed an icon: nothing to remove.
    if (_added)
        controlTrayIcon(NIM_DELETE, nullptr);
}

void TrayIcon::resetAnimation()
{
    _animation.animating = false;
    _animation.frames = nullptr;
    _animation.frameCount = 0;
    _animation.frameIndex = 0;
    _animation._timerID = 0;
}

bool TrayIcon::create(HWND window, HICON icon, const wchar_t* tip)
{
    hWnd = window;
    hIcon = icon;
    _version4 = false;
    if (!controlTrayIcon(NIM_ADD, tip))
        return false;
    NOTIFYICONDATAW notifyIconData;
    prepare(notifyIconData, 0);
    notifyIconData.uVersion = NOTIFYICON_VERSION_4;
    _version4 = g_shellNotifyIcon(NIM_SETVERSION, &notifyIconData) != FALSE;
    if (!_version4)
        TRACE(L"TrayIcon::create: The shell keeps the first notification protocol: no keyboard selection.\n");
    return true;
}

TrayIconEvent TrayIcon::decodeCallback(WPARAM wParam, LPARAM lParam) const
{
    TrayIconEvent event;
    if (!_version4) {
        event.message = static_cast<UINT>(lParam);
        return event;
    }
    event.message = LOWORD(lParam);
    event.hasAnchor = true;
    event.anchor.x = static_cast<short>(LOWORD(wParam));
    event.anchor.y = static_cast<short>(HIWORD(wParam));
    return event;
}

bool TrayIcon::setTip(const std::wstring& text)
{
    return controlTrayIcon(NIM_MODIFY, text.c_str());
}

bool TrayIcon::setIcon(HICON icon)
{
    hIcon = icon;
    return controlTrayIcon(NIM_MODIFY, nullptr);
}

void TrayIcon::prepare(NOTIFYICONDATAW& data, UINT flags) const
{
    ZeroMemory(&data, sizeof(data));
    data.cbSize = sizeof(NOTIFYICONDATAW);
    data.hWnd = hWnd;
    data.uID = 0;
    data.uFlags = flags;
}

bool TrayIcon::controlTrayIcon(DWORD message, const wchar_t* tip)
{
    NOTIFYICONDATAW notifyIconData;
    // With the keyboard protocol the shell shows the tip only when asked to; older shells ignore the flag.
    prepare(notifyIconData, NIF_MESSAGE | NIF_ICON | NIF_SHOWTIP);
    notifyIconData.uCallbackMessage = TrayIconCallbackMessage;
    notifyIconData.hIcon = _animation.animating ? _animation.frames[_animation.frameIndex] : hIcon;
    if (tip && *tip) {
        notifyIconData.uFlags |= NIF_TIP;
        CopyTruncated(notifyIconData.szTip, tip);
    }
    const bool done = g_shellNotifyIcon(message, &notifyIconData) != FALSE;
    if (message == NIM_DELETE)
        _added = false;
    else if (message == NIM_ADD && done)
        _added = true;
    if (done)
        return true;
    // A failed modify is expected while the shell has lost the icon (until it is added again): no report.
    if (message != NIM_MODIFY) {
        REPORT_FAILURE(L"Shell_NotifyIcon failed!");
        TRACE(L"TrayIcon::controlTrayIcon: Failed to show tip [%s].\n", notifyIconData.szTip);
    }
    return false;
}

bool TrayIcon::showBalloonTip(const wchar_t* szMsg, const wchar_t* szTitle, UINT timeoutMs, DWORD infoFlags)
{
    if (!szMsg || !*szMsg) {
        REPORT_FAILURE(L"Empty balloon tip message!");
        TRACE(L"TrayIcon::showBalloonTip: Empty message for balloon tip titled [%s]. Ignoring it.\n",
              szTitle ? szTitle : L"(null)");
        return false;
    }
    NOTIFYICONDATAW notifyIconData;
    prepare(notifyIconData, NIF_INFO);
    notifyIconData.uTimeout = timeoutMs;
    notifyIconData.dwInfoFlags = infoFlags;
    // clang-format off
    ASSERT(szMsg == NULL || _tcslen(szMsg) < NUMCHARS_T(notifyIconData.szInfo));
    ASSERT(szTitle == NULL || _tcslen(szTitle) < NUMCHARS_T(notifyIconData.szInfoTitle));
    // clang-format on
    CopyTruncated(notifyIconData.szInfo, szMsg);
    CopyTruncated(notifyIconData.szInfoTitle, szTitle);
    if (!g_shellNotifyIcon(NIM_MODIFY, &notifyIconData)) {
        REPORT_FAILURE(L"Shell_NotifyIcon failed!");
        TRACE(L"TrayIcon::showBalloonTip: Failed to show balloon tip [%s]/[%s].\n",
              notifyIconData.szInfoTitle, notifyIconData.szInfo);
        return false;
    }
    return true;
}

bool TrayIcon::startAnimation(HICON* frames, int frameCount)
{
    if (frameCount <= 0 || !frames) {
        REPORT_FAILURE(L"Invalid anomation data!");
        return false;
    }
    if (_animation.animating)
        stopAnimation();
    UINT_PTR timerID = SetTimer(nullptr, 0, AnimationPeriodMs, AnimateTrayIconTimerProc);
    if (!timerID) {
        LAST_ERROR_FAILURE().report(L"SetTimer failed!").trace(L"TrayIcon::startAnimation: %s.\n");
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(TrayIconsLock());
        TrayIconsByTimerID()[timerID] = this;
    }
    _animation.animating = true;
    _animation.frames = frames;
    _animation.frameCount = frameCount;
    _animation.frameIndex = 0;
    _animation._timerID = timerID;
    return true;
}

void TrayIcon::stopAnimation()
{
    if (!_animation.animating)
        return;
    VERIFY(KillTimer(NULL, _animation._timerID));
    {
        std::lock_guard<std::mutex> guard(TrayIconsLock());
        TrayIconsByTimerID().erase(_animation._timerID);
    }
    resetAnimation();
}

size_t TrayIcon::AnimationTimerCount()
{
    std::lock_guard<std::mutex> guard(TrayIconsLock());
    return TrayIconsByTimerID().size();
}

void TrayIcon::nextFrame()
{
    if (!_animation.animating) {
        REPORT_FAILURE(L"Not animating!");
        return;
    }
    if (++_animation.frameIndex >= _animation.frameCount)
        _animation.frameIndex = 0;
    controlTrayIcon(NIM_MODIFY, nullptr);
}

int TrayIcon::ShellIconSize()
{
    using MetricsForDpiFunction = int(WINAPI*)(int, UINT);
    static const auto metricsForDpi =
        SystemFunction<MetricsForDpiFunction>(L"user32.dll", "GetSystemMetricsForDpi");
    const POINT primary = {0, 0};
    const int size = metricsForDpi ? metricsForDpi(SM_CXSMICON, DpiAtPoint(primary)) : 0;
    return size > 0 ? size : GetSystemMetrics(SM_CXSMICON);
}

HICON TrayIcon::LoadShellIcon(HINSTANCE module, int resourceID)
{
    const int size = ShellIconSize();
    return static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(resourceID), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void CALLBACK AnimateTrayIconTimerProc(HWND /*window*/, UINT /*message*/, UINT_PTR timerID, DWORD /*time*/)
{
    TrayIcon* trayIcon = nullptr;
    {
        std::lock_guard<std::mutex> guard(TrayIconsLock());
        auto found = TrayIconsByTimerID().find(timerID);
        if (found != TrayIconsByTimerID().end())
            trayIcon = found->second;
    }
    if (!trayIcon) {
        TRACE(L"AnimateTrayIconTimerProc: Ignoring timer - tray icon object not found.\n");
        return;
    }
    trayIcon->nextFrame();
}

} // namespace Windows
