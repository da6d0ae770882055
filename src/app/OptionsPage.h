// The Options page of the settings dialog: start on logon, notifications, small icons, the hot key that
// opens the menu, the actions offered for each service and the optional menu entries.
#pragma once

#include "app/ConfigurePage.h"
#include "windows/ui/ButtonControl.h"

namespace Vantrel {

class OptionsPage : public ConfigurePage {
public:
    OptionsPage();

    void refreshControls() override;
    void updateControls() override;
    bool readControls(bool showMessages) override;
    void loadConfiguration(const Configuration& configuration) override;
    bool storeConfiguration(Configuration& target, bool validate) override;

    // The page's held values, in a configuration whose other fields are unused.
    const Configuration& values() const { return _values; }

protected:
    bool onInitDialog() override;
    bool onHelp(const HELPINFO& info) override;

private:
    using Field = bool& (Configuration::*)();
    struct CheckBox {
        Windows::ButtonControl OptionsPage::*control;
        int id;
        Field field;
        const wchar_t* toolTip;
    };
    // The three options, the five actions, then the four menu entries.
    static const CheckBox CheckBoxes[13];
    static constexpr size_t FirstAction = 4;
    static constexpr size_t ActionCount = 5;

    // Copies the fields this page edits.
    static void CopyValues(Configuration from, Configuration& to);

    Configuration _values;

    Windows::ButtonControl _autoStartCheckBox;
    Windows::ButtonControl _disableNotificationsCheckBox;
    Windows::ButtonControl _showSmallIconsCheckBox;
    Windows::ButtonControl _watchServicesCheckBox;
    Windows::ButtonControl _enableHotKeyCheckBox;
    Windows::DialogControl _hotKeyControl;
    Windows::ButtonControl _showServiceStartCheckBox;
    Windows::ButtonControl _showServiceStopCheckBox;
    Windows::ButtonControl _showServiceRestartCheckBox;
    Windows::ButtonControl _showServicePauseCheckBox;
    Windows::ButtonControl _showServiceResumeCheckBox;
    Windows::ButtonControl _showConfigureCheckBox;
    Windows::ButtonControl _showAllServicesCheckBox;
    Windows::ButtonControl _showToolsCheckBox;
    Windows::ButtonControl _showAboutCheckBox;
};

} // namespace Vantrel
