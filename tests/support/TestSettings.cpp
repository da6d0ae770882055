/*
 * Builds configurations and their stored form for tests, and handles the registry value that holds
 * them. TestCompanyKey points the profile at a key named with this process's id; it clears keys of
 * ended runs when created and its own key when destroyed. StoredSettings snapshots the program's
 * real value through ReadRawValue and puts it back or deletes it afterwards. The raw functions all
 * act on the "Configuration" value under an HKCU-relative key path.
 */
#include "tests/support/TestSettings.h"

#include "foundation/Sentries.h"
#include "foundation/UnicodeUtils.h"
#include "tests/support/TestProcesses.h"
#include "windows/system/Registry.h"

#include <gtest/gtest.h>

namespace TestSettings {

namespace {

const wchar_t* const CompanyPrefix = L"VantrelTest-";
const wchar_t* const ValueName = L"Configuration";

// Removes the company keys of ended runs, and with `own` this process's key too (which must go).
void RemoveCompanyKeys(const std::wstring& own)
{
    // Without access to HKCU\Software, nothing is removed and no failure is reported.
    Windows::RegKeySentry software;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ | KEY_WRITE, software.put()) !=
        ERROR_SUCCESS)
        return;
    // Names are gathered first and deleted afterwards, because deleting subkeys while enumerating
    // by index would shift the indexes and skip entries.
    std::vector<std::wstring> doomed;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // Reset on each round, because RegEnumKeyExW overwrites it with the length of the name it
        // found.
        DWORD length = 256;
        if (RegEnumKeyExW(software.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        if (name == own || LeftByEndedProcess(name, CompanyPrefix))
            doomed.push_back(name);
    }
    for (const std::wstring& key : doomed) {
        const LSTATUS removed = RegDeleteTreeW(software.get(), key.c_str());
        // Another run may be removing the same leftover at the same moment; only this run's key is checked.
        if (key == own) {
            EXPECT_EQ(ERROR_SUCCESS, removed) << key.c_str();
        }
        RegDeleteKeyW(software.get(), key.c_str());
    }
}

} // namespace

Vantrel::Configuration Managing(const std::vector<Windows::ServiceSpecification>& services)
{
    Vantrel::Configuration configuration;
    Vantrel::ServiceGroup group;
    group.name = L"g";
    group.services = services;
    configuration.groups().push_back(group);
    // Selecting the only group makes its services the ones these settings manage.
    configuration.selectedGroup() = group.name;
    return configuration;
}

std::string SettingsText(const Vantrel::Configuration& configuration)
{
    std::string document;
    configuration.toXml(document);
    return document;
}

std::vector<BYTE> StoredForm(const Vantrel::Configuration& configuration)
{
    const std::wstring text = Windows::UTF8ToUnicode(SettingsText(configuration));
    const BYTE* begin = reinterpret_cast<const BYTE*>(text.c_str());
    // size() + 1 keeps the terminating null, as a REG_SZ value holds it; for example, 10
    // characters give 22 bytes.
    return std::vector<BYTE>(begin, begin + (text.size() + 1) * sizeof(wchar_t));
}

TestCompanyKey::TestCompanyKey() : _company(CompanyPrefix + std::to_wstring(GetCurrentProcessId()))
{
    // Only the keys of ended runs are cleared here; the destructor removes this run's own key.
    RemoveCompanyKeys(std::wstring());
    Windows::Profile::setRegistryKey(_company, L"Vantrel");
}

TestCompanyKey::~TestCompanyKey()
{
    RemoveCompanyKeys(_company);
}

std::wstring TestCompanyKey::dataKeyPath() const
{
    return L"Software\\" + _company + L"\\Vantrel\\Data";
}

RawValue ReadRawValue(const std::wstring& keyPath)
{
    RawValue value;
    Windows::RegKeySentry key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return value;
    // The first call, without a buffer, learns the value's type and its size in bytes.
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), ValueName, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return value;
    value.bytes.resize(size);
    // If the second read fails, the result is an empty RawValue, never a half-filled one.
    if (RegQueryValueExW(key.get(), ValueName, nullptr, &value.type, value.bytes.data(), &size) !=
        ERROR_SUCCESS)
        return RawValue();
    // The second call may report fewer bytes than the first, so the buffer is trimmed to that
    // count.
    value.bytes.resize(size);
    value.present = true;
    return value;
}

void WriteRawValue(const std::wstring& keyPath, DWORD type, const std::vector<BYTE>& bytes)
{
    Windows::RegKeySentry key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key.get(), ValueName, 0, type, bytes.data(), static_cast<DWORD>(bytes.size())));
}

void DeleteRawValue(const std::wstring& keyPath)
{
    Windows::RegKeySentry key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_WRITE, key.put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.get(), ValueName);
}

StoredSettings::StoredSettings() : _saved(read()) {}

StoredSettings::~StoredSettings()
{
    // A value that was absent at the start is deleted, so the program finds no settings again
    // instead of what the test stored.
    if (_saved.present)
        write(_saved.type, _saved.bytes);
    else
        DeleteRawValue(KeyPath());
}

} // namespace TestSettings
