// The edits of the Services page's list, on the list of entries and the ascending indices of the selected
// rows, without a window: which buttons apply, and what Remove, Move up, Move down and Add do to the
// entries and to the selection.
#pragma once

#include "windows/services/ServiceSpecification.h"

#include <vector>

namespace Vantrel {

using Windows::ServiceSpecification;
using ServiceList = std::vector<ServiceSpecification>;

struct ServiceListButtons {
    bool remove = false;
    bool moveUp = false;
    bool moveDown = false;
    bool removeAll = false;
};

// Remove needs a selection; Move up is off for one block at the top, Move down for one block at the
// bottom; Remove all needs rows.
ServiceListButtons EnabledServiceListButtons(const std::vector<int>& selection, int rowCount);

enum class SelectionProblem { None, Empty, OutOfRange };
// Whether a selection can be edited in a list of `size` entries.
SelectionProblem CheckSelection(const std::vector<int>& selection, size_t size);

// Erases the selected entries (a selection that CheckSelection accepts). Returns the row to select
// afterwards: the first removed position, or the last row when that is past the end; -1 when no rows are
// left.
int RemoveServices(ServiceList& services, const std::vector<int>& selection);

// Moves every selected entry one place up, except a block already at the top, which stays. False when
// nothing moved (the entries are untouched); otherwise `newSelection` holds the rows to select.
bool MoveServicesUp(ServiceList& services, const std::vector<int>& selection, std::vector<int>& newSelection);
// The mirror image: a block already at the bottom stays.
bool MoveServicesDown(ServiceList& services, const std::vector<int>& selection,
                      std::vector<int>& newSelection);

// Appends `added` in order; returns the rows they now occupy.
std::vector<int> AppendServices(ServiceList& services, const ServiceList& added);

} // namespace Vantrel
