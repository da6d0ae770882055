// The user's settings: the managed services (in named groups, one of them selected) and the options that
// shape the menu and the program's behaviour. A plain value type; every holder works on its own copy.
#pragma once

#include "windows/services/ServiceSpecification.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel {

using Windows::ServiceSpecification;

struct ServiceGroup {
    std::wstring name;
    std::vector<ServiceSpecification> services;
};

struct HotKey {
    uint16_t virtualKey = 0;
    uint16_t modifiers = 0; // MOD_ALT, MOD_CONTROL, MOD_SHIFT

    bool isEmpty() const { return virtualKey == 0; }
    uint32_t packed() const { return (static_cast<uint32_t>(modifiers) << 16) | virtualKey; }
    static HotKey fromPacked(uint32_t value);
    // From what a hot-key control reports: a key code and HOTKEYF_* flags (HOTKEYF_EXT is dropped).
    static HotKey fromHotKeyControl(uint16_t keyCode, uint16_t hotKeyFlags);

    bool operator==(const HotKey& other) const
    {
        return virtualKey == other.virtualKey && modifiers == other.modifiers;
    }
    bool operator!=(const HotKey& other) const { return !(*this == other); }
};

class Configuration {
public:
    Configuration() = default;

    // Back to the defaults, except startOnLogon, which reflects the system's logon task.
    void reset();

    // Copies the group named selectedGroup (exact match, first one) into `group`; false when none.
    bool findSelectedGroup(ServiceGroup& group) const;
    // Replaces the first group of the same name, or appends the group.
    void setGroup(const ServiceGroup& group);

    // The stored form (an XML document, UTF-8). fromXml leaves the configuration unchanged on failure.
    void toXml(std::string& document) const;
    void fromXml(const std::string& document);
    void saveToFile(const std::wstring& fileName) const;
    void loadFromFile(const std::wstring& fileName);

    const std::vector<ServiceGroup>& groups() const { return _groups; }
    std::vector<ServiceGroup>& groups() { return _groups; }
    const std::wstring& selectedGroup() const { return _selectedGroup; }
    std::wstring& selectedGroup() { return _selectedGroup; }
    bool startOnLogon() const { return _startOnLogon; }
    bool& startOnLogon() { return _startOnLogon; }
    bool disableNotifications() const { return _disableNotifications; }
    bool& disableNotifications() { return _disableNotifications; }
    bool showSmallIcons() const { return _showSmallIcons; }
    bool& showSmallIcons() { return _showSmallIcons; }
    // Whether the tray icon keeps watching the services and tells when one stops or starts.
    bool watchServices() const { return _watchServices; }
    bool& watchServices() { return _watchServices; }
    const HotKey& hotKey() const { return _hotKey; }
    HotKey& hotKey() { return _hotKey; }
    bool showStart() const { return _showStart; }
    bool& showStart() { return _showStart; }
    bool showStop() const { return _showStop; }
    bool& showStop() { return _showStop; }
    bool showRestart() const { return _showRestart; }
    bool& showRestart() { return _showRestart; }
    bool showPause() const { return _showPause; }
    bool& showPause() { return _showPause; }
    bool showResume() const { return _showResume; }
    bool& showResume() { return _showResume; }
    bool showConfigure() const { return _showConfigure; }
    bool& showConfigure() { return _showConfigure; }
    bool showAllServices() const { return _showAllServices; }
    bool& showAllServices() { return _showAllServices; }
    bool showTools() const { return _showTools; }
    bool& showTools() { return _showTools; }
    bool showAbout() const { return _showAbout; }
    bool& showAbout() { return _showAbout; }

private:
    std::vector<ServiceGroup> _groups;
    std::wstring _selectedGroup;
    bool _startOnLogon = false;
    bool _disableNotifications = false;
    bool _showSmallIcons = false;
    bool _watchServices = false;
    HotKey _hotKey;
    bool _showStart = true;
    bool _showStop = true;
    bool _showRestart = true;
    bool _showPause = true;
    bool _showResume = true;
    bool _showConfigure = true;
    bool _showAllServices = true;
    bool _showTools = true;
    bool _showAbout = true;
};

} // namespace Vantrel
