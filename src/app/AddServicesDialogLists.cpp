/*
 * Helpers behind the Add Services dialog that need no window: they filter a listed computer's
 * services against the managed ones, order them by display name, and build the counter and failure
 * texts.
 */
#include "app/AddServicesDialogLists.h"

#include "foundation/TextCompare.h"

#include <algorithm>

namespace Vantrel {

using Windows::ServiceInfoList;
using Windows::ServiceSpecification;

namespace {

bool IsManaged(const std::vector<ServiceSpecification>& existing, const std::wstring& name,
               const std::wstring& computer)
{
    // The probe carries an empty display name, so whether it matches is left entirely to
    // denotesSameService with the key name and the listed computer.
    const ServiceSpecification listed(name, std::wstring(), computer);
    return std::any_of(existing.begin(), existing.end(),
                       [&](const ServiceSpecification& entry) { return entry.denotesSameService(listed); });
}

} // namespace

void TakeUnmanagedServices(ServiceInfoList& listed, ServiceInfoList& offered,
                           const std::vector<ServiceSpecification>& existing, const std::wstring& computer)
{
    for (auto& service : listed) {
        if (!IsManaged(existing, service->name, computer))
            offered.push_back(std::move(service));
    }
    // Managed entries were never moved out, so clearing destroys them along with the moved-from
    // slots, and listed always ends empty.
    listed.clear();
}

void SortByDisplayName(ServiceInfoList& services)
{
    // A stable sort keeps the enumeration order among services whose display names differ only in
    // case.
    std::stable_sort(services.begin(), services.end(), [](const auto& a, const auto& b) {
        return Windows::LessIgnoringCase(a->displayName, b->displayName);
    });
}

std::wstring FormatCount(size_t count)
{
    std::wstring digits = std::to_wstring(count);
    // Commas go in from the right, three digits at a time: for "1234567", end 7 inserts at 4
    // giving "1234,567", end 4 inserts at 1 giving "1,234,567", and end 1 stops the loop.
    for (size_t end = digits.size(); end > 3; end -= 3)
        digits.insert(end - 3, 1, L',');
    return digits;
}

std::wstring SelectionInfoText(size_t itemCount, const std::vector<std::wstring>& checkedNames)
{
    if (itemCount == 0)
        return std::wstring();
    if (checkedNames.empty())
        return L"No services selected";
    std::wstring text = FormatCount(checkedNames.size()) + L" selected: ";
    for (size_t i = 0; i < checkedNames.size(); ++i) {
        if (i > 0)
            text += L", ";
        text += checkedNames[i];
    }
    return text;
}

std::wstring LoadFailureText(const std::wstring& computer, const std::wstring& reason)
{
    std::wstring text = L"Unable to load services";
    if (!computer.empty())
        text += L" from \"" + computer + L"\"";
    return text + L": " + reason;
}

} // namespace Vantrel
