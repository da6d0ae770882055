// A page of a PropertySheetHost: a child dialog created from its template the first time it becomes the
// current page. Its template's caption is the title of its tab.
#pragma once

#include "windows/ui/DialogWindow.h"

#include <sigc++/signal.h>

namespace Windows {

class PropertyPage : public DialogWindow {
public:
    explicit PropertyPage(UINT templateId) : DialogWindow(templateId) {}

    // The tab title (the template's caption) and the template's size in dialog units.
    const std::wstring& title() const;
    SIZE templateSize() const;

    // Creates the page as a child of `host` over `area` (host client coordinates), hidden. The template
    // is restyled as a child dialog whatever style it was written with. Throws Tessel::Error.
    void create(HWND host, const RECT& area);

    // Asked by the host before the page stops being current: false keeps it current.
    virtual bool onKillActive() { return validate(); }
    // Asked by the host before the page becomes current: false refuses.
    virtual bool onSetActive() { return true; }

    // Emitted by the host once it made this page the current page, and once it made another page current.
    sigc::signal<void()> activatedSignal;
    sigc::signal<void()> deactivatedSignal;

    virtual void fromUI() {}
    virtual void toUI() {}
    virtual bool validate() { return true; }
    virtual bool isCreated() const { return hwnd() != nullptr; }

private:
    void readTemplate() const;

    mutable bool _templateRead = false;
    mutable std::wstring _title;
    mutable SIZE _templateSize{};
};

} // namespace Windows
