// Sample configurations and checks shared by the configuration tests.
#pragma once

#include "app/Configuration.h"
#include "foundation/Error.h"
#include "tests/support/TestSettings.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using TestSettings::SettingsText;
using Vantrel::Configuration;
using Vantrel::HotKey;
using Vantrel::ServiceGroup;
using Windows::ServiceSpecification;

// The stored document of one unnamed group holding the print spooler of this computer.
const char* const kSpoolerLines[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<vantrel-configuration>",
    "<groups>",
    "<group>",
    "<name/>",
    "<services>",
    "<service>",
    "<name>Spooler</name>",
    "<display-name>Print Spooler</display-name>",
    "<machine/>",
    "</service>",
    "</services>",
    "</group>",
    "</groups>",
    "<selected-group/>",
    "<show>",
    "<services>",
    "<start/>",
    "<stop/>",
    "<restart/>",
    "<pause/>",
    "<resume/>",
    "</services>",
    "<configure/>",
    "<all-services/>",
    "<tools/>",
    "<about/>",
    "</show>",
    "</vantrel-configuration>",
};

// Appends `ending` after every line, the last one included, so "\n" gives the text that
// SettingsText produces and "\r\n" gives the exported file.
inline std::string JoinLines(const char* ending)
{
    std::string text;
    for (const char* line : kSpoolerLines)
        text += std::string(line) + ending;
    return text;
}

// This is the configuration that kSpoolerLines stores: setGroup adds one unnamed group, and its
// single service has no computer name, which is written as the empty <machine/>.
inline Configuration SpoolerConfiguration()
{
    Configuration configuration;
    ServiceGroup group;
    group.services.push_back(ServiceSpecification(L"Spooler", L"Print Spooler"));
    configuration.setGroup(group);
    return configuration;
}

// Every field that differs from the defaults, with texts that XML and UTF-16 make awkward.
inline Configuration BusyConfiguration()
{
    Configuration configuration;
    ServiceGroup lab;
    // The name holds the characters that XML text has to escape.
    lab.name = L"Lab <A&B> \"quoted\" 'single'";
    lab.services.push_back(ServiceSpecification(L"W32Time", L"Windows Time \u00e9\u00e8", L"SERVER-\u4e2d"));
    // These texts hold characters outside the Basic Multilingual Plane, which take surrogate pairs
    // in UTF-16, and a "]]>" and an "&amp;" that must come back as literal text and not as markup
    // or an entity.
    lab.services.push_back(ServiceSpecification(L"Svc\U0001F600", L"Clef \U0001D11E ]]> &amp;", L"host"));
    ServiceGroup other;
    other.name = L"other";
    // The second group has no services, so a round trip must keep an empty group.
    configuration.groups() = {lab, other};
    configuration.selectedGroup() = lab.name;
    configuration.startOnLogon() = true;
    configuration.disableNotifications() = true;
    configuration.showSmallIcons() = true;
    // 196691 is 3 × 65536 + 0x53, which HotKey unpacks to virtual key 0x53 with modifiers 3.
    configuration.hotKey() = HotKey::fromPacked(196691);
    // Two service actions and one menu entry are turned off, so the written <show> must leave out
    // exactly those elements.
    configuration.showStop() = false;
    configuration.showResume() = false;
    configuration.showTools() = false;
    return configuration;
}

inline void ExpectSameConfiguration(const Configuration& expected, const Configuration& actual,
                                    const char* what)
{
    // The group counts are checked with ASSERT rather than EXPECT so that the loop below never
    // indexes past the shorter list.
    ASSERT_EQ(expected.groups().size(), actual.groups().size()) << what;
    for (size_t i = 0; i < expected.groups().size(); ++i) {
        EXPECT_EQ(expected.groups()[i].name, actual.groups()[i].name) << what;
        EXPECT_EQ(expected.groups()[i].services, actual.groups()[i].services) << what;
    }
    EXPECT_EQ(expected.selectedGroup(), actual.selectedGroup()) << what;
    EXPECT_EQ(expected.startOnLogon(), actual.startOnLogon()) << what;
    EXPECT_EQ(expected.disableNotifications(), actual.disableNotifications()) << what;
    EXPECT_EQ(expected.showSmallIcons(), actual.showSmallIcons()) << what;
    EXPECT_EQ(expected.watchServices(), actual.watchServices()) << what;
    EXPECT_EQ(expected.hotKey(), actual.hotKey()) << what;
    // Both arrays hold the nine show flags in the same order, and a failure message gives the
    // index: 0 for Start through 8 for About.
    const bool expectedFlags[] = {expected.showStart(),       expected.showStop(),   expected.showRestart(),
                                  expected.showPause(),       expected.showResume(), expected.showConfigure(),
                                  expected.showAllServices(), expected.showTools(),  expected.showAbout()};
    const bool actualFlags[] = {actual.showStart(),       actual.showStop(),   actual.showRestart(),
                                actual.showPause(),       actual.showResume(), actual.showConfigure(),
                                actual.showAllServices(), actual.showTools(),  actual.showAbout()};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(expectedFlags[i], actualFlags[i]) << what << ", show flag " << i;
}

// The message and fatal flag of the Error that `action` throws.
inline std::pair<std::wstring, bool> ErrorOf(const std::function<void()>& action)
{
    // Only Tessel::Error is caught, so any other exception leaves this helper; an action that
    // returns normally yields "(no error)" with the fatal flag false.
    try {
        action();
    } catch (const Tessel::Error& error) {
        return {error.message(), error.fatal()};
    }
    return {L"(no error)", false};
}
