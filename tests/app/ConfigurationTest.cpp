/*
 * Checks Configuration in memory: its defaults, what reset clears and what it keeps, how the
 * selected group is looked up and replaced by name, and how HotKey packs a key with its modifiers
 * and converts the flags of a hot-key control. Each test builds its own objects, so no state
 * passes from one test to the next.
 */
#include "app/Configuration.h"

#include <gtest/gtest.h>

using Vantrel::Configuration;
using Vantrel::HotKey;
using Vantrel::ServiceGroup;
using Windows::ServiceSpecification;

namespace {

// Builds a group whose single service uses the same text for its key name and its display name.
ServiceGroup Group(const wchar_t* name, const wchar_t* service)
{
    ServiceGroup group;
    group.name = name;
    group.services.push_back(ServiceSpecification(service, service));
    return group;
}

bool AllShown(const Configuration& c)
{
    return c.showStart() && c.showStop() && c.showRestart() && c.showPause() && c.showResume() &&
           c.showConfigure() && c.showAllServices() && c.showTools() && c.showAbout();
}

} // namespace

TEST(Configuration, DefaultsAndResetKeepsStartOnLogon)
{
    Configuration configuration;
    EXPECT_TRUE(configuration.groups().empty());
    EXPECT_EQ(L"", configuration.selectedGroup());
    EXPECT_FALSE(configuration.startOnLogon() || configuration.disableNotifications() ||
                 configuration.showSmallIcons());
    EXPECT_TRUE(configuration.hotKey().isEmpty());
    EXPECT_TRUE(AllShown(configuration));
    ServiceGroup found;
    EXPECT_FALSE(configuration.findSelectedGroup(found));

    configuration.groups().push_back(Group(L"g", L"s"));
    configuration.selectedGroup() = L"g";
    configuration.startOnLogon() = true;
    configuration.disableNotifications() = true;
    configuration.showSmallIcons() = true;
    configuration.hotKey() = HotKey::fromPacked(196691);
    configuration.showAbout() = false;
    // reset clears the groups, the selection, the other flags and the hot key and shows every
    // entry again, yet the start-on-logon value set above survives it.
    configuration.reset();
    EXPECT_TRUE(configuration.startOnLogon());
    EXPECT_TRUE(configuration.groups().empty());
    EXPECT_EQ(L"", configuration.selectedGroup());
    EXPECT_FALSE(configuration.disableNotifications() || configuration.showSmallIcons());
    EXPECT_TRUE(configuration.hotKey().isEmpty());
    EXPECT_TRUE(AllShown(configuration));
}

TEST(Configuration, GroupLookupIsExactAndFirstWins)
{
    Configuration configuration;
    // Names compare case-sensitively: "lab" does not match, and of the two "Lab" groups the first,
    // holding service "b", is the one found.
    configuration.groups() = {Group(L"lab", L"a"), Group(L"Lab", L"b"), Group(L"Lab", L"c")};
    configuration.selectedGroup() = L"Lab";
    ServiceGroup found = Group(L"untouched", L"z");
    ASSERT_TRUE(configuration.findSelectedGroup(found));
    EXPECT_EQ(L"b", found.services.at(0).name);

    // setGroup replaces only the first group with that name, in place, and leaves the third group
    // alone; a name that matches no group is appended at the end.
    configuration.setGroup(Group(L"Lab", L"replaced"));
    ASSERT_EQ(3u, configuration.groups().size());
    EXPECT_EQ(L"replaced", configuration.groups()[1].services.at(0).name);
    EXPECT_EQ(L"c", configuration.groups()[2].services.at(0).name);

    configuration.setGroup(Group(L"new", L"n"));
    ASSERT_EQ(4u, configuration.groups().size());
    EXPECT_EQ(L"new", configuration.groups()[3].name);

    configuration.selectedGroup() = L"missing";
    // On a miss, findSelectedGroup returns false and leaves its argument unchanged.
    ServiceGroup kept = Group(L"kept", L"k");
    EXPECT_FALSE(configuration.findSelectedGroup(kept));
    EXPECT_EQ(L"kept", kept.name);
}

TEST(HotKey, PackingAndControlFlags)
{
    HotKey key = HotKey::fromPacked(196691);
    EXPECT_EQ(0x53, key.virtualKey);
    EXPECT_EQ(0x0003, key.modifiers);
    EXPECT_EQ(196691u, key.packed());
    EXPECT_TRUE(HotKey::fromPacked(0).isEmpty());
    // 0x00070000 has modifiers in its upper half but a virtual key of 0, and that still counts as
    // empty.
    EXPECT_TRUE(HotKey::fromPacked(0x00070000).isEmpty()); // modifiers without a key

    struct Case {
        uint16_t flags;
        uint16_t modifiers;
    } cases[] = {{0x01 | 0x04, 0x0005}, {0x02, 0x0002}, {0x08, 0}, {0x0F, 0x0007}};
    for (const Case& c : cases) {
        HotKey fromControl = HotKey::fromHotKeyControl(0x41, c.flags);
        EXPECT_EQ(0x41, fromControl.virtualKey);
        EXPECT_EQ(c.modifiers, fromControl.modifiers) << c.flags;
    }
}
