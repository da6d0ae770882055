/*
 * Loads the configuration from, and saves it to, a single value in the application's profile
 * store. The stored text is UTF-16, and it is converted to and from the UTF-8 document that
 * fromXml reads and toXml writes.
 */
#include "app/SettingsStore.h"

#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"
#include "windows/system/Registry.h"

#include <new>

namespace Vantrel {

namespace {
const wchar_t* const kSection = L"Data";
const wchar_t* const kEntry = L"Configuration";
} // namespace

void LoadSettings(Configuration& configuration)
{
    // Resetting first means an empty stored value returns the default state, not values from
    // earlier.
    configuration.reset();
    try {
        const std::wstring stored = Windows::Profile::getString(kSection, kEntry);
        if (stored.empty())
            return;
        configuration.fromXml(Windows::UnicodeToUTF8(stored, "(Unicode to UTF-8 conversion failed)"));
    } catch (const std::bad_alloc&) {
        // A stored value too large for the memory at hand is unreadable settings, not a failure to start.
        TRACE(L"LoadSettings: Out of memory reading the stored settings.\n");
        configuration.reset();
        throw Tessel::Error(L"Invalid/unrecognized XML");
    }
}

bool SaveSettings(const Configuration& configuration)
{
    std::string document;
    configuration.toXml(document);
    const std::wstring text = Windows::UTF8ToUnicode(document, L"(UTF-8 to Unicode conversion failed)");
    return VERIFY(Windows::Profile::writeString(kSection, kEntry, text));
}

} // namespace Vantrel
