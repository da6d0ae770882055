// What the Add Services dialog does with a listing and the checks, without a window: services already
// managed left out per computer, the order by display name, the counter text and the failure text.
#include "app/AddServicesDialogLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vantrel;
using Windows::ServiceInfo;
using Windows::ServiceInfoList;
using Windows::ServiceSpecification;

namespace {

// Builds a listing with one service per pair, in the given order, taking the first text as the key
// name and the second as the display name.
ServiceInfoList Listing(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& services)
{
    ServiceInfoList list;
    for (const auto& service : services) {
        list.push_back(std::make_unique<ServiceInfo>());
        list.back()->name = service.first;
        list.back()->displayName = service.second;
    }
    return list;
}

std::vector<std::wstring> KeyNames(const ServiceInfoList& list)
{
    std::vector<std::wstring> names;
    for (const auto& service : list)
        names.push_back(service->name);
    return names;
}

TEST(TakeUnmanagedServices, LeavesOutWhatIsManagedOnTheSameComputerIgnoringCase)
{
    const std::vector<ServiceSpecification> existing = {
        {L"spooler", L"Print Spooler", L""},
        {L"W32Time", L"Windows Time", L"Server7"},
    };
    struct Case {
        const wchar_t* computer;
        std::vector<std::wstring> offered;
    };
    // Each case gives the computer the listing came from and the services expected after "Kept":
    // "spooler" is managed for the empty computer name and W32Time for "Server7", and both matches
    // ignore case, so "Spooler" drops out only for the empty name and W32Time only for "server7".
    const Case cases[] = {
        {L"", {L"EventLog", L"W32Time"}},
        {L"server7", {L"Spooler", L"EventLog"}},
        {L"other", {L"Spooler", L"EventLog", L"W32Time"}},
    };
    for (const Case& c : cases) {
        ServiceInfoList listed = Listing(
            {{L"Spooler", L"Print Spooler"}, {L"EventLog", L"Event Log"}, {L"W32Time", L"Windows Time"}});
        ServiceInfoList offered = Listing({{L"Kept", L"Already offered"}});
        // A fresh listing is built on each pass because the call moves what it takes out of
        // `listed`, leaving it empty, and appends it in listing order after what `offered` already
        // held.
        TakeUnmanagedServices(listed, offered, existing, c.computer);
        std::vector<std::wstring> expected = {L"Kept"};
        expected.insert(expected.end(), c.offered.begin(), c.offered.end());
        EXPECT_EQ(KeyNames(offered), expected) << c.computer;
        EXPECT_TRUE(listed.empty());
    }
}

TEST(SortByDisplayName, IgnoresCaseAndKeepsTheOrderOfEqualNames)
{
    ServiceInfoList list =
        Listing({{L"1", L"beta"}, {L"2", L"Alpha"}, {L"3", L"alpha"}, {L"4", L"Gamma"}, {L"5", L"ALPHA2"}});
    SortByDisplayName(list);
    // A case-sensitive order would put "Gamma" and "ALPHA2" before "alpha" and "beta".
    EXPECT_EQ(KeyNames(list), (std::vector<std::wstring>{L"2", L"3", L"5", L"1", L"4"}));
}

TEST(SelectionInfoText, CountsWithThousandsSeparatorsAndListsTheNames)
{
    const std::pair<size_t, const wchar_t*> counts[] = {
        {0, L"0"}, {7, L"7"}, {999, L"999"}, {1000, L"1,000"}, {12345, L"12,345"}, {1234567, L"1,234,567"}};
    for (const auto& count : counts)
        EXPECT_EQ(FormatCount(count.first), count.second);

    // With a first argument of zero the text is empty; otherwise the count shown is that of the
    // names, so 3 with two names reads "2 selected".
    EXPECT_EQ(SelectionInfoText(0, {}), L"");
    EXPECT_EQ(SelectionInfoText(3, {}), L"No services selected");
    EXPECT_EQ(SelectionInfoText(3, {L"Print Spooler", L"Windows Time"}),
              L"2 selected: Print Spooler, Windows Time");
    // With 1,001 one-letter names the text is the 16-character prefix "1,001 selected: " and then
    // the names joined by ", ", so it has 16 + 1001 + 1000 × 2 = 3,017 characters.
    const std::vector<std::wstring> many(1001, L"S");
    const std::wstring text = SelectionInfoText(1200, many);
    EXPECT_EQ(text.substr(0, 18), L"1,001 selected: S,");
    EXPECT_EQ(text.size(), std::wstring(L"1,001 selected: ").size() + 1001 + 1000 * 2);
}

TEST(LoadFailureText, NamesTheComputerOnlyWhenItHasAName)
{
    // Only a non-empty computer name adds "from" and the quoted name before the system's message.
    EXPECT_EQ(LoadFailureText(L"", L"Access is denied."), L"Unable to load services: Access is denied.");
    EXPECT_EQ(LoadFailureText(L"far", L"The RPC server is unavailable."),
              L"Unable to load services from \"far\": The RPC server is unavailable.");
}

} // namespace
