/*
 * Adds derived views to the plain configuration snapshot: a multi-string of the dependencies, a
 * LocalSystem test, and readable start-type text.
 */
#include "windows/services/ServiceInfo.h"

#include "foundation/TextCompare.h"
#include "foundation/Trace.h"

namespace Windows {

void ServiceInfo::FailureActions::reset()
{
    // Restores the same values the member initializers give a new object.
    resetPeriod = 0xFFFFFFFF;
    rebootMessage.clear();
    command.clear();
    actions.clear();
}

std::wstring ServiceInfo::dependenciesAsMultiString() const
{
    std::wstring text;
    for (const auto& dependency : dependencies) {
        text += dependency;
        text += L'\0';
    }
    // Two more NULs follow the per-item terminators. For {"A"} the result is "A\0\0\0" (four
    // characters); with no dependencies it is "\0\0".
    text += L'\0';
    text += L'\0';
    return text;
}

bool ServiceInfo::runsAsLocalSystem() const
{
    // An empty account is treated as LocalSystem; the name is compared ignoring case.
    return account.empty() || EqualsIgnoringCase(account, L"LocalSystem");
}

const wchar_t* ServiceInfo::StartTypeName(DWORD startType)
{
    switch (startType) {
    case SERVICE_BOOT_START:
        return L"Boot";
    case SERVICE_SYSTEM_START:
        return L"SystemDriver";
    case SERVICE_AUTO_START:
        return L"Automatic";
    case SERVICE_DEMAND_START:
        return L"Manual";
    case SERVICE_DISABLED:
        return L"Disabled";
    default:
        // An unknown value trips a check report but still returns "Unknown", so callers get text
        // either way.
        Tessel::ReportCheck(L"**** ASSERT FAILED ****", VANTREL_WFILE, __LINE__, L"value == Unknown");
        return L"Unknown";
    }
}

std::wstring ServiceInfo::startTypeText() const
{
    std::wstring text = StartTypeName(startType);
    // A disabled service never gets qualifiers, even when it has triggers.
    if (startType == SERVICE_DISABLED)
        return text;
    std::vector<const wchar_t*> qualifiers;
    // Delayed Start is shown only for automatic start; Trigger Start applies to any start type
    // except disabled. For example, Manual with triggers gives "Manual (Trigger Start)".
    if (startType == SERVICE_AUTO_START && delayedAutoStart)
        qualifiers.push_back(L"Delayed Start");
    if (!triggers.empty())
        qualifiers.push_back(L"Trigger Start");
    if (qualifiers.empty())
        return text;
    text += L" (";
    for (size_t i = 0; i < qualifiers.size(); ++i) {
        if (i > 0)
            text += L", ";
        text += qualifiers[i];
    }
    text += L")";
    return text;
}

} // namespace Windows
