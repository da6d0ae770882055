/*
 * Keeps the company and application names in function-local statics and builds on them the key
 * chain HKCU\Software\<company>\<application>\<section>, creating missing keys on the way. Every
 * getter and writer reopens that chain per call, reads or writes one value, and closes the keys
 * when their sentries go out of scope. setRegistryKey must run first. Until then getAppRegistryKey
 * asserts and returns an empty key, so reads return their defaults and writes return false.
 */
#include "windows/system/Registry.h"

#include "foundation/BufferQuery.h"
#include "foundation/Trace.h"

#include <cwchar>

namespace Windows {

namespace {

std::wstring& CompanyName()
{
    // A function-local static is constructed on first use, so calls made while other statics are
    // still being initialised still find it.
    static std::wstring name;
    return name;
}

std::wstring& AppName()
{
    static std::wstring name;
    return name;
}

RegKeySentry CreateSubKey(HKEY parent, const std::wstring& name)
{
    RegKeySentry key;
    // A null parent, as left by a failed outer open, yields an empty key, so a chain of calls
    // needs no check between steps.
    if (!parent || RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        key.reset();
    return key;
}

} // namespace

bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& value)
{
    DWORD type = REG_NONE;
    DWORD filled = 0;
    BufferQuery query = QueryIntoBuffer([&](BYTE* buffer, DWORD bytes, DWORD& needed) {
        // needed goes in as the buffer size, because RegQueryValueExW reads it as the capacity and
        // writes back the byte count.
        needed = bytes;
        const LONG status = RegQueryValueExW(key, name, nullptr, &type, buffer, &needed);
        // filled keeps the byte count of the latest call, which is the successful one, for the
        // length bound below.
        filled = needed;
        return static_cast<DWORD>(status);
    });
    if (query.error != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // A value stored without its terminator, or with an odd length, ends at its last whole character.
    const auto* text = reinterpret_cast<const wchar_t*>(query.data.get());
    // The bound counts whole characters: 7 bytes give 3 characters. wcsnlen also stops at an
    // embedded NUL. When no buffer came back, the value is empty.
    value = text ? std::wstring(text, wcsnlen(text, filled / sizeof(wchar_t))) : std::wstring();
    return true;
}

void Profile::setRegistryKey(const std::wstring& company, const std::wstring& applicationName)
{
    ASSERT(!company.empty() && !applicationName.empty());
    CompanyName() = company;
    AppName() = applicationName;
}

const std::wstring& Profile::company()
{
    return CompanyName();
}

const std::wstring& Profile::applicationName()
{
    return AppName();
}

RegKeySentry Profile::getAppRegistryKey()
{
    if (!ASSERT(!CompanyName().empty() && !AppName().empty()))
        return RegKeySentry();
    RegKeySentry software;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ | KEY_WRITE, software.put()) !=
        ERROR_SUCCESS)
        return RegKeySentry();
    // An empty company key makes CreateSubKey return an empty key instead of creating the
    // application key.
    RegKeySentry company = CreateSubKey(software.get(), CompanyName());
    return CreateSubKey(company.get(), AppName());
}

RegKeySentry Profile::getSectionKey(const std::wstring& section)
{
    RegKeySentry app = getAppRegistryKey();
    return CreateSubKey(app.get(), section);
}

std::wstring Profile::getString(const std::wstring& section, const std::wstring& entry,
                                const std::wstring& defaultValue)
{
    RegKeySentry key = getSectionKey(section);
    std::wstring value;
    return key && ReadStringValue(key.get(), entry.c_str(), value) ? value : defaultValue;
}

bool Profile::writeString(const std::wstring& section, const std::wstring& entry, const std::wstring& value)
{
    RegKeySentry key = getSectionKey(section);
    if (!key)
        return false;
    // The size includes the terminating NUL, so "abc" is stored as 8 bytes.
    const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          size) == ERROR_SUCCESS;
}

unsigned Profile::getInt(const std::wstring& section, const std::wstring& entry, int defaultValue)
{
    RegKeySentry key = getSectionKey(section);
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // A value of another type or size falls back to the default, so neither a REG_QWORD nor a
    // string of digits is converted.
    if (!key ||
        RegQueryValueExW(key.get(), entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return static_cast<unsigned>(defaultValue);
    return value;
}

bool Profile::writeInt(const std::wstring& section, const std::wstring& entry, int value)
{
    RegKeySentry key = getSectionKey(section);
    if (!key)
        return false;
    // A negative value is stored by its two's-complement bits, e.g. -1 as 0xFFFFFFFF, and getInt
    // returns it unsigned.
    const DWORD data = static_cast<DWORD>(value);
    return RegSetValueExW(key.get(), entry.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof(data)) == ERROR_SUCCESS;
}

} // namespace Windows
