/*
 * Runs a modal dialog from a template and, once the dialog exists, applies each queued Entry to
 * its control: an icon or a text, shown or hidden, and optionally wrapped in a HyperLink kept in
 * _links. The object reaches its dialog procedure through DialogBoxParamW's lParam and is kept in
 * DWLP_USER so later messages find it. OK and Cancel end the dialog with their own identifier,
 * WM_DESTROY drops the hyperlinks, and an exception in the procedure is deferred and ends the
 * dialog with -1.
 */
#include "windows/ui/MessageDialog.h"

#include "foundation/Trace.h"
#include "windows/runtime/MessagePump.h"

namespace Windows {

MessageDialog::MessageDialog(UINT templateID, HWND parent, HINSTANCE module)
    : _templateID(templateID), _parent(parent), _module(module ? module : GetModuleHandleW(nullptr))
{
}

MessageDialog::~MessageDialog() = default;

INT_PTR MessageDialog::doModal()
{
    INT_PTR result = DialogBoxParamW(_module, MAKEINTRESOURCEW(_templateID), _parent, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    // The window is gone once DialogBoxParamW returns; clearing the handle keeps handle() from
    // returning a stale one.
    _dialog = nullptr;
    return result;
}

const HyperLink* MessageDialog::hyperLink(int id) const
{
    // A linear search over the created hyperlinks; null for an identifier without one, and after
    // the dialog closed, since WM_DESTROY empties the list.
    for (const auto& link : _links)
        if (link.first == id)
            return link.second.get();
    return nullptr;
}

void MessageDialog::onInitDialog()
{
    if (_bigIcon)
        SendMessageW(_dialog, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(_bigIcon));
    if (_smallIcon)
        SendMessageW(_dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(_smallIcon));
    for (const Entry& entry : _entries) {
        HWND win = GetDlgItem(_dialog, entry.id);
        // An entry whose identifier has no control in the template is skipped after the assertion
        // reports it.
        if (!ASSERT(win != NULL))
            continue;
        // An icon wins over the text: an entry with both gets only the icon.
        if (entry.icon)
            SendMessageW(win, STM_SETICON, reinterpret_cast<WPARAM>(entry.icon), 0);
        else
            SetWindowTextW(win, entry.text.c_str());
        ShowWindow(win, entry.visible ? SW_SHOW : SW_HIDE);
        if (entry.hyperLink) {
            auto hyperLink = std::make_unique<HyperLink>();
            // When subclassing fails the control stays a plain one and no HyperLink is kept for
            // it.
            if (!hyperLink->subclassDlgItem(entry.id, _dialog)) {
                Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__,
                                    L"hyperLink->SubclassDlgItem(entry->id(), this)");
                continue;
            }
            if (!entry.target.empty())
                hyperLink->setTarget(entry.target);
            _links.emplace_back(entry.id, std::move(hyperLink));
        }
    }
    // Only a set caption replaces the template's; it is applied after all entries.
    if (!_caption.empty())
        SetWindowTextW(_dialog, _caption.c_str());
}

INT_PTR CALLBACK MessageDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        if (message == WM_INITDIALOG) {
            auto* self = reinterpret_cast<MessageDialog*>(lParam);
            // The pointer is stored before onInitDialog runs, so messages sent while the entries
            // are applied already find the object.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            self->_dialog = dialog;
            self->onInitDialog();
            return TRUE;
        }
        auto* self = reinterpret_cast<MessageDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Messages that arrive before WM_INITDIALOG find DWLP_USER still zero and get the default
        // handling.
        if (!self)
            return FALSE;
        switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wParam));
                return TRUE;
            }
            break;
        case WM_DESTROY:
            // WM_DESTROY reaches the dialog before its child controls are destroyed, so the
            // hyperlinks go while their windows still exist.
            self->_links.clear();
            break;
        }
    } catch (...) {
        // No exception may leave the callback; ending with -1 makes doModal return -1.
        DeferException(std::current_exception());
        EndDialog(dialog, -1);
        return TRUE;
    }
    return FALSE;
}

} // namespace Windows
