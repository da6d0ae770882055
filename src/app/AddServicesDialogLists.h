// What the Add Services dialog does with a computer's services and the user's checks, without a window:
// leaving out services already managed, the order of the list, the counter text and the failure text.
#pragma once

#include "windows/services/ServiceEnumeration.h"
#include "windows/services/ServiceSpecification.h"

#include <string>
#include <vector>

namespace Vantrel {

// Moves the services of `listed` that `existing` does not manage on `computer` (same key name and computer,
// ignoring case) into `offered`, after what it holds; the managed ones are destroyed. `listed` ends empty.
void TakeUnmanagedServices(Windows::ServiceInfoList& listed, Windows::ServiceInfoList& offered,
                           const std::vector<Windows::ServiceSpecification>& existing,
                           const std::wstring& computer);

// Sorts by display name without regard to case; equal names keep their order.
void SortByDisplayName(Windows::ServiceInfoList& services);

// A count in decimal with a comma between groups of three digits: "999", "1,000", "1,234,567".
std::wstring FormatCount(size_t count);

// The counter text under the list: empty for an empty list, "No services selected" when nothing is
// checked, otherwise "<count> selected: " and the checked names separated by ", ".
std::wstring SelectionInfoText(size_t itemCount, const std::vector<std::wstring>& checkedNames);

// "Unable to load services", " from \"<computer>\"" for a named computer, ": " and the reason.
std::wstring LoadFailureText(const std::wstring& computer, const std::wstring& reason);

} // namespace Vantrel
