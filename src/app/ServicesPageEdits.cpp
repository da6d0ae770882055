/*
 * Pure edits on a list of entries and the ascending indices of its selected rows. The page calls
 * CheckSelection before Remove or a move, so the indices these edits use lie within the list. The
 * moves swap neighbours in order, which carries a whole block along one place, and they report the
 * rows to select afterwards. EnabledServiceListButtons decides which buttons apply using the same
 * rule the moves use for blocks already at the top or the bottom.
 */
#include "app/ServicesPageEdits.h"

#include <utility>

namespace Vantrel {

namespace {

// Whether the selection is exactly first, first + 1, ..., first + k - 1.
bool IsBlockFrom(const std::vector<int>& selection, int first)
{
    // An empty selection counts as a block from any row; EnabledServiceListButtons calls this only
    // for a non-empty one.
    for (size_t i = 0; i < selection.size(); ++i) {
        if (selection[i] != first + static_cast<int>(i))
            return false;
    }
    return true;
}

} // namespace

ServiceListButtons EnabledServiceListButtons(const std::vector<int>& selection, int rowCount)
{
    ServiceListButtons buttons;
    buttons.remove = !selection.empty();
    if (!selection.empty()) {
        const int k = static_cast<int>(selection.size());
        // Example: with 5 rows, {3, 4} is a block ending at the last row, so Move down is off and
        // Move up is on; {0, 2} is not one block, so Move up stays on even though row 0 cannot
        // rise.
        buttons.moveUp = !IsBlockFrom(selection, 0);
        buttons.moveDown = !IsBlockFrom(selection, rowCount - k);
    }
    buttons.removeAll = rowCount > 0;
    return buttons;
}

SelectionProblem CheckSelection(const std::vector<int>& selection, size_t size)
{
    if (selection.empty())
        return SelectionProblem::Empty;
    for (int index : selection) {
        // Indices are checked only for range; the edits rely on them also being ascending.
        if (index < 0 || static_cast<size_t>(index) >= size)
            return SelectionProblem::OutOfRange;
    }
    return SelectionProblem::None;
}

int RemoveServices(ServiceList& services, const std::vector<int>& selection)
{
    // Erasing from the back keeps the indices still to be erased pointing at the same entries.
    for (auto index = selection.rbegin(); index != selection.rend(); ++index)
        services.erase(services.begin() + *index);
    if (services.empty() || selection.empty())
        return -1;
    const int first = selection.front();
    const int last = static_cast<int>(services.size()) - 1;
    return first > last ? last : first;
}

bool MoveServicesUp(ServiceList& services, const std::vector<int>& selection, std::vector<int>& newSelection)
{
    size_t skipped = 0;
    // The leading run 0, 1, 2, ... is already at the top and stays. Example: {0, 1, 3, 5} skips 2,
    // swaps 2 with 3 and 4 with 5, and gives {0, 1, 2, 4}.
    while (skipped < selection.size() && selection[skipped] == static_cast<int>(skipped))
        ++skipped;
    if (skipped == selection.size())
        return false;
    newSelection.assign(selection.begin(), selection.begin() + static_cast<std::ptrdiff_t>(skipped));
    // Ascending order carries a block along: entries a b c d with {2, 3} become a c b d and then a
    // c d b.
    for (size_t i = skipped; i < selection.size(); ++i) {
        const size_t index = static_cast<size_t>(selection[i]);
        std::swap(services[index - 1], services[index]);
        newSelection.push_back(static_cast<int>(index) - 1);
    }
    return true;
}

bool MoveServicesDown(ServiceList& services, const std::vector<int>& selection,
                      std::vector<int>& newSelection)
{
    const int last = static_cast<int>(services.size()) - 1;
    size_t skipped = 0;
    // Skips the run already at the bottom, counting back from the last index, for example 4, 3,
    // ... in a list of 5.
    while (skipped < selection.size() &&
           selection[selection.size() - 1 - skipped] == last - static_cast<int>(skipped))
        ++skipped;
    if (skipped == selection.size())
        return false;
    newSelection.assign(selection.end() - static_cast<std::ptrdiff_t>(skipped), selection.end());
    // Walks the remaining indices from high to low, so a block moves down as a whole; inserting
    // each new row at the front keeps `newSelection` ascending. Example: 5 entries and {1, 4} keep
    // 4 and give {2, 4}.
    for (size_t i = selection.size() - skipped; i-- > 0;) {
        const size_t index = static_cast<size_t>(selection[i]);
        std::swap(services[index], services[index + 1]);
        newSelection.insert(newSelection.begin(), static_cast<int>(index) + 1);
    }
    return true;
}

std::vector<int> AppendServices(ServiceList& services, const ServiceList& added)
{
    std::vector<int> rows;
    // An empty `added` changes nothing and returns no rows.
    for (const ServiceSpecification& entry : added) {
        services.push_back(entry);
        rows.push_back(static_cast<int>(services.size()) - 1);
    }
    return rows;
}

} // namespace Vantrel
