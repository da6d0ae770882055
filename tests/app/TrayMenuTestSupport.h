// What the tray menu tests share: the default settings, the services of a menu, and a screen of the height
// the test chooses.
#pragma once

#include "app/Configuration.h"
#include "app/TrayMenu.h"

#include <vector>

inline Vantrel::Configuration Defaults()
{
    Vantrel::Configuration configuration;
    configuration.reset();
    return configuration;
}

// The settings with these services as their one group, selected.
inline Vantrel::Configuration WithServices(Vantrel::Configuration configuration,
                                           const std::vector<Vantrel::ServiceSpecification>& services)
{
    Vantrel::ServiceGroup group;
    group.name = L"Default";
    group.services = services;
    configuration.groups() = {group};
    configuration.selectedGroup() = group.name;
    return configuration;
}

// While it lives the menu is laid out for a screen of `height()` pixels (1000 until changed) instead of the
// system's.
class TestScreenHeight {
public:
    TestScreenHeight() : _previous(Vantrel::SetScreenHeightFunction(Height)) { s_height = 1000; }
    ~TestScreenHeight() { Vantrel::SetScreenHeightFunction(_previous); }
    TestScreenHeight(const TestScreenHeight&) = delete;
    TestScreenHeight& operator=(const TestScreenHeight&) = delete;

    void set(int pixels) { s_height = pixels; }

private:
    static int Height() { return s_height; }
    static inline int s_height = 1000;
    Vantrel::ScreenHeightFunction _previous;
};
