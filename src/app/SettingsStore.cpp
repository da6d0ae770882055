#include "app/SettingsStore.h"

#include "foundation/Trace.h"
#include "foundation/UnicodeUtils.h"
#include "windows/Registry.h"

namespace Vantrel {

namespace {
const wchar_t* const kSection = L"Data";
const wchar_t* const kEntry = L"Configuration";
} // namespace

void LoadSettings(Configuration& configuration)
{
    configuration.reset();
    const std::wstring stored = Windows::Profile::getString(kSection, kEntry);
    if (stored.empty())
        return;
    configuration.fromXml(Windows::UnicodeToUTF8(stored, "(Unicode to UTF-8 conversion failed)"));
}

bool SaveSettings(const Configuration& configuration)
{
    std::string document;
    configuration.toXml(document);
    const std::wstring text = Windows::UTF8ToUnicode(document, L"(UTF-8 to Unicode conversion failed)");
    return VERIFY(Windows::Profile::writeString(kSection, kEntry, text));
}

} // namespace Vantrel
