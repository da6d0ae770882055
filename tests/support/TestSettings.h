// The program's settings for tests: what it stores for a configuration, a company key of the test's own
// for in-process tests, the real key saved and put back for tests of the real program, and the stored
// value read and written as raw bytes.
#pragma once

#include "app/Configuration.h"

#include <windows.h>

#include <string>
#include <vector>

namespace TestSettings {

// Settings that manage these services, in one selected group.
Vantrel::Configuration Managing(const std::vector<Windows::ServiceSpecification>& services);

// The settings as the program writes them: the XML document, for comparisons and failure messages.
std::string SettingsText(const Vantrel::Configuration& configuration);
// The settings as the program stores them: the document as a REG_SZ value's bytes, with its terminator.
std::vector<BYTE> StoredForm(const Vantrel::Configuration& configuration);

// Points the program's profile at HKCU\Software\VantrelTest-<pid>\Vantrel for the object's life; keys of
// earlier runs whose process is gone are removed first, this one at the end.
class TestCompanyKey {
public:
    TestCompanyKey();
    ~TestCompanyKey();
    TestCompanyKey(const TestCompanyKey&) = delete;
    TestCompanyKey& operator=(const TestCompanyKey&) = delete;

    // HKCU-relative path of the key that holds the "Configuration" value.
    std::wstring dataKeyPath() const;

private:
    std::wstring _company;
};

// The "Configuration" value as it lies in the registry; `present` false when there is none.
struct RawValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
    bool operator==(const RawValue& other) const
    {
        return present == other.present && type == other.type && bytes == other.bytes;
    }
};
RawValue ReadRawValue(const std::wstring& keyPath);
void WriteRawValue(const std::wstring& keyPath, DWORD type, const std::vector<BYTE>& bytes);
void DeleteRawValue(const std::wstring& keyPath);

// HKCU\Software\Quillmere\Vantrel\Data "Configuration": saved when the object is made, put back when it goes.
class StoredSettings {
public:
    StoredSettings();
    ~StoredSettings();
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    static std::wstring KeyPath() { return L"Software\\Quillmere\\Vantrel\\Data"; }
    static void write(DWORD type, const std::vector<BYTE>& bytes) { WriteRawValue(KeyPath(), type, bytes); }
    static RawValue read() { return ReadRawValue(KeyPath()); }

private:
    RawValue _saved;
};

} // namespace TestSettings
