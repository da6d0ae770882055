// The Services page of the settings dialog: the services of the selected group as a list whose order is
// the order of the tray menu, with Add (from the Add Services dialog), Remove, Move up, Move down and
// Remove all.
#pragma once

#include "app/ConfigurePage.h"
#include "app/ServicesPageEdits.h"
#include "windows/ui/ButtonControl.h"
#include "windows/ui/ListViewControl.h"

namespace Vantrel {

class ServicesPage : public ConfigurePage {
public:
    ServicesPage();

    void refreshControls() override;
    void updateControls() override;
    bool readControls(bool showMessages) override;
    void loadConfiguration(const Configuration& configuration) override;
    bool storeConfiguration(Configuration& target, bool validate) override;

    // The button handlers.
    void onAdd();
    void onRemove();
    void onMoveUp();
    void onMoveDown();
    void onRemoveAll();

    // What Add does once the Add Services dialog returned entries: appends them and selects exactly them.
    void addServices(const ServiceList& added);

    const ServiceGroup& group() const { return _group; }
    Windows::ListViewControl& servicesList() { return _servicesListWindow; }

protected:
    bool onInitDialog() override;
    bool onHelp(const HELPINFO& info) override;

private:
    // The selection, checked before an edit: false (with a report and a beep) when it cannot be edited.
    bool editableSelection(std::vector<int>& selection);
    void showMovedRows(const std::vector<int>& selection);

    Configuration _configuration;
    ServiceGroup _group;
    Windows::ButtonControl _addButton;
    Windows::ButtonControl _removeButton;
    Windows::ButtonControl _moveUpButton;
    Windows::ButtonControl _moveDownButton;
    Windows::ButtonControl _removeAllButton;
    Windows::ListViewControl _servicesListWindow;
    bool _adding = false; // an Add Services dialog is open
};

} // namespace Vantrel
