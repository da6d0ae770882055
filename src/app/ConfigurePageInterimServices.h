// A stand-in for the Services page until the page that edits the list exists: it shows the selected
// group's services, refuses an empty list like the real page, and hands the groups back unchanged.
// Its buttons stay disabled.
#pragma once

#include "app/ConfigurePage.h"
#include "windows/ListViewControl.h"

namespace Vantrel {

class InterimServicesPage : public ConfigurePage {
public:
    InterimServicesPage();

    void refreshControls() override;
    void updateControls() override;
    bool readControls(bool showMessages) override;
    void loadConfiguration(const Configuration& configuration) override;
    bool storeConfiguration(Configuration& target, bool validate) override;

    const ServiceGroup& group() const { return _group; }

protected:
    bool onInitDialog() override;

private:
    Configuration _configuration;
    ServiceGroup _group;
    Windows::ListViewControl _servicesListWindow;
};

} // namespace Vantrel
