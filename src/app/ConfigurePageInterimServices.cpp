/*
 * Shows the selected group's services in a two-column list and returns the groups exactly as they
 * were loaded. loadConfiguration keeps a copy of the whole configuration and of its selected
 * group, and onInitDialog sets up the list and fills it from that group. storeConfiguration
 * refuses an empty list, then writes only the groups and the selected group into the target. The
 * edit buttons are disabled on every update.
 */
#include "app/ConfigurePageInterimServices.h"

#include "app/ConfigureDialog.h"
#include "foundation/Trace.h"
#include "resource_dialogs.h"

namespace Vantrel {

std::unique_ptr<ConfigurePage> CreateServicesPage()
{
    return std::make_unique<InterimServicesPage>();
}

namespace {
// The buttons updateControls disables; nothing on this page enables them.
const int EditButtons[] = {IDB_CONFIGURE_SERVICES_ADD, IDB_CONFIGURE_SERVICES_REMOVE,
                           IDB_CONFIGURE_SERVICES_MOVE_UP, IDB_CONFIGURE_SERVICES_MOVE_DOWN,
                           IDB_CONFIGURE_SERVICES_REMOVE_ALL};
}

InterimServicesPage::InterimServicesPage() : ConfigurePage(IDD_CONFIGURE_SERVICES) {}

bool InterimServicesPage::onInitDialog()
{
    ASSERT(_servicesListWindow.subclassDlgItem(IDC_CONFIGURE_SERVICES_LIST, this));
    _servicesListWindow.setExtendedStyle(LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    _servicesListWindow.showSelectionAlways(true);
    _servicesListWindow.insertColumn(0, L"Name", LVCFMT_LEFT, 225);
    _servicesListWindow.insertColumn(1, L"Computer", LVCFMT_LEFT, 100);
    _servicesListWindow.fillLastColumn();
    _servicesListWindow.setEmptyText(
        L"No services have been selected.\n\nPlease click the \"Add..\" button to add "
        L"one or more\nservices to be managed.");
    refreshControls();
    updateControls();
    return true;
}

void InterimServicesPage::loadConfiguration(const Configuration& configuration)
{
    _configuration = configuration;
    // _group is the copy the list shows and storeConfiguration writes back through setGroup.
    _configuration.findSelectedGroup(_group);
    showValuesIfCreated();
}

void InterimServicesPage::refreshControls()
{
    // Clearing first lets refreshControls run again, from loadConfiguration, without duplicating
    // rows.
    _servicesListWindow.deleteAllItems();
    for (size_t i = 0; i < _group.services.size(); ++i) {
        const ServiceSpecification& service = _group.services[i];
        int row = _servicesListWindow.insertItem(static_cast<int>(i), service.displayName);
        _servicesListWindow.setItemText(row, 1, service.machine);
    }
}

void InterimServicesPage::updateControls()
{
    for (int id : EditButtons)
        EnableWindow(item(id), FALSE);
}

bool InterimServicesPage::readControls(bool showMessages)
{
    // The only check is that the list has rows; with showMessages false an empty list still fails,
    // just without a balloon.
    if (!_servicesListWindow.isEmpty())
        return true;
    if (showMessages)
        warn(IDC_CONFIGURE_SERVICES_LIST, L"No Services Specified",
             L"Please click the \"Add...\" button and add at least one service to be managed.\n",
             IDB_CONFIGURE_SERVICES_ADD);
    return false;
}

bool InterimServicesPage::storeConfiguration(Configuration& target, bool validate)
{
    // Before the page window exists there are no controls to read, so the loaded group is stored
    // unvalidated.
    if (isCreated() && !readControls(validate))
        return false;
    _configuration.setGroup(_group);
    // Only these two fields are written, so the parts of `target` owned by other pages stay as
    // they were.
    target.groups() = _configuration.groups();
    target.selectedGroup() = _configuration.selectedGroup();
    return true;
}

} // namespace Vantrel
