// A modal dialog from a template that shows a list of entries: each names a control and gives it a text or
// an icon, shows or hides it, and may turn it into a hyperlink.
#pragma once

#include "windows/ui/HyperLink.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace Windows {

class MessageDialog {
public:
    struct Entry {
        int id = 0;
        std::wstring text;
        HICON icon = nullptr; // set with STM_SETICON instead of the text
        bool visible = true;
        bool hyperLink = false;
        std::wstring target; // the hyperlink's target; empty: the text itself
    };

    MessageDialog(UINT templateID, HWND parent, HINSTANCE module = nullptr);
    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;
    ~MessageDialog();

    void addEntry(const Entry& entry) { _entries.push_back(entry); }
    void setCaption(const std::wstring& caption) { _caption = caption; }
    void setIcons(HICON big, HICON small)
    {
        _bigIcon = big;
        _smallIcon = small;
    }

    // Shows the dialog and returns the identifier of the button that closed it (-1 when it failed).
    INT_PTR doModal();
    HWND handle() const { return _dialog; }
    const HyperLink* hyperLink(int id) const;

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog();

    UINT _templateID;
    HWND _parent;
    HINSTANCE _module;
    HWND _dialog = nullptr;
    std::vector<Entry> _entries;
    std::wstring _caption;
    HICON _bigIcon = nullptr;
    HICON _smallIcon = nullptr;
    std::vector<std::pair<int, std::unique_ptr<HyperLink>>> _links;
};

} // namespace Windows
