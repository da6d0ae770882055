// A push button or check box of a dialog. Its clicks become clickSignal and go no further: the parent's
// own command handling does not see them.
#pragma once

#include "windows/ui/DialogControl.h"

#include <sigc++/signal.h>

namespace Windows {

class ButtonControl : public DialogControl {
public:
    sigc::signal<void()> clickSignal;

    bool isChecked() const { return checkState() == BST_CHECKED; }
    bool isUnchecked() const { return checkState() == BST_UNCHECKED; }
    bool isIndeterminate() const { return checkState() == BST_INDETERMINATE; }
    void setChecked(bool checked) const;
    void clear() const { setChecked(false); }
    void setIndeterminate() const;

    // Shows an icon on the button (the button does not take ownership).
    void setImage(HICON icon) const;

    bool reflectCommand(UINT code) override;

private:
    LRESULT checkState() const;
};

} // namespace Windows
