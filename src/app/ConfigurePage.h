// What every page of the settings dialog does: it holds its part of the settings, shows it in its
// controls, reads and validates it back, and writes only its own fields into a configuration.
#pragma once

#include "app/Configuration.h"
#include "windows/ui/PropertyPage.h"

namespace Vantrel {

class ConfigurePage : public Windows::PropertyPage {
public:
    static constexpr UINT WarningTimeoutMs = 10000;
    static constexpr UINT HelpTimeoutMs = 20000;

    using PropertyPage::PropertyPage;

    // Shows the page's held values in its controls.
    virtual void refreshControls() = 0;
    // Enables or disables controls according to the current state.
    virtual void updateControls() = 0;
    // Reads the controls into the held values, validating. On a failure it shows its balloon (only when
    // showMessages is set) and returns false.
    virtual bool readControls(bool showMessages) = 0;
    bool isCreated() const override { return PropertyPage::isCreated(); }
    // Takes the page's part of the settings; shows it when the page window exists.
    virtual void loadConfiguration(const Configuration& configuration) = 0;
    // readControls with `validate`; on success writes the page's part into `target`.
    virtual bool storeConfiguration(Configuration& target, bool validate) = 0;

protected:
    // refreshControls and updateControls, when the page window exists.
    void showValuesIfCreated();
    // A warning balloon anchored at a control; the keyboard focus goes to `focusId` (0: the same control).
    void warn(int anchorId, const std::wstring& title, const std::wstring& text, int focusId = 0);
    // An information balloon at a control, for context help.
    void explain(HWND control, const std::wstring& title, const std::wstring& text);
};

} // namespace Vantrel
