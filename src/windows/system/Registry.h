// The application's own part of the current user's registry: HKCU\Software\<company>\<application>,
// with one subkey per section, in the manner of the classic application-profile functions.
#pragma once

#include "foundation/Sentries.h"

#include <windows.h>
#include <string>

namespace Windows {

// A REG_SZ value up to its first NUL; false when it is absent, of another type or cannot be read.
bool ReadStringValue(HKEY key, const wchar_t* name, std::wstring& value);

class Profile {
public:
    // Set once at start-up, before any other call.
    static void setRegistryKey(const std::wstring& company, const std::wstring& applicationName);
    static const std::wstring& company();
    static const std::wstring& applicationName();

    // HKCU\Software\<company>\<application>, created when missing; empty when it cannot be opened.
    static RegKeySentry getAppRegistryKey();
    // The section's subkey of the application key, created when missing.
    static RegKeySentry getSectionKey(const std::wstring& section);

    // A REG_SZ value up to its first NUL; `defaultValue` when absent or of another type.
    static std::wstring getString(const std::wstring& section, const std::wstring& entry,
                                  const std::wstring& defaultValue = std::wstring());
    static bool writeString(const std::wstring& section, const std::wstring& entry,
                            const std::wstring& value);
    // A REG_DWORD value; `defaultValue` when absent or of another type.
    static unsigned getInt(const std::wstring& section, const std::wstring& entry, int defaultValue);
    static bool writeInt(const std::wstring& section, const std::wstring& entry, int value);
};

} // namespace Windows
