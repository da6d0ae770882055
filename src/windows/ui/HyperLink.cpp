/*
 * Makes a static control act as a hyperlink by subclassing it. SubclassProc claims hit tests,
 * shows the hand cursor, opens the target on a button release and paints the text itself in an
 * underlined copy of the control's font. Opening goes through one process-wide opener, the shell
 * by default, which SetOpener replaces. The subclass is removed at WM_NCDESTROY or by the
 * destructor, whichever comes first.
 */
#include "windows/ui/HyperLink.h"

#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"
#include "windows/system/ShellLaunch.h"

#include <commctrl.h>

namespace Windows {

namespace {

const UINT_PTR SubclassID = 0x4C4E4B; // "LNK"
const COLORREF LinkColor = RGB(0, 0, 238);
const COLORREF VisitedColor = RGB(85, 26, 139);

HyperLink::Opener& CurrentOpener()
{
    static HyperLink::Opener opener = [](const std::wstring& target) {
        LaunchWithShell(target.c_str(), L"open", nullptr);
    };
    return opener;
}

} // namespace

HyperLink::Opener HyperLink::SetOpener(Opener opener)
{
    Opener previous = CurrentOpener();
    CurrentOpener() = std::move(opener);
    return previous;
}

HyperLink::~HyperLink()
{
    // When the control was already destroyed, WM_NCDESTROY has removed the subclass and cleared
    // _control.
    if (_control && IsWindow(_control))
        RemoveWindowSubclass(_control, SubclassProc, SubclassID);
}

bool HyperLink::subclassDlgItem(int id, HWND dialog)
{
    HWND control = GetDlgItem(dialog, id);
    // The object's address is the subclass data, so the object must stay in place while the
    // subclass lives.
    if (!control || !SetWindowSubclass(control, SubclassProc, SubclassID, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    _control = control;
    LOGFONTW logFont = {};
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    // A control without a font of its own returns null from WM_GETFONT, so the stock GUI font
    // serves as the model.
    GetObjectW(dialogFont ? static_cast<HGDIOBJ>(dialogFont) : GetStockObject(DEFAULT_GUI_FONT),
               sizeof(logFont), &logFont);
    logFont.lfUnderline = TRUE;
    _font.reset(CreateFontIndirectW(&logFont));
    InvalidateRect(control, nullptr, TRUE);
    return true;
}

std::wstring HyperLink::target() const
{
    if (!_target.empty() || !_control)
        return _target;
    int length = GetWindowTextLengthW(_control);
    // The buffer has room for the terminator, and the string is then cut to the count
    // GetWindowTextW copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(GetWindowTextW(_control, &text[0], length + 1));
    return text;
}

void HyperLink::open()
{
    std::wstring link = target();
    try {
        CurrentOpener()(link);
        // _visited changes only when the opener returned; exceptions of other types reach
        // SubclassProc's handler.
        _visited = true;
        if (_control)
            InvalidateRect(_control, nullptr, TRUE);
    } catch (const Tessel::Error& error) {
        TRACE(L"HyperLink::open: Unable to open [%s]: [%s].\n", link.c_str(), error.message().c_str());
        MessageBeep(MB_ICONWARNING);
    }
}

void HyperLink::paint()
{
    const PaintSentry paint(_control);
    HDC dc = paint.get();
    RECT area;
    GetClientRect(_control, &area);
    HWND parent = GetParent(_control);
    // The parent's WM_CTLCOLORSTATIC brush gives the same background as its other statics; button
    // face is used when the parent returns none.
    HBRUSH background = reinterpret_cast<HBRUSH>(SendMessageW(
        parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(_control)));
    FillRect(dc, &area, background ? background : GetSysColorBrush(COLOR_BTNFACE));
    int length = GetWindowTextLengthW(_control);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(GetWindowTextW(_control, &text[0], length + 1));
    const SelectionSentry font(dc, _font.get());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, _visited ? VisitedColor : LinkColor);
    // DT_NOPREFIX draws an ampersand as it is, and DT_END_ELLIPSIS cuts text wider than the
    // control.
    DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

LRESULT CALLBACK HyperLink::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                         DWORD_PTR self)
{
    HyperLink* link = reinterpret_cast<HyperLink*>(self);
    try {
        switch (message) {
        case WM_NCHITTEST:
            // A plain static lets clicks through to the dialog.
            return HTCLIENT;
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_LBUTTONUP:
            link->open();
            return 0;
        case WM_PAINT:
            link->paint();
            return 0;
        case WM_NCDESTROY:
            // After the break the message still goes on to DefSubclassProc.
            RemoveWindowSubclass(hwnd, SubclassProc, SubclassID);
            link->_control = nullptr;
            break;
        }
    } catch (...) {
        DeferException(std::current_exception());
        return 0;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace Windows
