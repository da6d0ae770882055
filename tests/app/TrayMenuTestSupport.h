// What the tray menu tests share: the default settings, and a screen of the height the test chooses.
#pragma once

#include "app/Configuration.h"
#include "app/TrayMenu.h"

inline Vantrel::Configuration Defaults()
{
    Vantrel::Configuration configuration;
    configuration.reset();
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
