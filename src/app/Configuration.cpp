/*
 * Member logic of the settings: it packs and translates hot keys, resets while keeping the logon
 * flag, and finds or replaces groups by name.
 */
#include "app/Configuration.h"

namespace Vantrel {

HotKey HotKey::fromPacked(uint32_t value)
{
    HotKey key;
    // The low word holds the virtual key and the high word the modifiers, the same layout packed()
    // produces.
    key.virtualKey = static_cast<uint16_t>(value & 0xFFFF);
    key.modifiers = static_cast<uint16_t>(value >> 16);
    return key;
}

HotKey HotKey::fromHotKeyControl(uint16_t keyCode, uint16_t hotKeyFlags)
{
    // HOTKEYF_SHIFT 0x01, HOTKEYF_CONTROL 0x02, HOTKEYF_ALT 0x04; MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4.
    HotKey key;
    key.virtualKey = keyCode;
    // The control's bits differ from the MOD_* values: ALT is 0x04 in the flags but 1 as a
    // modifier, SHIFT goes the other way, and CONTROL is 2 in both.
    if (hotKeyFlags & 0x04)
        key.modifiers |= 0x0001;
    if (hotKeyFlags & 0x02)
        key.modifiers |= 0x0002;
    if (hotKeyFlags & 0x01)
        key.modifiers |= 0x0004;
    return key;
}

void Configuration::reset()
{
    bool startOnLogon = _startOnLogon;
    *this = Configuration();
    _startOnLogon = startOnLogon;
}

bool Configuration::findSelectedGroup(ServiceGroup& group) const
{
    for (const ServiceGroup& candidate : _groups) {
        if (candidate.name == _selectedGroup) {
            group = candidate;
            return true;
        }
    }
    return false;
}

void Configuration::setGroup(const ServiceGroup& group)
{
    for (ServiceGroup& candidate : _groups) {
        if (candidate.name == group.name) {
            candidate = group;
            return;
        }
    }
    _groups.push_back(group);
}

} // namespace Vantrel
